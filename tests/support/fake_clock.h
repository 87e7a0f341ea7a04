#pragma once
// A fake for the process clock: while a ScopedFakeClock lives, TodayPacked and NowPacked
// answer its date and time, which tests set and advance. Restores the previous clock when
// destroyed. Use from one thread.

#include <cstdint>

#include "common/clock.h"
#include "common/date_routines.h"

namespace selvane::testing {

class ScopedFakeClock final : public Clock {
 public:
  // Starts at `date` (YYYYMMDD) and `time` (HHMMSScc).
  ScopedFakeClock(int32_t date, int32_t time) : at_{date, time}, previous_(SetClock(this)) {}
  ~ScopedFakeClock() override { SetClock(previous_); }
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

  void Set(int32_t date, int32_t time) { at_ = {date, time}; }
  void AdvanceSeconds(int32_t seconds) { at_ = AddSeconds(at_.date, at_.time, seconds); }

  LocalDateTime Now() const override {
    return LocalDateTime{DateYear(at_.date),           DateMonth(at_.date),   DateDay(at_.date),
                         TimeHours(at_.time),          TimeMinutes(at_.time), TimeSeconds(at_.time),
                         TimeHundredths(at_.time) * 10};
  }

 private:
  PackedDateTime at_;
  const Clock* previous_;
};

}  // namespace selvane::testing
