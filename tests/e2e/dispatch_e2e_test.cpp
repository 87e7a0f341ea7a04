// End-to-end tests of immediate dispatch: the real daemon with a base scan and queue polling
// interval of 600 seconds, so that only the events (a run ended, a task added, a trigger time
// reached) can explain a start within seconds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "common/date_routines.h"
#include "core/selvane_scheduler.h"
#include "platform/run_output.h"
#include "support/await_lines.h"
#include "support/daemon_process.h"
#include "support/daemon_store.h"
#include "support/eventually.h"
#include "support/log_lines.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DaemonProcess;
using testing::Post;
using testing::ReadReply;
using testing::RequestHeader;
namespace kind = protocol::format::kind;

constexpr int32_t kLongInterval = 600;

class DispatchTest : public ::testing::Test {
 protected:
  // A store with a user, `queues` Ready queues, "MaxExecs" `maxExecs` and `tasks` tasks on
  // queue 1, each appending its number to "out.txt".
  void MakeStore(int queues, int32_t maxExecs, int tasks) {
    testing::StorePlan plan;
    plan.taskFolder = folder_.File("tasks");
    plan.commandFiles = {{"append.bat", "sleep \"$2\"\necho \"$1\" >> \"$3\"\n"}};
    plan.startDelay = 1;
    plan.baseScan = kLongInterval;
    plan.maxExecs = maxExecs;
    plan.queues = queues;
    plan.pollSeconds = kLongInterval;
    for (int i = 1; i <= tasks; ++i) {
      TaskSubmission s;
      s.queueId = 1;
      s.title = "Append " + std::to_string(i);
      s.command = "append.bat";
      s.params = Params("q1-" + std::to_string(i), "0");
      s.subUser = "ann";
      s.subIPV4 = "127.0.0.1";
      plan.tasks.push_back(s);
    }
    ASSERT_EQ(testing::MakeDaemonStore(folder_.Path(), plan), "");
  }

  std::string Params(const std::string& mark, const std::string& sleep) {
    return mark + " " + sleep + " \"" + folder_.File("out.txt") + "\"";
  }

  // Starts the daemon and waits until its start-up delay is over.
  std::unique_ptr<DaemonProcess> Start(std::vector<std::string> extra = {}) {
    auto daemon = std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path(), extra);
    EXPECT_TRUE(daemon->Listening()) << daemon->Output();
    AwaitPolling();
    return daemon;
  }

  void AwaitPolling() {
    ++pollings_;
    testing::Eventually(
        [&] {
          return testing::CountLoggedEvents(folder_.Path(),
                                            "Startup Delay Expired - Polling Begins") >= pollings_;
        },
        10s);
  }

  // Adds a Ready task of priority 5 on `queue` over HTTP; true when the daemon said so.
  bool AddTask(int port, int32_t queue, const std::string& params, int32_t trigDate = 0,
               int32_t trigTime = 0) {
    protocol::ATRB task;
    task.queue_number = queue;
    task.status = task_status::kReady;
    task.priority = 5;
    task.trigger_date = trigDate;
    task.trigger_time = trigTime;
    task.texts.title = "Added";
    task.texts.command = "append.bat";
    task.texts.parameters = params;
    task.texts.week_mask = "0";
    task.texts.month_mask = "0,0,0,0";
    protocol::BlockWriter writer;
    if (!writer.Write(RequestHeader("ann", "password1", kind::kAddNew, 3)) || !writer.Write(task)) {
      return false;
    }
    writer.Write(protocol::kTerminator);
    const testing::HttpResult added = Post(port, protocol::EncipherMessage(writer.Body()));
    return added.status == 200 &&
           ReadReply(added.body).header.status_text == "Add New Operation Successful";
  }

  // The lines of "out.txt" once it has `count` of them, or what it has after `limit`.
  std::vector<std::string> AwaitLines(std::size_t count, std::chrono::milliseconds limit) {
    return testing::AwaitLines(folder_.File("out.txt"), count, limit, 5ms);
  }

  testing::ScopedTempFolder folder_;
  int pollings_ = 0;
};

TEST_F(DispatchTest, AddedDueTaskStartsWithinASecond) {
  MakeStore(1, 1, 0);
  auto daemon = Start();
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("added", "0")));
  const auto added = Clock::now();
  EXPECT_EQ(AwaitLines(1, 5s).size(), 1u) << daemon->Output();
  EXPECT_LT(Clock::now() - added, 1s);
}

