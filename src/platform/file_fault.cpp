/*
 * Holds the global state behind Strike and StrikePath. Arm resets the count and stores two targets
 * with their actions. While counting, each Strike increments the count and acts only when the new
 * value equals a target, so each target fires at most once per arming. Lasting faults live in a
 * mutex-guarded list, and anyLasting lets StrikePath skip both the lock and path normalization
 * while that list is empty.
 */
#include "platform/file_fault.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace selvane::file_fault {
namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> count{0};
// 0: nothing to strike.
std::atomic<uint64_t> target{0};
std::atomic<Action> action{Action::kFail};
std::atomic<uint64_t> laterTarget{0};
std::atomic<Action> laterAction{Action::kCrash};

struct LastingFault {
  Operation operation;
  std::string path;
  int errorNumber;
};
// Set while `lastingFaults` holds any, so that operations look no further otherwise.
std::atomic<bool> anyLasting{false};
std::mutex lastingMutex;
std::vector<LastingFault> lastingFaults;

std::string Normal(const std::string& path) {
  // lexically_normal does not touch the disk, so "a/./b" and "a//b" match "a/b", but a symbolic
  // link and its target do not.
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

void Arm(uint64_t nth, Action what, uint64_t laterNth, Action laterWhat) {
  count = 0;
  action = what;
  // The count starts again from 1, so a target of 0 never matches and Arm(0) only counts.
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
  // `count` is left as it is, so Count still reports operations made before Disarm.
  counting = false;
  target = 0;
  laterTarget = 0;
  const std::lock_guard lock(lastingMutex);
  lastingFaults.clear();
  anyLasting = false;
}

uint64_t Count() { return count; }

void FailEvery(Operation operation, const std::string& path, int errorNumber) {
  const std::lock_guard lock(lastingMutex);
  lastingFaults.push_back({operation, Normal(path), errorNumber});
  anyLasting = true;
}

bool Strike(std::error_code& error) {
  if (!counting.load(std::memory_order_relaxed)) return false;
  const uint64_t now = ++count;
  Action what = Action::kFail;
  // The first target is checked first, so if both targets are equal only `action` happens.
  // Example: Arm(3, kFail, 5, kCrash) makes the third operation report EIO and the fifth exit the
  // process.
  if (now == target.load()) {
    what = action;
  } else if (now == laterTarget.load()) {
    what = laterAction;
  } else {
    return false;
  }
  // std::_Exit ends the process without destructors, atexit handlers or stdio flushing, as a crash
  // would.
  if (what == Action::kCrash) std::_Exit(kCrashStatus);
  error = std::error_code(EIO, std::system_category());
  return true;
}

bool StrikePath(Operation operation, const std::string& path, std::error_code& error) {
  if (!anyLasting.load(std::memory_order_relaxed)) return false;
  const std::string normal = Normal(path);
  const std::lock_guard lock(lastingMutex);
  for (const LastingFault& fault : lastingFaults) {
    if (fault.operation == operation && fault.path == normal) {
      error = std::error_code(fault.errorNumber, std::system_category());
      return true;
    }
  }
  return false;
}

}  // namespace selvane::file_fault
