#pragma once
// The exit codes of selvane-bts and selvanectl, so that scripts can tell what went wrong.
// Constants only.

namespace selvane::exit_code {

// Done.
inline constexpr int kSuccess = 0;
// The service answered, and refused the change itself: an update or an add was rejected (a
// stale value, a value out of range, a full queue...).
inline constexpr int kRejected = 1;
// The command line is wrong.
inline constexpr int kUsage = 2;
// No usable answer from the service: it could not be reached or its reply was unreadable.
inline constexpr int kNoAnswer = 3;
// The service refused the request: authentication failed, a right is missing, the scheduler is
// suspended.
inline constexpr int kRefused = 4;
// A queue, task, user or setting named on the command line is not known to the service.
inline constexpr int kNotFound = 5;
// selvanectl: no usable saved session (log in first). selvane-bts: no readable batch block,
// or no store key.
inline constexpr int kNoCredentials = 6;
// selvane-bts: the task that runs it may not submit tasks (its submitter lacks the "Schedule
// Task" right).
inline constexpr int kBatchNotAllowed = 7;
// selvanectl output --follow: the run ended with another status than 0, or was killed.
inline constexpr int kRunFailed = 8;

}  // namespace selvane::exit_code