TEST_F(DispatchTest, ChainOfTwentyShortTasksCompletesWithinSeconds) {
  MakeStore(1, 1, 20);
  auto daemon = Start();
  const auto began = Clock::now();
  const std::vector<std::string> lines = AwaitLines(20, 10s);
  EXPECT_LT(Clock::now() - began, 4s);
  ASSERT_EQ(lines.size(), 20u) << daemon->Output();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[i], "q1-" + std::to_string(i + 1));
  // Each completion was saved: the stopped daemon's store has them all.
  daemon->Signal(SIGTERM);
  ASSERT_EQ(daemon->Wait(), 0);
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  const TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  for (int32_t i = 0; i < queue.Tasks().Count(); ++i) {
    EXPECT_EQ(queue.Tasks().DataAt(i)->task->Status.Value, task_status::kCompleted);
  }
}

TEST_F(DispatchTest, MaxExecsSlotGoesToTheWaitingQueueWhenARunEnds) {
  MakeStore(2, 1, 0);
  auto daemon = Start();
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("first", "0.5")));
  ASSERT_TRUE(AddTask(daemon->Port(), 2, Params("second", "0")));
  const auto added = Clock::now();
  const std::vector<std::string> lines = AwaitLines(2, 5s);
  EXPECT_LT(Clock::now() - added, 1500ms);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"})) << daemon->Output();
}

// A trigger time `ahead` from now, as the daemon's clock reads it.
PackedDateTime Ahead(int32_t seconds) {
  const PackedDateTime now = NowPackedDateTime();
  return AddSeconds(now.date, now.time, seconds);
}

TEST_F(DispatchTest, TriggerTimeAheadStartsOnTime) {
  MakeStore(1, 1, 0);
  auto daemon = Start();
  const auto added = Clock::now();
  const PackedDateTime at = Ahead(2);
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("timed", "0"), at.date, at.time));
  EXPECT_TRUE(AwaitLines(1, 1800ms).empty());
  EXPECT_EQ(AwaitLines(1, 5s).size(), 1u) << daemon->Output();
  EXPECT_LT(Clock::now() - added, 3s);
}

TEST_F(DispatchTest, SuspendedServiceStartsNothingUntilItContinues) {
  MakeStore(1, 1, 0);
  auto daemon = Start();
  const PackedDateTime at = Ahead(1);
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("timed", "0"), at.date, at.time));
  daemon->Signal(SIGUSR1);
  EXPECT_TRUE(AwaitLines(1, 2500ms).empty());
  daemon->Signal(SIGUSR2);
  AwaitPolling();
  EXPECT_EQ(AwaitLines(1, 2s).size(), 1u) << daemon->Output();
}

// Hundredths of a second since day 0 of a packed date and time.
int64_t Hundredths(int32_t date, int32_t time) {
  return ((static_cast<int64_t>(DateToDayNumber(date)) * 24 + TimeHours(time)) * 3600 +
          TimeMinutes(time) * 60 + TimeSeconds(time)) *
             100 +
         TimeHundredths(time);
}

// The moment a task printed with "date +%s.%N", in hundredths as Hundredths counts them (the
// daemon's clock is local time); -1 when the text is not such a moment.
int64_t PrintedHundredths(const std::string& text) {
  const auto dot = text.find('.');
  if (dot == std::string::npos || text.size() != dot + 10) return -1;
  const std::time_t seconds = std::stoll(text.substr(0, dot));
  const int64_t nanoseconds = std::stoll(text.substr(dot + 1));
  std::tm local{};
  ::localtime_r(&seconds, &local);
  const int32_t date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
  return Hundredths(date, PackTime(local.tm_hour, local.tm_min, local.tm_sec, 0)) +
         nanoseconds / 10'000'000;
}

// The children of `pid` that have ended and wait to be reaped.
std::vector<pid_t> Zombies(pid_t pid) {
  std::vector<pid_t> zombies;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string text;
    std::getline(std::ifstream(entry.path() / "stat"), text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == pid && state == 'Z') zombies.push_back(std::stoi(entry.path().filename()));
  }
  return zombies;
}

