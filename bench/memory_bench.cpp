// The daemon's memory per stored task: stores of 10,000 and 100,000 tasks (10 queues) are made,
// the real daemon is started on each, and its resident and peak memory once it listens are set
// beside the store file's size, per task and as a ratio (the target: resident bytes per task at
// most three times the task's share of the store file). Then the store is loaded in a program
// of its own that changes one task and writes one checkpoint; its peak is set beside its
// resident memory before the checkpoint plus one store file (the target: the peak stays below).
//
// Usage: memory_bench [largest task count [daemon memory_bench]]
// With the daemon and memory_bench of an earlier build, each store is measured with those too,
// on a line of its own ("before"), in the same run.
// Run as "memory_bench --checkpoint FOLDER", it is that program: it prints its resident and peak
// kilobytes before and after the checkpoint. "memory_bench --make FOLDER TASKS" makes a store in
// FOLDER and leaves it there, for a heap profile of the daemon by hand.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/store_maker.h"
#include "core/selvane_scheduler.h"
#include "support/daemon_process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using selvane::TOVNSelvaneScheduler;

struct Memory {
  long resident = 0;  // kilobytes
  long peak = 0;      // kilobytes
};

Memory MemoryOf(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  Memory memory;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) memory.resident = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) memory.peak = std::stol(line.substr(6));
  }
  return memory;
}

// The checkpoint program: resident and peak before and after one checkpoint.
int CheckpointRun(const std::string& folder) {
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder);
  service.Activate(false);
  const Memory before = MemoryOf("self");
  selvane::TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  queue.Tasks().DataAt(0)->task->SetTitle("Changed title");
  service.Save(false);
  service.Checkpoint();
  const Memory after = MemoryOf("self");
  std::printf("%ld %ld\n", before.resident, after.peak);
  return 0;
}

// Runs `program` as the checkpoint program on `folder` and reads its two figures.
Memory MeasureCheckpoint(const std::string& program, const std::string& folder) {
  const std::string output = folder + "/checkpoint.txt";
  const std::string command = "'" + program + "' --checkpoint '" + folder + "' > '" + output + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("checkpoint run failed");
  Memory memory;
  std::ifstream(output) >> memory.resident >> memory.peak;
  return memory;
}

// The daemon's memory once it listens on the store in `folder`.
Memory MeasureDaemon(const std::string& daemon, const std::string& folder) {
  selvane::testing::DaemonProcess process(daemon, folder, {}, std::chrono::seconds(300));
  if (!process.Listening()) throw std::runtime_error("the daemon did not start");
  return MemoryOf(std::to_string(process.Pid()));
}

// Measures one build (its daemon and checkpoint program) on the store in `folder` and prints
// its line.
void MeasureBuild(const char* label, const std::string& daemon, const std::string& program,
                  const std::string& folder, int32_t tasks, uintmax_t storeBytes) {
  const Memory resident = MeasureDaemon(daemon, folder);
  const Memory checkpoint = MeasureCheckpoint(program, folder);
  const double storePerTask = static_cast<double>(storeBytes) / tasks;
  const double residentPerTask = resident.resident * 1024.0 / tasks;
  std::printf("%-6s %7d %11ju %8.0f %11ld %9ld %11.0f %6.2f %11ld %11ld %6.2f\n", label, tasks,
              storeBytes, storePerTask, resident.resident, resident.peak, residentPerTask,
              residentPerTask / storePerTask, checkpoint.resident, checkpoint.peak,
              checkpoint.peak / (checkpoint.resident + storeBytes / 1024.0));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--checkpoint") return CheckpointRun(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--make") {
    selvane::bench::MakeStore(argv[2], std::atoi(argv[3]));
    return 0;
  }
  const int32_t largest = argc > 1 ? std::atoi(argv[1]) : 100000;
  const bool before = argc == 4;
  std::printf("%-6s %7s %11s %8s %11s %9s %11s %6s %11s %11s %6s\n", "build", "tasks",
              "store bytes", "B/task", "resident KB", "peak KB", "res. B/task", "ratio",
              "ckpt res KB", "ckpt peak KB", "ratio");
  try {
    for (int32_t tasks : {10000, 100000}) {
      if (tasks > largest) break;
      selvane::testing::ScopedTempFolder folder;
      selvane::bench::MakeStore(folder.Path(), tasks);
      const uintmax_t storeBytes = fs::file_size(folder.File(std::string(selvane::kStoreFileName)));
      MeasureBuild("this", SELVANE_DAEMON_PATH, argv[0], folder.Path(), tasks, storeBytes);
      if (before) MeasureBuild("before", argv[2], argv[3], folder.Path(), tasks, storeBytes);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "memory_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
