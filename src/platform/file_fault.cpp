#include "platform/file_fault.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace selvane::file_fault {
namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> count{0};
// 0: nothing to strike.
std::atomic<uint64_t> target{0};
std::atomic<Action> action{Action::kFail};
std::atomic<uint64_t> laterTarget{0};
std::atomic<Action> laterAction{Action::kCrash};

}  // namespace

void Arm(uint64_t nth, Action what, uint64_t laterNth, Action laterWhat) {
  count = 0;
  action = what;
  target = nth;
  laterAction = laterWhat;
  laterTarget = laterNth;
  counting = true;
}

void StartCounting() {
  target = 0;
  laterTarget = 0;
  count = 0;
  counting = true;
}

void Disarm() {
  counting = false;
  target = 0;
  laterTarget = 0;
}

uint64_t Count() { return count; }

bool Strike(std::error_code& error) {
  if (!counting.load(std::memory_order_relaxed)) return false;
  const uint64_t now = ++count;
  Action what = Action::kFail;
  if (now == target.load()) {
    what = action;
  } else if (now == laterTarget.load()) {
    what = laterAction;
  } else {
    return false;
  }
  if (what == Action::kCrash) std::_Exit(kCrashStatus);
  error = std::error_code(EIO, std::system_category());
  return true;
}

}  // namespace selvane::file_fault