// Hundreds of short runs over ten queues end in bursts (ten at a time, each queue's next
// starting as its last ends): every end is recorded as it happens, by the run's end time
// against the moment the task printed last, though no base scan comes; no child is left
// unreaped.
TEST_F(DispatchTest, EveryEndOfManyRunsEndingTogetherIsRecordedAtOnce) {
  constexpr int32_t kQueues = 10;
  constexpr int kPerQueue = 50;
  MakeStore(kQueues, kQueues, 0);
  std::ofstream(folder_.File("tasks/burst.bat")) << "sleep 0.05\ndate +%s.%N\n";
  {
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(false);
    TOVNQueueManager& manager = cfg.QueueManager();
    manager.PurgeTasks.Value = false;  // every run stays to be looked at
    for (int i = 0; i < kPerQueue; ++i) {
      for (int32_t q = 1; q <= kQueues; ++q) {
        TaskSubmission s;
        s.queueId = q;
        s.title = "Burst";
        s.command = "burst.bat";
        s.subUser = "ann";
        s.subIPV4 = "127.0.0.1";
        ASSERT_TRUE(manager.AddTask(s)) << manager.ResultText();
      }
    }
    cfg.Save(true);
  }
  const std::size_t runs = static_cast<std::size_t>(kQueues) * kPerQueue;
  auto daemon = Start();
  const auto ended = [&] {
    std::size_t count = 0;
    for (const auto& event : testing::ReadLoggedEvents(folder_.Path())) {
      count += event.message.starts_with("Completed Task # ");
    }
    return count;
  };
  ASSERT_TRUE(testing::Eventually([&] { return ended() >= runs; }, 60s, 100ms))
      << ended() << " of " << runs << " runs ended\n"
      << daemon->Output();
  EXPECT_EQ(Zombies(daemon->Pid()), std::vector<pid_t>{});
  // Each run's output is complete once its file is read-only.
  const auto output = [&](int32_t queue, int32_t task) {
    return RunOutputPath(folder_.Path(), queue, task, 1);
  };
  EXPECT_TRUE(testing::Eventually(
      [&] {
        for (int32_t q = 1; q <= kQueues; ++q) {
          for (int32_t id = q; id <= kQueues * kPerQueue; id += kQueues) {
            if (RunStillWriting(output(q, id))) return false;
          }
        }
        return true;
      },
      10s, 50ms));
  daemon->Signal(SIGTERM);
  ASSERT_EQ(daemon->Wait(), 0) << daemon->Output();

  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  int64_t latest = 0;
  std::size_t late = 0;
  std::size_t checked = 0;
  for (int32_t q = 1; q <= kQueues; ++q) {
    const TOLinkedList<QueueTaskEntry>& tasks = service.QueueManager().QueueAt(q)->Tasks();
    for (int32_t t = 0; t < tasks.Count(); ++t) {
      const TOVNTaskDetails& task = *tasks.DataAt(t)->task;
      SCOPED_TRACE("task " + std::to_string(task.TaskId.Value));
      ASSERT_EQ(task.Status.Value, task_status::kCompleted);
      ASSERT_EQ(task.RunStatus.Value, run_status::kCompleted);
      std::ifstream in(output(q, task.TaskId.Value));
      std::string printed;
      std::getline(in, printed);
      const int64_t end = PrintedHundredths(printed);
      ASSERT_GE(end, 0) << printed;
      const int64_t recorded = Hundredths(task.RunEndDate.Value, task.RunEndTime.Value);
      EXPECT_GE(recorded, end);
      latest = std::max(latest, recorded - end);
      late += recorded - end > 10;
      ++checked;
    }
  }
  EXPECT_EQ(checked, runs);
  EXPECT_EQ(late, 0u) << "the latest end was recorded " << latest * 10 << " ms late";
}

TEST_F(DispatchTest, ImmediateDispatchOffWaitsForTheBaseScan) {
  MakeStore(1, 1, 0);
  std::ofstream(folder_.File("SelvaneSchedSrv.conf")) << "ImmediateDispatch = Off\n";
  auto daemon = Start();
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("added", "0")));
  EXPECT_TRUE(AwaitLines(1, 2s).empty());
}

// Kills of the daemon while clients add tasks and runs start and end: no run is launched
// twice. A start is stored before its launch, so a kill between the two leaves a run that ended
// Unknown and was never launched, never a task that starts again. SELVANE_KILL_TRIALS=N in the
// environment makes N trials (CI makes kDefaultKillTrials).
constexpr int kDefaultKillTrials = 30;
constexpr int kKillQueues = 4;
constexpr int kKillClients = 3;

