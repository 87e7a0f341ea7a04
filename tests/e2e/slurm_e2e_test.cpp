// End-to-end tests of Shared queues: the real daemon hands their tasks to Slurm. The suite
// starts one private single-node cluster (munge, slurmctld, slurmd) under a temporary folder,
// on loopback only, and stops it at the end; its tests need root and are skipped without.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cluster/tool_run.h"
#include "common/date_routines.h"
#include "common/text_routines.h"
#include "core/selvane_scheduler.h"
#include "model/wait_reasons.h"
#include "platform/run_output.h"
#include "protocol/block_reader.h"
#include "protocol/block_writer.h"
#include "protocol/message_envelope.h"
#include "server/request_handling.h"
#include "support/await_lines.h"
#include "support/daemon_process.h"
#include "support/daemon_store.h"
#include "support/eventually.h"
#include "support/file_text.h"
#include "support/log_lines.h"
#include "support/private_cluster.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DaemonProcess;
using testing::PrivateCluster;

constexpr int32_t kLongInterval = 600;

// What one task of a test store does (the command file "job.bat", run by /bin/sh): prints a
// greeting, sleeps, then appends its name to "out.txt"; "fail" creates the fail semaphore
// first, "exit3" ends with status 3, "env" keeps its environment in "out.txt.env", "big" prints
// 100,000 numbers first, "block" keeps its batch block in "out.txt.block" before sleeping. A
// repeating task repeats daily.
struct TaskPlan {
  std::string mode = "ok";
  int sleepSeconds = 0;
  bool held = false;
  bool repeat = false;
  std::string command = "job.bat";
  std::string params = "";  // when set, instead of those the mode makes
  int32_t timeLimit = 0;    // seconds; 0: none
};

// What the store says of a task once the daemon has stopped.
struct TaskRecord {
  int32_t status = 0;
  int32_t runStatus = 0;
  std::string host;
  std::string jobId;
  PackedDateTime begin;
  PackedDateTime end;
};

