// Measures large queues as clients meet them, in one run:
//   1. one queue listed whole through `selvanectl tasks` (text and --json), beside reading the
//      same bytes from a file with `cat` (both as a program started for it; medians of 3);
//   2. the longest time a small request (a logon, then a queue list synchronization, asked
//      every 20 ms) waits while other clients list queues whole with selvanectl, follow kept
//      output every 0.25 s, and a Shared queue's tasks are released to Slurm and submitted.
//      Target: at most 100 ms.
// The store has nine queues of `tasks / 9` tasks each and a Shared tenth queue of `shared`
// tasks (Held until the load starts), plus `files` kept output files of finished runs spread
// over the nine queues' tasks. The Shared queue's part needs a working Slurm (sbatch); without
// one its tasks are handed to sbatch once, refused, and wait.
//
// Usage: large_queue_bench [tasks] [files] [shared] [load-seconds]
// (defaults 90000, 50000, 500 and 30). Everything lives in a temporary folder (under $TMPDIR).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/store_maker.h"
#include "client/client_connection.h"
#include "items/password.h"
#include "support/daemon_process.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using selvane::bench::Clock;
using selvane::bench::Milliseconds;
using selvane::bench::RunToEnd;

constexpr const char* kUser = "bench";
constexpr const char* kPassword = "password1";
constexpr int32_t kSharedQueue = 10;
constexpr int32_t kListedQueues = 9;

// A connection of its own, logged on as the bench's user.
struct Client {
  selvane::ClientModel model;
  selvane::ClientConnection connection{model};
  selvane::TRequestResult result;

  explicit Client(int port) {
    connection.Session().ServiceUrl = "127.0.0.1:" + std::to_string(port);
    connection.Session().UserName = kUser;
    selvane::TOVNPassword password;
    password.Value = kPassword;
    connection.Session().PasswordHash = password.HashText();
    if (!connection.RequestLogon(result)) throw std::runtime_error(result.Text.str());
  }
};

// Runs `command` through /bin/sh with its output to `out`; the milliseconds it took.
double Timed(const std::string& command) {
  const auto start = Clock::now();
  RunToEnd({"/bin/sh", "-c", command});
  return Milliseconds(Clock::now() - start);
}

