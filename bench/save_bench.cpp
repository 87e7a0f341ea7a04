// Measures one save that changes a single task (its title) for stores of 1,000, 10,000 and
// 100,000 tasks spread over the 10 queues, beside copying the store file once with cp (the
// target: a save costs less than 10% of the copy). A save appends the change to the journal and
// flushes it; cp does not flush, so a copy followed by "sync FILE" is printed too. Beside them:
// a checkpoint (the journal folded into a new store file, with its cycle backup), activation of
// the store with an empty journal and with the largest journal the checkpoint policy allows,
// and reading the store file once (the target: activation with that journal takes at most
// twice as long as with an empty one). Activation with an empty journal is set beside reading,
// deciphering and parsing every document of the store once (the target: at most twice that),
// and the bench says whether activation replaced the store file (it should not).
//
// Usage: save_bench [saves per size] [largest task count]
// The store is made in a temporary folder (under $TMPDIR), so it measures that file system.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/store_maker.h"
#include "core/selvane_scheduler.h"
#include "crypto/store_key.h"
#include "store/data_stream.h"
#include "store/structured_storage.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using selvane::TOVNSelvaneScheduler;
using selvane::bench::Clock;
using selvane::bench::MakeStore;
using selvane::bench::Milliseconds;

selvane::TOVNTaskDetails& TaskAt(TOVNSelvaneScheduler& app, int32_t n) {
  selvane::TOVNQueueDetails& queue =
      *app.QueueManager().QueueAt(n % selvane::TOVNQueueManager::kMaxQueues + 1);
  return *queue.Tasks()
              .DataAt((n / selvane::TOVNQueueManager::kMaxQueues) % queue.TaskCount())
              ->task;
}

double TimeActivation(const std::string& folder) {
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder);
  const Clock::time_point start = Clock::now();
  service.Activate(false);
  return Milliseconds(Clock::now() - start);
}