// One private cluster serves every test of the suite; each test has its own store and daemon.
class SharedQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0 || ::access("/usr/sbin/slurmctld", X_OK) != 0) return;
    root_ = new testing::ScopedTempFolder;
    cluster_ = new PrivateCluster(root_->Path());
  }
  static void TearDownTestSuite() {
    delete cluster_;
    delete root_;
    cluster_ = nullptr;
    root_ = nullptr;
  }
  // Skips the test without root or Slurm; fails it when the cluster did not come up.
  bool ClusterUp() {
    if (cluster_ == nullptr) return false;
    EXPECT_TRUE(cluster_->Idle()) << "the private cluster did not come up\n" << cluster_->Logs();
    return cluster_->Idle();
  }

  // A store with a user and one Ready Shared queue holding one task per plan, ids from 1.
  void MakeStore(const std::vector<TaskPlan>& plans, const std::string& settings = "") {
    testing::StorePlan plan;
    plan.taskFolder = File("tasks");
    plan.commandFiles = {
        {"job.bat",
         "echo \"$2 says hello\"\n"
         "if [ \"$1\" = block ]; then printf '%s\\n%s\\n' \"$TaskBatchBlock\" \"$TaskBatchKey\""
         " > \"$4.block\"; fi\n"
         "if [ \"$1\" = env ]; then env > \"$4.env\"; fi\n"
         // A cancelled job's processes are signalled one after another: the shell must not go
         // on to write its line when its sleep is ended first.
         "sleep \"$3\" || exit\n"
         "case \"$1\" in\n  fail) : > \"$TaskFailedPath\" ;;\n"
         "  exit3) echo \"$2\" >> \"$4\"; exit 3 ;;\n  big) seq 100000 ;;\nesac\n"
         "echo \"$2\" >> \"$4\"\n"}};
    plan.startDelay = 1;
    plan.baseScan = kLongInterval;
    plan.pollSeconds = kLongInterval;
    plan.sharedQueues = true;
    // Every finished task stays to be looked at.
    plan.more = [](TOVNSelvaneScheduler& cfg) { cfg.QueueManager().PurgeTasks.Value = false; };
    for (std::size_t i = 0; i < plans.size(); ++i) {
      const std::string name = "t" + std::to_string(i + 1);
      TaskSubmission s;
      s.queueId = 1;
      s.title = "Job " + name;
      s.command = plans[i].command;
      s.params = !plans[i].params.empty()
                     ? plans[i].params
                     : plans[i].mode + " " + name + " " + std::to_string(plans[i].sleepSeconds) +
                           " \"" + folder_.File("out.txt") + "\"";
      s.status = plans[i].held ? task_status::kHeld : task_status::kReady;
      s.repeat = plans[i].repeat;
      s.repUnits = repeat_units::kDays;
      s.repFreq = 1;
      s.control.timeLimit = plans[i].timeLimit;
      s.subUser = "ann";
      s.subIPV4 = "127.0.0.1";
      plan.tasks.push_back(s);
    }
    ASSERT_EQ(testing::MakeDaemonStore(Data(), plan), "");
    std::ofstream(File("SelvaneSchedSrv.conf")) << settings;
  }

  std::unique_ptr<DaemonProcess> StartDaemon() {
    auto daemon = std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, Data());
    EXPECT_TRUE(daemon->Listening()) << daemon->Output();
    return daemon;
  }

  // Once Slurm has no job left and the daemon has looked again, stops the daemon (its stop
  // saves) and reads every task of queue 1 from the store.
  std::map<int32_t, TaskRecord> StopAndRead(DaemonProcess& daemon) {
    EXPECT_TRUE(AwaitNoJobs(30s));
    // The daemon has registered every job and seen it end once no task shows Ready (its job
    // not yet registered) or Running.
    EXPECT_TRUE(testing::Eventually(
        [&] {
          const auto tasks = Tasks(daemon);
          return !tasks.empty() && std::none_of(tasks.begin(), tasks.end(), [](const auto& task) {
            return task.second.status == task_status::kReady ||
                   task.second.status == task_status::kRunning;
          });
        },
        10s, 100ms));
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, Data());
    cfg.Activate(false);
    std::map<int32_t, TaskRecord> records;
    const TOLinkedList<QueueTaskEntry>& tasks = cfg.QueueManager().QueueAt(1)->Tasks();
    for (int32_t i = 0; i < tasks.Count(); ++i) {
      const TOVNTaskDetails& task = *tasks.DataAt(i)->task;
      records[task.TaskId.Value] = {task.Status.Value,
                                    task.RunStatus.Value,
                                    task.RunHost.Value.str(),
                                    task.RunJobId,
                                    {task.RunBegDate.Value, task.RunBegTime.Value},
                                    {task.RunEndDate.Value, task.RunEndTime.Value}};
    }
    return records;
  }

  std::vector<std::string> AwaitLines(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::string> lines =
        testing::AwaitLines(folder_.File("out.txt"), count, limit, 50ms);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // The newest output file of task `taskId`, whole.
  std::string Output(int32_t taskId) {
    const std::vector<int32_t> runs = KeptRuns(Data(), 1, taskId);
    if (runs.empty()) return {};
    std::ifstream in(RunOutputPath(Data(), 1, taskId, runs.back()));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The jobs Slurm lists in `states` ("R", "PD"): one id per entry.
  static std::vector<std::string> Jobs(const std::string& states) {
    const ToolResult listed =
        PrivateCluster::Tool({"/usr/bin/squeue", "-h", "-t", states, "-o", "%i"});
    std::vector<std::string> ids;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) ids.push_back(line);
    }
    return ids;
  }

  // Waits until `count` jobs are in `states`; false when that did not happen in time.
  static bool AwaitJobs(const std::string& states, std::size_t count, std::chrono::seconds limit) {
    return testing::Eventually([&] { return Jobs(states).size() >= count; }, limit, 100ms);
  }

  static bool AwaitNoJobs(std::chrono::seconds limit) {
    return testing::Eventually([] { return Jobs("PD,R,CG,S").empty(); }, limit, 100ms);
  }

  // Waits until the daemon has logged `count` launches (runs registered).
  bool AwaitLaunched(std::size_t count, std::chrono::seconds limit) {
    return testing::Eventually(
        [&] {
          std::size_t launched = 0;
          for (const auto& event : testing::ReadLoggedEvents(Data())) {
            if (event.message.starts_with("Launched Task #")) ++launched;
          }
          return launched >= count;
        },
        limit, 100ms);
  }

  // The tasks of queue 1 as a remote client sees them, by task id.
  static std::map<int32_t, protocol::STRB> Tasks(DaemonProcess& daemon) {
    std::map<int32_t, protocol::STRB> tasks;
    for (const protocol::STRB& task : testing::ReadTaskBlocks(
             testing::Post(daemon.Port(), testing::SynchTasksRequest("ann", "password1", 1))
                 .body)) {
      tasks[task.task_number] = task;
    }
    return tasks;
  }

  // The run host text each task of queue 1 shows to a remote client, by task id.
  static std::map<int32_t, std::string> RunHosts(DaemonProcess& daemon) {
    std::map<int32_t, std::string> hosts;
    for (const auto& [id, task] : Tasks(daemon)) hosts[id] = task.texts.run_host;
    return hosts;
  }

  // Why task `taskId` of queue 1 waits, as the daemon answers target 50.
  static std::vector<protocol::SWRB> WaitReasonsOf(DaemonProcess& daemon, int32_t taskId) {
    protocol::BlockWriter writer;
    EXPECT_TRUE(writer.Write(
        testing::RequestHeader("ann", "password1", protocol::format::kind::kSynch, 2)));
    writer.Write(protocol::SWRM{1, taskId});
    writer.Write(protocol::kTerminator);
    const testing::Reply reply = testing::ReadReply(
        testing::Post(daemon.Port(), protocol::EncipherMessage(writer.Body())).body);
    protocol::BlockReader reader(reply.plain);
    protocol::ResponseHeader header;
    EXPECT_TRUE(reader.Read(header));
    std::vector<protocol::SWRB> reasons;
    protocol::NMB block;
    while (reader.Read(block) && !block.IsTerminator()) {
      protocol::SWRB reason;
      EXPECT_TRUE(reader.Read(block, reason)) << reader.Error();
      reasons.push_back(reason);
    }
    return reasons;
  }

  // Sends a task status update (the compare-and-set of `from` to `to`); the reply's status.
  static testing::Reply UpdateTaskStatus(DaemonProcess& daemon, int32_t taskId, int32_t from,
                                         int32_t to) {
    protocol::BlockWriter writer;
    EXPECT_TRUE(writer.Write(
        testing::RequestHeader("ann", "password1", protocol::format::kind::kUpdate, 2)));
    writer.Write(protocol::format::target::kUpdateTask, protocol::URM{1, taskId, 103});
    writer.Write(protocol::URIV{from, to});
    writer.Write(protocol::kTerminator);
    return testing::ReadReply(
        testing::Post(daemon.Port(), protocol::EncipherMessage(writer.Body())).body);
  }

  // A tool folder whose sbatch runs the real one and then `after` (a shell command); squeue
  // and scancel are the real ones.
  std::string StandInSbatch(const std::string& after) {
    const std::string tools = folder_.File("stand-in-slurm");
    std::filesystem::create_directories(tools);
    std::ofstream(tools + "/sbatch") << "#!/bin/sh\nout=$(/usr/bin/sbatch \"$@\")\n"
                                     << after << "\necho \"$out\"\n";
    std::filesystem::permissions(tools + "/sbatch", std::filesystem::perms::owner_all);
    for (const char* tool : {"squeue", "scancel", "sacct"}) {
      std::filesystem::create_symlink(std::string("/usr/bin/") + tool, tools + "/" + tool);
    }
    return tools;
  }

  // A tool folder whose sbatch and squeue fail, each with a cause of its own, while the file
  // "down" exists in the test's folder, and run the real ones otherwise.
  std::string FlakyTools() {
    const std::string tools = folder_.File("flaky-slurm");
    std::filesystem::create_directories(tools);
    for (const char* tool : {"sbatch", "squeue"}) {
      std::ofstream(tools + "/" + tool)
          << "#!/bin/sh\nif [ -e '" << folder_.File("down") << "' ]; then\n  echo '" << tool
          << ": error: Unable to contact slurm controller (connect failure)'; exit 1\nfi\n"
          << "exec /usr/bin/" << tool << " \"$@\"\n";
      std::filesystem::permissions(tools + "/" + tool, std::filesystem::perms::owner_all);
    }
    for (const char* tool : {"scancel", "sacct"}) {
      std::filesystem::create_symlink(std::string("/usr/bin/") + tool, tools + "/" + tool);
    }
    return tools;
  }

  // A tool folder whose squeue hangs while the file "hang" exists in the test's folder, and
  // whose other tools are the real ones.
  std::string HangingTools() {
    const std::string tools = folder_.File("hanging-slurm");
    std::filesystem::create_directories(tools);
    std::ofstream(tools + "/squeue") << "#!/bin/sh\nwhile [ -e '" << folder_.File("hang")
                                     << "' ]; do sleep 0.2; done\nexec /usr/bin/squeue \"$@\"\n";
    std::filesystem::permissions(tools + "/squeue", std::filesystem::perms::owner_all);
    for (const char* tool : {"sbatch", "scancel", "sacct"}) {
      std::filesystem::create_symlink(std::string("/usr/bin/") + tool, tools + "/" + tool);
    }
    return tools;
  }

  // What Slurm says of job `jobId` in the given squeue field (times as Unix seconds).
  static std::string JobField(const std::string& jobId, const std::string& field) {
    std::vector<std::string> environment = testing::Environment();
    environment.push_back("SLURM_TIME_FORMAT=%s");
    const ToolResult result = RunTool(
        {"/usr/bin/squeue", "-h", "-t", "all", "-j", jobId, "-O", field + ":"}, environment, 20s);
    return TrimBlanks(result.output);
  }

  // The data folder of the test: its own temporary folder unless a test chose another.
  std::string Data() const { return data_.empty() ? folder_.Path() : data_; }
  std::string File(const std::string& name) const { return Data() + "/" + name; }

  static void SetPartition(const char* state) {
    PrivateCluster::Tool(
        {"/usr/bin/scontrol", "update", "PartitionName=debug", std::string("State=") + state});
  }
  // Takes the partition down while it lives; up again at its end, whatever the test did.
  struct PartitionDown {
    PartitionDown() { SetPartition("DOWN"); }
    ~PartitionDown() { SetPartition("UP"); }
    PartitionDown(const PartitionDown&) = delete;
    PartitionDown& operator=(const PartitionDown&) = delete;
  };

  inline static testing::ScopedTempFolder* root_ = nullptr;
  inline static PrivateCluster* cluster_ = nullptr;
  testing::ScopedTempFolder folder_;
  std::string data_;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(SharedQueueTest, WithoutSlurmTheTasksWaitAndOneEventSaysWhy) {
  MakeStore({{}, {}}, "SlurmToolFolder = " + folder_.File("no-slurm-here") + "\n");
  DaemonProcess daemon(SELVANE_DAEMON_PATH, folder_.Path());
  ASSERT_TRUE(daemon.Listening()) << daemon.Output();
  const std::string wait = "Shared Queue Tasks Wait - Slurm Unavailable";
  // The start-up delay, then the first dispatch.
  EXPECT_TRUE(testing::Eventually([&] { return Occurrences(daemon.Output(), wait) > 0; }, 30s));
  // A saved change dispatches again, before the daemon reads its next request: once the
  // synchronization after it is answered, the dispatch that could log a second event is over.
  EXPECT_EQ(UpdateTaskStatus(daemon, 2, task_status::kReady, task_status::kHeld).header.status_text,
            "Update Operation Successful");
  EXPECT_EQ(Tasks(daemon).at(1).status, task_status::kReady);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("out.txt")));
  EXPECT_EQ(Occurrences(daemon.Output(), wait), 1u) << daemon.Output();
}

