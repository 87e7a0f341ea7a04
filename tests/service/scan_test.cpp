#include "service/scan.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "model/batch_block.h"
#include "platform/run_output.h"
#include "support/fake_clock.h"
#include "support/fake_launcher.h"
#include "support/file_text.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

// Fixture shared by the scan tests. Its members are declared in the order they must be built,
// because the manager takes the log and the scan context refers to nearly every other member.
class ScanTest : public ::testing::Test {
 protected:
  // Builds queues 1 and 2 and two users before each test body runs. Tests rely on the defaults
  // left here, among them the MaxExecs that lets one task run at a time across both queues.
  ScanTest() {
    // Events go to the temporary folder, where testing::ReadLoggedEvents reads them back.
    log_.SetLogFolder(folder_.Path());
    NamingParts naming;
    // Run output paths, semaphores and the sweep are all computed from the data folder, so it must
    // point at the temporary folder for the file checks below to find anything.
    naming.dataFolder = folder_.Path();
    manager_.SetNaming(naming);
    // With purging off, completed tasks stay in their queue, so tests can still select them and
    // read their final status.
    manager_.PurgeTasks.Value = false;
    // The command every Add() submits. It sits in the folder that becomes the default task folder,
    // which is also the start folder LaunchRequestAndEvents expects.
    std::ofstream(folder_.File("run.bat")) << "exit 0";
    manager_.SetDefaultTaskFolder(folder_.Path());
    // SelectedQueue() right after AddQueue() is the queue just made, so each one is set Ready at
    // once; the first pass of the loop makes queue 1 and the second makes queue 2.
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(manager_.AddQueue());
      manager_.SelectedQueue()->SetStatus(queue_status::kReady);
    }
    // Two standard operators. The first one submits every task Add() makes unless a test names
    // another user.
    rights_.AddUser("ann", "Ann Operator", UserProfile::kStandardOperator, false, false,
                    "password1");
    rights_.AddUser("bob", "Bob Reader", UserProfile::kStandardOperator, false, false, "password2");
    // FindUser makes this user current, so the next line removes the Schedule Task right from this
    // user alone; BatchBlockOfAUserWithoutTheRightIsTheRefusal depends on that.
    EXPECT_TRUE(rights_.FindUser("bob"));
    rights_.CurrentUser()->UserRights.SetRightByName("Schedule Task", false);
  }

  // Submits a task to the given queue and returns its new id. Ids are handed out in sequence
  // across both queues, which lets tests write id - 1 or id + 1 for the task added just before or
  // after. A lower priority number runs first (PriorityThenLowestId starts priority 2 before 3),
  // so the default of 5 leaves room on both sides.
  int32_t Add(int32_t queueId, int32_t priority = 5, const std::string& user = "ann") {
    TaskSubmission s;
    s.queueId = queueId;
    s.title = "Task on " + std::to_string(queueId);
    s.command = "run.bat";
    // Parameters with quotes and a space, which LaunchRequestAndEvents expects to reach the
    // launcher unchanged.
    s.params = "-x \"a b\"";
    s.priority = priority;
    s.subUser = user;
    s.subIPV4 = "10.0.0.5";
    // On failure, the manager's result text is printed with the assertion.
    EXPECT_TRUE(manager_.AddTask(s)) << manager_.ResultText();
    return manager_.AddedTaskId();
  }

  // Selects the queue and then the task and returns the selected task. Both stay selected for any
  // code that reads manager_.SelectedQueue() next.
  TOVNTaskDetails& Task(int32_t queueId, int32_t taskId) {
    EXPECT_TRUE(manager_.SelectQueueById(queueId));
    EXPECT_TRUE(manager_.SelectedQueue()->SelectTaskById(taskId));
    return *manager_.SelectedQueue()->SelectedTask();
  }

  // One timer tick: the pass runs at the current clock reading, then the clock moves on by
  // BaseScan seconds so the following pass sees that much time gone.
  // PollingIntervalCountsScansAndFreezesWhileRunning shows each pass adding 60 to a queue's
  // elapsed counter.
  void Scan() {
    ScanQueues(context_);
    clock_.AdvanceSeconds(manager_.BaseScan.Value);
  }

  // The trigger tests measure against the time part of this reading, 14000000. A trigger at
  // 14000250 is expected 2500 ms ahead, so the last two digits count hundredths of a second.
  testing::ScopedFakeClock clock_{20240131, 14000000};
  testing::ScopedTempFolder folder_;
  TOVNLoggingManager log_;
  // Declared after log_, which it takes by reference.
  TOVNQueueManager manager_{log_};
  TOVNAccessRights rights_;
  // Records every LaunchRequest in requests. Runs end only through End(i) or EndAll(), and a
  // nonzero failWith makes launches fail with that code.
  testing::FakeLauncher launcher_;
  // Counts the calls of the default save callback.
  int saves_ = 0;
  // Receives the failure text the save callback writes.
  std::string saveFailure_;
  // The last member, so every reference it captures already exists. The save callback counts
  // itself and reports success, and the report hook is left null.
  ScanContext context_{
      manager_, rights_,     log_, launcher_, [this](std::string&) { return ++saves_ > 0; },
      nullptr,  saveFailure_};
};

// With the default of one run at a time, the first pass starts queue 1's task and leaves queue 2's
// Ready. A save count of 1 shows the start was stored once.
TEST_F(ScanTest, MaxExecsOneStartsQueueTwoOnlyAfterQueueOneEnds) {
  const int32_t first = Add(1);
  const int32_t second = Add(2);
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(Task(1, first).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(2, second).Status.Value, task_status::kReady);
  EXPECT_EQ(saves_, 1);
  Scan();  // queue 1 still runs; queue 2 is examined but MaxExecs is reached
  EXPECT_EQ(launcher_.requests.size(), 1u);
  // Ends the run. The next pass completes it before examining the queues, which frees the slot for
  // queue 2 in that same pass.
  launcher_.EndAll();
  Scan();  // queue 1 completes in the completion pass; queue 2's interval has elapsed again
  EXPECT_EQ(Task(1, first).Status.Value, task_status::kCompleted);
  EXPECT_EQ(launcher_.requests.size(), 2u);
  EXPECT_EQ(Task(2, second).Status.Value, task_status::kRunning);
}

// A relative trigger path is resolved against the queue's own task folder only. A file of that
// name in the working folder or in the default task folder does not release the task.
TEST_F(ScanTest, RelativeTriggerPathIsLookedForInTheQueuesTaskFolder) {
  const std::filesystem::path tasks = folder_.File("tasks");
  std::filesystem::create_directories(tasks);
  std::ofstream(tasks / "run.bat") << "exit 0";
  // Queue 1 is disabled around SetTaskFolder and set Ready again afterwards, so the task added
  // next belongs to a ready queue that uses the new folder.
  ASSERT_TRUE(manager_.SelectQueueById(1));
  manager_.SelectedQueue()->SetStatus(queue_status::kDisabled);
  ASSERT_TRUE(manager_.SelectedQueue()->SetTaskFolder(tasks.string()));
  manager_.SelectedQueue()->SetStatus(queue_status::kReady);
  const int32_t id = Add(1);
  Task(1, id).TrigPath.Value = "go.flag";
  // Present in the daemon's working folder and the default task folder, not in the queue's own.
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder becomes the temporary folder, so a lookup relative to it would find the
  // go.flag written next.
  std::filesystem::current_path(folder_.Path());
  std::ofstream(folder_.File("go.flag")) << "x";
  Scan();
  // Restored right after the pass, so the rest of this test and the tests after it run in the
  // folder they started in.
  std::filesystem::current_path(before);
  EXPECT_TRUE(launcher_.requests.empty());
  // Only once go.flag sits in the queue's task folder does the next pass launch the task.
  std::ofstream(tasks / "go.flag") << "x";
  Scan();
  EXPECT_EQ(launcher_.requests.size(), 1u);
}

TEST_F(ScanTest, PriorityThenLowestId) {
  // MaxExecs 2 lets one task run on each queue at once. On queue 1, priority 2 beats the earlier
  // task with priority 3. On queue 2 both tasks have priority 3, so the lower id, a, starts.
  manager_.MaxExecs.Value = 2;
  Add(1, 3);
  const int32_t urgent = Add(1, 2);
  const int32_t a = Add(2, 3);
  Add(2, 3);
  Scan();
  EXPECT_EQ(Task(1, urgent).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(2, a).Status.Value, task_status::kRunning);
}

