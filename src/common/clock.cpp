/*
 * Supplies the process-wide clock: a system clock that reads local time through localtime_r, and
 * an atomic pointer that tests swap through SetClock and that CurrentClock reads.
 */
#include "common/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace selvane {
namespace {

class SystemClock final : public Clock {
 public:
  LocalDateTime Now() const override {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // to_time_t drops the part of a second, so the milliseconds are taken from the epoch count
    // modulo 1000.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return LocalDateTime{local.tm_year + 1900,
                         local.tm_mon + 1,
                         local.tm_mday,
                         local.tm_hour,
                         local.tm_min,
                         local.tm_sec,
                         static_cast<int32_t>(millis)};
  }
};

const SystemClock kSystemClock;
// Null means not replaced; CurrentClock then falls back to kSystemClock, which is how
// SetClock(nullptr) restores the system clock.
std::atomic<const Clock*> g_clock{nullptr};

}  // namespace

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const Clock& CurrentClock() {
  const Clock* clock = g_clock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : kSystemClock;
}

const Clock* SetClock(const Clock* clock) {
  // exchange hands back the clock replaced, so the caller can put it back later.
  return g_clock.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace selvane