TEST_F(SharedQueueTest, TwentyTasksRunAtOnceAndEachKeepsItsOutputJobAndNode) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  constexpr int kTasks = 20;
  MakeStore(std::vector<TaskPlan>(kTasks, TaskPlan{"ok", 4, false}));
  auto daemon = StartDaemon();
  // Far more than "MaxExecs" (1 here) and than one task per queue run at once.
  EXPECT_TRUE(AwaitJobs("R", kTasks, 30s)) << daemon->Output();
  std::vector<std::string> expected;
  for (int i = 1; i <= kTasks; ++i) expected.push_back("t" + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(AwaitLines(kTasks, 60s), expected) << daemon->Output();
  // Slurm ran them, under names that tell queue and task.
  const std::string jobs = PrivateCluster::Tool({"/usr/bin/scontrol", "-o", "show", "job"}).output;
  const auto records = StopAndRead(*daemon);
  std::set<std::string> jobIds;
  for (int32_t id = 1; id <= kTasks; ++id) {
    SCOPED_TRACE(id);
    const TaskRecord& task = records.at(id);
    EXPECT_EQ(task.status, task_status::kCompleted);
    EXPECT_EQ(task.runStatus, run_status::kCompleted);
    EXPECT_EQ(task.host, "localhost");
    EXPECT_NE(jobs.find("JobId=" + task.jobId + " JobName=SelvaneQ1T" + std::to_string(id) + " "),
              std::string::npos)
        << jobs;
    jobIds.insert(task.jobId);
    const std::string output = Output(id);
    EXPECT_NE(output.find("t" + std::to_string(id) + " says hello\n"), std::string::npos);
    EXPECT_NE(output.find("--- run exited with status 0 at "), std::string::npos) << output;
  }
  EXPECT_EQ(jobIds.size(), static_cast<std::size_t>(kTasks));
}