TEST_F(ScanTest, HeldAndDisabledNeverStart) {
  // MaxExecs 2, so the run limit cannot be what keeps queue 2's task back.
  manager_.MaxExecs.Value = 2;
  const int32_t onHeldQueue = Add(1);
  const int32_t held = Add(2);
  ASSERT_TRUE(Task(2, held).SetStatus(task_status::kHeld));
  ASSERT_TRUE(manager_.SelectQueueById(1));
  manager_.SelectedQueue()->SetStatus(queue_status::kHeld);
  // Three passes in a row: the holds, not the timing of a single pass, keep both tasks back.
  for (int i = 0; i < 3; ++i) Scan();
  EXPECT_TRUE(launcher_.requests.empty());
  ASSERT_TRUE(manager_.SelectQueueById(1));
  manager_.SelectedQueue()->SetStatus(queue_status::kDisabled);
  Scan();
  EXPECT_TRUE(launcher_.requests.empty());
  // Holding and then disabling the queue never changes its task's own status, which is still
  // Ready.
  EXPECT_EQ(Task(1, onHeldQueue).Status.Value, task_status::kReady);
}

TEST_F(ScanTest, PollingIntervalCountsScansAndFreezesWhileRunning) {
  ASSERT_TRUE(manager_.SelectQueueById(1));
  TOVNQueueDetails& queue = *manager_.SelectedQueue();
  // With a polling interval of 120, pass 1 adds 60 and starts nothing, and pass 2 reaches 120,
  // launches and resets the counter to 0. While that run lasts the counter stays at 0. The pass
  // that completes the run counts 60 again, and the next pass launches the second task.
  queue.SetPollSeconds(120);
  Add(1);
  Scan();
  EXPECT_EQ(queue.ElapsedSeconds, 60);
  EXPECT_TRUE(launcher_.requests.empty());
  Scan();
  EXPECT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(queue.ElapsedSeconds, 0);
  Add(1);
  Scan();
  Scan();
  EXPECT_EQ(queue.ElapsedSeconds, 0);  // frozen while the task runs
  launcher_.EndAll();
  Scan();  // completes the run, then examines: 60
  EXPECT_EQ(queue.ElapsedSeconds, 60);
  Scan();
  EXPECT_EQ(launcher_.requests.size(), 2u);
}

TEST_F(ScanTest, TaskThatCannotBeLaunchedFailsAndTheOtherQueuesGoOn) {
  // MaxExecs 2 lets both queues try a launch in the same pass, which shows that one queue's
  // failure does not stop the other queue.
  manager_.MaxExecs.Value = 2;
  const int32_t broken = Add(1);
  const int32_t alsoBroken = Add(2);
  // Whatever sits at the run's semaphore path before its launch is cleared.
  const std::string semaphore = Task(1, broken).FailSemaphorePath(1);
  std::ofstream(semaphore) << "";
  // Run ids before the pass. Each launch attempt, failed or not, takes the next run id.
  const int32_t runIds = manager_.MaxRunId.Value;
  // The code both launches fail with. The logged cause shows it read as "No such file or
  // directory".
  launcher_.failWith = 2;
  Scan();
  // A failed launch ends the task Completed, with run status Failed and an end time set, and its
  // queue no longer counts as running.
  EXPECT_EQ(Task(1, broken).Status.Value, task_status::kCompleted);
  EXPECT_EQ(Task(1, broken).RunStatus.Value, run_status::kFailed);
  EXPECT_NE(Task(1, broken).RunEndDate.Value, 0);
  EXPECT_EQ(Task(2, alsoBroken).RunStatus.Value, run_status::kFailed);
  EXPECT_EQ(manager_.MaxRunId.Value, runIds + 2);  // both queues' runs were registered
  EXPECT_FALSE(manager_.QueueAt(1)->IsRunning());
  // Without an argument, FailSemaphorePath gives the path of the run just made, which equals the
  // one asked for with 1 before the pass.
  EXPECT_EQ(Task(1, broken).FailSemaphorePath(), semaphore);
  EXPECT_FALSE(std::filesystem::exists(semaphore));
  // The starts were stored before the launches, the failed launches' ends after them.
  EXPECT_EQ(saves_, 2);
  // Each queue was tried, and each failure names its task and queue.
  std::vector<std::string> failures;
  for (const auto& e : testing::ReadLoggedEvents(folder_.Path())) {
    // Event 150 in category 2 is the failed-launch event, and each one carries its task and queue
    // numbers.
    if (e.number == 150 && e.category == 2) failures.push_back(e.message);
  }
  const std::string cause = "Failed Task Execute - rc = 2 (No such file or directory) - Task # ";
  EXPECT_EQ(failures,
            (std::vector<std::string>{cause + std::to_string(broken) + " on Queue # 1",
                                      cause + std::to_string(alsoBroken) + " on Queue # 2"}));
  // Launches work again. Queue 2 takes a new task, while the failed task on queue 1 stays
  // Completed and is not tried again.
  launcher_.failWith = 0;
  const int32_t fine = Add(2);
  Scan();
  EXPECT_EQ(Task(2, fine).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(1, broken).Status.Value, task_status::kCompleted);
}

// Why a run did not start is its output, ended by a line that says so, where its user reads it.
TEST_F(ScanTest, ARunThatCannotStartHasTheReasonAsItsOutput) {
  const int32_t id = Add(1);
  // The command is swapped for a file that does not exist after the task was added. With the
  // launch failing with ENOENT, the output names that command by its absolute path in the task
  // folder.
  Task(1, id).Command.Value = "gone.bat";
  launcher_.failWith = ENOENT;
  Scan();
  ASSERT_EQ(Task(1, id).RunStatus.Value, run_status::kFailed);
  // The run's output file is found from the data folder, the queue, the task and the task's
  // RunOutput number, the same way the launcher is told where to write.
  const std::string output =
      testing::ReadFile(RunOutputPath(folder_.Path(), 1, id, Task(1, id).RunOutput));
  EXPECT_TRUE(output.starts_with("\n--- run not started: the command file " +
                                 folder_.File("gone.bat") + " does not exist; tried at "))
      << output;
  // The reason is one block that begins with a newline and ends in a UTC timestamp line.
  // RunStillWriting then reports the file as finished, so a reader does not wait for more output.
  EXPECT_TRUE(output.ends_with(" UTC ---\n")) << output;
  EXPECT_FALSE(RunStillWriting(RunOutputPath(folder_.Path(), 1, id, Task(1, id).RunOutput)));
}

TEST_F(ScanTest, UnwritableLogNeitherStopsTheScanNorItsSave) {
  // The log file is a folder: no event can be written.
  std::filesystem::create_directory(log_.PrimaryLogPath());
  const int32_t id = Add(1);
  TOVNTaskDetails& task = Task(1, id);
  // A daily repeat, so the pass that completes the run must also add the next task, and with it a
  // save, even though no event can reach the log.
  task.Repeat.Value = true;
  task.RepUnits.Value = repeat_units::kDays;
  task.RepFreq.Value = 1;
  Scan();
  EXPECT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(Task(1, id).Status.Value, task_status::kRunning);
  EXPECT_EQ(saves_, 1);
  Scan();
  EXPECT_EQ(launcher_.requests.size(), 1u);  // started exactly once
  launcher_.EndAll();
  Scan();
  EXPECT_EQ(Task(1, id).Status.Value, task_status::kCompleted);
  EXPECT_EQ(manager_.QueueAt(1)->ActiveTaskCount(), 1);  // the next run is scheduled
  // Three saves by the end of the third pass, although every event write failed.
  EXPECT_EQ(saves_, 3);
  // The log keeps its own record of why it wrote nothing: its primary path could not be opened.
  EXPECT_EQ(log_.ResultCode(), kLogResultOpenFailure);
}

// A repeating task whose stored rule has no unit runs once; its chain then ends with an event
// instead of adding a task due at once after every run.
TEST_F(ScanTest, StoredRuleWithoutAUnitEndsItsChainAfterOneRun) {
  const int32_t id = Add(1);
  TOVNTaskDetails& task = Task(1, id);
  // RestoreRepeat accepts a repeating rule with no unit, as a stored configuration may hold one,
  // where the submission path would not produce it.
  ASSERT_TRUE(task.RestoreRepeat({.repeat = true, .units = repeat_units::kNone}));
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  launcher_.EndAll();
  // Five passes after the end. None of them adds a task: the queue still holds one task, MaxTaskId
  // has not moved, and event 1314 is logged once.
  for (int i = 0; i < 5; ++i) Scan();
  EXPECT_EQ(Task(1, id).Status.Value, task_status::kCompleted);
  EXPECT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(manager_.QueueAt(1)->TaskCount(), 1);
  EXPECT_EQ(manager_.MaxTaskId.Value, id);
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  const auto ended = std::find_if(events.begin(), events.end(),
                                  [](const testing::LoggedEvent& e) { return e.number == 1314; });
  ASSERT_NE(ended, events.end());
  EXPECT_EQ(ended->message, "Repeating Task # " + std::to_string(id) +
                                " Not Rescheduled - No Repeat Unit Selected");
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const testing::LoggedEvent& e) { return e.number == 1314; }),
            1);
}

