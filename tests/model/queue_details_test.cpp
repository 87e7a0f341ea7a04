/*
 * Tests a single queue's task list on its own: adding and refusing submissions, saving and loading
 * its document, setters that refuse changes, and the life of a run from its start through
 * completion, time limit, retry, cancel and abort, on both standard and shared queues. Each test
 * gets a fake clock at 14:00 on 20240131, a temporary data folder with a tasks subfolder holding
 * run.bat, and a Ready queue 1. Runs go through fake processes: the test changes their shared
 * state, then calls CheckRunningTask to see the outcome. Events are read back from the log folder
 * with the newest last.
 */
#include "model/queue_details.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/logging_manager.h"
#include "support/fake_clock.h"
#include "support/fake_process.h"
#include "support/fixture_file.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using testing::FakeProcess;
using testing::FakeProcessState;

// Reads a queue document from the fixture folder that SELVANE_MODEL_FIXTURES names at build time.
std::string Fixture(const std::string& name) {
  return testing::ReadFixture(SELVANE_MODEL_FIXTURES, name);
}

class QueueDetailsTest : public ::testing::Test {
 protected:
  QueueDetailsTest() {
    log_.SetLogFolder(folder_.Path());
    NamingParts naming;
    naming.dataFolder = folder_.Path();
    queue_.SetNaming(naming);
    queue_.SetLogging(&log_);
    // The folder must exist and hold run.bat before SetTaskFolder, which refuses a folder without
    // it with code 32.
    std::filesystem::create_directories(TaskFolder());
    std::ofstream(TaskFolder() + "/run.bat") << "exit 0";
    queue_.SetQueueId(1);
    queue_.SetTitle("Queue # 1");
    // Set before the status becomes Ready, because a Ready queue that has a folder refuses a new
    // one with code 30.
    queue_.SetTaskFolder(TaskFolder());
    queue_.SetStatus(queue_status::kReady);
  }

  std::string TaskFolder() const { return folder_.File("tasks"); }

  // Every field is filled with a valid value, dated an hour before the clock; tests then change
  // single fields to provoke a refusal.
  TaskSubmission Submission(int32_t id) {
    TaskSubmission s;
    s.taskId = id;
    s.origTaskId = id;
    s.title = "Task " + std::to_string(id);
    s.command = "run.bat";
    s.subUser = "ann";
    s.subIPV4 = "10.0.0.5";
    s.schedDate = s.subDate = s.trigDate = 20240131;
    s.schedTime = s.subTime = s.trigTime = 13000000;
    return s;
  }

  // Adds task `id` and starts it with a fake process.
  std::shared_ptr<FakeProcessState> Start(int32_t id) {
    EXPECT_TRUE(queue_.AddTask(Submission(id)));
    auto state = std::make_shared<FakeProcessState>();
    queue_.MarkTaskStarted(*queue_.FindTask(id), 77, std::make_unique<FakeProcess>(state), {}, 1);
    return state;
  }

  // Moves the queue's selection to the task, unlike FindTask, which leaves the selection where it
  // is.
  TOVNTaskDetails& Task(int32_t id) {
    EXPECT_TRUE(queue_.SelectTaskById(id));
    return *queue_.SelectedTask();
  }

  testing::ScopedFakeClock clock_{20240131, 14000000};
  testing::ScopedTempFolder folder_;
  TOVNLoggingManager log_;
  TOVNMaxTaskId taskCounter_;
  TOVNQueueDetails queue_{taskCounter_};
};

// A new entry starts Ready and modified, and takes the queue's id, log and naming.
TEST_F(QueueDetailsTest, AddTaskFillsAnUncommittedReadyTask) {
  ASSERT_TRUE(queue_.AddTask(Submission(5)));
  TOVNTaskDetails& task = Task(5);
  EXPECT_EQ(task.QueueId.Value, 1);
  EXPECT_EQ(task.Status.Value, task_status::kReady);
  EXPECT_EQ(task.SubIPV4.GetValueText(), "10.0.0.5");
  EXPECT_TRUE(task.IsModified());
  EXPECT_EQ(task.Logging(), &log_);
  EXPECT_EQ(task.Naming().dataFolder, folder_.Path());
  EXPECT_EQ(queue_.ActiveTaskCount(), 1);
}

