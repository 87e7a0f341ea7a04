// Measures immediate dispatch as a user sees it, beside task-spooler (tsp) in the same run:
//   1. submit-to-start latency of a trivial task on an idle queue, one fresh submitting process
//      per task (selvanectl for our daemon, tsp for task-spooler): median and 99th percentile;
//   2. drain rate of 1,000 trivial tasks queued on one queue (one tsp slot);
//   3. drain rate of 1,000 trivial tasks on 10 queues with "MaxExecs" 10 (ten tsp slots).
// Targets: latency median at most 1.5 times tsp's; one-queue drain at least half of tsp's rate;
// ten queues at least tsp's rate.
//
// The trivial task is one script that writes the moment it starts ($EPOCHREALTIME) into a
// file, run directly by both. A drain rate counts from the first task's start to the last's.
// Our daemon's tasks of a drain are in its store before it starts; tsp's wait behind a job
// that holds its slot until they are all queued. Each job waiting in tsp is a process with a
// connection to its server, which takes about 990 at most, so tsp drains at most 990.
//
// Usage: dispatch_bench [latency-tasks] [drain-tasks]   (defaults 200 and 1000)
// Needs tsp (Debian's task-spooler, installed by scripts/setup). Everything lives in a temporary
// folder (under $TMPDIR), whose file system the daemon's saves measure; tsp runs with its own
// socket there and keeps no job output.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/selvane_scheduler.h"
#include "support/daemon_process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using selvane::TOVNSelvaneScheduler;
using selvane::bench::RunToEnd;

constexpr const char* kPassword = "password1";
// The most jobs tsp keeps waiting behind a running one (its connection limit).
constexpr int kTspMostQueued = 990;

double RealNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The start moment a task wrote into `path`, once it is there; NAN after `limit`.
double AwaitMark(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line) && !in.eof()) return std::stod(line);
    std::this_thread::sleep_for(200us);
  } while (std::chrono::steady_clock::now() < deadline);
  return NAN;
}

struct Latency {
  double median = 0;
  double p99 = 0;
};

Latency Summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto p99 = static_cast<std::size_t>(std::ceil(0.99 * samples.size())) - 1;
  return {selvane::bench::Median(samples), samples[p99]};
}

// Submits `count` tasks one after another with `submit` (the mark file's path), each on an
// idle queue, and gives the milliseconds from the submitting process's start to the task's.
template <typename Submit>
Latency MeasureLatency(const std::string& folder, int count, Submit submit) {
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    const std::string mark = folder + "/latency-" + std::to_string(i);
    const double before = RealNow();
    submit(mark);
    const double started = AwaitMark(mark, 10s);
    if (std::isnan(started)) throw std::runtime_error("a task did not start: " + mark);
    samples.push_back((started - before) * 1000);
    std::this_thread::sleep_for(20ms);  // the run ends; the queue is idle again
  }
  return Summarize(samples);
}

// Tasks a second from the first start to the last among `count` marks named "drain-N".
double DrainRate(const std::string& folder, int count) {
  double first = INFINITY;
  double last = 0;
  for (int i = 0; i < count; ++i) {
    const double started = AwaitMark(folder + "/drain-" + std::to_string(i), 120s);
    if (std::isnan(started)) throw std::runtime_error("a drain task did not start");
    first = std::min(first, started);
    last = std::max(last, started);
  }
  return (count - 1) / (last - first);
}

class OurDaemon {
 public:
  // A store with a user, `queues` Ready queues, "MaxExecs" `maxExecs` and `tasks` tasks spread
  // over the queues (mark files "drain-N" in `marks`); a start-up delay of 1 second.
  OurDaemon(const std::string& marks, const std::string& script, int queues, int maxExecs,
            int tasks) {
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(true);
    selvane::TOVNQueueManager& manager = cfg.QueueManager();
    bool ok = manager.SetDefaultTaskFolder(fs::path(script).parent_path().string()) &&
              manager.SetStartDelay(1) && manager.SetBaseScan(600) &&
              manager.SetMaxExecs(maxExecs) &&
              cfg.AccessRights().AddUser("bench", "Bench", selvane::UserProfile::kAdministrator,
                                         false, false, kPassword);
    for (int q = 0; q < queues && ok; ++q) {
      ok = manager.AddQueue() && manager.SelectedQueue()->SetStatus(selvane::queue_status::kReady);
    }
    for (int i = 0; i < tasks && ok; ++i) {
      selvane::TaskSubmission s;
      s.queueId = 1 + i % queues;
      s.title = "Drain";
      s.command = fs::path(script).filename().string();
      s.params = marks + "/drain-" + std::to_string(i);
      s.subUser = "bench";
      s.subIPV4 = "127.0.0.1";
      ok = manager.AddTask(s);
    }
    if (!ok) throw std::runtime_error(manager.ResultText());
    cfg.Save(true);
    daemon_ =
        std::make_unique<selvane::testing::DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path());
    if (!daemon_->Listening()) throw std::runtime_error("daemon: " + daemon_->Output());
  }
  int Port() const { return daemon_->Port(); }
  std::string Folder() const { return folder_.Path(); }

 private:
  selvane::testing::ScopedTempFolder folder_;
  std::unique_ptr<selvane::testing::DaemonProcess> daemon_;
};

