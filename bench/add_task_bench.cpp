// Add-task requests over loopback to the real daemon, for stores that already hold 0, 1,000,
// 10,000 and 100,000 tasks (spread over the 10 queues): requests per second, the median and
// 99th percentile latency, and the daemon's resident memory at the end, from one client and from
// eight at once. Each request is one HTTP/1.0 connection, as the remote clients make them, and
// each accepted task is durable before the answer, as the daemon always does. The rate of each
// size is set beside the empty store's; the eight clients' rate beside one client's; the median
// latency beside its floor, one append of a record of the journal's average size plus
// `fdatasync` in the same folder. With a reference daemon (another build of SelvaneSchedSrv)
// the same requests are sent to it on an equal store, and its rate and our ratio to it are
// printed.
//
//   build/bench/add_task_bench [seconds per size] [largest task count] [reference daemon]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/selvane_scheduler.h"
#include "store/store_journal.h"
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
  cfg.AccessRights().AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false, false,
                             "password1");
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
  // The journal's bytes per record at the end (0 when it holds none).
  double recordBytes = 0;
};

double Quantile(std::vector<double>& values, double q) {
  std::sort(values.begin(), values.end());
  return values.empty()
             ? 0
             : values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
}

// Sends add-task requests to `daemon` (a copy of the store in `folder`) from `clients` clients
// at once for `seconds`.
bool Measure(const std::string& daemonPath, const std::string& folder, const std::string& request,
             double seconds, int clients, Run& run) {
  selvane::testing::DaemonProcess daemon(daemonPath, folder, {}, std::chrono::minutes(5));
  if (!daemon.Listening()) {
    std::fprintf(stderr, "the daemon did not start:\n%s\n", daemon.Output().c_str());
    return false;
  }
  std::vector<double> latencies;
  std::mutex merge;
  std::atomic<bool> refused = false;
  const auto start = SteadyClock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      std::vector<double> own;
      while (SteadyClock::now() < end && !refused) {
        const auto before = SteadyClock::now();
        const selvane::testing::HttpResult result = selvane::testing::Post(daemon.Port(), request);
        if (result.status != 200) {
          std::fprintf(stderr, "request refused: %s\n", result.statusLine.c_str());
          refused = true;
          return;
        }
        own.push_back(
            std::chrono::duration<double, std::milli>(SteadyClock::now() - before).count());
      }
      const std::lock_guard lock(merge);
      latencies.insert(latencies.end(), own.begin(), own.end());
    });
  }
  for (std::thread& thread : threads) thread.join();
  if (refused) return false;
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
  run.perSecond = latencies.size() / elapsed;
  run.median = Quantile(latencies, 0.5);
  run.p99 = Quantile(latencies, 0.99);
  run.residentKb = ResidentKilobytes(daemon.Pid());
  const JournalContents journal =
      TStoreJournal(folder + "/" + std::string(kJournalFileName)).Read();
  if (!journal.records.empty()) {
    run.recordBytes = static_cast<double>(journal.committedSize - kJournalHeaderSize) /
                      static_cast<double>(journal.records.size());
  }
  return true;
}

// The median time, in milliseconds, to append `bytes` to a file in `folder` and flush it with
// fdatasync: what one durable add cannot go below.
double FlushFloor(const std::string& folder, std::size_t bytes) {
  const std::string path = folder + "/floor.bin";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::string record(bytes, 'x');
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    const auto before = SteadyClock::now();
    if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()) ||
        ::fdatasync(fd) != 0) {
      break;
    }
    times.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - before).count());
  }
  ::close(fd);
  std::filesystem::remove(path);
  return Quantile(times, 0.5);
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
  std::printf("%8s %7s %9s %8s %9s %8s %8s %9s %6s %8s %9s %9s %8s\n", "tasks", "clients",
              "per sec", "of empty", "median ms", "p99 ms", "RSS MB", "record B", "floor",
              "x floor", "ref/sec", "ref p99", "ratio");
  double empty[2] = {0, 0};
  double single = 0;
  for (int32_t size : {0, 1000, 10000, 100000}) {
    if (size > largest) break;
    selvane::testing::ScopedTempFolder made;
    MakeStore(made.Path(), size);
    for (int clients : {1, 8}) {
      Run ours;
      double floor = 0;
      {
        selvane::testing::ScopedTempFolder folder;
        CopyFolder(made.Path(), folder.Path());
        if (!Measure(SELVANE_DAEMON_PATH, folder.Path(), request, seconds, clients, ours)) return 1;
        floor = FlushFloor(folder.Path(), static_cast<std::size_t>(ours.recordBytes));
      }
      double& base = empty[clients == 1 ? 0 : 1];
      if (size == 0) base = ours.perSecond;
      if (clients == 1) single = ours.perSecond;
      Run theirs;
      if (!reference.empty()) {
        selvane::testing::ScopedTempFolder folder;
        CopyFolder(made.Path(), folder.Path());
        if (!Measure(reference, folder.Path(), request, seconds, clients, theirs)) return 1;
      }
      std::printf("%8d %7d %9.0f %7.0f%% %9.2f %8.2f %8.1f %9.0f %6.2f %8.2f %9.0f %9.2f %8.2f\n",
                  size, clients, ours.perSecond, 100 * ours.perSecond / base, ours.median, ours.p99,
                  ours.residentKb / 1024.0, ours.recordBytes, floor,
                  floor > 0 ? ours.median / floor : 0.0, theirs.perSecond, theirs.p99,
                  theirs.perSecond > 0 ? ours.perSecond / theirs.perSecond : 0.0);
      if (clients == 8) {
        std::printf("%8s eight clients: %.2f times one client's rate\n", "",
                    ours.perSecond / single);
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
