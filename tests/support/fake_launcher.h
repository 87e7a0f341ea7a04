#pragma once
// A fake launcher for scan tests: records every launch request and hands out fake processes
// whose state the test controls, or fails with a chosen error code. Ending a process reports
// it as the real launcher does. Use from one thread.

#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/launcher.h"
#include "support/fake_process.h"

namespace selvane::testing {

class FakeLauncher final : public TLauncher {
 public:
  std::unique_ptr<TProcess> Launch(const LaunchRequest& request, std::error_code& error) override {
    requests.push_back(request);
    if (failWith != 0) {
      error.assign(failWith, std::system_category());
      return nullptr;
    }
    processes.push_back(std::make_shared<FakeProcessState>());
    error.clear();
    return std::make_unique<FakeProcess>(processes.back());
  }

  // Ends every process launched so far with exit code 0 (no report: scans find them).
  void EndAll() {
    for (auto& process : processes) process->exitCode = 0;
  }

  // Ends the process of launch `index` (0 for the first) with exit code 0 and reports it.
  void End(std::size_t index) {
    processes.at(index)->exitCode = 0;
    ReportEnded(EndedHandler());
  }

  int32_t failWith = 0;  // non-zero: every launch fails with this system error number
  std::vector<LaunchRequest> requests;
  std::vector<std::shared_ptr<FakeProcessState>> processes;
};

}  // namespace selvane::testing
