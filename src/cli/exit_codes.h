#pragma once
// The exit codes of the command-line programs, so that scripts can tell what went wrong: one
// table for all of them. A number keeps one meaning in every program that uses it (1 is the
// daemon's and selvane-setup's own failure, as those change nothing through the service). The table
// is printed by each program's --help and stands in the README. Constants and the table only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace selvane::exit_code {

// Done.
inline constexpr int kSuccess = 0;
// The service answered, and refused the change itself: an update or an add was rejected (a
// stale value, a value out of range, a full queue...). The daemon and selvane-setup: their own
// failure (see kExitCodes).
inline constexpr int kRejected = 1;
inline constexpr int kFailure = 1;
// The command line is wrong (for the daemon also its settings file).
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
// The service could not store the change (its disk is full or its store cannot be written) and
// took it back: nothing changed, and the same request may succeed once the store is fixed.
inline constexpr int kNotSaved = 9;
// selvanectl wait: every task ended, and one at least did not end Completed with a successful
// run (it failed, was aborted or cancelled, or was purged before its end was seen).
inline constexpr int kTasksFailed = 10;
// selvanectl wait: the --timeout passed before every task ended.
inline constexpr int kWaitTimedOut = 11;

// The programs a row of the table is about.
enum Program : uint8_t {
  kSelvanectl = 1,
  kSelvaneBts = 2,
  kDaemon = 4,
  kSetup = 8,  // selvane-setup and SelvaneSchedCfg's headless quick start
};

struct ExitCodeRow {
  int code;
  uint8_t programs;  // Program bits
  std::string_view meaning;
};

inline constexpr ExitCodeRow kExitCodes[] = {
    {kSuccess, kSelvanectl | kSelvaneBts | kDaemon | kSetup, "done"},
    {kRejected, kSelvanectl | kSelvaneBts,
     "the service rejected the change; its reason is on standard error"},
    {kFailure, kDaemon, "the daemon could not start, or could not save when it stopped"},
    {kFailure, kSetup, "the store could not be prepared; nothing was changed"},
    {kUsage, kSelvanectl | kSelvaneBts | kSetup, "the command line is wrong"},
    {kUsage, kDaemon, "the command line or the settings file is wrong"},
    {kNoAnswer, kSelvanectl | kSelvaneBts,
     "the service could not be reached, or its reply was unreadable"},
    {kRefused, kSelvanectl | kSelvaneBts,
     "the service refused the request: logon, a missing right, suspended"},
    {kNotFound, kSelvanectl, "no such queue, task, user or setting"},
    {kNoCredentials, kSelvanectl, "not logged in, or the session file is unusable"},
    {kNoCredentials, kSelvaneBts, "no readable batch block: not run from a task, or no store key"},
    {kBatchNotAllowed, kSelvaneBts, "the running task's submitter may not submit tasks"},
    {kRunFailed, kSelvanectl, "output --follow: the run ended without success"},
    {kNotSaved, kSelvanectl | kSelvaneBts,
     "the service could not save the change and took it back; try again once its store is "
     "fixed"},
    {kTasksFailed, kSelvanectl,
     "wait: a task ended Failed, Aborted or Cancelled (or was purged unseen)"},
    {kWaitTimedOut, kSelvanectl, "wait: the timeout passed before every task ended"},
};

// "Exit codes:" and a line "  N  meaning" for each row about `program`, for its --help.
std::string ExitCodesHelp(Program program);

// The names of the programs of `programs` (Program bits), "selvanectl, selvane-bts".
std::string ProgramNames(uint8_t programs);

}  // namespace selvane::exit_code