TEST_F(QueueDetailsTest, RefusedSubmissionLeavesNoEntry) {
  TaskSubmission s = Submission(6);
  // 2025 is not a leap year, so 20250229 is refused and leaves no entry behind.
  s.trigDate = 20250229;  // not a date
  EXPECT_FALSE(queue_.AddTask(s));
  EXPECT_EQ(queue_.TaskCount(), 0);
  s = Submission(6);
  s.repeat = true;
  s.repUnits = repeat_units::kHours;  // frequency 0
  EXPECT_FALSE(queue_.AddTask(s));
  EXPECT_EQ(queue_.TaskCount(), 0);
  s = Submission(6);
  s.subIPV4 = "10.0.0.256";  // an invalid address is skipped, not refused
  EXPECT_TRUE(queue_.AddTask(s));
  EXPECT_EQ(Task(6).SubIPV4.GetValueText(), "0.0.0.0");
}

TEST_F(QueueDetailsTest, DocumentRoundTripSkipsPurgedEntries) {
  // Added out of order, yet DataAt(1) is task 4, so the list is kept sorted by id: 3, 4, 9.
  for (int32_t id : {3, 9, 4}) ASSERT_TRUE(queue_.AddTask(Submission(id)));
  queue_.MarkPurged(*queue_.Tasks().DataAt(1));  // task 4
  // Marking an entry purged keeps it in the list but drops it from both counts.
  EXPECT_EQ(queue_.StoredTaskCount(), 2);
  EXPECT_EQ(queue_.ActiveTaskCount(), 2);
  std::ostringstream out;
  ASSERT_TRUE(queue_.SaveToStream(out)) << queue_.ResultText();
  const std::string document = out.str();
  // The saved document lists only 3 and 9, under a Count of 2, with CRLF line ends.
  EXPECT_NE(document.find(" <Tasks Count=\"2\">\r\n  <Task Id=\"3\"/>\r\n  <Task Id=\"9\"/>\r\n"
                          " </Tasks>\r\n"),
            std::string::npos);
  // After the save, Version is 1 and the directory holds five labelled entries grouped under the
  // queue title.
  EXPECT_EQ(queue_.Version.Value, 1);
  ASSERT_EQ(queue_.Directory().Count(), 5);
  EXPECT_EQ(queue_.Directory().DataAt(4)->Label, "Type");
  EXPECT_EQ(queue_.Directory().DataAt(2)->Label, "FreqSecs");
  EXPECT_EQ(queue_.Directory().DataAt(0)->Group, "Queue # 1");

  TOVNMaxTaskId counter;
  TOVNQueueDetails copy(counter);
  std::istringstream in(document);
  // A fresh queue with its own counter gets back the title, folder, status and both tasks, and is
  // left unmodified.
  ASSERT_TRUE(copy.LoadFromStream(in)) << copy.ResultText();
  EXPECT_FALSE(copy.IsModified());
  EXPECT_EQ(copy.TaskCount(), 2);
  EXPECT_EQ(copy.Title.Value, "Queue # 1");
  EXPECT_EQ(copy.TaskFolder.Value, TaskFolder());
  EXPECT_EQ(copy.Status.Value, queue_status::kReady);
  ASSERT_TRUE(copy.SelectTaskById(9));
  EXPECT_EQ(copy.SelectedTask()->TaskId.Value, 9);
}

