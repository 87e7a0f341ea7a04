// Measures, over many scans, what the scan costs to start and later complete one trivial task
// on each of ten queues, beside starting the same program with posix_spawn and waiting for it
// with waitpid. Prints milliseconds per task and their ratio; the target is a ratio of at
// most 2.
//
// Each queue holds a task that repeats every second and runs "trivial.bat" ("exit 0"). One
// scan finds the ten ended runs (each adds its queue's next task) and the next scan starts the
// ten new ones (MaxExecs 10); every scan that changed something saves the store, as the
// service does. Between scans the bench sleeps, unmeasured, so that the runs can end, and
// the fake clock moves on by the base scan interval.
//
// Usage: scan_bench [scans]
// The store is made in a temporary folder (under $TMPDIR), so it measures that file system.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "core/selvane_scheduler.h"
#include "platform/launcher.h"
#include "service/scan.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using selvane::TOVNSelvaneScheduler;
using selvane::bench::Clock;
using selvane::bench::Milliseconds;

constexpr int32_t kQueues = 10;
constexpr auto kPause = std::chrono::milliseconds(5);

// Ten Ready queues, each with a task that repeats every second; MaxExecs 10.
void MakeStore(const std::string& folder, const std::string& taskFolder) {
  TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder);
  cfg.Activate(true);
  selvane::TOVNQueueManager& manager = cfg.QueueManager();
  bool ok = manager.SetDefaultTaskFolder(taskFolder) && manager.SetMaxExecs(kQueues);
  for (int32_t q = 1; q <= kQueues && ok; ++q) {
    ok = manager.AddQueue() && manager.SelectedQueue()->SetStatus(selvane::queue_status::kReady);
    selvane::TaskSubmission s;
    s.queueId = q;
    s.title = "Trivial";
    s.command = "trivial.bat";
    s.subUser = "operator";
    s.subIPV4 = "127.0.0.1";
    s.repeat = true;
    s.repUnits = selvane::repeat_units::kSeconds;
    s.repFreq = 1;
    ok = ok && manager.AddTask(s);
  }
  if (!ok) throw selvane::SelvaneError(manager.ResultText());
  cfg.Save(true);
}

}  // namespace

int main(int argc, char** argv) {
  const int scans = argc > 1 ? std::max(2, std::atoi(argv[1])) : 400;
  try {
    selvane::testing::ScopedTempFolder folder;
    selvane::testing::ScopedFakeClock clock(20240131, 14000000);
    const std::string taskFolder = folder.File("tasks");
    fs::create_directories(taskFolder);
    const std::string program = taskFolder + "/trivial.bat";
    std::ofstream(program) << "exit 0\n";
    MakeStore(folder.Path(), taskFolder);

    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder.Path());
    service.Activate(false);
    selvane::TOVNQueueManager& manager = service.QueueManager();
    selvane::TPosixLauncher launcher;
    bool saved = true;
    std::string saveFailure;
    selvane::ScanContext context{manager,
                                 service.AccessRights(),
                                 service.Log(),
                                 launcher,
                                 [&](std::string& cause) {
                                   if (service.TrySave(cause)) return true;
                                   return saved = false;
                                 },
                                 nullptr,
                                 saveFailure};
    const int32_t firstRun = manager.MaxRunId.Value;
    Clock::duration scanning{};
    auto scan = [&] {
      const Clock::time_point start = Clock::now();
      selvane::ScanQueues(context);
      scanning += Clock::now() - start;
      clock.AdvanceSeconds(manager.BaseScan.Value);
      std::this_thread::sleep_for(kPause);
    };
    for (int i = 0; i < scans; ++i) scan();
    // The runs still going are completed too, with no new ones started.
    for (int32_t q = 1; q <= kQueues; ++q) {
      manager.QueueAt(q)->SetStatus(selvane::queue_status::kHeld);
    }
    int tail = 0;
    while (service.RunningQueueCount() > 0 && tail < 1000) {
      scan();
      ++tail;
    }
    if (!saved || service.RunningQueueCount() > 0) throw selvane::SelvaneError("Scans failed");
    const int32_t tasks = manager.MaxRunId.Value - firstRun;
    if (tasks == 0) throw selvane::SelvaneError("No task ran");

    Clock::duration spawning{};
    for (int32_t i = 0; i < tasks; ++i) {
      const Clock::time_point start = Clock::now();
      selvane::bench::RunToEnd({"/bin/sh", program});
      spawning += Clock::now() - start;
    }
    const double perTask = Milliseconds(scanning) / tasks;
    const double alone = Milliseconds(spawning) / tasks;
    std::printf("%d scans, %d tasks on %d queues, store %ju bytes\n", scans + tail, tasks, kQueues,
                static_cast<uintmax_t>(fs::file_size(service.StorePath())));
    std::printf(
        "scan time per task %.3f ms (per scan %.3f ms); posix_spawn + waitpid %.3f ms; "
        "ratio %.2f\n",
        perTask, Milliseconds(scanning) / (scans + tail), alone, perTask / alone);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scan_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