double MedianOf3(const std::string& command) {
  return selvane::bench::Median({Timed(command), Timed(command), Timed(command)});
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t tasks = argc > 1 ? std::max(9, std::atoi(argv[1])) : 90000;
  const int32_t files = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50000;
  const int32_t shared = argc > 3 ? std::max(0, std::atoi(argv[3])) : 500;
  const int loadSeconds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 30;
  try {
    selvane::testing::ScopedTempFolder folder;
    selvane::bench::MakeStore(
        folder.Path(), tasks, kListedQueues, [&](selvane::TOVNSelvaneScheduler& cfg) {
          selvane::TOVNQueueManager& manager = cfg.QueueManager();
          bool ok = manager.SetStartDelay(1) && manager.SetBaseScan(600) &&
                    manager.SelectQueueById(kSharedQueue) &&
                    manager.SelectedQueue()->SetQueueType(true) &&
                    cfg.AccessRights().AddUser(kUser, "Bench", selvane::UserProfile::kAdministrator,
                                               false, false, kPassword);
          for (int32_t i = 0; i < shared && ok; ++i) {
            selvane::TaskSubmission s;
            s.queueId = kSharedQueue;
            s.title = "Shared " + std::to_string(i);
            s.command = "run.bat";
            s.subUser = kUser;
            s.subIPV4 = "127.0.0.1";
            ok = manager.AddTask(s);
          }
          return ok;
        });
    // Kept output of finished runs: the tasks are numbered in the order they were added, one
    // queue after another.
    for (int32_t n = 0; n < files; ++n) {
      const int32_t taskId = n % tasks + 1;
      const int32_t queueId = n % tasks % kListedQueues + 1;
      char name[64];
      std::snprintf(name, sizeof name, "Output/Q%03d/T%08d-R%04d.log", queueId, taskId,
                    n / tasks + 1);
      const std::string path = folder.File(name);
      if (n < kListedQueues) fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path) << "output of run " << n << "\n";
      ::chmod(path.c_str(), 0400);
    }
    std::ofstream(folder.File("SelvaneSchedSrv.conf")) << "SharedJobLimit = " << shared + 1 << "\n";
    const auto activation = Clock::now();
    selvane::testing::DaemonProcess daemon(SELVANE_DAEMON_PATH, folder.Path(), {},
                                           std::chrono::seconds(600));
    if (!daemon.Listening()) throw std::runtime_error("daemon: " + daemon.Output());
    const double activationMs = Milliseconds(Clock::now() - activation);
    const int port = daemon.Port();
    const std::string ctl = SELVANECTL_PATH;
    ::setenv("SELVANECTL_SESSION", folder.File("session").c_str(), 1);
    const std::string passwordFile = folder.File("password");
    std::ofstream(passwordFile) << kPassword << "\n";
    RunToEnd({ctl, "login", "127.0.0.1:" + std::to_string(port), kUser, "--password-file",
              passwordFile});

    // 1. A whole queue through selvanectl, beside the same bytes read from a file.
    const std::string listed = folder.File("listed.txt");
    const std::string listedJson = folder.File("listed.json");
    const double text = MedianOf3(ctl + " tasks 1 > '" + listed + "'");
    const double json = MedianOf3(ctl + " --json tasks 1 > '" + listedJson + "'");
    const double catText = MedianOf3("cat '" + listed + "' > /dev/null");
    const double catJson = MedianOf3("cat '" + listedJson + "' > /dev/null");

    // 2. Small requests while the others run.
    Client probe(port);
    std::vector<double> idle;
    for (int i = 0; i < 20; ++i) {
      const auto start = Clock::now();
      probe.connection.RequestLogon(probe.result);
      probe.connection.RequestQueueListSync(probe.result);
      idle.push_back(Milliseconds(Clock::now() - start) / 2);
    }
    std::atomic<bool> loading{true};
    std::atomic<int> listings{0};
    std::atomic<int> outputReads{0};
    std::vector<std::thread> load;
    load.emplace_back([&] {
      for (int32_t q = 1; loading; q = q % kListedQueues + 1) {
        RunToEnd({"/bin/sh", "-c", ctl + " tasks " + std::to_string(q) + " > /dev/null"});
        ++listings;
      }
    });
    for (int f = 0; f < 2; ++f) {
      load.emplace_back([&, f] {
        Client follower(port);
        for (int32_t n = f; loading; n += 2) {
          const int32_t taskId = n % std::max(1, std::min(files, tasks)) + 1;
          const int32_t queueId = (taskId - 1) % kListedQueues + 1;
          follower.connection.RequestRunOutput(queueId, taskId, 0, 0, follower.result);
          ++outputReads;
          std::this_thread::sleep_for(250ms);
        }
      });
    }
    // The Shared queue released: its tasks go to Slurm while the rest runs.
    {
      Client releaser(port);
      releaser.connection.RequestQueueListSync(releaser.result);
      selvane::ClientQueue* queue = releaser.model.FindQueue(kSharedQueue);
      if (queue != nullptr && shared > 0) {
        selvane::TOVNQueueStatus status;
        status.CommittedValue = queue->Status.Value;
        status.Value = selvane::queue_status::kReady;
        if (!releaser.connection.RequestItemUpdate(status, 23, kSharedQueue, 0, releaser.result) ||
            releaser.result.Code != 0) {
          std::fprintf(stderr, "release: %s\n", releaser.result.Text.c_str());
        }
      }
    }
    std::vector<double> waits;
    const auto loadEnd = Clock::now() + std::chrono::seconds(loadSeconds);
    while (Clock::now() < loadEnd) {
      for (int k = 0; k < 2; ++k) {
        const auto start = Clock::now();
        const bool ok = k == 0 ? probe.connection.RequestLogon(probe.result)
                               : probe.connection.RequestQueueListSync(probe.result);
        if (!ok) std::fprintf(stderr, "probe: %s\n", probe.result.Text.c_str());
        waits.push_back(Milliseconds(Clock::now() - start));
      }
      std::this_thread::sleep_for(20ms);
    }
    loading = false;
    for (std::thread& thread : load) thread.join();
    std::sort(waits.begin(), waits.end());
    const double p99 = waits[static_cast<std::size_t>(0.99 * (waits.size() - 1))];
    int submitted = 0;
    for (const auto& event : selvane::testing::ReadLoggedEvents(folder.Path())) {
      if (event.message.starts_with("Launched Task #")) ++submitted;
    }

    std::printf(
        "store: %d tasks on %d queues (%d each), %d kept output files, %d Shared tasks; "
        "activation %.0f ms\n",
        tasks, kListedQueues, tasks / kListedQueues, files, shared, activationMs);
    std::printf(
        "listing one queue (%d tasks): text %.0f ms (%lld B) beside cat %.1f ms, ratio "
        "%.1f; json %.0f ms (%lld B) beside cat %.1f ms, ratio %.1f\n",
        tasks / kListedQueues, text, static_cast<long long>(fs::file_size(listed)), catText,
        text / catText, json, static_cast<long long>(fs::file_size(listedJson)), catJson,
        json / catJson);
    std::printf("small requests idle: median %.1f ms\n", selvane::bench::Median(idle));
    std::printf(
        "under load for %d s (%d whole listings, %d output reads, %d Shared tasks "
        "launched): %zu small requests, median %.1f ms, p99 %.1f ms, longest %.1f ms "
        "(target at most 100 ms)\n",
        loadSeconds, listings.load(), outputReads.load(), submitted, waits.size(),
        selvane::bench::Median(waits), p99, waits.back());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "large_queue_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
