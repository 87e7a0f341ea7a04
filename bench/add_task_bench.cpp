// Add-task requests over loopback to the real daemon, for stores that already hold 0, 100,
// 1,000 and 10,000 tasks: requests per second and the median and 99th percentile latency.
// Each request is one HTTP/1.0 connection, as the remote clients make them, and each accepted
// task is saved before the answer (backup included), as the daemon always does.
//
//   build/bench/add_task_bench [seconds per size]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/selvane_scheduler.h"
#include "support/daemon_process.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace {

using namespace selvane;
using SteadyClock = std::chrono::steady_clock;

void MakeStore(const std::string& folder, int32_t tasks) {
  std::filesystem::create_directories(folder + "/tasks");
  std::ofstream(folder + "/tasks/run.bat") << "exit 0\n";
  TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder);
  cfg.Activate(true);
  TOVNQueueManager& manager = cfg.QueueManager();
  manager.SetDefaultTaskFolder(folder + "/tasks");
  manager.SetStartDelay(1800);  // nothing runs while measuring
  for (int i = 0; i < TOVNQueueManager::kMaxQueues; ++i) {
    manager.AddQueue();
    manager.SelectedQueue()->SetStatus(queue_status::kHeld);
  }
  cfg.AccessRights().AddUser("ann", "Ann Admin", 'A', false, false, "password1");
  for (int32_t i = 0; i < tasks; ++i) {
    TaskSubmission s;
    s.queueId = 1 + i % TOVNQueueManager::kMaxQueues;
    s.title = "Stored task";
    s.command = "run.bat";
    s.subIPV4 = "127.0.0.1";
    manager.AddTask(s);
  }
  cfg.Save(true);
}

std::string AddTaskRequest() {
  protocol::BlockWriter writer;
  (void)writer.Write(selvane::testing::RequestHeader("ann", "password1", protocol::format::kind::kAddNew, 3));
  protocol::ATRB task;
  task.queue_number = 1;
  task.status = task_status::kHeld;
  task.priority = 5;
  task.texts.title = "Benchmark task";
  task.texts.command = "run.bat";
  task.texts.week_mask = "0";
  task.texts.month_mask = "0,0,0,0";
  (void)writer.Write(task);
  writer.Write(protocol::kTerminator);
  return protocol::EncipherMessage(writer.Body());
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 5.0;
  const std::string request = AddTaskRequest();
  std::printf("%8s %10s %10s %10s %10s %12s\n", "tasks", "requests", "per sec", "median ms",
              "p99 ms", "store bytes");
  for (int32_t size : {0, 100, 1000, 10000}) {
    selvane::testing::ScopedTempFolder folder;
    MakeStore(folder.Path(), size);
    selvane::testing::DaemonProcess daemon(SELVANE_DAEMON_PATH, folder.Path());
    if (!daemon.Listening()) {
      std::fprintf(stderr, "the daemon did not start:\n%s\n", daemon.Output().c_str());
      return 1;
    }
    std::vector<double> latencies;
    const auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
    const auto start = SteadyClock::now();
    while (SteadyClock::now() < end) {
      const auto before = SteadyClock::now();
      const selvane::testing::HttpResult result = selvane::testing::Post(daemon.Port(), request);
      if (result.status != 200) {
        std::fprintf(stderr, "request refused: %s\n", result.statusLine.c_str());
        return 1;
      }
      latencies.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - before).count());
    }
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
      return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))];
    };
    std::printf("%8d %10zu %10.0f %10.2f %10.2f %12ju\n", size, latencies.size(),
                latencies.size() / elapsed, at(0.5), at(0.99),
                static_cast<uintmax_t>(std::filesystem::file_size(folder.File("SelvaneScheduler.SSA"))));
  }
  return 0;
}