// Reads the store file, deciphers every document and parses each queue and task document into
// a record of its own: the least an activation must do.
double TimeParseOnce(const std::string& folder, const std::string& storePath) {
  const Clock::time_point start = Clock::now();
  std::ifstream in(storePath, std::ios::binary);
  std::string bytes(fs::file_size(storePath), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  selvane::MemoryDataStream data;
  data.WriteAt(0, bytes.data(), bytes.size());
  selvane::TZtStructuredStorage container;
  container.Initialize(data);
  std::string keyText;
  std::string failure;
  if (!selvane::StoreKeyText(folder, keyText, failure)) throw selvane::SelvaneError(failure);
  const selvane::BlowfishKey key(keyText);
  selvane::TOVNMaxTaskId counter;
  for (const char* folderName : {"\\", "\\Queues", "\\Tasks"}) {
    std::vector<std::string> names;
    container.FileNames(folderName, names);
    for (const std::string& name : names) {
      const std::string path =
          std::string(folderName == std::string_view("\\") ? "" : folderName) + "\\" + name;
      const selvane::DecipherResult plain =
          key.Decipher(container.OpenFile(path, selvane::ZtOpenMode::kRead)->ReadAll());
      if (!plain.ok) throw selvane::SelvaneError("Cannot decipher " + path);
      std::istringstream document(plain.plain);
      if (folderName == std::string_view("\\Tasks")) {
        selvane::TOVNTaskDetails task;
        task.LoadFromStream(document);
      } else if (folderName == std::string_view("\\Queues")) {
        selvane::TOVNQueueDetails queue(counter);
        queue.LoadFromStream(document);
      }
    }
  }
  return Milliseconds(Clock::now() - start);
}

// Whether activating the store in `folder` replaced its file.
bool ActivationRewrites(const std::string& folder, const std::string& storePath) {
  const auto before = fs::last_write_time(storePath);
  struct stat was {};
  ::stat(storePath.c_str(), &was);
  TimeActivation(folder);
  struct stat now {};
  ::stat(storePath.c_str(), &now);
  return was.st_ino != now.st_ino || fs::last_write_time(storePath) != before;
}

// Fills the journal with saves of 100 tasks each until one more would pass the checkpoint
// threshold, then leaves without a checkpoint (as a crash would). Returns the journal's size.
uint64_t FillJournal(const std::string& folder) {
  constexpr int32_t kBatch = 100;
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder);
  service.Activate(false);
  uint64_t record = 0;
  for (int32_t n = 0; service.JournalSize() + 2 * record <= service.CheckpointThreshold(); ++n) {
    const uint64_t before = service.JournalSize();
    for (int32_t t = 0; t < kBatch; ++t) {
      TaskAt(service, n * kBatch + t).SetTitle("Batch " + std::to_string(n));
    }
    service.Save(false);
    record = service.JournalSize() - before;
  }
  const uint64_t size = service.JournalSize();
  service.Deactivate();
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int32_t largest = argc > 2 ? std::atoi(argv[2]) : 100000;
  std::printf("%7s %11s %8s %8s %6s %10s %6s %10s %9s %10s %9s %6s %8s %10s %9s %6s %7s\n", "tasks",
              "store bytes", "save ms", "cp ms", "ratio", "cp+sync ms", "ratio", "checkpt ms",
              "read ms", "activ. ms", "parse ms", "ratio", "rewrote", "journal B", "+jrnl ms",
              "ratio", "build s");
  try {
    for (int32_t tasks : {1000, 10000, 100000}) {
      if (tasks > largest) break;
      selvane::testing::ScopedTempFolder folder;
      Clock::time_point start = Clock::now();
      MakeStore(folder.Path(), tasks);
      const double buildSeconds = Milliseconds(Clock::now() - start) / 1000;
      const double activate = TimeActivation(folder.Path());

      TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder.Path());
      service.Activate(false);
      const std::string store = service.StorePath();
      const std::string copy = folder.File("copy.SSA");
      // Saves, checkpoints and copies take turns, so that all meet the same load of the machine.
      std::vector<double> saves;
      std::vector<double> checkpoints;
      std::vector<double> copies;
      std::vector<double> durableCopies;
      std::vector<double> reads;
      for (int r = 0; r < rounds; ++r) {
        TaskAt(service, r).SetTitle("Edited " + std::to_string(r));
        start = Clock::now();
        service.Save(false);
        saves.push_back(Milliseconds(Clock::now() - start));
        if (r % 3 == 2) {
          start = Clock::now();
          service.Checkpoint();
          checkpoints.push_back(Milliseconds(Clock::now() - start));
        }

        for (std::vector<double>* samples : {&copies, &durableCopies}) {
          start = Clock::now();
          selvane::bench::RunToEnd({"/bin/cp", store, copy});
          if (samples == &durableCopies) selvane::bench::RunToEnd({"/bin/sync", copy});
          samples->push_back(Milliseconds(Clock::now() - start));
          fs::remove(copy);
        }
        start = Clock::now();
        std::ifstream in(store, std::ios::binary);
        std::vector<char> bytes(fs::file_size(store));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        reads.push_back(Milliseconds(Clock::now() - start));
      }
      const uintmax_t storeBytes = fs::file_size(store);
      service.Save(true);
      const double parse = TimeParseOnce(folder.Path(), store);
      const bool rewrote = ActivationRewrites(folder.Path(), store);
      const uint64_t journal = FillJournal(folder.Path());
      const double withJournal = TimeActivation(folder.Path());

      const double save = selvane::bench::Median(saves);
      const double cp = selvane::bench::Median(copies);
      const double durable = selvane::bench::Median(durableCopies);
      std::printf(
          "%7d %11ju %8.2f %8.2f %6.3f %10.2f %6.3f %10.1f %9.1f %10.1f %9.1f %6.2f %8s %10ju "
          "%9.1f "
          "%6.2f %7.1f\n",
          tasks, storeBytes, save, cp, save / cp, durable, save / durable,
          selvane::bench::Median(checkpoints), selvane::bench::Median(reads), activate, parse,
          activate / parse, rewrote ? "yes" : "no", static_cast<uintmax_t>(journal), withJournal,
          withJournal / activate, buildSeconds);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "save_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
