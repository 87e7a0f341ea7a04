#pragma once
// A test seam over the file operations of file.h: makes the Nth operation from a chosen moment
// fail with an I/O error, or end the process there as a crash would, so that tests can prove
// that the store, its journal and its backups survive a failure or a crash at every step; and
// makes every operation of one kind on one path fail with a chosen error for as long as a test
// wants, as a lasting fault (an immutable file, a removed permission) would. Off unless a test
// arms it; each file operation then costs one or two atomic loads. Any thread.

#include <cstdint>
#include <string>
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
// Stops counting and striking, and ends every lasting fault.
void Disarm();
// File operations counted since Arm or StartCounting.
uint64_t Count();

// The operations a lasting fault can strike, by the path they name.
enum class Operation {
  kOpen,    // opening the file at the path
  kRename,  // renaming a file over the path
};
// From now until Disarm, every `operation` on `path` fails with the errno value `errorNumber`
// and does nothing. Paths are compared as written, after removing "." and ".." steps and
// doubled separators. Counting and Arm are not affected.
void FailEvery(Operation operation, const std::string& path, int errorNumber);

// Called at the start of every file operation: true, with EIO in `error`, when this one is to
// fail (a crash does not return).
bool Strike(std::error_code& error);
// Called as well by the operations that name a path: true, with the fault's error, when a
// lasting fault covers `operation` on `path`.
bool StrikePath(Operation operation, const std::string& path, std::error_code& error);

}  // namespace selvane::file_fault
