#pragma once
// Hooks through which the daemon's metrics hear of runs: each run started (registered, its
// launch failed or not) and each run ended, with its run status and how long it ran. One set
// per process, empty by default (the Configuration Utility never sets them); called on the
// thread that registers and finishes runs, the daemon's event loop.

#include <cstdint>
#include <functional>

namespace selvane {

struct RunEvents {
  std::function<void()> started;
  // `runStatus`: a run_status value (completed, failed, aborted); `seconds`: from the run's
  // begin to its end, never negative.
  std::function<void(int32_t runStatus, double seconds)> ended;
};

// The process's hooks.
RunEvents& ProcessRunEvents();

// Seconds from one packed local date and time to another (0 when the second is earlier).
double PackedSecondsBetween(int32_t fromDate, int32_t fromTime, int32_t toDate, int32_t toTime);

}  // namespace selvane
