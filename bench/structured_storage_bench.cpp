// Speed of the structured-storage container: writes 10,000 files of 1 KiB in 8 folders, reads
// them back, then compacts the container several times and copies the same data file with a
// plain `cp` on the same disk as often, printing the throughputs and the median ratio
// Compact / cp (target: at most 4). Compact flushes its copy to disk before it replaces the data
// file, so the ratio to `cp` followed by an fsync of the copy is printed as well. Usage:
// structured_storage_bench [FOLDER] (default: the system's temporary folder); the files are removed
// afterwards.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "store/structured_storage.h"

// The process's own environment, which posix_spawnp hands on to each cp it starts.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using selvane::TZtStructuredStorage;
using selvane::ZtOpenMode;

constexpr int kFiles = 10000;
constexpr int kFolders = 8;
constexpr int kFileSize = 1024;
// An odd count, so Median picks a true middle: with 15 sorted timings it returns index 7, seven
// faster and seven slower.
constexpr int kRounds = 15;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Spreads files over the folders by remainder, e.g. i = 13 gives "/Folder5/File13.dat".
std::string FileName(int i) {
  return "/Folder" + std::to_string(i % kFolders) + "/File" + std::to_string(i) + ".dat";
}

// Each file gets its own bytes so that a mixed-up read-back is caught: i = 27 gives "27" followed
// by 1,022 'b's.
std::string Content(int i) {
  std::string content(kFileSize, static_cast<char>('a' + i % 26));
  std::string number = std::to_string(i);
  content.replace(0, number.size(), number);
  return content;
}

// Runs `cp from to` and waits for it.
bool RunCp(const std::string& from, const std::string& to) {
  // The strings must outlive the spawn, because argv holds pointers into their buffers.
  std::vector<std::string> args = {"cp", from, to};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Success needs cp to exit normally with status 0; being killed by a signal or a nonzero exit
  // counts as failure.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Flushes the file at `path` to disk.
bool SyncFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

// Takes a copy so the caller's order is kept; for an even count it returns the upper of the two
// middle values, and the vector must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Decimal megabytes (1e6 bytes), so 10,240,000 bytes in 2 s gives 5.12 MB/s.
double MegabytesPerSecond(double bytes, double seconds) { return bytes / seconds / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path base =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  // mkdtemp rewrites the trailing XXXXXX in place, so afterwards pattern holds the name of the
  // folder it created.
  std::string pattern = (base / "zt-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::filesystem::path folder = pattern;
  std::string data_file = (folder / "bench.SSA").string();
  std::string copy_file = (folder / "copy.SSA").string();
  int result = 0;
  try {
    TZtStructuredStorage storage;
    storage.Initialize(data_file, ZtOpenMode::kCreate);

    auto start = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
      // The timed write loop also includes building each name and content string.
      storage.OpenFile(FileName(i), ZtOpenMode::kCreate)->Write(Content(i));
    }
    double write_seconds = SecondsSince(start);

    start = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
      if (storage.OpenFile(FileName(i), ZtOpenMode::kRead)->ReadAll() != Content(i)) {
        std::fprintf(stderr, "file %d reads back wrong\n", i);
        return 1;
      }
    }
    double read_seconds = SecondsSince(start);

    std::vector<double> compact_seconds, cp_seconds, cp_sync_seconds;
    double data_size = 0;
    for (int round = 0; round < kRounds; ++round) {
      // Read before the round's Compact, so the reported size is the data file as the last round's
      // cp and Compact found it.
      data_size = static_cast<double>(storage.DataSize());
      start = Clock::now();
      // Each round times a plain cp, then cp plus fsync, then Compact; the copy is removed after
      // each cp so every one writes a new file.
      if (!RunCp(data_file, copy_file)) {
        std::fprintf(stderr, "cp failed\n");
        return 1;
      }
      cp_seconds.push_back(SecondsSince(start));
      std::filesystem::remove(copy_file);

      start = Clock::now();
      if (!RunCp(data_file, copy_file) || !SyncFile(copy_file)) {
        std::fprintf(stderr, "cp and fsync failed\n");
        return 1;
      }
      cp_sync_seconds.push_back(SecondsSince(start));
      std::filesystem::remove(copy_file);

      start = Clock::now();
      // Compact runs last in the round, so from the second round on both copies are taken of an
      // already compacted file.
      storage.Compact();
      compact_seconds.push_back(SecondsSince(start));
    }
    // Spot-checks every 997th file (0, 997, …, 9970, eleven files) to confirm that compacting kept
    // the contents.
    for (int i = 0; i < kFiles; i += 997) {
      if (storage.OpenFile(FileName(i), ZtOpenMode::kRead)->ReadAll() != Content(i)) {
        std::fprintf(stderr, "file %d wrong after compacting\n", i);
        return 1;
      }
    }

    // 10,000 × 1,024 = 10,240,000 bytes of file contents, so write and read rates leave out the
    // container's own overhead.
    double payload = double(kFiles) * kFileSize;
    double compact = Median(compact_seconds);
    double cp = Median(cp_seconds);
    double cp_sync = Median(cp_sync_seconds);
    std::printf("container: %d files of %d bytes in %d folders, data file %.0f bytes\n", kFiles,
                kFileSize, kFolders, data_size);
    std::printf("write:   %8.3f s  %9.0f files/s  %7.2f MB/s\n", write_seconds,
                kFiles / write_seconds, MegabytesPerSecond(payload, write_seconds));
    std::printf("read:    %8.3f s  %9.0f files/s  %7.2f MB/s\n", read_seconds,
                kFiles / read_seconds, MegabytesPerSecond(payload, read_seconds));
    std::printf("compact: %8.4f s  %7.2f MB/s (median of %d)\n", compact,
                MegabytesPerSecond(data_size, compact), kRounds);
    std::printf("cp:      %8.4f s  %7.2f MB/s (median of %d)\n", cp,
                MegabytesPerSecond(data_size, cp), kRounds);
    std::printf("cp+fsync:%8.4f s  %7.2f MB/s (median of %d)\n", cp_sync,
                MegabytesPerSecond(data_size, cp_sync), kRounds);
    std::printf("ratio compact / cp: %.2f (target <= 4); compact / (cp + fsync): %.2f\n",
                compact / cp, compact / cp_sync);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    result = 1;
  }
  // The error_code overload keeps a failed cleanup from throwing out of main.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