TEST_F(ScanTest, RunEndingInAScanUsesThePurgeSettingsOfThatScan) {
  manager_.PurgeTasks.Value = true;
  manager_.PurgeTasksAuto.Value = true;
  manager_.PurgeOnTaskEnd.Value = true;
  manager_.PurgeKeepBasis.Value = false;
  // Every purge switch is on and nothing completed is kept. Had the settings from the start of the
  // run been used, the task would be purged as soon as it ended.
  manager_.PurgeKeepDone.Value = 0;
  const int32_t id = Add(1);
  Scan();
  ASSERT_EQ(Task(1, id).Status.Value, task_status::kRunning);
  manager_.PurgeTasks.Value = false;  // switched Off while the task runs
  launcher_.EndAll();
  Scan();
  ASSERT_TRUE(manager_.QueueAt(1)->SelectTaskById(id));
  // The pass that completed the run saw purging off, so the task is still present and not marked
  // purged.
  EXPECT_FALSE(manager_.QueueAt(1)->SelectedTaskPurged());
}

TEST_F(ScanTest, LaunchRequestAndEvents) {
  const int32_t id = Add(1);
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  const LaunchRequest& request = launcher_.requests[0];
  // The command is given as an absolute path in the default task folder, which is also the start
  // folder.
  EXPECT_EQ(request.file, folder_.File("run.bat"));
  EXPECT_EQ(request.parameters, "-x \"a b\"");
  EXPECT_EQ(request.startFolder, folder_.Path());
  // The task's variables alone: nothing names the data folder; the block comes with the key
  // of the run's own that opens it.
  ASSERT_EQ(request.environment.size(), 4u);
  // The first variable holds the task id; its name is not checked here.
  EXPECT_EQ(request.environment[0].second, std::to_string(id));
  EXPECT_EQ(request.environment[1].first, "TaskFailedPath");
  EXPECT_EQ(request.environment[1].second, Task(1, id).FailSemaphorePath());
  // The semaphore is not the plain <id>.Abt in the data folder; its path comes from the task and
  // its run.
  EXPECT_NE(request.environment[1].second, folder_.File(std::to_string(id) + ".Abt"));
  EXPECT_EQ(request.environment[2].first, "TaskBatchBlock");
  EXPECT_EQ(request.environment[3].first, "TaskBatchKey");
  // A 32-character key; only with it does ReadBatchBlock open the block.
  EXPECT_EQ(request.environment[3].second.size(), 32u);
  BatchBlock block;
  std::string error;
  ASSERT_TRUE(ReadBatchBlock(request.environment[2].second,
                             BlowfishKey(request.environment[3].second), block, error))
      << error;
  EXPECT_EQ(block.queueId, 1);
  EXPECT_EQ(block.taskId, id);
  EXPECT_EQ(block.user, "ann");
  // The hash field carries the run's own token, never the user's password hash.
  ASSERT_TRUE(rights_.FindUser("ann"));
  // The token is 32 uppercase hexadecimal characters and equals the queue's RunToken for the task.
  EXPECT_NE(block.passwordHash, rights_.CurrentUser()->PasswordHash.Value.str());
  EXPECT_EQ(block.passwordHash.size(), 32u);
  EXPECT_EQ(block.passwordHash.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  ASSERT_TRUE(manager_.SelectQueueById(1));
  EXPECT_EQ(block.passwordHash, manager_.SelectedQueue()->RunToken(id));
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  ASSERT_FALSE(events.empty());
  // The launch is the last event written: number 1, naming the task and its command.
  EXPECT_EQ(events.back().number, 1);
  EXPECT_EQ(events.back().message, "Launched Task #" + std::to_string(id) + " - run.bat");
  // The first run in a fresh manager gets run id 1.
  EXPECT_EQ(Task(1, id).RunId.Value, 1);
}

TEST_F(ScanTest, ShortcutStartsItsTargetWithItsOwnArguments) {
  // The shortcut's Exec line gives the program and its arguments, and its Path line gives the
  // start folder. The mixed-case extension is still read as a shortcut.
  std::ofstream(folder_.File("job.LnK")) << "Exec=/opt/tool.exe --nightly\nPath=/var/tmp\n";
  TaskSubmission s;
  s.queueId = 1;
  s.title = "Shortcut";
  s.command = "job.LnK";
  // The submission's own parameters are not passed on; the shortcut's arguments take their place.
  s.params = "ignored";
  s.subIPV4 = "10.0.0.5";
  ASSERT_TRUE(manager_.AddTask(s));
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(launcher_.requests[0].file, "/opt/tool.exe");
  EXPECT_EQ(launcher_.requests[0].parameters, "--nightly");
  EXPECT_EQ(launcher_.requests[0].startFolder, "/var/tmp");
}

TEST_F(ScanTest, BatchBlockOfAUserWithoutTheRightIsTheRefusal) {
  // Submitted as the second user, whose Schedule Task right the fixture removed. The task is still
  // launched.
  Add(1, 5, "bob");
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  const std::string& text = launcher_.requests[0].environment[2].second;
  const BlowfishKey key(launcher_.requests[0].environment[3].second);
  // Deciphered with the run's key, the block holds the refusal sentence in place of a batch block,
  // and ReadBatchBlock turns that sentence into its error.
  EXPECT_EQ(key.DecipherFromBase64(text).plain, "*** Batch Submissions Not Allowed ***");
  BatchBlock block;
  std::string error;
  EXPECT_FALSE(ReadBatchBlock(text, key, block, error));
  EXPECT_EQ(error, "Batch Submissions Not Allowed");
}

TEST_F(ScanTest, FailedSaveIsRetriedEveryScanAndReportedOncePerCause) {
  std::string cause = "(68) Failed SSA Compact - No space left on device";
  int attempts = 0;
  // A save callback that fails with the current cause until the cause is cleared, counting every
  // attempt.
  context_.save = [&](std::string& failure) {
    ++attempts;
    failure = cause;
    return cause.empty();
  };
  std::vector<std::string> shown;
  // Collects every message passed to the report hook; the test expects one for each new cause.
  context_.report = [&shown](const std::string& message) { shown.push_back(message); };
  const int32_t id = Add(1);
  // Three passes with the same cause give three save attempts and one report.
  Scan();
  Scan();
  Scan();
  EXPECT_EQ(attempts, 3);
  // A start that cannot be stored is taken back, never launched: the task waits as before.
  EXPECT_EQ(Task(1, id).Status.Value, task_status::kReady);
  EXPECT_EQ(manager_.RunningCount(), 0);
  EXPECT_TRUE(launcher_.requests.empty());
  // A different cause is news, so it is reported once more.
  cause = "(68) Failed SSA Compact - Read-only file system";
  Scan();
  // The save succeeds: the waiting start is stored and the task is launched in this pass.
  cause.clear();
  Scan();
  EXPECT_EQ(Task(1, id).Status.Value, task_status::kRunning);
  EXPECT_EQ(launcher_.requests.size(), 1u);
  cause = "(68) Failed SSA Compact - Read-only file system";
  Scan();  // after a success, the same cause is news again
  const std::vector<std::string> expected = {
      "Failed Configuration Save - (68) Failed SSA Compact - No space left on device",
      "Failed Configuration Save - (68) Failed SSA Compact - Read-only file system",
      "Failed Configuration Save - (68) Failed SSA Compact - Read-only file system"};
  EXPECT_EQ(shown, expected);
  std::vector<std::string> logged;
  for (const auto& e : testing::ReadLoggedEvents(folder_.Path())) {
    if (e.number == 153) logged.push_back(e.message);
  }
  // Each reported failure is also logged as event 153 with the same text.
  EXPECT_EQ(logged, expected);
}

TEST_F(ScanTest, ARunIsStoredAsStartedBeforeItsProcessIsLaunched) {
  manager_.MaxExecs.Value = 2;
  const int32_t first = Add(1);
  const int32_t second = Add(2);
  // What each save finds: the tasks' statuses and how many launches came before it.
  std::vector<std::tuple<int32_t, int32_t, std::size_t>> atSave;
  context_.save = [&](std::string&) {
    atSave.emplace_back(Task(1, first).Status.Value, Task(2, second).Status.Value,
                        launcher_.requests.size());
    return true;
  };
  // One pass makes one save, at which point both tasks are already Running and no launch has been
  // made. Both launches follow the save.
  Scan();
  ASSERT_EQ(atSave.size(), 1u);
  EXPECT_EQ(atSave[0], std::make_tuple(task_status::kRunning, task_status::kRunning, 0u));
  EXPECT_EQ(launcher_.requests.size(), 2u);
  // The stored start says which output file the run writes, and the launch writes that one.
  const TOVNTaskDetails& task = Task(1, first);
  EXPECT_EQ(RunOutputPath(folder_.Path(), 1, first, task.RunOutput),
            launcher_.requests[0].outputFile);
  // SaveToStream writes the output number as an Output attribute, so a reload knows which file the
  // run was writing.
  std::ostringstream document;
  ASSERT_TRUE(Task(1, first).SaveToStream(document));
  EXPECT_NE(document.str().find(" Output=\"" + std::to_string(task.RunOutput) + "\""),
            std::string::npos)
      << document.str();
}

// A daemon that stopped between storing starts and launching them: at the next activation the
// run that was never launched gets an output file saying so, and an event; the one that was
// launched keeps its own output.
TEST_F(ScanTest, ARunStoredAsStartedButNeverLaunchedIsReportedAtTheNextStart) {
  manager_.MaxExecs.Value = 2;
  const int32_t lost = Add(1);
  const int32_t launched = Add(2);
  Scan();
  // The test itself writes output for the launched run of queue 2, the request at index 1. Nothing
  // here writes to queue 1's output file.
  const std::string launchedOutput = launcher_.requests[1].outputFile;
  std::filesystem::create_directories(std::filesystem::path(launchedOutput).parent_path());
  std::ofstream(launchedOutput) << "its own output\n";
  // A save and a load of each task mark it as Running when loaded, the state a restarted daemon
  // finds.
  for (const int32_t queueId : {1, 2}) {
    TOVNTaskDetails& task = Task(queueId, queueId == 1 ? lost : launched);
    std::stringstream document;
    ASSERT_TRUE(task.SaveToStream(document));
    ASSERT_TRUE(task.LoadFromStream(document));
    ASSERT_TRUE(task.WasRunningOnLoad());
  }
  // Called with the data folder and the log, as at activation. It writes the reason into the lost
  // run's output file and logs event 1318 for that run alone.
  ReportUnlaunchedRuns(manager_, folder_.Path(), log_);
  std::ifstream lostOutput(launcher_.requests[0].outputFile);
  const std::string text((std::istreambuf_iterator<char>(lostOutput)),
                         std::istreambuf_iterator<char>());
  EXPECT_TRUE(
      text.starts_with("\n--- run not started: the scheduler stopped before its start "
                       "could be confirmed; found so at "))
      << text;
  EXPECT_FALSE(RunStillWriting(launcher_.requests[0].outputFile));
  std::ifstream kept(launchedOutput);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
            "its own output\n");
  std::vector<std::string> events;
  for (const auto& e : testing::ReadLoggedEvents(folder_.Path())) {
    if (e.number == 1318) events.push_back(e.message);
  }
  EXPECT_EQ(events, std::vector<std::string>{"Task # " + std::to_string(lost) +
                                             " on Queue #1 Was Not Started: The Scheduler "
                                             "Stopped Before Its Start Could Be Confirmed"});
}