TEST_F(SharedQueueTest, JobEndsDecideHowRunsEndAndAHeldTaskWaits) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  struct Case {
    TaskPlan plan;
    int32_t status;
    int32_t runStatus;
  };
  const Case cases[] = {
      {{"ok", 0, false}, task_status::kCompleted, run_status::kCompleted},
      {{"fail", 0, false}, task_status::kCompleted, run_status::kFailed},
      {{"exit3", 0, false}, task_status::kCompleted, run_status::kFailed},
      // Cancelled in Slurm, not by the scheduler: as an abort, it ends its repeating chain.
      {{"ok", 30, false, true}, task_status::kAborted, run_status::kAborted},
      {{"ok", 0, true}, task_status::kHeld, 0},
  };
  std::vector<TaskPlan> plans;
  for (const Case& c : cases) plans.push_back(c.plan);
  MakeStore(plans);
  auto daemon = StartDaemon();
  EXPECT_EQ(AwaitLines(3, 30s), (std::vector<std::string>{"t1", "t2", "t3"}));
  ASSERT_TRUE(AwaitLaunched(4, 30s));
  PrivateCluster::Tool({"/usr/bin/scancel", "--name=SelvaneQ1T4"});
  const auto records = StopAndRead(*daemon);
  EXPECT_EQ(records.size(), std::size(cases));  // no next link of the cancelled task's chain
  for (int32_t id = 1; id <= static_cast<int32_t>(std::size(cases)); ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(records.at(id).status, cases[id - 1].status);
    EXPECT_EQ(records.at(id).runStatus, cases[id - 1].runStatus);
  }
  // The failed run's semaphore went with it; no other is left.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".Abt")) << entry.path();
  }
  EXPECT_NE(Output(3).find("--- run exited with status 3 at "), std::string::npos) << Output(3);
}

// A Shared task's time limit is the cluster's: sbatch gets it (Slurm keeps whole minutes), and
// Slurm's TIMEOUT ends the run as Failed, as the daemon ends a local run past its limit. It takes
// 60 to 90 seconds: Slurm's shortest limit is a minute, and its controller looks for jobs past
// their limits every 30 seconds.
TEST_F(SharedQueueTest, ATaskPastItsTimeLimitEndsFailedByTheClustersTimeout) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  TaskPlan plan{"ok", 300};
  plan.timeLimit = 2;
  MakeStore({plan});
  auto daemon = StartDaemon();
  ASSERT_TRUE(AwaitLaunched(1, 30s));
  const std::string job = PrivateCluster::Tool({"/usr/bin/scontrol", "-o", "show", "job"}).output;
  EXPECT_NE(job.find("TimeLimit=00:01:00"), std::string::npos) << job;
  const auto began = Clock::now();
  ASSERT_TRUE(AwaitNoJobs(150s));
  std::cerr << "Slurm ended the job at its time limit "
            << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count()
            << " s after it was launched\n";
  const auto records = StopAndRead(*daemon);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.at(1).status, task_status::kCompleted);
  EXPECT_EQ(records.at(1).runStatus, run_status::kFailed);
  EXPECT_NE(Output(1).find("--- run killed after its time limit of 2s at "), std::string::npos)
      << Output(1);
  EXPECT_EQ(
      testing::CountLoggedEvents(Data(), "Task # 1 on Queue #1 Killed After Its Time Limit of 2s"),
      1);
}

