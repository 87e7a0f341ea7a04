#pragma once
// A fake process for queue and dispatch tests: the test keeps the shared state and decides
// when the "process" ends, whether reading its exit code fails and whether it can be
// terminated. Use from one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "platform/process.h"

namespace selvane::testing {

struct FakeProcessState {
  uint32_t exitCode = TProcess::kStillActive;
  int32_t readError = 0;       // non-zero: ReadExitCode fails with this system error number
  int32_t terminateError = 0;  // non-zero: Terminate fails with this system error number
  bool terminated = false;
  bool released = false;
  // What an engine other than the local one tells of the run.
  RunEnd end = RunEnd::kNormal;
  std::string host;
  std::string jobId;
  // The time limit the run was stopped at (StopForTimeLimit); 0 while it was not.
  int32_t stoppedAtLimit = 0;
  // The engine ended the run at its own time limit.
  bool timedOut = false;
};

class FakeProcess final : public TProcess {
 public:
  explicit FakeProcess(std::shared_ptr<FakeProcessState> state) : state_(std::move(state)) {}
  ~FakeProcess() override { state_->released = true; }

  bool ReadExitCode(uint32_t& exitCode, std::error_code& error) override {
    error.clear();
    if (state_->readError != 0) {
      error.assign(state_->readError, std::system_category());
      return false;
    }
    exitCode = state_->exitCode;
    return true;
  }
  bool Terminate(uint32_t exitCode, std::error_code& error) override {
    error.clear();
    if (state_->terminateError != 0) {
      error.assign(state_->terminateError, std::system_category());
      return false;
    }
    state_->terminated = true;
    state_->exitCode = exitCode;
    return true;
  }
  bool StopForTimeLimit(int32_t limitSeconds, std::error_code& error) override {
    error.clear();
    state_->stoppedAtLimit = limitSeconds;
    return true;
  }
  bool TimedOut() const override { return state_->timedOut; }
  RunEnd Ended() const override { return state_->end; }
  std::string Host() const override { return state_->host; }
  std::string JobId() const override { return state_->jobId; }

 private:
  std::shared_ptr<FakeProcessState> state_;
};

}  // namespace selvane::testing