// Dispatch on events follows the scan's rules but waits for no polling interval.

TEST_F(ScanTest, DispatchStartsAtOnceAndLeavesThePollingCounterAlone) {
  ASSERT_TRUE(manager_.SelectQueueById(1));
  TOVNQueueDetails& queue = *manager_.SelectedQueue();
  // A 600-second polling interval that a scan pass would wait out. Dispatch starts the task at
  // once, saves once and leaves the counter at 0.
  queue.SetPollSeconds(600);
  const int32_t id = Add(1);
  DispatchNow(context_);
  EXPECT_EQ(Task(1, id).Status.Value, task_status::kRunning);
  EXPECT_EQ(queue.ElapsedSeconds, 0);
  EXPECT_EQ(saves_, 1);
}

TEST_F(ScanTest, EndedRunCompletesAndTheNextTaskStartsAtOnce) {
  // "MaxExecs" 1: queue 1 holds two tasks, queue 2 one that waits for the slot.
  launcher_.SetEndedHandler([this] { DispatchNow(context_); });
  const int32_t first = Add(1);
  const int32_t second = Add(1);
  const int32_t other = Add(2);
  DispatchNow(context_);
  EXPECT_EQ(Task(1, first).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(2, other).Status.Value, task_status::kReady);
  // Ending request 0 frees the single slot. Queue 1's second task and queue 2's task are both due,
  // and queue 1 wins.
  launcher_.End(0);
  EXPECT_EQ(Task(1, first).Status.Value, task_status::kCompleted);
  EXPECT_EQ(Task(1, second).Status.Value, task_status::kRunning);  // lowest queue id first
  EXPECT_EQ(Task(2, other).Status.Value, task_status::kReady);
  launcher_.End(1);
  EXPECT_EQ(Task(1, second).Status.Value, task_status::kCompleted);
  EXPECT_EQ(Task(2, other).Status.Value, task_status::kRunning);
  launcher_.End(2);
  EXPECT_EQ(Task(2, other).Status.Value, task_status::kCompleted);
  EXPECT_EQ(launcher_.requests.size(), 3u);
  // Four saves over three starts and three completions.
  EXPECT_EQ(saves_, 4);
}

TEST_F(ScanTest, DispatchKeepsHeldQueuesHeldTasksPrioritiesAndTriggerFiles) {
  // MaxExecs 2, but queue 2 still runs one task at a time, so only plain starts: held is held,
  // waiting lacks its trigger file, and queue 1 is held.
  manager_.MaxExecs.Value = 2;
  launcher_.SetEndedHandler([this] { DispatchNow(context_); });
  const int32_t onHeldQueue = Add(1);
  ASSERT_TRUE(manager_.SelectQueueById(1));
  manager_.SelectedQueue()->SetStatus(queue_status::kHeld);
  const int32_t held = Add(2, 1);
  ASSERT_TRUE(Task(2, held).SetStatus(task_status::kHeld));
  const int32_t waiting = Add(2, 2);
  // An absolute trigger path into the data folder.
  ASSERT_TRUE(Task(2, waiting).SetTrigPath(folder_.File("go.flag")));
  const int32_t plain = Add(2, 5);
  const int32_t later = Add(2, 5);
  DispatchNow(context_);
  ASSERT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(Task(2, plain).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(1, onHeldQueue).Status.Value, task_status::kReady);

  ASSERT_TRUE(manager_.SelectQueueById(1));
  // Disabling a held queue still starts nothing.
  manager_.SelectedQueue()->SetStatus(queue_status::kDisabled);
  DispatchNow(context_);
  EXPECT_EQ(launcher_.requests.size(), 1u);
  manager_.SelectedQueue()->SetStatus(queue_status::kReady);  // released: starts at once
  DispatchNow(context_);
  EXPECT_EQ(Task(1, onHeldQueue).Status.Value, task_status::kRunning);

  std::ofstream(folder_.File("go.flag")) << "";
  launcher_.End(0);  // the trigger file's task outranks the later one now
  EXPECT_EQ(Task(2, waiting).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(2, later).Status.Value, task_status::kReady);
  EXPECT_EQ(Task(2, held).Status.Value, task_status::kHeld);
}

TEST_F(ScanTest, UntilNextTriggerIsTheEarliestAheadOnReadyQueues) {
  // Adds a task with the given trigger date and time, with no priority or user set.
  const auto at = [this](int32_t queueId, int32_t date, int32_t time) {
    TaskSubmission s;
    s.queueId = queueId;
    s.title = "Later";
    s.command = "run.bat";
    s.subIPV4 = "10.0.0.5";
    s.trigDate = date;
    s.trigTime = time;
    EXPECT_TRUE(manager_.AddTask(s)) << manager_.ResultText();
    return manager_.AddedTaskId();
  };
  // No tasks, so nothing lies ahead.
  EXPECT_EQ(UntilNextTrigger(manager_), std::nullopt);
  // A task that is already due has no time ahead and is left out.
  Add(1);  // due already
  at(1, 20240201, 1000000);
  at(1, 20240131, 14000250);
  const int32_t held = at(1, 20240131, 14000100);
  ASSERT_TRUE(Task(1, held).SetStatus(task_status::kHeld));
  // Earliest of all, but its queue is held next, so it is left out like the held task above.
  at(2, 20240131, 14000050);
  ASSERT_TRUE(manager_.SelectQueueById(2));
  manager_.SelectedQueue()->SetStatus(queue_status::kHeld);
  // Of what remains, the trigger at 14000250 is 2.5 seconds after 14000000.
  EXPECT_EQ(UntilNextTrigger(manager_), std::chrono::milliseconds(2500));
  clock_.Set(20240131, 23595900);  // across midnight
  // From 23595900, the next day's trigger at 1000000 is 1 second to midnight plus one hour.
  EXPECT_EQ(UntilNextTrigger(manager_), std::chrono::milliseconds((1 + 3600) * 1000));
  clock_.Set(20240201, 1000000);
  // At the trigger time itself the task counts as due, not ahead, so nothing is left.
  EXPECT_EQ(UntilNextTrigger(manager_), std::nullopt);
}