// The abort comes while the job already runs in Slurm but sbatch has not yet answered the
// daemon (its sbatch answers a second late): it waits for the job and cancels it.
TEST_F(SharedQueueTest, AbortCancelsTheJob) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore({{"ok", 60, false}}, "SlurmToolFolder = " + StandInSbatch("sleep 1") + "\n");
  auto daemon = StartDaemon();
  ASSERT_TRUE(AwaitJobs("R", 1, 30s)) << daemon->Output();
  const std::string jobId = Jobs("R").front();
  const testing::Reply reply =
      UpdateTaskStatus(*daemon, 1, task_status::kRunning, task_status::kAborted);
  EXPECT_EQ(reply.header.status_text, "Update Operation Successful");
  EXPECT_EQ(reply.plain.find("Rejected"), std::string::npos) << reply.plain;
  // Slurm ends the job's processes (COMPLETING) and then reports it cancelled.
  std::string state;
  const auto deadline = Clock::now() + 20s;
  do {
    std::this_thread::sleep_for(100ms);
    state = PrivateCluster::Tool({"/usr/bin/scontrol", "-o", "show", "job", jobId}).output;
  } while (state.find("JobState=COMPLETING") != std::string::npos && Clock::now() < deadline);
  EXPECT_NE(state.find("JobState=CANCELLED"), std::string::npos) << state;
  const auto records = StopAndRead(*daemon);
  EXPECT_EQ(records.at(1).status, task_status::kAborted);
  EXPECT_EQ(records.at(1).runStatus, run_status::kAborted);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("out.txt")));
}

TEST_F(SharedQueueTest, ARestartedDaemonFollowsItsJobsToTheirEnd) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore(std::vector<TaskPlan>(3, TaskPlan{"ok", 6, false}));
  {
    auto daemon = StartDaemon();
    ASSERT_TRUE(AwaitJobs("R", 3, 30s)) << daemon->Output();
    daemon->Signal(SIGTERM);
    EXPECT_EQ(daemon->Wait(), 0) << daemon->Output();
  }
  auto daemon = StartDaemon();
  EXPECT_EQ(AwaitLines(3, 60s), (std::vector<std::string>{"t1", "t2", "t3"}));
  const auto records = StopAndRead(*daemon);
  for (int32_t id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(records.at(id).status, task_status::kCompleted);
    EXPECT_EQ(records.at(id).runStatus, run_status::kCompleted);
    const std::string output = Output(id);
    EXPECT_EQ(Occurrences(output, "--- run exited with status 0 at "), 1u) << output;
    EXPECT_EQ(output.find(kAbandonedLine), std::string::npos) << output;
  }
}

// Slurm writes a job's output itself; at the job's end it is kept within "OutputLimitKiB" as
// a local run's is: the first half of the limit, a mark of what went, the newest output.
TEST_F(SharedQueueTest, AJobsOutputIsKeptWithinTheLimit) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore({{"big", 0, false}}, "OutputLimitKiB = 4\n");
  auto daemon = StartDaemon();
  EXPECT_EQ(AwaitLines(1, 30s), std::vector<std::string>{"t1"});
  StopAndRead(*daemon);
  const std::string output = Output(1);
  EXPECT_TRUE(output.starts_with("t1 says hello\n1\n2\n3\n")) << output.substr(0, 100);
  EXPECT_NE(output.find(" bytes of output dropped ...]\n"), std::string::npos);
  const std::string end = "\n99999\n100000\n\n--- run exited with status 0 at ";
  EXPECT_NE(output.find(end), std::string::npos) << output.substr(output.size() - 100);
  EXPECT_LE(output.size(), 4096u + 100u);
}

// The daemon is killed the moment sbatch has answered, before it could register the job (its
// sbatch is a stand-in that runs the real one and then kills its caller): the next daemon finds
// the job by its name and output file and follows it, and the task runs once.
TEST_F(SharedQueueTest, ADaemonKilledRightAfterSbatchRunsTheTaskOnce) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore({{"ok", 2, false}}, "SlurmToolFolder = " + StandInSbatch("kill -9 $PPID") + "\n");
  {
    auto daemon = StartDaemon();
    EXPECT_EQ(daemon->Wait(), 128 + SIGKILL) << daemon->Output();
  }
  ASSERT_TRUE(AwaitJobs("PD,R,CG,CD", 1, 10s));
  std::ofstream(folder_.File("SelvaneSchedSrv.conf"), std::ios::trunc);
  auto daemon = StartDaemon();
  EXPECT_EQ(AwaitLines(1, 30s), std::vector<std::string>{"t1"});
  const auto records = StopAndRead(*daemon);
  EXPECT_EQ(records.at(1).status, task_status::kCompleted);
  EXPECT_EQ(records.at(1).runStatus, run_status::kCompleted);
  // Slurm ran one job for it (the suite's other tests have tasks of the same name).
  const ToolResult jobs = PrivateCluster::Tool(
      {"/usr/bin/squeue", "-h", "-t", "all", "-n", "SelvaneQ1T1", "-O", "JobID:|,STDOUT:"});
  EXPECT_EQ(Occurrences(jobs.output, "|" + folder_.Path() + "/"), 1u) << jobs.output;
  EXPECT_NE(jobs.output.find(records.at(1).jobId + "|" + folder_.Path() + "/"), std::string::npos)
      << jobs.output;
  const std::string output = Output(1);
  EXPECT_NE(output.find("t1 says hello\n"), std::string::npos) << output;
  EXPECT_EQ(Occurrences(output, "--- run exited with status 0 at "), 1u) << output;
  EXPECT_EQ(KeptRuns(folder_.Path(), 1, 1).size(), 1u);
}