// Each malformed document is refused with its detail code in StreamError; the valid one loads and
// leaves StreamError empty.
TEST_F(QueueDetailsTest, ReaderFailuresCarryTheirDetailCodes) {
  struct Case {
    const char* fixture;
    const char* detail;
  };
  const Case cases[] = {
      {"queue_valid.QCF", ""},
      {"queue_duplicate_task.QCF", "PQDJ3"},
      {"queue_count_mismatch.QCF", "PQDXX"},
      {"queue_unknown_element.QCF", "PQD99"},
      {"queue_task_outside_list.QCF", "PQDJ1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    // A new counter and queue for each case, so no state carries over between fixtures.
    TOVNMaxTaskId counter;
    TOVNQueueDetails queue(counter);
    std::istringstream in(Fixture(c.fixture));
    EXPECT_EQ(queue.LoadFromStream(in), *c.detail == '\0');
    EXPECT_EQ(queue.StreamError(), *c.detail == '\0' ? "" : c.detail);
  }
}

// The queue id is set only on creation (code 10). The task folder changes only while Disabled
// (30), and the new folder must exist (31) and hold run.bat (32). A poll of 4 seconds and a
// two-letter title are refused too.
TEST_F(QueueDetailsTest, SetterRefusals) {
  EXPECT_FALSE(queue_.SetQueueId(2));
  EXPECT_EQ(queue_.ResultText(), "(10) Queue Id may only me updated when creating a queue");
  // Ready with a folder: the folder cannot change, even to one that exists.
  EXPECT_FALSE(queue_.SetTaskFolder(folder_.Path()));
  EXPECT_EQ(queue_.ResultCode(), 30);
  EXPECT_EQ(queue_.ResultText(), "(30) Queue must be \"Disabled\" for Task Folder to Be Modified");
  ASSERT_TRUE(queue_.AddTask(Submission(5)));
  // Disabling succeeds with a Ready task in the list; a running task blocks it, as the next test
  // shows.
  ASSERT_TRUE(queue_.SetStatus(queue_status::kDisabled));
  EXPECT_FALSE(queue_.SetTaskFolder(folder_.File("missing")));
  EXPECT_EQ(queue_.ResultCode(), 31);
  EXPECT_FALSE(queue_.SetTaskFolder(folder_.Path()));  // run.bat is not there
  EXPECT_EQ(queue_.ResultCode(), 32);
  std::ofstream(folder_.File("run.bat")) << "exit 0";
  EXPECT_TRUE(queue_.SetTaskFolder(folder_.Path()));
  EXPECT_FALSE(queue_.SetPollSeconds(4));
  EXPECT_FALSE(queue_.SetTitle("ab"));
}

TEST_F(QueueDetailsTest, RunningQueueIsBusyAndCannotBeDisabled) {
  // A started task makes the queue Busy. The queue can then be held but not disabled, and the task
  // records run id 77, queue 1, the clock's start date and time, and a host.
  Start(5);
  EXPECT_TRUE(queue_.IsRunning());
  EXPECT_EQ(queue_.StatusText(), "Busy");
  EXPECT_FALSE(queue_.SetStatus(queue_status::kDisabled));
  EXPECT_TRUE(queue_.SetStatus(queue_status::kHeld));
  TOVNTaskDetails& task = Task(5);
  EXPECT_EQ(task.Status.Value, task_status::kRunning);
  EXPECT_EQ(task.RunId.Value, 77);
  EXPECT_EQ(task.RunQueueId.Value, 1);
  EXPECT_EQ(task.RunBegDate.Value, 20240131);
  EXPECT_EQ(task.RunBegTime.Value, 14000000);
  EXPECT_FALSE(task.RunHost.Value.empty());
}

// Two cases on separate queues: a fail semaphore with exit code 0 makes the run Failed, and exit
// code 3 without one still makes it Completed. Either way the process is released, the end time is
// the clock after 30 seconds, the semaphore is removed and event 1312 reports the outcome.
TEST_F(QueueDetailsTest, CompletionReadsTheFailSemaphoreNotTheExitCode) {
  struct Case {
    const char* name;
    bool semaphore;
    uint32_t exitCode;
    int32_t runStatus;
    const char* message;
  };
  const Case cases[] = {
      {"semaphore", true, 0, run_status::kFailed, "Failed Task # 5 on Queue #1"},
      {"non-zero exit", false, 3, run_status::kCompleted, "Completed Task # 5 on Queue #1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNMaxTaskId counter;
    TOVNQueueDetails queue(counter);
    NamingParts naming;
    naming.dataFolder = folder_.Path();
    queue.SetNaming(naming);
    queue.SetLogging(&log_);
    queue.SetQueueId(1);
    // Purging is off so the ended task is still there to inspect.
    queue.Purge.purgeOn = false;
    ASSERT_TRUE(queue.AddTask(Submission(5)));
    auto state = std::make_shared<FakeProcessState>();
    queue.MarkTaskStarted(*queue.FindTask(5), 1, std::make_unique<FakeProcess>(state), {}, 1);
    EXPECT_TRUE(queue.CheckRunningTask());  // still running
    // The path is taken while the task runs and checked after the end, to show the file was
    // removed.
    const std::string semaphore = queue.FindTask(5)->FailSemaphorePath();
    // The old, guessable name counts for nothing.
    std::ofstream(folder_.File("5.Abt")) << "x";
    if (c.semaphore) std::ofstream(semaphore) << "x";
    state->exitCode = c.exitCode;
    clock_.AdvanceSeconds(30);
    EXPECT_FALSE(queue.CheckRunningTask());
    EXPECT_TRUE(state->released);
    ASSERT_TRUE(queue.SelectTaskById(5));
    const TOVNTaskDetails& task = *queue.SelectedTask();
    EXPECT_EQ(task.Status.Value, task_status::kCompleted);
    EXPECT_EQ(task.RunStatus.Value, c.runStatus);
    EXPECT_EQ(task.RunEndTime.Value, NowPacked());
    EXPECT_FALSE(std::filesystem::exists(semaphore));
    const auto events = testing::ReadLoggedEvents(folder_.Path());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().number, 1312);
    EXPECT_EQ(events.back().message, c.message);
  }
}

// A run past its limit is asked to stop, killed after the grace when it does not, and ends
// Failed whatever its process reported, with an event.
TEST_F(QueueDetailsTest, ARunPastItsTimeLimitIsStoppedKilledAndEndsFailed) {
  queue_.Purge.purgeOn = false;
  TaskSubmission s = Submission(5);
  s.control.timeLimit = 2;
  ASSERT_TRUE(queue_.AddTask(s));
  auto state = std::make_shared<FakeProcessState>();
  // The deadline is fixed inside MarkTaskStarted, so for a 2-second limit it falls between before
  // + 2000 and after + 2000.
  const int64_t before = SteadyMilliseconds();
  queue_.MarkTaskStarted(*queue_.FindTask(5), 1, std::make_unique<FakeProcess>(state));
  const int64_t after = SteadyMilliseconds();
  ASSERT_TRUE(queue_.NextRunDeadline().has_value());
  EXPECT_GE(*queue_.NextRunDeadline(), before + 2000);
  EXPECT_LE(*queue_.NextRunDeadline(), after + 2000);

  // One millisecond short of the earliest possible deadline, so no stop is asked for.
  queue_.EnforceTimeLimits(before + 1999);
  EXPECT_EQ(state->stoppedAtLimit, 0);
  // At the deadline the process is asked to stop but is not terminated; the next deadline moves to
  // the end of the grace.
  queue_.EnforceTimeLimits(after + 2000);
  EXPECT_EQ(state->stoppedAtLimit, 2);
  EXPECT_FALSE(state->terminated);
  // Next: the end of the grace.
  EXPECT_EQ(*queue_.NextRunDeadline(), after + 2000 + kTimeLimitGraceSeconds * 1000);
  queue_.EnforceTimeLimits(after + 2000 + kTimeLimitGraceSeconds * 1000);
  EXPECT_TRUE(state->terminated);
  EXPECT_FALSE(queue_.NextRunDeadline().has_value());

  state->exitCode = 0;  // no semaphore, a clean exit: still a failure
  EXPECT_FALSE(queue_.CheckRunningTask());
  EXPECT_EQ(Task(5).RunStatus.Value, run_status::kFailed);
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  ASSERT_FALSE(events.empty());
  // Event 1315 names the task, the queue and the limit.
  EXPECT_EQ(events.back().number, 1315);
  EXPECT_EQ(events.back().message, "Task # 5 on Queue #1 Killed After Its Time Limit of 2s");

  // Without a limit nothing is timed.
  ASSERT_TRUE(queue_.AddTask(Submission(6)));
  queue_.MarkTaskStarted(*queue_.FindTask(6), 2,
                         std::make_unique<FakeProcess>(std::make_shared<FakeProcessState>()));
  EXPECT_FALSE(queue_.NextRunDeadline().has_value());
}

// A failed run with retries left puts its task back to Ready after a delay that doubles; the
// last failure follows the failed-run rules. An abort is never retried.
TEST_F(QueueDetailsTest, FailedRunsAreRetriedWithADoublingDelay) {
  queue_.Purge.purgeOn = false;
  TaskSubmission s = Submission(5);
  s.control.retries = 2;
  s.control.retryDelay = 10;
  ASSERT_TRUE(queue_.AddTask(s));
  // Each case is one failed run; the clock never moves, so every delay counts from 14:00:00.
  struct Case {
    int32_t attempt;  // after the failure
    int32_t status;
    int32_t retryTime;
  };
  // With a 10-second delay the first retry is due at 14001000 (14:00:10) and the doubled second
  // one at 14002000 (14:00:20). The third failure has no retries left, so the task completes as
  // Failed, with attempt still 2 and no retry time.
  const Case cases[] = {
      {1, task_status::kReady, 14001000},
      {2, task_status::kReady, 14002000},
      {2, task_status::kCompleted, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attempt);
    auto state = std::make_shared<FakeProcessState>();
    // Starting the run clears the retry date left by the previous failure.
    queue_.MarkTaskStarted(Task(5), 1, std::make_unique<FakeProcess>(state), {}, c.attempt + 1);
    EXPECT_EQ(Task(5).Control.retryDate, 0);
    // The semaphore marks each run Failed even though the exit code is 0.
    std::ofstream(Task(5).FailSemaphorePath()) << "x";
    state->exitCode = 0;
    EXPECT_FALSE(queue_.CheckRunningTask());
    const TOVNTaskDetails& task = Task(5);
    EXPECT_EQ(task.RunStatus.Value, run_status::kFailed);
    EXPECT_EQ(task.Status.Value, c.status);
    EXPECT_EQ(task.Control.attempt, c.attempt);
    EXPECT_EQ(task.Control.retryTime, c.retryTime);
    EXPECT_EQ(task.Control.retryDate, c.retryTime == 0 ? 0 : 20240131);
  }
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  int retries = 0;
  // One event 1316 for each retry scheduled, two in all.
  for (const auto& event : events) retries += event.number == 1316;
  EXPECT_EQ(retries, 2);

  TaskSubmission aborted = Submission(6);
  aborted.control.retries = 2;
  ASSERT_TRUE(queue_.AddTask(aborted));
  auto state = std::make_shared<FakeProcessState>();
  queue_.MarkTaskStarted(Task(6), 2, std::make_unique<FakeProcess>(state));
  // An abort leaves the task Aborted with attempt 0, even though two retries were allowed.
  ASSERT_TRUE(queue_.AbortTask(6));
  EXPECT_EQ(Task(6).Status.Value, task_status::kAborted);
  EXPECT_EQ(Task(6).Control.attempt, 0);
}

TEST_F(QueueDetailsTest, ASharedQueueRunsSeveralTasksAndTheirEnginesSayHowTheyEnded) {
  // A shared queue runs five repeating tasks at once. The engine's end report and the semaphore
  // together decide each outcome, and only a run that ends Completed gets the next link of its
  // daily chain.
  ASSERT_TRUE(queue_.SetQueueType(true));
  struct Case {
    const char* name;
    RunEnd end;
    bool semaphore;
    int32_t status;
    int32_t runStatus;
    bool chainGoesOn;  // each task repeats daily
  };
  const Case cases[] = {
      {"good end", RunEnd::kNormal, false, task_status::kCompleted, run_status::kCompleted, true},
      {"good end, semaphore", RunEnd::kNormal, true, task_status::kCompleted, run_status::kFailed,
       false},
      {"failed job", RunEnd::kFailed, false, task_status::kCompleted, run_status::kFailed, false},
      // As an abort by the scheduler: the chain ends.
      {"cancelled elsewhere", RunEnd::kAborted, false, task_status::kAborted, run_status::kAborted,
       false},
  };
  // Links are found below by an id over 100 and an OrigTaskId that names the finished task.
  taskCounter_.Value = 100;  // the ids of the chains' next links
  std::vector<std::shared_ptr<FakeProcessState>> states;
  for (int32_t id = 1; id <= 5; ++id) {
    auto state = std::make_shared<FakeProcessState>();
    // Job ids run from 101 to 105 and are read back as RunJobId.
    state->jobId = std::to_string(100 + id);
    TaskSubmission s = Submission(id);
    s.repeat = true;
    s.repUnits = repeat_units::kDays;
    s.repFreq = 1;
    ASSERT_TRUE(queue_.AddTask(s));
    queue_.MarkTaskStarted(*queue_.FindTask(id), id, std::make_unique<FakeProcess>(state),
                           "token" + std::to_string(id), 1);
    states.push_back(state);
  }
  EXPECT_EQ(queue_.RunCount(), 5);
  EXPECT_EQ(queue_.RunToken(2), "token2");
  EXPECT_EQ(Task(2).RunJobId, "102");
  EXPECT_EQ(Task(2).RunHost.Value, "");  // not known before the job runs
  // The node, once the engine names it.
  states[1]->host = "node7";
  // The check picks up the node while the run goes on, so it returns true.
  EXPECT_TRUE(queue_.CheckRunningTask());
  EXPECT_EQ(Task(2).RunHost.Value, "node7");
  // Runs under way keep the type and the queue as they are.
  EXPECT_FALSE(queue_.SetQueueType(false));
  EXPECT_FALSE(queue_.SetStatus(queue_status::kDisabled));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    states[i]->end = cases[i].end;
    states[i]->exitCode = 0;
    // Even an empty file counts as the semaphore.
    if (cases[i].semaphore) std::ofstream(Task(static_cast<int32_t>(i + 1)).FailSemaphorePath());
  }
  EXPECT_TRUE(queue_.CheckRunningTask());  // task 5 still runs
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const TOVNTaskDetails& task = Task(static_cast<int32_t>(i + 1));
    EXPECT_EQ(task.Status.Value, cases[i].status);
    EXPECT_EQ(task.RunStatus.Value, cases[i].runStatus);
    EXPECT_FALSE(std::filesystem::exists(task.FailSemaphorePath()));
    // Whatever the outcome, the end of a run clears its token and removes its semaphore.
    EXPECT_TRUE(queue_.RunToken(task.TaskId.Value).empty());
    bool chained = false;
    for (const QueueTaskEntry& entry : queue_.Tasks().Values()) {
      chained |= entry.taskId > 100 && entry.task->OrigTaskId.Value == task.TaskId.Value;
    }
    EXPECT_EQ(chained, cases[i].chainGoesOn);
  }
  // Only task 5 is still running.
  EXPECT_EQ(queue_.RunCount(), 1);
  // A running task can be aborted but not removed; once nothing runs, the type can change again.
  EXPECT_FALSE(queue_.RemoveTask(5));
  ASSERT_TRUE(queue_.AbortTask(5));
  EXPECT_TRUE(states[4]->terminated);
  EXPECT_FALSE(queue_.IsRunning());
  EXPECT_TRUE(queue_.SetQueueType(false));
}

