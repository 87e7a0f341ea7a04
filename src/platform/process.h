#pragma once
// A launched task's process, as the queues see it: its exit code (kStillActive while it runs)
// and termination. Destroying the object releases it (and reaps it where the system needs
// that). The launcher that creates these lives beside it; tests use a fake.
// Used by one thread at a time.

#include <cstdint>
#include <string>
#include <system_error>

namespace selvane {

// How an ended run counts, as its engine tells it.
enum class RunEnd {
  kNormal,   // ended: the fail semaphore alone tells a failure (a local process)
  kFailed,   // failed whatever the semaphore says
  kAborted,  // ended by a cancel that did not come from the scheduler
};

class TProcess {
 public:
  // The exit code that means the process is still running.
  static constexpr uint32_t kStillActive = 259;

  TProcess() = default;
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;
  virtual ~TProcess() = default;

  // The exit code, kStillActive while the process runs. False with the system's error in
  // `error` when it cannot be read.
  virtual bool ReadExitCode(uint32_t& exitCode, std::error_code& error) = 0;
  // Ends the process (and everything it started) with `exitCode`. False with the system's
  // error in `error` on failure.
  virtual bool Terminate(uint32_t exitCode, std::error_code& error) = 0;
  // Asks the run to stop because it passed its time limit of `limitSeconds`: a local process's
  // group gets SIGTERM and its output ends with the time-limit line; Terminate ends it for good
  // if it does not stop. False with the system's error in `error`.
  virtual bool StopForTimeLimit(int32_t /*limitSeconds*/, std::error_code& error) {
    return Terminate(1, error);
  }
  // Whether the run's engine ended it at its own time limit (a cluster job's TIMEOUT).
  virtual bool TimedOut() const { return false; }
  // How the run ended, once the exit code says it has.
  virtual RunEnd Ended() const { return RunEnd::kNormal; }
  // Where the run runs, when it is not this machine and the engine knows it; else empty.
  virtual std::string Host() const { return {}; }
  // The engine's name for the run (a cluster's job id); empty for a local process.
  virtual std::string JobId() const { return {}; }
  // When the run started and ended (Unix seconds), when its engine reports them; 0 when it
  // does not (a local process, whose times are those the scheduler sees).
  virtual int64_t StartTime() const { return 0; }
  virtual int64_t EndTime() const { return 0; }
};

}  // namespace selvane