// A job sees its task's variables and nothing of the daemon's environment.
TEST_F(SharedQueueTest, AJobGetsOnlyItsTasksVariables) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore({{"env", 0, false}});
  ::setenv("SELVANE_E2E_DAEMON_ONLY", "secret", 1);
  auto daemon = StartDaemon();
  ::unsetenv("SELVANE_E2E_DAEMON_ONLY");
  EXPECT_EQ(AwaitLines(1, 30s), std::vector<std::string>{"t1"});
  StopAndRead(*daemon);
  const std::string seen = testing::ReadFile(folder_.File("out.txt.env"));
  EXPECT_EQ(seen.find("SELVANE_E2E_DAEMON_ONLY"), std::string::npos) << seen;
  EXPECT_NE(seen.find("SelvaneSchedTIdn=1\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("TaskBatchBlock="), std::string::npos) << seen;
  EXPECT_NE(seen.find("PATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos) << seen;
}

// The batch block of a job followed after a restart still lets selvane-bts add tasks, as
// long as the job runs, and no longer once it has ended.
TEST_F(SharedQueueTest, AFollowedJobsBatchBlockWorksAfterARestartUntilItEnds) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore({{"block", 6, false}});
  const std::string blockFile = folder_.File("out.txt.block");
  {
    auto daemon = StartDaemon();
    ASSERT_TRUE(testing::Eventually(
        [&] { return std::filesystem::exists(blockFile) && std::filesystem::file_size(blockFile); },
        30s, 50ms))
        << daemon->Output();
    daemon->Signal(SIGTERM);
    EXPECT_EQ(daemon->Wait(), 0) << daemon->Output();
  }
  auto daemon = StartDaemon();
  std::ifstream in(blockFile);
  std::string block;
  std::string key;
  std::getline(in, block);
  std::getline(in, key);
  std::vector<std::string> environment = testing::Environment();
  environment.push_back("TaskBatchBlock=" + block);
  environment.push_back("TaskBatchKey=" + key);
  const std::vector<std::string> bts = {
      SELVANE_BTS_PATH, "--host",       "127.0.0.1:" + std::to_string(daemon->Port()),
      "--data-dir",     folder_.Path(), "--command",
      "job.bat",        "--params",     "ok t2 0 \"" + folder_.File("out.txt") + "\""};
  const ToolResult added = RunTool(bts, environment, 20s);
  EXPECT_EQ(added.exitCode, 0) << added.output << daemon->Output();
  EXPECT_EQ(AwaitLines(2, 30s), (std::vector<std::string>{"t1", "t2"}));
  const auto records = StopAndRead(*daemon);
  EXPECT_EQ(records.at(1).runStatus, run_status::kCompleted);
  EXPECT_EQ(records.at(2).runStatus, run_status::kCompleted);
  auto again = StartDaemon();
  std::vector<std::string> late = bts;
  late[2] = "127.0.0.1:" + std::to_string(again->Port());
  EXPECT_EQ(RunTool(late, environment, 20s).exitCode, 4);
}

TEST_F(SharedQueueTest, WhileThePartitionIsDownTasksWaitAndStartWhenItComesUp) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore({{}, {}});
  const PartitionDown down;
  auto daemon = StartDaemon();
  EXPECT_TRUE(AwaitJobs("PD", 2, 30s)) << daemon->Output();
  // Both runs are registered, and their clients see them wait for a node.
  std::map<int32_t, std::string> hosts;
  EXPECT_TRUE(testing::Eventually(
      [&] {
        hosts = RunHosts(*daemon);
        return hosts.size() == 2 && hosts[1].starts_with("pending (job ") &&
               hosts[2].starts_with("pending (job ");
      },
      10s, 100ms))
      << hosts[1] << ", " << hosts[2];
  EXPECT_FALSE(std::filesystem::exists(folder_.File("out.txt")));
  // Why it waits: Slurm's own reason for the job, read with the job states.
  std::vector<protocol::SWRB> reasons;
  EXPECT_TRUE(testing::Eventually(
      [&] {
        reasons = WaitReasonsOf(*daemon, 1);
        return reasons.size() == 1 && reasons[0].kind == wait_kind::kSlurmPending &&
               reasons[0].detail == "PartitionDown";
      },
      10s, 200ms))
      << (reasons.empty() ? std::string("none")
                          : std::to_string(reasons[0].kind) + " " + reasons[0].detail);
  EXPECT_EQ("pending (job " + reasons.at(0).text + ")", hosts[1]);
  SetPartition("UP");
  EXPECT_EQ(AwaitLines(2, 30s), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_TRUE(testing::Eventually(
      [&] { return RunHosts(*daemon)[1].starts_with("localhost (job "); }, 10s, 100ms))
      << RunHosts(*daemon)[1];
}

// While squeue hangs, a task waiting to be handed over is out of reach of the cluster since the
// call that hangs, not "being handed to the cluster" nor held back by a job limit; the outage's
// event names the time of that call.
TEST_F(SharedQueueTest, WhileSqueueHangsAWaitingTaskSaysTheClusterIsOutOfReachSinceWhen) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore({{"ok", 60, false}, {"ok", 0, true}}, "SlurmToolFolder = " + HangingTools() + "\n");
  auto daemon = StartDaemon();
  ASSERT_TRUE(AwaitJobs("R", 1, 30s)) << daemon->Output();
  std::ofstream(folder_.File("hang"));
  const std::time_t hangBegan = std::time(nullptr);
  std::this_thread::sleep_for(2s);  // the next squeue call hangs
  ASSERT_EQ(
      UpdateTaskStatus(*daemon, 2, task_status::kHeld, task_status::kReady).header.status_code,
      request_status::kSuccess);
  std::vector<protocol::SWRB> reasons;
  EXPECT_TRUE(testing::Eventually(
      [&] {
        reasons = WaitReasonsOf(*daemon, 2);
        return !reasons.empty() && reasons[0].kind == wait_kind::kClusterUnreachable;
      },
      30s, 500ms))
      << (reasons.empty() ? std::string("none") : std::to_string(reasons[0].kind));
  ASSERT_FALSE(reasons.empty());
  EXPECT_TRUE(reasons[0].text.starts_with("squeue has not answered for ") ||
              reasons[0].text.starts_with("squeue could not report the jobs"))
      << reasons[0].text;
  const PackedDateTime since{reasons[0].since_date, reasons[0].since_time};
  const PackedDateTime began = PackedFromUnixTime(hangBegan);
  EXPECT_GE(PackedHundredths(since.date, since.time), PackedHundredths(began.date, began.time));
  for (const protocol::SWRB& reason : reasons) EXPECT_NE(reason.kind, wait_kind::kJobLimit);
  std::filesystem::remove(folder_.File("hang"));
  ASSERT_EQ(
      UpdateTaskStatus(*daemon, 1, task_status::kRunning, task_status::kAborted).header.status_code,
      request_status::kSuccess);
  EXPECT_EQ(AwaitLines(1, 30s), (std::vector<std::string>{"t2"})) << daemon->Output();
  StopAndRead(*daemon);
  std::vector<std::string> outages;
  for (const auto& event : testing::ReadLoggedEvents(Data())) {
    if (event.number == 154) outages.push_back(event.message);
  }
  ASSERT_EQ(outages.size(), 1u);
  EXPECT_NE(outages[0].find(" - First Failed Call At "), std::string::npos) << outages[0];
}

// Each job's command file calls selvane-bts on its first line, the moment the job starts, and
// sbatch (a stand-in running the real one) answers the daemon only after that call: the run's
// batch token is accepted before the daemon knows the job.
TEST_F(SharedQueueTest, SelvaneBtsWorksFromTheFirstLineOfAJob) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  constexpr int kTasks = 10;
  std::filesystem::create_directories(File("tasks"));
  std::ofstream(File("tasks/bts.bat"))
      << "\"$1\" --host \"127.0.0.1:$(cat \"$2\")\" --command job.bat --params \"ok $3-added 0 "
         "\\\"$4\\\"\" > \"$4.$3.bts\" 2>&1\n"
      << "echo \"$3 $?\" >> \"$4.bts\"\n";
  const std::string portFile = folder_.File("port");
  std::vector<TaskPlan> plans;
  for (int i = 1; i <= kTasks; ++i) {
    TaskPlan plan;
    plan.held = true;  // released once the port is known
    plan.command = "bts.bat";
    plan.params = std::string("\"") + SELVANE_BTS_PATH + "\" \"" + portFile + "\" t" +
                  std::to_string(i) + " \"" + folder_.File("out.txt") + "\"";
    plans.push_back(plan);
  }
  const std::string btsLines = folder_.File("out.txt.bts");
  const std::string counter = folder_.File("bts-submitted");
  MakeStore(plans, "SlurmToolFolder = " +
                       StandInSbatch("case \"$*\" in *bts.bat*)\n"
                                     "  n=$(( $(cat '" +
                                     counter +
                                     "' 2>/dev/null || echo 0) + 1 ))\n"
                                     "  echo $n > '" +
                                     counter +
                                     "'\n"
                                     "  i=0\n"
                                     "  while [ \"$(wc -l < '" +
                                     btsLines +
                                     "' 2>/dev/null || echo 0)\" -lt $n ] && [ $i -lt 100 ]; do\n"
                                     "    sleep 0.1; i=$((i + 1))\n"
                                     "  done ;;\n"
                                     "esac") +
                       "\n");
  auto daemon = StartDaemon();
  std::ofstream(portFile) << daemon->Port() << "\n";
  for (int32_t id = 1; id <= kTasks; ++id) {
    EXPECT_EQ(
        UpdateTaskStatus(*daemon, id, task_status::kHeld, task_status::kReady).header.status_text,
        "Update Operation Successful");
  }
  std::vector<std::string> expected;
  std::vector<std::string> outcomes;
  for (int i = 1; i <= kTasks; ++i) {
    expected.push_back("t" + std::to_string(i) + "-added");
    outcomes.push_back("t" + std::to_string(i) + " 0");
  }
  std::sort(expected.begin(), expected.end());
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(AwaitLines(kTasks, 60s), expected) << daemon->Output();
  std::vector<std::string> seen = testing::AwaitLines(btsLines, kTasks, 10s, 50ms);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, outcomes) << testing::ReadFile(folder_.File("out.txt.t1.bts"));
  StopAndRead(*daemon);
}