// ResumeRun follows a task that is already Running, only once, and keeps the recorded start date
// when the run ends.
TEST_F(QueueDetailsTest, ARunningTaskFromBeforeIsFollowedWithoutChangingItsRun) {
  ASSERT_TRUE(queue_.AddTask(Submission(3)));
  EXPECT_FALSE(queue_.ResumeRun(
      3, std::make_unique<FakeProcess>(std::make_shared<FakeProcessState>())));  // not Running
  TOVNTaskDetails& task = Task(3);
  // Set by hand to look like a run left under way.
  task.Status.Value = task_status::kRunning;
  task.RunBegDate.Value = 20240130;
  task.RunJobId = "55";
  auto state = std::make_shared<FakeProcessState>();
  ASSERT_TRUE(queue_.ResumeRun(3, std::make_unique<FakeProcess>(state)));
  EXPECT_FALSE(queue_.ResumeRun(3, std::make_unique<FakeProcess>(state)));  // already followed
  EXPECT_TRUE(queue_.CheckRunningTask());
  state->exitCode = 0;
  EXPECT_FALSE(queue_.CheckRunningTask());
  EXPECT_EQ(Task(3).RunBegDate.Value, 20240130);
  EXPECT_EQ(Task(3).RunStatus.Value, run_status::kCompleted);
}

