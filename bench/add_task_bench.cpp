// Add-task requests over loopback to the real daemon, for stores that already hold 0, 1,000,
// 10,000 and 100,000 tasks (spread over the 10 queues): requests per second, the median and
// 99th percentile latency, and the daemon's resident memory at the end. Each request is one
// HTTP/1.0 connection, as the remote clients make them, and each accepted task is durable before
// the answer, as the daemon always does. The rate of each size is set beside the empty store's
// (the target: at least 80%); with a reference daemon (another build of SelvaneSchedSrv) the
// same requests are sent to it on an equal store, and its rate and our ratio to it are printed.
//
//   build/bench/add_task_bench [seconds per size] [largest task count] [reference daemon]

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
  (void)writer.Write(
      selvane::testing::RequestHeader("ann", "password1", protocol::format::kind::kAddNew, 3));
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

// The resident set of process `pid` in kilobytes (0 when unknown).
long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

struct Run {
  double perSecond = 0;
  double median = 0;
  double p99 = 0;
  long residentKb = 0;
};

// Sends add-task requests to `daemon` (a copy of the store in `folder`) for `seconds`.
bool Measure(const std::string& daemonPath, const std::string& folder, const std::string& request,
             double seconds, Run& run) {
  selvane::testing::DaemonProcess daemon(daemonPath, folder, {}, std::chrono::minutes(5));
  if (!daemon.Listening()) {
    std::fprintf(stderr, "the daemon did not start:\n%s\n", daemon.Output().c_str());
    return false;
  }
  std::vector<double> latencies;
  const auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
  const auto start = SteadyClock::now();
  while (SteadyClock::now() < end) {
    const auto before = SteadyClock::now();
    const selvane::testing::HttpResult result = selvane::testing::Post(daemon.Port(), request);
    if (result.status != 200) {
      std::fprintf(stderr, "request refused: %s\n", result.statusLine.c_str());
      return false;
    }
    latencies.push_back(
        std::chrono::duration<double, std::milli>(SteadyClock::now() - before).count());
  }
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies[std::min(latencies.size() - 1,
                              static_cast<std::size_t>(q * latencies.size()))];
  };
  run = {latencies.size() / elapsed, at(0.5), at(0.99), ResidentKilobytes(daemon.Pid())};
  return true;
}

void CopyFolder(const std::string& from, const std::string& to) {
  std::filesystem::copy(
      from, to,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 5.0;
  const int32_t largest = argc > 2 ? std::stoi(argv[2]) : 100000;
  const std::string reference = argc > 3 ? argv[3] : "";
  const std::string request = AddTaskRequest();
  std::printf("%8s %9s %8s %9s %8s %9s %9s %9s %8s\n", "tasks", "per sec", "of empty", "median ms",
              "p99 ms", "RSS MB", "ref/sec", "ref p99", "ratio");
  double empty = 0;
  for (int32_t size : {0, 1000, 10000, 100000}) {
    if (size > largest) break;
    selvane::testing::ScopedTempFolder made;
    MakeStore(made.Path(), size);
    Run ours;
    {
      selvane::testing::ScopedTempFolder folder;
      CopyFolder(made.Path(), folder.Path());
      if (!Measure(SELVANE_DAEMON_PATH, folder.Path(), request, seconds, ours)) return 1;
    }
    if (size == 0) empty = ours.perSecond;
    Run theirs;
    if (!reference.empty()) {
      selvane::testing::ScopedTempFolder folder;
      CopyFolder(made.Path(), folder.Path());
      if (!Measure(reference, folder.Path(), request, seconds, theirs)) return 1;
    }
    std::printf("%8d %9.0f %7.0f%% %9.2f %8.2f %9.1f %9.0f %9.2f %8.1f\n", size, ours.perSecond,
                100 * ours.perSecond / empty, ours.median, ours.p99, ours.residentKb / 1024.0,
                theirs.perSecond, theirs.p99,
                theirs.perSecond > 0 ? ours.perSecond / theirs.perSecond : 0.0);
    std::fflush(stdout);
  }
  return 0;
}