// Slurm expands "%" patterns in the output path it is given and drops backslashes: a data
// folder whose path holds them, spaces and quotes still gets its jobs' output.
TEST_F(SharedQueueTest, ADataFolderWithPercentSignsSpacesQuotesAndBackslashesWorks) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  const char* const folders[] = {"da%x ta 'q\"uo%%j%", "back\\sla%j sh\\\\"};
  std::size_t lines = 0;
  for (const char* name : folders) {
    SCOPED_TRACE(name);
    data_ = folder_.File(name);
    MakeStore({{}});
    auto daemon = StartDaemon();
    EXPECT_EQ(AwaitLines(++lines, 30s).size(), lines) << daemon->Output();
    const auto records = StopAndRead(*daemon);
    EXPECT_EQ(records.at(1).runStatus, run_status::kCompleted);
    const std::string output = Output(1);
    EXPECT_TRUE(output.starts_with("t1 says hello\n")) << output;
    EXPECT_NE(output.find("--- run exited with status 0 at "), std::string::npos) << output;
  }
}

// Jobs that ended while the daemon was stopped end at Slurm's end time, in the store and in
// their output's end line, and began at Slurm's start time.
TEST_F(SharedQueueTest, RunsTakeTheirStartAndEndTimesFromSlurmAfterARestart) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore(std::vector<TaskPlan>(2, TaskPlan{"ok", 2, false}));
  {
    auto daemon = StartDaemon();
    ASSERT_TRUE(AwaitJobs("R", 2, 30s)) << daemon->Output();
    daemon->Signal(SIGTERM);
    EXPECT_EQ(daemon->Wait(), 0) << daemon->Output();
  }
  ASSERT_TRUE(AwaitNoJobs(30s));
  std::this_thread::sleep_for(2s);
  const int64_t restarted = std::time(nullptr);
  auto daemon = StartDaemon();
  const auto records = StopAndRead(*daemon);
  for (int32_t id = 1; id <= 2; ++id) {
    SCOPED_TRACE(id);
    const TaskRecord& task = records.at(id);
    EXPECT_EQ(task.runStatus, run_status::kCompleted);
    const std::string startText = JobField(task.jobId, "StartTime");
    const std::string endText = JobField(task.jobId, "EndTime");
    ASSERT_TRUE(!startText.empty() && std::isdigit(static_cast<unsigned char>(startText[0])));
    ASSERT_TRUE(!endText.empty() && std::isdigit(static_cast<unsigned char>(endText[0])));
    const int64_t start = std::stoll(startText);
    const int64_t end = std::stoll(endText);
    EXPECT_LT(end, restarted);
    EXPECT_EQ(task.begin, PackedFromUnixTime(start));
    EXPECT_EQ(task.end, PackedFromUnixTime(end));
    EXPECT_NE(Output(id).find(RunEndLine(0, end)), std::string::npos) << Output(id);
  }
}