// A link whose next time is due at once (every second, counted from a trigger time that lies
// in the past) waits the queue's polling interval after its predecessor's end, by event
// dispatch and by scan alike; other tasks do not wait.
TEST_F(ScanTest, AChainsNextLinkStartsNoEarlierThanThePollingIntervalAfterItsPredecessor) {
  launcher_.SetEndedHandler([this] { DispatchNow(context_); });
  ASSERT_TRUE(manager_.SelectQueueById(1));
  TOVNQueueDetails& queue = *manager_.SelectedQueue();
  ASSERT_TRUE(queue.SetPollSeconds(30));
  const int32_t first = Add(1);
  // Repeats every second, counted from a trigger in the past, so the next link is due at once
  // unless something holds it back.
  ASSERT_TRUE(Task(1, first).SetRepeat(true, true, repeat_units::kSeconds, 1, "0", "0,0,0,0"));
  DispatchNow(context_);
  // The first run ends 5 seconds after 14000000, at 14000500. The link's start floor is that end
  // plus the 30-second polling interval: 14003500.
  clock_.AdvanceSeconds(5);
  launcher_.End(0);
  ASSERT_EQ(Task(1, first).Status.Value, task_status::kCompleted);
  const int32_t next = manager_.MaxTaskId.Value;
  ASSERT_NE(next, first);
  EXPECT_EQ(Task(1, next).Status.Value, task_status::kReady);
  EXPECT_EQ(Task(1, next).StartFloor, (PackedDateTime{20240131, 14003500}));
  EXPECT_EQ(launcher_.requests.size(), 1u);
  // UntilNextTrigger waits for that floor too: 30 seconds from the end.
  EXPECT_EQ(UntilNextTrigger(manager_), std::chrono::milliseconds(30000));

  // One second before the floor, neither a dispatch nor a scan whose counter is forced to the
  // interval starts the link.
  clock_.AdvanceSeconds(29);
  DispatchNow(context_);
  queue.ElapsedSeconds = queue.PollSeconds.Value;  // the scan would examine the queue now
  ScanQueues(context_);
  EXPECT_EQ(launcher_.requests.size(), 1u);
  const int32_t other = Add(1, 9);  // no link of a chain: starts while the link waits
  DispatchNow(context_);
  ASSERT_EQ(launcher_.requests.size(), 2u);
  EXPECT_EQ(Task(1, other).Status.Value, task_status::kRunning);
  // At the floor exactly, ending the other task's run triggers a dispatch that starts the link.
  clock_.AdvanceSeconds(1);
  launcher_.End(1);
  EXPECT_EQ(Task(1, next).Status.Value, task_status::kRunning);
}

