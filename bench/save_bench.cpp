// Measures one save that changes a single task (its title), backup included, for stores of
// 1,000, 10,000 and 100,000 tasks spread over the 10 queues, beside copying the store file once
// with cp. Prints the store size, the median of each and their ratio; the target is a ratio of
// at most 3 at every size. A save makes its new store and its backup durable (fsync) and cp does
// not, so a copy followed by "sync FILE" and its ratio are printed too, and so is the time the
// service takes to activate the store.
//
// Usage: save_bench [saves per size] [largest task count]
// The store is made in a temporary folder (under $TMPDIR), so it measures that file system.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/selvane_scheduler.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using selvane::TOVNSelvaneScheduler;
using selvane::bench::Clock;
using selvane::bench::Milliseconds;

// A store of `tasks` tasks, as many on each of the queues, made as the utility makes one.
void MakeStore(const std::string& folder, int32_t tasks) {
  const std::string taskFolder = folder + "/tasks";
  fs::create_directories(taskFolder);
  std::ofstream(taskFolder + "/run.bat") << "exit 0\n";
  TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder);
  cfg.Activate(true);
  selvane::TOVNQueueManager& manager = cfg.QueueManager();
  bool ok = manager.SetDefaultTaskFolder(taskFolder);
  for (int32_t q = 0; q < selvane::TOVNQueueManager::kMaxQueues; ++q) ok = ok && manager.AddQueue();
  for (int32_t i = 0; i < tasks && ok; ++i) {
    selvane::TaskSubmission s;
    s.queueId = i % selvane::TOVNQueueManager::kMaxQueues + 1;
    s.title = "Nightly job " + std::to_string(i);
    s.command = "run.bat";
    s.params = "--part " + std::to_string(i);
    s.subUser = "operator";
    s.subIPV4 = "192.168.1.20";
    ok = manager.AddTask(s);
  }
  if (!ok) throw selvane::SelvaneError(manager.ResultText());
  cfg.Save(true);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int32_t largest = argc > 2 ? std::atoi(argv[2]) : 100000;
  std::printf("%7s %11s %9s %8s %6s %11s %6s %11s %8s\n", "tasks", "store bytes", "save ms",
              "cp ms", "ratio", "cp+sync ms", "ratio", "activate ms", "build s");
  try {
    for (int32_t tasks : {1000, 10000, 100000}) {
      if (tasks > largest) break;
      selvane::testing::ScopedTempFolder folder;
      Clock::time_point start = Clock::now();
      MakeStore(folder.Path(), tasks);
      const double buildSeconds = Milliseconds(Clock::now() - start) / 1000;

      TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder.Path());
      start = Clock::now();
      service.Activate(false);
      const double activate = Milliseconds(Clock::now() - start);
      const std::string store = service.StorePath();
      const std::string copy = folder.File("copy.SSA");
      // Saves and copies take turns, so that all meet the same load of the machine.
      std::vector<double> saves;
      std::vector<double> copies;
      std::vector<double> durableCopies;
      for (int r = 0; r < rounds; ++r) {
        selvane::TOVNQueueDetails& queue =
            *service.QueueManager().QueueAt(r % selvane::TOVNQueueManager::kMaxQueues + 1);
        queue.Tasks().DataAt(r % queue.TaskCount())->task->SetTitle("Edited " + std::to_string(r));
        start = Clock::now();
        service.Save(false);
        saves.push_back(Milliseconds(Clock::now() - start));

        for (std::vector<double>* samples : {&copies, &durableCopies}) {
          start = Clock::now();
          selvane::bench::RunToEnd({"/bin/cp", store, copy});
          if (samples == &durableCopies) selvane::bench::RunToEnd({"/bin/sync", copy});
          samples->push_back(Milliseconds(Clock::now() - start));
          fs::remove(copy);
        }
      }
      const double save = selvane::bench::Median(saves);
      const double cp = selvane::bench::Median(copies);
      const double durable = selvane::bench::Median(durableCopies);
      std::printf("%7d %11ju %9.2f %8.2f %6.2f %11.2f %6.2f %11.1f %8.1f\n", tasks,
                  static_cast<uintmax_t>(fs::file_size(store)), save, cp, save / cp, durable,
                  save / durable, activate, buildSeconds);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "save_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