void Print(const char* what, double ours, double theirs, const char* unit, const char* target) {
  std::printf("%-34s ours %9.2f %-9s tsp %9.2f %-9s ratio %5.2f  (%s)\n", what, ours, unit, theirs,
              unit, ours / theirs, target);
}

}  // namespace

int main(int argc, char** argv) {
  const int latencyTasks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int drainTasks = argc > 2 ? std::max(2, std::atoi(argv[2])) : 1000;
  // The submitting programs print job and task ids; only the figures go to standard output.
  selvane::bench::QuietStdout quiet;
  try {
    selvane::testing::ScopedTempFolder work;
    const std::string tasks = work.File("tasks");
    fs::create_directories(tasks);
    const std::string script = tasks + "/mark.exe";
    std::ofstream(script) << "#!/bin/bash\nprintf '%s\\n' \"$EPOCHREALTIME\" > \"$1\"\n";
    fs::permissions(script, fs::perms::owner_all);
    const std::string ctl = SELVANECTL_PATH;
    ::setenv("SELVANECTL_SESSION", work.File("session").c_str(), 1);
    ::setenv("TS_SOCKET", work.File("tsp.socket").c_str(), 1);
    const std::string passwordFile = work.File("password");
    std::ofstream(passwordFile) << kPassword << "\n";

    // 1. Latency.
    Latency ours;
    std::pair<double, double> breakdown;  // medians: a logon and a read; a whole submission
    {
      const std::string marks = work.File("ours-latency");
      fs::create_directories(marks);
      OurDaemon daemon(marks, script, 1, 1, 0);
      std::this_thread::sleep_for(1500ms);  // the start-up delay
      RunToEnd({ctl, "login", "127.0.0.1:" + std::to_string(daemon.Port()), "bench",
                "--password-file", passwordFile});
      std::vector<double> submitting;
      ours = MeasureLatency(marks, latencyTasks, [&](const std::string& mark) {
        const double before = RealNow();
        RunToEnd({ctl, "submit", "1", "--command", "mark.exe", "--params", mark});
        submitting.push_back((RealNow() - before) * 1000);
      });
      // Where the latency goes: a client process that logs on and reads one list, beside the
      // submitting process (which logs on and waits for the durable add) and the start.
      std::vector<double> reading;
      for (int i = 0; i < std::min(latencyTasks, 50); ++i) {
        const double before = RealNow();
        RunToEnd({ctl, "queues"});
        reading.push_back((RealNow() - before) * 1000);
      }
      breakdown = {selvane::bench::Median(reading), selvane::bench::Median(submitting)};
    }
    RunToEnd({"/usr/bin/tsp", "-S", "1"});  // starts tsp's server
    const std::string tspMarks = work.File("tsp-latency");
    fs::create_directories(tspMarks);
    const Latency theirs = MeasureLatency(tspMarks, latencyTasks, [&](const std::string& mark) {
      RunToEnd({"/usr/bin/tsp", "-n", script, mark});
    });

    // 2 and 3. Drain rates.
    double oursDrain[2] = {};
    double theirDrain[2] = {};
    const int queues[2] = {1, 10};
    for (int k = 0; k < 2; ++k) {
      const std::string marks = work.File("ours-drain-" + std::to_string(queues[k]));
      fs::create_directories(marks);
      OurDaemon daemon(marks, script, queues[k], queues[k], drainTasks);
      oursDrain[k] = DrainRate(marks, drainTasks);

      const std::string theirMarks = work.File("tsp-drain-" + std::to_string(queues[k]));
      fs::create_directories(theirMarks);
      const std::string go = theirMarks + "/go";
      const int theirTasks = std::min(drainTasks, kTspMostQueued);
      RunToEnd({"/usr/bin/tsp", "-S", "1"});
      RunToEnd({"/usr/bin/tsp", "-n", "/bin/sh", "-c",
                "while [ ! -e '" + go + "' ]; do sleep 0.01; done"});
      for (int i = 0; i < theirTasks; ++i) {
        RunToEnd({"/usr/bin/tsp", "-n", script, theirMarks + "/drain-" + std::to_string(i)});
      }
      RunToEnd({"/usr/bin/tsp", "-S", std::to_string(queues[k])});
      std::ofstream(go) << "";
      theirDrain[k] = DrainRate(theirMarks, theirTasks);
    }
    RunToEnd({"/usr/bin/tsp", "-K"});
    quiet.Restore();

    std::printf("dispatch_bench: %d latency tasks, %d drain tasks (tsp: %d), folder %s\n",
                latencyTasks, drainTasks, std::min(drainTasks, kTspMostQueued),
                work.Path().c_str());
    Print("submit-to-start median", ours.median, theirs.median, "ms", "target ratio <= 1.5");
    Print("submit-to-start p99", ours.p99, theirs.p99, "ms", "no target");
    std::printf(
        "  of which: selvanectl that logs on and lists queues %.2f ms, selvanectl submit "
        "until it exits %.2f ms (the add durable before it answers)\n",
        breakdown.first, breakdown.second);
    Print("drain, one queue", oursDrain[0], theirDrain[0], "tasks/s", "target ratio >= 0.5");
    Print("drain, 10 queues, MaxExecs 10", oursDrain[1], theirDrain[1], "tasks/s",
          "target ratio >= 1");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dispatch_bench: %s\n", e.what());
    try {
      RunToEnd({"/usr/bin/tsp", "-K"});  // its server, should it still run
    } catch (const std::exception&) {
      // Not started, or gone already.
    }
    return 1;
  }
  return 0;
}
