// Measures what the daemon reads and writes to keep a run's output within "OutputLimitKiB",
// beside the bytes the task wrote: one task writes N megabytes in 1-byte writes, another in
// 4 KiB writes, past a limit of 4 MiB (the default). The daemon's bytes read and written
// (rchar + wchar: every read and write call, the pipe included; and read_bytes + write_bytes:
// what reached the storage layer) are taken from /proc/<pid>/io before the submission and once
// the run's output is finished. A process's counters take in those of the children it has
// waited for, so the task's own (its shell's, written by the task as it ends) are taken off.
// Target: at most 3 times the bytes the task wrote.
//
// Usage: output_bench [megabytes-in-1-byte-writes] [megabytes-in-4KiB-writes]
// (defaults 100 and 100). The tasks write zero bytes with dd. Everything lives in a temporary
// folder (under $TMPDIR).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "core/selvane_scheduler.h"
#include "support/daemon_process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using selvane::bench::RunToEnd;

constexpr const char* kPassword = "password1";

// The counters of an io file of /proc by name.
std::map<std::string, int64_t> ProcessIo(const std::string& path) {
  std::map<std::string, int64_t> counters;
  std::ifstream in(path);
  std::string name;
  int64_t value = 0;
  while (in >> name >> value) counters[name.substr(0, name.size() - 1)] = value;
  return counters;
}

// The run file of the newest task's first run, once its run has finished (read-only).
std::string AwaitFinishedRun(const std::string& queueFolder, int32_t taskId) {
  char name[32];
  std::snprintf(name, sizeof name, "T%08d-R0001.log", taskId);
  const std::string path = queueFolder + "/" + name;
  while (true) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0) return path;
    std::this_thread::sleep_for(20ms);
  }
}

// The bytes on disk of a run's output: its file and the tail files past the limit.
int64_t KeptBytes(const std::string& run) {
  int64_t bytes = 0;
  for (const char* suffix : {"", ".a", ".b", ".n", ".e"}) {
    std::error_code error;
    const auto size = fs::file_size(run + suffix, error);
    if (!error) bytes += static_cast<int64_t>(size);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t megabytes[2] = {argc > 1 ? std::max(1, std::atoi(argv[1])) : 100,
                                argc > 2 ? std::max(1, std::atoi(argv[2])) : 100};
  selvane::bench::QuietStdout quiet;
  try {
    selvane::testing::ScopedTempFolder folder;
    const std::string tasks = folder.File("tasks");
    fs::create_directories(tasks);
    for (const auto& [name, size] : {std::pair{"bytes.bat", 1}, {"blocks.bat", 4096}}) {
      std::ofstream(tasks + "/" + name) << "dd if=/dev/zero bs=" << size
                                        << " count=\"$1\" status=none\ncat /proc/$$/io > \"$2\"\n";
    }
    std::ofstream(folder.File("SelvaneSchedSrv.conf")) << "OutputLimitKiB = 4096\n";
    {
      selvane::TOVNSelvaneScheduler cfg(selvane::TOVNSelvaneScheduler::Program::kConfigUtility,
                                        folder.Path());
      cfg.Activate(true);
      selvane::TOVNQueueManager& manager = cfg.QueueManager();
      const bool ok =
          manager.SetDefaultTaskFolder(tasks) && manager.SetStartDelay(1) &&
          manager.SetBaseScan(600) &&
          cfg.AccessRights().AddUser("bench", "Bench", selvane::UserProfile::kAdministrator, false,
                                     false, kPassword) &&
          manager.AddQueue() && manager.SelectedQueue()->SetStatus(selvane::queue_status::kReady);
      if (!ok) throw std::runtime_error(manager.ResultText());
      cfg.Save(true);
    }
    selvane::testing::DaemonProcess daemon(SELVANE_DAEMON_PATH, folder.Path());
    if (!daemon.Listening()) throw std::runtime_error("daemon: " + daemon.Output());
    std::this_thread::sleep_for(1500ms);  // the start-up delay
    const std::string ctl = SELVANECTL_PATH;
    ::setenv("SELVANECTL_SESSION", folder.File("session").c_str(), 1);
    const std::string passwordFile = folder.File("password");
    std::ofstream(passwordFile) << kPassword << "\n";
    RunToEnd({ctl, "login", "127.0.0.1:" + std::to_string(daemon.Port()), "bench",
              "--password-file", passwordFile});

    struct Kind {
      const char* name;
      const char* command;
      int64_t writeSize;
    };
    const Kind kinds[2] = {{"1-byte writes", "bytes.bat", 1}, {"4 KiB writes", "blocks.bat", 4096}};
    std::string report;
    for (int k = 0; k < 2; ++k) {
      const int64_t bytes = megabytes[k] * 1000 * 1000 / kinds[k].writeSize * kinds[k].writeSize;
      const std::string daemonIo = "/proc/" + std::to_string(daemon.Pid()) + "/io";
      const std::string taskIo = folder.File("task-io-" + std::to_string(k));
      const auto before = ProcessIo(daemonIo);
      const auto started = selvane::bench::Clock::now();
      RunToEnd({ctl, "submit", "1", "--command", kinds[k].command, "--params",
                std::to_string(bytes / kinds[k].writeSize) + " " + taskIo});
      const std::string run = AwaitFinishedRun(folder.File("Output/Q001"), k + 1);
      const double seconds =
          selvane::bench::Milliseconds(selvane::bench::Clock::now() - started) / 1000;
      const auto after = ProcessIo(daemonIo);
      while (!fs::exists(taskIo)) std::this_thread::sleep_for(20ms);
      const auto task = ProcessIo(taskIo);
      const auto delta = [&](const char* name) {
        return after.at(name) - before.at(name) - task.at(name);
      };
      const int64_t calls = delta("rchar") + delta("wchar");
      const int64_t storage = delta("read_bytes") + delta("write_bytes");
      char line[512];
      std::snprintf(line, sizeof line,
                    "%-13s task wrote %11lld B in %6.1f s  daemon rchar+wchar %11lld B (ratio "
                    "%5.2f)  read_bytes+write_bytes %11lld B (ratio %5.2f)  kept %lld B\n",
                    kinds[k].name, static_cast<long long>(bytes), seconds,
                    static_cast<long long>(calls), static_cast<double>(calls) / bytes,
                    static_cast<long long>(storage), static_cast<double>(storage) / bytes,
                    static_cast<long long>(KeptBytes(run)));
      report += line;
    }
    quiet.Restore();
    std::printf("limit 4 MiB (target: daemon bytes at most 3 times the task's)\n%s",
                report.c_str());
  } catch (const std::exception& error) {
    quiet.Restore();
    std::fprintf(stderr, "output_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