// A Shared queue (2) beside a Standard one (1), with stand-ins for Slurm's tools: sbatch
// notes the job name and answers the next job id (or refuses while "refuse" exists; while
// "lose" exists it takes the job and fails as if its answer were lost), squeue prints
// "states.txt" and "found.txt", scancel notes the job id.
class SharedScanTest : public ScanTest {
 protected:
  // The tools folder is filled before the cluster launcher is made, and queue 2 becomes the shared
  // queue last.
  SharedScanTest() {
    const std::string tools = folder_.File("slurm");
    std::filesystem::create_directories(tools);
    // refuse is checked before the job name is noted and lose after it, so a lost answer still
    // counts toward the next id. The answer is the number of lines in submitted.txt, which makes
    // job ids 1, 2, 3 in submission order.
    Tool("sbatch", "if [ -e '" + folder_.File("refuse") +
                       "' ]; then echo 'sbatch: error: down'; exit 1; fi\n"
                       "for a; do case \"$a\" in --job-name=*) echo \"${a#--job-name=}\" >> '" +
                       folder_.File("submitted.txt") +
                       "' ;; esac; done\n"
                       "if [ -e '" +
                       folder_.File("lose") +
                       "' ]; then echo 'sbatch: error: Socket timed out'; exit 1; fi\n"
                       "echo \"$TaskBatchBlock\" >> '" +
                       folder_.File("blocks.txt") +
                       "'\n"
                       "echo \"$TaskBatchKey\" >> '" +
                       folder_.File("keys.txt") +
                       "'\n"
                       "n=$(wc -l < '" +
                       folder_.File("submitted.txt") + "')\necho \"$n\"\n");
    // Each line squeue prints is pipe-separated: job id, state, host, four further fields, job
    // name and output file.
    Tool("squeue",
         "cat '" + folder_.File("states.txt") + "' '" + folder_.File("found.txt") + "'\n");
    Tool("scancel", "echo \"$1\" >> '" + folder_.File("cancelled.txt") + "'\n");
    // Both files exist and are empty, so squeue prints nothing until a test fills them.
    std::ofstream(folder_.File("found.txt"));
    std::ofstream(folder_.File("states.txt"));
    SlurmSettings settings;
    settings.toolFolder = tools;
    // At most three cluster jobs at once.
    settings.jobLimit = 3;
    cluster_ = std::make_unique<TSlurmLauncher>(settings, folder_.Path());
    context_.cluster = cluster_.get();
    context_.clusterOutage = &clusterOutage_;
    // The run key enters every cluster run token, which the tests rebuild as
    // ClusterRunToken(kRunKey, queue, task, output number).
    context_.runKey = kRunKey;
    EXPECT_TRUE(manager_.SelectQueueById(2));
    // SetQueueType(true) makes queue 2 the shared queue whose tasks go to the cluster.
    EXPECT_TRUE(manager_.SelectedQueue()->SetQueueType(true));
  }
  // Writes a shell script into the tools folder. owner_all gives the owner read, write and execute
  // rights, so the launcher can run it.
  void Tool(const std::string& name, const std::string& body) {
    const std::string path = folder_.File("slurm/" + name);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // The lines of a file in the data folder. A file that does not exist gives an empty list.
  std::vector<std::string> Lines(const std::string& name) {
    std::ifstream in(folder_.File(name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Replaces what squeue reports as job states.
  void States(const std::string& text) { std::ofstream(folder_.File("states.txt")) << text; }

  // The token of the task's current run, read through its queue.
  std::string RunToken(int32_t queueId, int32_t taskId) {
    EXPECT_TRUE(manager_.SelectQueueById(queueId));
    return std::string(manager_.SelectedQueue()->RunToken(taskId));
  }

  static constexpr std::string_view kRunKey = "the daemon's run key";
  // For a cluster whose tools run off the test's thread; outlives it.
  boost::asio::io_context events_;
  std::unique_ptr<TSlurmLauncher> cluster_;
  ClusterOutage clusterOutage_;
};

TEST_F(SharedScanTest, DueTasksGoByPriorityThenIdUpToTheJobLimitOutsideMaxExecs) {
  const int32_t local = Add(1);
  const int32_t a = Add(2, 5);
  const int32_t b = Add(2, 3);
  const int32_t c = Add(2, 5);
  // Priorities 1, 3, 5 and 5 on queue 2: d, then b, then a (lower id than c) take the three job
  // slots, and c waits.
  const int32_t d = Add(2, 1);
  States("");
  Scan();
  const auto name = [](int32_t id) { return "SelvaneQ2T" + std::to_string(id); };
  EXPECT_EQ(Lines("submitted.txt"), (std::vector<std::string>{name(d), name(b), name(a)}));
  EXPECT_EQ(launcher_.requests.size(), 1u);  // "MaxExecs" 1 is the Standard queue's alone
  EXPECT_EQ(Task(1, local).Status.Value, task_status::kRunning);
  // Job ids follow submission order: d got 1 and a got 3.
  EXPECT_EQ(Task(2, d).RunJobId, "1");
  EXPECT_EQ(Task(2, a).RunJobId, "3");
  EXPECT_EQ(Task(2, c).Status.Value, task_status::kReady);
  // No host is known until squeue reports one.
  EXPECT_TRUE(Task(2, d).RunHost.Value.empty());
  // Job 2 ended well, job 1 failed, job 3 runs on n1: one slot more for task c.
  States(
      "1|FAILED|n1|256|0|0|None|SelvaneQ2T4|/o/1.log\n"
      "2|COMPLETED|n1|0|0|0|None|SelvaneQ2T2|/o/2.log\n"
      "3|RUNNING|n1|0|0|0|None|SelvaneQ2T1|/o/3.log\n");
  // This pass sets run status and host from squeue's lines, and c is submitted as the fourth name
  // noted, so it gets id 4.
  Scan();
  EXPECT_EQ(Task(2, b).RunStatus.Value, run_status::kCompleted);
  EXPECT_EQ(Task(2, d).RunStatus.Value, run_status::kFailed);
  EXPECT_EQ(Task(2, b).RunHost.Value, "n1");
  EXPECT_EQ(Task(2, a).RunHost.Value, "n1");
  EXPECT_EQ(Task(2, c).RunJobId, "4");
  // Abort cancels the job.
  ASSERT_TRUE(manager_.SelectQueueById(2));
  // Aborting a task that has a cluster job hands the job id to scancel.
  ASSERT_TRUE(manager_.SelectedQueue()->AbortTask(c));
  EXPECT_EQ(Lines("cancelled.txt"), std::vector<std::string>{"4"});
}

TEST_F(SharedScanTest, WhileSbatchRefusesTheTasksWaitAndOneEventSaysWhy) {
  const int32_t id = Add(2);
  // While refuse exists, sbatch exits 1 before noting the job.
  std::ofstream(folder_.File("refuse"));
  Scan();
  Scan();
  EXPECT_EQ(Task(2, id).Status.Value, task_status::kReady);
  std::size_t waits = 0;
  for (const auto& event : testing::ReadLoggedEvents(folder_.Path())) {
    if (event.number == 154) ++waits;
  }
  // Two refused passes give one event 154: the outage is logged when it begins, not on every pass.
  EXPECT_EQ(waits, 1u);
  EXPECT_EQ(clusterOutage_.cause, "sbatch refused the job: sbatch: error: down");
  std::filesystem::remove(folder_.File("refuse"));
  States("");
  Scan();
  EXPECT_EQ(Task(2, id).Status.Value, task_status::kRunning);
  EXPECT_FALSE(clusterOutage_.Down());
}

// Counts the events with the given number in the data folder's log.
std::size_t EventsNumbered(const std::string& dataFolder, int32_t number) {
  const auto events = testing::ReadLoggedEvents(dataFolder);
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(),
                    [number](const auto& event) { return event.number == number; }));
}

// However the failures of sbatch and squeue alternate, an outage is logged once when it begins
// (154, with its first cause) and once when it ends (155).
TEST_F(SharedScanTest, AnOutageIsLoggedOnceWhenItBeginsAndOnceWhenItEnds) {
  const int32_t first = Add(2);
  std::ofstream(folder_.File("refuse"));
  Scan();
  EXPECT_EQ(clusterOutage_.cause, "sbatch refused the job: sbatch: error: down");
  // The time the outage began; later failures must not move it.
  const PackedDateTime since = clusterOutage_.since;
  EXPECT_NE(since.date, 0);
  // squeue fails too (with another cause) while it seeks the job sbatch may have taken, and
  // sbatch refuses each new task in turn.
  Tool("squeue", "echo 'squeue: error: Unable to contact slurm controller'; exit 1\n");
  for (int i = 0; i < 3; ++i) {
    Add(2);
    Scan();
  }
  EXPECT_EQ(EventsNumbered(folder_.Path(), 154), 1u);
  EXPECT_EQ(EventsNumbered(folder_.Path(), 155), 0u);
  // Neither squeue's different cause nor further refusals start the outage again.
  EXPECT_EQ(clusterOutage_.since, since);
  EXPECT_EQ(Task(2, first).Status.Value, task_status::kReady);
  // Both work again: one event, and the tasks go.
  std::filesystem::remove(folder_.File("refuse"));
  // squeue gets its working body back.
  Tool("squeue", "cat '" + folder_.File("states.txt") + "' '" + folder_.File("found.txt") + "'\n");
  States("");
  Scan();
  // Two passes: the outage ends once both tools answer, it is logged once as 155, and the first
  // task gets a job.
  Scan();
  EXPECT_FALSE(clusterOutage_.Down());
  EXPECT_EQ(EventsNumbered(folder_.Path(), 154), 1u);
  EXPECT_EQ(EventsNumbered(folder_.Path(), 155), 1u);
  EXPECT_FALSE(Task(2, first).RunJobId.empty());
}

// The job may call back with its batch token before sbatch has answered the daemon: the token
// is accepted from the moment the task is handed over, stays with its run, and goes when
// sbatch refused the job.
TEST_F(SharedScanTest, ARunsTokenIsAcceptedFromItsSubmissionAndDroppedWhenSbatchRefuses) {
  SlurmSettings settings = cluster_->Settings();
  // Rebuilt with the io_context, so sbatch runs off the test's thread and a pass can return before
  // sbatch answers.
  cluster_ =
      std::make_unique<TSlurmLauncher>(settings, folder_.Path(), RunOutputSettings{}, &events_);
  context_.cluster = cluster_.get();
  const int32_t taken = Add(2);
  States("");
  Scan();
  // The pass handed the task over but has no answer yet, so the task is still Ready, yet its token
  // for output number 1 is already set.
  EXPECT_EQ(Task(2, taken).Status.Value, task_status::kReady);
  EXPECT_EQ(RunToken(2, taken), ClusterRunToken(kRunKey, 2, taken, 1));
  // Waits up to 10 seconds for that submission to finish.
  ASSERT_TRUE(cluster_->AwaitSubmission(2, taken, std::chrono::seconds(10)));
  std::ofstream(folder_.File("refuse"));
  const int32_t refused = Add(2);
  Scan();
  // The next pass takes up the answered submission: the task is Running and keeps the same token.
  EXPECT_EQ(Task(2, taken).Status.Value, task_status::kRunning);
  EXPECT_EQ(RunToken(2, taken), ClusterRunToken(kRunKey, 2, taken, 1));
  EXPECT_EQ(RunToken(2, refused), ClusterRunToken(kRunKey, 2, refused, 1));
  ASSERT_TRUE(cluster_->AwaitSubmission(2, refused, std::chrono::seconds(10)));
  // The next dispatch takes up the refusal, returns the task to Ready and drops its token.
  DispatchNow(context_);
  EXPECT_EQ(Task(2, refused).Status.Value, task_status::kReady);
  EXPECT_EQ(RunToken(2, refused), "");
}

// A daemon that stopped between sbatch and the save left its tasks Ready with their output
// still written: each job is sought by its task's name and output file before the task could
// be offered again, and taken up when the task is still due, else cancelled.
TEST_F(SharedScanTest, AStrayJobRunsItsTaskOnceOrIsCancelledWhenTheTaskChanged) {
  const int32_t due = Add(2);
  const int32_t held = Add(2);
  const int32_t lost = Add(2);  // its job never reached Slurm
  ASSERT_TRUE(Task(2, held).SetStatus(task_status::kHeld));
  std::vector<std::string> files;
  for (const int32_t id : {due, held, lost}) {
    // Opening each task's output file for output number 2 marks it as still being written.
    files.push_back(RunOutputPath(folder_.Path(), 2, id, 2));
    std::error_code error;
    ASSERT_TRUE(OpenRunOutput(files.back(), error).IsOpen()) << error.message();
  }
  // due's file already holds output from its job.
  std::ofstream(files[0]) << "due says hello\n";
  // An earlier run of the same task, long finished, and a job of another daemon of that name.
  std::ofstream(folder_.File("found.txt"))
      << "40|COMPLETED|n1|0|0|0|None|SelvaneQ2T" << due << "|"
      << RunOutputPath(folder_.Path(), 2, due, 1) << "\n41|RUNNING|n1|0|0|0|None|SelvaneQ2T" << due
      << "|" << files[0] << "\n42|RUNNING|n1|0|0|0|None|SelvaneQ2T" << held << "|" << files[1]
      << "\n43|RUNNING|n2|0|0|0|None|SelvaneQ2T" << lost << "|/elsewhere/x.log\n";
  // FollowClusterRuns returns the set of run output files it accounts for: all three of them.
  EXPECT_EQ(FollowClusterRuns(manager_, *cluster_, folder_.Path(), kRunKey),
            std::set<std::string>(files.begin(), files.end()));
  // due counts as being submitted until a pass takes up job 41. Job 40 writes to output 1 and is
  // not taken.
  EXPECT_TRUE(cluster_->Submitting(2, due));
  Scan();
  EXPECT_EQ(Task(2, due).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(2, due).RunJobId, "41");
  EXPECT_EQ(Task(2, due).RunHost.Value, "n1");
  EXPECT_EQ(RunToken(2, due), ClusterRunToken(kRunKey, 2, due, 2));
  // held stayed Held, so its job 42 was cancelled instead of being taken up.
  EXPECT_EQ(Task(2, held).Status.Value, task_status::kHeld);
  EXPECT_EQ(Lines("cancelled.txt"), std::vector<std::string>{"42"});
  // The lost one's empty file went, and it was submitted once, now; the found ones were not.
  EXPECT_FALSE(std::filesystem::exists(files[2]));
  EXPECT_EQ(Lines("submitted.txt"), std::vector<std::string>{"SelvaneQ2T" + std::to_string(lost)});
  EXPECT_EQ(Task(2, lost).Status.Value, task_status::kRunning);
  // due's output is still being written by its job.
  EXPECT_TRUE(RunStillWriting(files[0]));
}

TEST_F(SharedScanTest, ATaskWhoseSbatchAnswerWasLostWaitsUntilItsJobIsFound) {
  const int32_t id = Add(2);
  // With lose present, sbatch notes the job and then fails, so the job exists but its id never
  // reached the daemon.
  std::ofstream(folder_.File("lose"));
  States("");
  Scan();
  EXPECT_EQ(Task(2, id).Status.Value, task_status::kReady);
  // The task counts as being submitted, so no pass submits it again.
  EXPECT_TRUE(cluster_->Submitting(2, id));
  std::filesystem::remove(folder_.File("lose"));
  // The job the lost answer named is found by the task's name and its run's output file.
  std::ofstream(folder_.File("found.txt")) << "1|RUNNING|n1|0|0|0|None|SelvaneQ2T" << id << "|"
                                           << RunOutputPath(folder_.Path(), 2, id, 1) << "\n";
  // The job is found by the task's name and the output file of output number 1 and taken up.
  // sbatch was called once in all.
  Scan();
  EXPECT_EQ(Task(2, id).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(2, id).RunJobId, "1");
  EXPECT_EQ(Lines("submitted.txt").size(), 1u);
}

// A job's batch token is made from the daemon's run key, the task and its run's output file, so
// a daemon that follows the job after a restart accepts the token the job was given.
TEST_F(SharedScanTest, AFollowedJobKeepsTheBatchTokenItWasSubmittedWith) {
  const int32_t id = Add(2);
  States("");
  Scan();
  // Each sbatch call appended the block and key from its environment, as the job would read them.
  const std::vector<std::string> blocks = Lines("blocks.txt");
  ASSERT_EQ(blocks.size(), 1u);
  BatchBlock block;
  std::string error;
  ASSERT_TRUE(ReadBatchBlock(blocks[0], BlowfishKey(Lines("keys.txt").at(0)), block, error))
      << error;
  // The block's token is the cluster run token for output number 1, the same one the queue holds.
  EXPECT_EQ(block.passwordHash, ClusterRunToken(kRunKey, 2, id, 1));
  EXPECT_EQ(RunToken(2, id), block.passwordHash);
  // The task as a restarted daemon finds it: Running with its job, its output still written.
  const int32_t other = Add(2);
  // A Running task with job 9 and an open output file for number 3, as FollowClusterRuns finds it
  // at start.
  Task(2, other).Status.Value = task_status::kRunning;
  Task(2, other).RunJobId = "9";
  std::error_code opened;
  ASSERT_TRUE(OpenRunOutput(RunOutputPath(folder_.Path(), 2, other, 3), opened).IsOpen())
      << opened.message();
  // The token is rebuilt from the run key, the queue, the task and output number 3. A different
  // output number or a different key gives a different token.
  FollowClusterRuns(manager_, *cluster_, folder_.Path(), kRunKey);
  EXPECT_EQ(RunToken(2, other), ClusterRunToken(kRunKey, 2, other, 3));
  EXPECT_NE(RunToken(2, other), ClusterRunToken(kRunKey, 2, other, 2));
  EXPECT_NE(RunToken(2, other), ClusterRunToken("another key", 2, other, 3));
}

}  // namespace
}  // namespace selvane