TEST_F(QueueDetailsTest, TheTypeIsWrittenForSharedQueuesOnlyAndAbsentMeansStandard) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    ASSERT_TRUE(queue_.SetQueueType(shared));
    std::ostringstream out;
    ASSERT_TRUE(queue_.SaveToStream(out)) << queue_.ResultText();
    EXPECT_EQ(out.str().find("Type=\"Shared\"") != std::string::npos, shared) << out.str();
    // The two finds are equal only when both miss, or when the only Type attribute is the Shared
    // one.
    EXPECT_EQ(out.str().find("Type="), out.str().find("Type=\"Shared\""));
    TOVNMaxTaskId counter;
    TOVNQueueDetails copy(counter);
    std::istringstream in(out.str());
    ASSERT_TRUE(copy.LoadFromStream(in)) << copy.ResultText();
    EXPECT_EQ(copy.Shared(), shared);
    EXPECT_FALSE(copy.IsModified());
  }
}

// A failed status read leaves the run counted as running, sets code 99 and puts the read error
// number in StreamError.
TEST_F(QueueDetailsTest, ProcessStatusFailureIsCode99) {
  auto state = Start(5);
  state->readError = 6;
  EXPECT_TRUE(queue_.CheckRunningTask());
  EXPECT_EQ(queue_.ResultCode(), 99);
  EXPECT_EQ(queue_.StreamError(), "Failed Process Status Check 6");
  EXPECT_EQ(queue_.ResultText(), "(99) Undefined Error Condition");
}