int KillTrialsWanted() {
  const char* text = std::getenv("SELVANE_KILL_TRIALS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : kDefaultKillTrials;
}

// The last line of a file (its end line for a run's output), without its newline.
std::string LastLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

TEST_F(DispatchTest, KilledDaemonNeverLaunchesARunTwice) {
  const testing::ScopedTempFolder elsewhere;
  const std::string out = elsewhere.File("out.txt");
  MakeStore(kKillQueues, kKillQueues, 0);
  const int trials = KillTrialsWanted();
  std::mt19937 random(20261214);
  std::atomic<int> added = 0;
  for (int trial = 0; trial < trials; ++trial) {
    // Polling begins a second (the start-up delay) after the daemon listens; the kill comes
    // from shortly before that to half a second after, while the clients keep adding tasks.
    auto daemon = std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path());
    ASSERT_TRUE(daemon->Listening()) << daemon->Output();
    const int port = daemon->Port();
    std::atomic<bool> stop = false;
    std::vector<std::thread> clients;
    for (int c = 0; c < kKillClients; ++c) {
      clients.emplace_back([&, c] {
        for (int n = 0; !stop; ++n) {
          const std::string mark =
              "t" + std::to_string(trial) + "c" + std::to_string(c) + "n" + std::to_string(n);
          // Refused or cut by the kill: the task may or may not be stored; either is fine.
          if (AddTask(port, 1 + (n + c) % kKillQueues, mark + " 0 \"" + out + "\"")) ++added;
          // A steady stream, not a flood: the store stays small enough to load at once.
          std::this_thread::sleep_for(10ms);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(900 + random() % 600));
    daemon->Signal(SIGKILL);
    daemon->Wait();
    stop = true;
    for (std::thread& client : clients) client.join();
  }
  // One more start closes what the last kill cut; the daemon stops cleanly before its start-up
  // delay is over, so that nothing runs at its stop.
  {
    DaemonProcess daemon(SELVANE_DAEMON_PATH, folder_.Path());
    ASSERT_TRUE(daemon.Listening()) << daemon.Output();
    daemon.Signal(SIGTERM);
    ASSERT_EQ(daemon.Wait(), 0) << daemon.Output();
  }
  // Runs cut by a kill may still be writing their line: give them a moment.
  std::this_thread::sleep_for(500ms);
  std::map<std::string, int> seen;
  std::ifstream lines(out);
  for (std::string line; std::getline(lines, line);) ++seen[line];
  int twice = 0;
  for (const auto& [mark, count] : seen) {
    if (count > 1) {
      ADD_FAILURE() << mark << " ran " << count << " times";
      ++twice;
    }
  }
  // Every task found Running at a start ended Unknown; its last run's output ends with the line
  // that tells what became of it: its end when the run ended before the daemon could record it.
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  ASSERT_FALSE(IndexRunOutput(folder_.Path()));
  int unknown = 0;
  int notLaunched = 0;
  for (const TOVNQueueDetails& queue : std::as_const(service.QueueManager()).Queues()) {
    for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
      const TOVNTaskDetails& task = *entry.task;
      EXPECT_NE(task.Status.Value, task_status::kRunning);
      if (task.RunStatus.Value != run_status::kUnknown) continue;
      ++unknown;
      const std::vector<int32_t> runs = KeptRuns(folder_.Path(), queue.QueueId.Value, entry.taskId);
      ASSERT_FALSE(runs.empty()) << "task " << entry.taskId << " ended Unknown without output";
      const std::string last =
          LastLine(RunOutputPath(folder_.Path(), queue.QueueId.Value, entry.taskId, runs.back()));
      const bool cut = last == "--- the scheduler stopped watching this run ---";
      const bool neverLaunched = last.starts_with(
          "--- run not started: the scheduler stopped before its start could be confirmed");
      const bool ended = last.starts_with("--- run exited with status ");
      EXPECT_TRUE(cut || neverLaunched || ended) << "task " << entry.taskId << ": " << last;
      notLaunched += neverLaunched;
    }
  }
  std::cout << trials << " kills, " << added << " tasks added, " << seen.size()
            << " runs wrote their line, " << twice << " twice; " << unknown
            << " runs ended Unknown, " << notLaunched << " of them never launched\n";
  EXPECT_GT(seen.size(), 0u);
}

}  // namespace
}  // namespace selvane