namespace selvane {
namespace {

// The explanation of a waiting task lists exactly the conditions that hold it, and once they
// are taken away the dispatch starts it: the two read the same predicates.
// Public, so that a table can build one scene per case.
class WaitReasonsTest : public ScanTest {
 public:
  // testing::Test leaves TestBody to subclasses; an empty one lets the table test create this
  // fixture directly, once per case.
  void TestBody() override {}
  using ScanTest::Add;
  using ScanTest::clock_;
  using ScanTest::folder_;
  using ScanTest::launcher_;
  using ScanTest::manager_;
  using ScanTest::Scan;
  using ScanTest::Task;

  // The wait reasons of the given task, computed against the scan context. pollingBegins defaults
  // to empty; the start-up delay test sets it.
  std::vector<WaitReason> Why(int32_t queueId, int32_t taskId, PackedDateTime pollingBegins = {}) {
    EXPECT_TRUE(manager_.SelectQueueById(queueId));
    TOVNQueueDetails& queue = *manager_.SelectedQueue();
    return WaitReasons(context_, queue, *queue.Tasks().Find(IdKey(taskId)), pollingBegins);
  }
  // Ends every run and completes it, as a pass begins by doing.
  void CompleteRuns() {
    launcher_.EndAll();
    // Brings the manager's running count in line with the ended runs without a pass, so the
    // reasons can be read before the next Scan().
    manager_.UpdateRunningCount();
  }
  // Selects the queue and sets its status; the selection stays afterwards.
  void SetQueueStatus(int32_t queueId, int32_t status) {
    ASSERT_TRUE(manager_.SelectQueueById(queueId));
    manager_.SelectedQueue()->SetStatus(status);
  }
};

TEST(WaitReasonsTableTest, EachConditionIsListedAndItsRemovalStartsTheTask) {
  namespace k = wait_kind;
  struct Case {
    const char* name;
    // Adds the task to explain (and what holds it) on queue 1; returns its id.
    std::function<int32_t(WaitReasonsTest&)> make;
    std::function<std::vector<WaitReason>(WaitReasonsTest&, int32_t)> expected;
    std::function<void(WaitReasonsTest&, int32_t)> remove;
  };
  // One hour after the clock's start time; AdvanceSeconds(3600) reaches it exactly.
  const PackedDateTime later{20240131, 15000000};
  const Case cases[] = {
      {"due", [](WaitReasonsTest& t) { return t.Add(1); },
       [](WaitReasonsTest&, int32_t) { return std::vector<WaitReason>{}; },
       [](WaitReasonsTest&, int32_t) {}},
      {"held queue",
       [](WaitReasonsTest& t) {
         t.SetQueueStatus(1, queue_status::kHeld);
         return t.Add(1);
       },
       [](WaitReasonsTest&, int32_t) {
         return std::vector<WaitReason>{{.kind = k::kQueueHeld, .number = 1}};
       },
       [](WaitReasonsTest& t, int32_t) { t.SetQueueStatus(1, queue_status::kReady); }},
      {"disabled queue",
       [](WaitReasonsTest& t) {
         const int32_t id = t.Add(1);
         t.SetQueueStatus(1, queue_status::kDisabled);
         return id;
       },
       [](WaitReasonsTest&, int32_t) {
         return std::vector<WaitReason>{{.kind = k::kQueueDisabled, .number = 1}};
       },
       [](WaitReasonsTest& t, int32_t) { t.SetQueueStatus(1, queue_status::kReady); }},
      {"held task",
       [](WaitReasonsTest& t) {
         const int32_t id = t.Add(1);
         EXPECT_TRUE(t.Task(1, id).SetStatus(task_status::kHeld));
         return id;
       },
       [](WaitReasonsTest&, int32_t) { return std::vector<WaitReason>{{.kind = k::kTaskHeld}}; },
       [](WaitReasonsTest& t, int32_t id) {
         EXPECT_TRUE(t.Task(1, id).SetStatus(task_status::kReady));
       }},
      {"trigger time ahead",
       [later](WaitReasonsTest& t) {
         const int32_t id = t.Add(1);
         t.Task(1, id).TrigDate.Value = later.date;
         t.Task(1, id).TrigTime.Value = later.time;
         return id;
       },
       [later](WaitReasonsTest&, int32_t) {
         return std::vector<WaitReason>{{.kind = k::kTriggerTime, .until = later}};
       },
       [](WaitReasonsTest& t, int32_t) { t.clock_.AdvanceSeconds(3600); }},
      {"trigger file missing",
       [](WaitReasonsTest& t) {
         const int32_t id = t.Add(1);
         t.Task(1, id).TrigPath.Value = "go.flag";
         return id;
       },
       [](WaitReasonsTest& t, int32_t) {
         return std::vector<WaitReason>{
             {.kind = k::kTriggerFile, .text = t.folder_.File("go.flag")}};
       },
       [](WaitReasonsTest& t, int32_t) { std::ofstream(t.folder_.File("go.flag")) << "x"; }},
      {"busy queue",
       [](WaitReasonsTest& t) {
         // MaxExecs 2, so only the queue's own running task holds the second one back. The reason
         // names the running task's id, one before.
         t.manager_.MaxExecs.Value = 2;
         t.Add(1);
         t.Scan();
         return t.Add(1);
       },
       [](WaitReasonsTest&, int32_t id) {
         return std::vector<WaitReason>{{.kind = k::kQueueBusy, .number = id - 1}};
       },
       [](WaitReasonsTest& t, int32_t) { t.CompleteRuns(); }},
      {"MaxRunning reached",
       [](WaitReasonsTest& t) {
         // A task on queue 2 takes the one run allowed, and the reason gives 1 running out of a
         // limit of 1.
         t.Add(2);
         t.Scan();
         return t.Add(1);
       },
       [](WaitReasonsTest&, int32_t) {
         return std::vector<WaitReason>{{.kind = k::kMaxExecs, .number = 1, .limit = 1}};
       },
       [](WaitReasonsTest& t, int32_t) { t.CompleteRuns(); }},
      {"retry delay",
       [later](WaitReasonsTest& t) {
         const int32_t id = t.Add(1);
         RunControl& control = t.Task(1, id).Control;
         // Attempt 1 of 2 retries, with a retry time one hour ahead.
         control.retries = 2;
         control.attempt = 1;
         control.retryDate = later.date;
         control.retryTime = later.time;
         return id;
       },
       [later](WaitReasonsTest&, int32_t) {
         return std::vector<WaitReason>{
             {.kind = k::kRetryDelay, .number = 1, .limit = 2, .until = later}};
       },
       [](WaitReasonsTest& t, int32_t) { t.clock_.AdvanceSeconds(3600); }},
      {"prerequisite not yet completed",
       [](WaitReasonsTest& t) {
         const int32_t first = t.Add(2);
         EXPECT_TRUE(t.Task(2, first).SetStatus(task_status::kHeld));
         const int32_t id = t.Add(1);
         // Waits for the first task of queue 2. The reason's number is the queue and its limit is
         // the task id.
         t.Task(1, id).Control.after = {{2, first}};
         return id;
       },
       [](WaitReasonsTest&, int32_t id) {
         return std::vector<WaitReason>{{.kind = k::kPrerequisite, .number = 2, .limit = id - 1}};
       },
       [](WaitReasonsTest& t, int32_t id) {
         // Completed with run status Completed releases the waiting task.
         t.Task(2, id - 1).Status.Value = task_status::kCompleted;
         t.Task(2, id - 1).RunStatus.Value = run_status::kCompleted;
       }},
      {"a task ahead on a held queue",
       [](WaitReasonsTest& t) {
         t.SetQueueStatus(1, queue_status::kHeld);
         const int32_t id = t.Add(1, 5);
         // Added later but with priority 2, ahead of the task's 5. The reason names it by id and
         // gives its priority.
         t.Add(1, 2);
         return id;
       },
       [](WaitReasonsTest&, int32_t id) {
         return std::vector<WaitReason>{{.kind = k::kQueueHeld, .number = 1},
                                        {.kind = k::kTaskAhead, .number = id + 1, .limit = 2}};
       },
       [](WaitReasonsTest& t, int32_t id) {
         t.SetQueueStatus(1, queue_status::kReady);
         // Releasing the queue and holding the task ahead clears both reasons.
         EXPECT_TRUE(t.Task(1, id + 1).SetStatus(task_status::kHeld));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case, so the queues, the clock and the folder start fresh each time.
    WaitReasonsTest t;
    const int32_t id = c.make(t);
    EXPECT_EQ(t.Why(1, id), c.expected(t, id));
    c.remove(t, id);
    // Once the condition is removed nothing may be listed, and one pass must then start the task,
    // after which only kTaskRunning is given.
    EXPECT_EQ(t.Why(1, id), std::vector<WaitReason>{});
    t.Scan();
    EXPECT_EQ(t.Task(1, id).Status.Value, task_status::kRunning);
    EXPECT_EQ(t.Why(1, id), (std::vector<WaitReason>{{.kind = k::kTaskRunning}}));
  }
}

TEST_F(WaitReasonsTest, EveryConditionThatHoldsIsListedInTheDispatchsOrder) {
  namespace k = wait_kind;
  // Polling begins five minutes after the clock's start reading.
  const PackedDateTime polling{20240131, 14050000};
  SetQueueStatus(1, queue_status::kHeld);
  const int32_t id = Add(1);
  TOVNTaskDetails& task = Task(1, id);
  ASSERT_TRUE(task.SetStatus(task_status::kHeld));
  task.TrigPath.Value = "go.flag";
  task.TrigDate.Value = 20240201;
  task.TrigTime.Value = 9000000;
  // The chain interval ends ten minutes after the clock's start reading.
  task.StartFloor = {20240131, 14010000};
  // Each reason carries its own until time or text: the polling start, the queue number, the chain
  // floor, the absolute trigger path and the trigger date and time.
  EXPECT_EQ(Why(1, id, polling), (std::vector<WaitReason>{
                                     {.kind = k::kStartUpDelay, .until = polling},
                                     {.kind = k::kQueueHeld, .number = 1},
                                     {.kind = k::kTaskHeld},
                                     {.kind = k::kChainInterval, .until = {20240131, 14010000}},
                                     {.kind = k::kTriggerFile, .text = folder_.File("go.flag")},
                                     {.kind = k::kTriggerTime, .until = {20240201, 9000000}},
                                 }));
}

TEST_F(WaitReasonsTest, AnEndedTaskSaysSoAlone) {
  const int32_t id = Add(1);
  Scan();
  launcher_.EndAll();
  // The queue is held after the run ended. The pass still completes the task, and the ended state
  // is then the only reason given.
  SetQueueStatus(1, queue_status::kHeld);
  Scan();
  ASSERT_EQ(Task(1, id).Status.Value, task_status::kCompleted);
  // kTaskEnded carries the task's status as its number.
  EXPECT_EQ(Why(1, id), (std::vector<WaitReason>{
                            {.kind = wait_kind::kTaskEnded, .number = task_status::kCompleted}}));
}

TEST(WaitTextTest, ShortAndWholeTexts) {
  namespace k = wait_kind;
  struct Case {
    WaitReason reason;
    const char* shortText;
    const char* whole;
  };
  // A default reason reads as Due, and an unknown kind falls back to its number and text. Packed
  // dates and times are shown as year-month-day and hours:minutes:seconds.
  const Case cases[] = {
      {{}, "Due", "The task is due: it starts at the next pass"},
      {{.kind = k::kQueueBusy, .number = 7},
       "Queue busy (task #7)",
       "The queue is busy running task #7 (one task per queue at a time)"},
      {{.kind = k::kTriggerTime, .until = {20240201, 9300000}},
       "Trigger time ahead",
       "The trigger time has not come: it comes at 2024-02-01 09:30:00"},
      {{.kind = k::kMaxExecs, .number = 2, .limit = 2},
       "MaxRunning reached",
       "MaxRunning reached: 2 of at most 2 tasks run"},
      {{.kind = k::kSlurmPending, .text = "41", .detail = "Resources"},
       "Slurm: Resources",
       "Slurm keeps job 41 pending: Resources"},
      {{.kind = k::kTaskEnded, .number = task_status::kAborted},
       "Ended (Aborted)",
       "The task has ended (Aborted): it does not start again"},
      {{.kind = k::kRetryDelay, .number = 1, .limit = 3, .until = {20240201, 9300000}},
       "Retry delay",
       "A failed run is tried again after its retry delay (retry 1 of 3), until 2024-02-01 "
       "09:30:00"},
      {{.kind = k::kPrerequisite, .number = 2, .limit = 42},
       "Waiting for 2:42",
       "It waits for task #42 of queue #2 to end Completed"},
      {{.kind = 99, .text = "x"},
       "Reason 99",
       "Waiting for a reason this client does not know (99): x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole);
    // ShortWaitText gives the brief label and WaitText the whole sentence.
    EXPECT_EQ(ShortWaitText(c.reason), c.shortText);
    EXPECT_EQ(WaitText(c.reason), c.whole);
  }
}

}  // namespace
}  // namespace selvane

namespace selvane {
namespace {

// At start the semaphore folder keeps only the semaphores of runs followed on; files, FIFOs,
// links and folders of anything else go, and in the data folder only semaphore names are taken.
TEST_F(ScanTest, SweepLeavesOnlyTheSemaphoresOfFollowedRuns) {
  namespace fs = std::filesystem;
  const int32_t id = Add(1);
  // The followed run has output number 4 for this task, and the file name of its semaphore is the
  // one to keep.
  const std::string output = RunOutputPath(folder_.Path(), 1, id, 4);
  const std::string keptName = fs::path(Task(1, id).FailSemaphorePath(4)).filename();
  struct Case {
    const char* name;
    bool ownFolder;
  };
  for (const Case& c : {Case{"own folder", true}, Case{"data folder", false}}) {
    SCOPED_TRACE(c.name);
    // Run once on the sweep's own semaphore folder and once on the data folder itself.
    const std::string folder = c.ownFolder ? folder_.File("TaskFailed") : folder_.Path();
    auto in = [&](const std::string& name) { return (fs::path(folder) / name).string(); };
    fs::create_directories(folder);
    std::ofstream(in(keptName)) << "";
    std::ofstream(in(std::to_string(id) + ".Abt")) << "";
    std::ofstream(in("keep.txt")) << "";
    // A FIFO, a dangling link and a folder tree, each with the semaphore ending and none a regular
    // file, must go as well.
    ASSERT_EQ(::mkfifo(in("fifo.Abt").c_str(), 0600), 0);
    fs::create_symlink("/nonexistent", in("link.Abt"));
    fs::create_directories(in("dir.Abt/sub"));
    std::ofstream(in("dir.Abt/sub/f")) << "";
    // 200 more semaphore names. Together with the task's .Abt, the FIFO, the link and the folder,
    // that makes at least 204 entries removed.
    for (int i = 0; i < 200; ++i) std::ofstream(in(std::to_string(i) + ".x.Abt")) << "";
    EXPECT_GE(SweepFailSemaphores(manager_, folder, c.ownFolder, {output}), 204);
    EXPECT_TRUE(fs::exists(in(keptName)));
    std::error_code error;
    for (const std::string& gone :
         {std::to_string(id) + ".Abt", std::string("fifo.Abt"), std::string("link.Abt"),
          std::string("dir.Abt"), std::string("7.x.Abt")}) {
      // symlink_status is used so that a dangling link still counts as existing although its
      // target does not.
      EXPECT_FALSE(fs::exists(fs::symlink_status(in(gone), error))) << gone;
    }
    // keep.txt has no semaphore name, so only the own-folder sweep removes it.
    EXPECT_EQ(fs::exists(in("keep.txt")), !c.ownFolder);
    // run.bat, a non-semaphore file in the data folder, survives both sweeps.
    EXPECT_TRUE(fs::exists(folder_.File("run.bat")));
  }
}

}  // namespace
}  // namespace selvane