// A cancel applies only to a task that is not running and not yet final; an abort applies only to
// a running task.
TEST_F(QueueDetailsTest, CancelAndAbortRules) {
  ASSERT_TRUE(queue_.AddTask(Submission(4)));
  auto state = Start(5);
  EXPECT_FALSE(queue_.CancelTask(5));   // running
  EXPECT_FALSE(queue_.AbortTask(4));    // ready
  EXPECT_FALSE(queue_.CancelTask(99));  // no such task
  EXPECT_TRUE(queue_.CancelTask(4));
  EXPECT_EQ(Task(4).Status.Value, task_status::kCancelled);
  EXPECT_EQ(Task(4).RunStatus.Value, run_status::kCancelled);
  EXPECT_EQ(Task(4).RunEndDate.Value, 20240131);
  EXPECT_FALSE(queue_.CancelTask(4));  // final

  // A terminate that fails leaves the abort undone and the run in place.
  state->terminateError = 5;
  EXPECT_FALSE(queue_.AbortTask(5));
  EXPECT_EQ(queue_.StreamError(), "Failed Process Abort - 5");
  EXPECT_TRUE(queue_.IsRunning());
  state->terminateError = 0;
  const std::string semaphore = Task(5).FailSemaphorePath();
  std::ofstream(semaphore) << "x";
  EXPECT_TRUE(queue_.AbortTask(5));
  EXPECT_TRUE(state->terminated);
  // The aborted process exits with 1.
  EXPECT_EQ(state->exitCode, 1u);
  EXPECT_FALSE(queue_.IsRunning());
  EXPECT_EQ(Task(5).Status.Value, task_status::kAborted);
  EXPECT_EQ(Task(5).RunStatus.Value, run_status::kAborted);
  EXPECT_TRUE(std::filesystem::exists(semaphore));  // left in place
}

