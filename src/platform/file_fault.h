#pragma once
// A test seam over the file operations of file.h: makes the Nth operation from a chosen moment
// fail with an I/O error, or end the process there as a crash would, so that tests can prove
// that the store, its journal and its backups survive a failure or a crash at every step. Off
// unless a test arms it; each file operation then costs one atomic load. Any thread.

#include <cstdint>
#include <system_error>

namespace selvane::file_fault {

enum class Action {
  kFail,   // the operation does nothing and reports EIO
  kCrash,  // the process ends at once (status kCrashStatus), as if killed
};
inline constexpr int kCrashStatus = 86;

// Counts file operations from now on; the `nth` (1-based) does `action`, once. With `laterNth`
// above `nth`, that later operation does `laterAction` as well (a second fault after the first).
void Arm(uint64_t nth, Action action = Action::kFail, uint64_t laterNth = 0,
         Action laterAction = Action::kCrash);
// Counts from now on without striking (to learn how many operations a step makes).
void StartCounting();
// Stops counting and striking.
void Disarm();
// File operations counted since Arm or StartCounting.
uint64_t Count();

// Called at the start of every file operation: true, with EIO in `error`, when this one is to
// fail (a crash does not return).
bool Strike(std::error_code& error);

}  // namespace selvane::file_fault