// A job cancelled while it waits for a node, in Slurm or by an abort, never ran: its output
// says so instead of naming a signal.
TEST_F(SharedQueueTest, AJobCancelledBeforeItStartedSaysSo) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  MakeStore({{}, {}});
  const PartitionDown down;
  auto daemon = StartDaemon();
  ASSERT_TRUE(AwaitJobs("PD", 2, 30s)) << daemon->Output();
  ASSERT_TRUE(AwaitLaunched(2, 10s));
  std::this_thread::sleep_for(1500ms);  // the daemon has seen them wait
  PrivateCluster::Tool({"/usr/bin/scancel", "--name=SelvaneQ1T1"});
  EXPECT_EQ(
      UpdateTaskStatus(*daemon, 2, task_status::kRunning, task_status::kAborted).header.status_text,
      "Update Operation Successful");
  const auto records = StopAndRead(*daemon);
  for (int32_t id = 1; id <= 2; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(records.at(id).runStatus, run_status::kAborted);
    const std::string output = Output(id);
    EXPECT_NE(output.find("\n--- run cancelled before it started at "), std::string::npos)
        << output;
    EXPECT_EQ(output.find("killed by signal"), std::string::npos) << output;
  }
}

// While the controller is out of reach sbatch and squeue fail in turn, each with its own cause:
// one event says that the cluster is out of reach, and one that it is back.
TEST_F(SharedQueueTest, AnOutageIsOneEventAndItsEndAnother) {
  if (!ClusterUp()) GTEST_SKIP() << "a private Slurm cluster needs root and Slurm";
  std::ofstream(folder_.File("down"));
  MakeStore({{}, {"ok", 0, true}}, "SlurmToolFolder = " + FlakyTools() + "\n");
  auto daemon = StartDaemon();
  const auto count = [&](int32_t number) {
    const auto events = testing::ReadLoggedEvents(Data());
    return std::count_if(events.begin(), events.end(),
                         [number](const auto& event) { return event.number == number; });
  };
  ASSERT_TRUE(testing::Eventually([&] { return count(154) > 0; }, 30s)) << daemon->Output();
  // Each change dispatches: squeue seeks the job sbatch may have taken, sbatch is tried again.
  for (int i = 0; i < 2; ++i) {
    std::this_thread::sleep_for(1s);
    UpdateTaskStatus(*daemon, 2, task_status::kHeld, task_status::kReady);
    std::this_thread::sleep_for(1s);
    UpdateTaskStatus(*daemon, 2, task_status::kReady, task_status::kHeld);
  }
  std::filesystem::remove(folder_.File("down"));
  std::this_thread::sleep_for(1s);
  UpdateTaskStatus(*daemon, 2, task_status::kHeld, task_status::kReady);
  EXPECT_EQ(AwaitLines(2, 30s), (std::vector<std::string>{"t1", "t2"})) << daemon->Output();
  // The daemon takes the jobs (and notes that the cluster is back) at its next pass.
  StopAndRead(*daemon);
  std::string logged;
  for (const auto& event : testing::ReadLoggedEvents(Data())) {
    logged += std::to_string(event.number) + " " + event.message + "\n";
  }
  EXPECT_EQ(count(154), 1) << logged;
  EXPECT_EQ(count(155), 1) << logged;
}

}  // namespace
}  // namespace selvane