TEST_F(QueueDetailsTest, NamesAndModifiedTasks) {
  // Document names pad the id to eight digits, with a Q or T prefix and a QCF or TCF extension.
  EXPECT_EQ(queue_.DocumentName(), "Q00000001.QCF");
  ASSERT_TRUE(queue_.AddTask(Submission(12)));
  ASSERT_TRUE(queue_.SelectTaskById(12));
  EXPECT_EQ(queue_.SelectedTaskDocumentName(), "T00000012.TCF");
  ASSERT_TRUE(queue_.AddTask(Submission(3)));
  queue_.SelectTaskByIndex(2);
  EXPECT_TRUE(queue_.AnyTaskModified());
  EXPECT_EQ(queue_.SelectedTask()->TaskId.Value, 12);  // asking moves no cursor
  EXPECT_EQ(queue_.FindTask(3)->TaskId.Value, 3);
  EXPECT_EQ(queue_.FindTask(4), nullptr);
  EXPECT_EQ(queue_.SelectedTask()->TaskId.Value, 12);
  // True for the tasks folder, which holds run.bat, and false for the data folder, which does not.
  EXPECT_TRUE(queue_.CheckTaskFilesExist(TaskFolder()));
  EXPECT_FALSE(queue_.CheckTaskFilesExist(folder_.Path()));
}

}  // namespace
}  // namespace selvane
