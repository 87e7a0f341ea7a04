/*
 * Tests the queue manager through its public calls: adding queues and tasks, the checks that
 * refuse a submission with a result code and text, After lists and the cancelling of tasks blocked
 * behind them, the count of running tasks, and saving and loading the manager document. The
 * fixture gives each test a fake clock fixed at 20240131 14:00:00.00 (times are packed as HHMMSS
 * plus hundredths), a temporary data folder, a logging manager and a manager built on that logger.
 * Most tests first call AddReadyQueue. It sets the default task folder before AddQueue, which
 * refuses without one, and leaves the new queue selected and Ready, so submissions for queue 1
 * reach it.
 */
#include "model/queue_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/text_routines.h"
#include "model/logging_manager.h"
#include "model/prerequisites.h"
#include "support/fake_clock.h"
#include "support/fake_process.h"
#include "support/fixture_file.h"
#include "support/log_lines.h"
#include "support/registered_run.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

// Reads a named file from the folder that SELVANE_MODEL_FIXTURES gives; only the document-reader
// test uses it.
std::string Fixture(const std::string& name) {
  return testing::ReadFixture(SELVANE_MODEL_FIXTURES, name);
}

class QueueManagerTest : public ::testing::Test {
 protected:
  // Points the manager's data folder at the temporary folder and writes the run.bat that every
  // Submission names as its command.
  QueueManagerTest() {
    NamingParts naming;
    naming.dataFolder = folder_.Path();
    manager_.SetNaming(naming);
    std::ofstream(folder_.File("run.bat")) << "exit 0";
  }

  // An ASSERT failing here returns only from this helper, not from the calling test. Each call
  // adds the queue with the next id and leaves it selected, so a second call makes queue 2.
  void AddReadyQueue() {
    ASSERT_TRUE(manager_.SetDefaultTaskFolder(folder_.Path()));
    ASSERT_TRUE(manager_.AddQueue()) << manager_.ResultText();
    ASSERT_TRUE(manager_.SelectedQueue()->SetStatus(queue_status::kReady));
  }

  // A submission that passes every check on queue 1; tests change one field of it to provoke a
  // single refusal. Dates, times and the rest are left at their defaults.
  TaskSubmission Submission() {
    TaskSubmission s;
    s.queueId = 1;
    s.title = "Nightly load";
    s.command = "run.bat";
    s.subUser = "ann";
    s.subIPV4 = "10.0.0.5";
    return s;
  }

  // Members are built in declaration order: the clock is set before anything reads it, and log_
  // exists before manager_, which takes it by reference.
  testing::ScopedFakeClock clock_{20240131, 14000000};
  testing::ScopedTempFolder folder_;
  TOVNLoggingManager log_;
  TOVNQueueManager manager_{log_};
};

// Each of the ten queues gets the next id, starts Held with a 60-second poll, and takes the
// default task folder as both its task folder and its data folder. The eleventh add is refused
// with code 91.
TEST_F(QueueManagerTest, AddQueueMakesHeldQueuesUpToTheLimit) {
  ASSERT_TRUE(manager_.SetDefaultTaskFolder(folder_.Path()));
  for (int32_t id = 1; id <= 10; ++id) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(manager_.AddQueue()) << manager_.ResultText();
    TOVNQueueDetails& queue = *manager_.SelectedQueue();
    EXPECT_EQ(queue.QueueId.Value, id);
    EXPECT_EQ(queue.Status.Value, queue_status::kHeld);
    EXPECT_EQ(queue.PollSeconds.Value, 60);
    EXPECT_EQ(queue.TaskFolder.Value, folder_.Path());
    EXPECT_EQ(queue.Naming().dataFolder, folder_.Path());
    // Its settings can be edited before any save.
    ASSERT_EQ(queue.Directory().Count(), 5);
    // IntToTextBlankPadded(2, id) pads the id to two places with a blank, so id 1 gives "Queue #
    // 1" and id 10 gives "Queue #10", as the titles checked below show.
    EXPECT_EQ(queue.Directory().DataAt(0)->Group, "Queue #" + IntToTextBlankPadded(2, id));
  }
  ASSERT_TRUE(manager_.SelectQueueById(1));
  EXPECT_EQ(manager_.SelectedQueue()->Title.Value, "Queue # 1");
  ASSERT_TRUE(manager_.SelectQueueById(10));
  EXPECT_EQ(manager_.SelectedQueue()->Title.Value, "Queue #10");
  // The eleventh queue is refused, and the count stays at 10.
  EXPECT_FALSE(manager_.AddQueue());
  EXPECT_EQ(manager_.ResultCode(), 91);
  EXPECT_EQ(manager_.ResultText(), "(91) Maximum number of queues forbids addition");
  EXPECT_EQ(manager_.QueueCount(), 10);
}

// MaxQueueId advances even when AddQueue refuses. The refusal with code 30 (no default folder)
// leaves it at 1 with no queue, and the refusal with code 31 (folder gone) leaves it at 2.
TEST_F(QueueManagerTest, AddQueueRefusalsStillConsumeTheId) {
  EXPECT_FALSE(manager_.AddQueue());
  EXPECT_EQ(manager_.ResultText(), "(30) No Default Queue Task Folder Set - Queue Add Not Allowed");
  EXPECT_EQ(manager_.MaxQueueId.Value, 1);
  EXPECT_EQ(manager_.QueueCount(), 0);
  // A default folder that has gone: the queue is not kept without its folder.
  ASSERT_TRUE(manager_.SetDefaultTaskFolder(folder_.Path()));
  // The folder must exist when it is set as the default. It is removed afterwards, so only
  // AddQueue finds that it is missing.
  std::filesystem::create_directories(folder_.File("gone"));
  ASSERT_TRUE(manager_.SetDefaultTaskFolder(folder_.File("gone")));
  std::filesystem::remove(folder_.File("gone"));
  EXPECT_FALSE(manager_.AddQueue());
  EXPECT_EQ(manager_.ResultCode(), 31);
  EXPECT_EQ(manager_.QueueCount(), 0);
  EXPECT_EQ(manager_.MaxQueueId.Value, 2);
}

// Submission sets no dates or times, so AddTask stamps the submitted, scheduled and trigger
// moments with the fake clock: 20240131 and 14000000.
TEST_F(QueueManagerTest, AddTaskFillsTheSubmissionMoment) {
  AddReadyQueue();
  ASSERT_TRUE(manager_.AddTask(Submission())) << manager_.ResultText();
  EXPECT_EQ(manager_.AddedTaskId(), 1);
  ASSERT_TRUE(manager_.SelectedQueue()->SelectTaskById(1));
  const TOVNTaskDetails& task = *manager_.SelectedQueue()->SelectedTask();
  EXPECT_EQ(task.OrigTaskId.Value, 1);
  for (int32_t date : {task.SubDate.Value, task.SchedDate.Value, task.TrigDate.Value}) {
    EXPECT_EQ(date, 20240131);
  }
  for (int32_t time : {task.SubTime.Value, task.SchedTime.Value, task.TrigTime.Value}) {
    EXPECT_EQ(time, 14000000);
  }
  // The new task is unsaved, so the manager and at least one queue report changes.
  EXPECT_TRUE(manager_.IsModified());
  EXPECT_TRUE(manager_.AnyQueueModified());
}

// Each case is applied to a fresh Submission and breaks exactly one rule. The expected text must
// match the result text exactly. Most texts carry no code, but the two mask cases give the generic
// "(95)" text.
TEST_F(QueueManagerTest, AddTaskRefusals) {
  AddReadyQueue();
  struct Case {
    const char* name;
    void (*change)(TaskSubmission&);
    const char* text;
  };
  const Case cases[] = {
      {"title", [](TaskSubmission& s) { s.title = "x"; }, "Task Title Not Accepted"},
      {"user", [](TaskSubmission& s) { s.subUser = "a b"; }, "Submitting User Not Accepted"},
      {"address", [](TaskSubmission& s) { s.subIPV4 = "10.0.300.5"; },
       "Submitting IPV4 Not Accepted"},
      {"scheduled date", [](TaskSubmission& s) { s.schedDate = 20060101; },
       "Scheduled Date Not Accepted"},
      {"trigger date", [](TaskSubmission& s) { s.trigDate = 20240230; },
       "Trigger Date Not Accepted"},
      {"trigger time",
       [](TaskSubmission& s) {
         // The trigger date is valid, so the only fault is 24000000, which is 24:00:00.00 and past
         // the last time of a day.
         s.trigDate = 20240201;
         s.trigTime = 24000000;
       },
       "Trigger TIme Not Accepted"},
      {"command", [](TaskSubmission& s) { s.command = "run.txt"; }, "Command Name Not Accepted"},
      {"command path", [](TaskSubmission& s) { s.command = "../run.bat"; },
       "Command Name Not Accepted"},
      {"parameters with an open quote", [](TaskSubmission& s) { s.params = "--name 'a b"; },
       "Parameters Not Accepted - the single quote at character 8 is not closed"},
      {"priority", [](TaskSubmission& s) { s.priority = 0; }, "Priority Not Accepted"},
      {"status running", [](TaskSubmission& s) { s.status = task_status::kRunning; },
       "Status Not Accepted"},
      {"units", [](TaskSubmission& s) { s.repUnits = 9; }, "Repeating Units Not Accepted"},
      {"frequency above its range",
       [](TaskSubmission& s) {
         // Repetition and units are valid here, so the only fault is the frequency of 3601.
         s.repeat = true;
         s.repUnits = repeat_units::kDays;
         s.repFreq = 3601;
       },
       "Repeating Frequency Not Accepted"},
      // Repeating rules that cannot be followed, each with its reason.
      {"repeating without units", [](TaskSubmission& s) { s.repeat = true; },
       "No Repeat Unit Selected"},
      {"frequency 0",
       [](TaskSubmission& s) {
         s.repeat = true;
         s.repUnits = repeat_units::kDays;
       },
       "Repeating Frequency Not Specified"},
      {"weekly without days",
       [](TaskSubmission& s) {
         s.repeat = true;
         s.repUnits = repeat_units::kWeekly;
         s.weekMask = "128";  // index 0 is no weekday
       },
       "No Day(s) Selected For Weekly Repeat"},
      {"monthly without days",
       [](TaskSubmission& s) {
         s.repeat = true;
         s.repUnits = repeat_units::kMonthly;
       },
       "No Day(s) Selected For Monthly Repeat"},
      {"client", [](TaskSubmission& s) { s.clientType = 2; }, "Client Type Not Accepted"},
      {"week mask", [](TaskSubmission& s) { s.weekMask = "abc"; },
       "(95) Unable to add task to queue"},
      {"month mask", [](TaskSubmission& s) { s.monthMask = "1,2,3"; },
       "(95) Unable to add task to queue"},
  };
  // The cases share one manager, so a case that was wrongly accepted would add a task; the count
  // check after the loop catches that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskSubmission s = Submission();
    c.change(s);
    EXPECT_FALSE(manager_.AddTask(s));
    EXPECT_EQ(manager_.ResultText(), c.text);
  }
  EXPECT_EQ(manager_.SelectedQueue()->TaskCount(), 0);
}

// A queue holds MaxTasksPerQueue tasks at most, whatever their status; each queue its own.
TEST_F(QueueManagerTest, AQueueHoldsItsMostTasksAndRefusesMore) {
  // The default limit is 1000000 per queue. It is lowered to 3 after both queues exist, and it
  // applies to each queue on its own.
  EXPECT_EQ(manager_.MaxTasksPerQueue(), 1000000);
  AddReadyQueue();
  AddReadyQueue();
  manager_.SetMaxTasksPerQueue(3);
  const int32_t statuses[] = {task_status::kReady, task_status::kHeld, task_status::kReady};
  for (int32_t status : statuses) {
    TaskSubmission s = Submission();
    s.status = status;
    ASSERT_TRUE(manager_.AddTask(s)) << manager_.ResultText();
  }
  ASSERT_TRUE(manager_.SelectQueueById(1));
  // A cancelled task still takes a place, so queue 1 still holds three tasks and the fourth add is
  // refused with code 97.
  ASSERT_TRUE(manager_.SelectedQueue()->CancelTask(1));
  // The task-id counter is read before the refused add to show that no id is drawn for it.
  const int32_t counter = manager_.MaxTaskId.Value;
  EXPECT_FALSE(manager_.AddTask(Submission()));
  EXPECT_EQ(manager_.ResultText(), "(97) Queue Holds Its Most Tasks - Task Add Not Allowed");
  EXPECT_EQ(manager_.MaxTaskId.Value, counter);  // no id drawn for a refused task
  TaskSubmission other = Submission();
  other.queueId = 2;
  // Queue 2 holds no tasks, so its add succeeds while queue 1 is full.
  EXPECT_TRUE(manager_.AddTask(other)) << manager_.ResultText();
  ASSERT_TRUE(manager_.SelectQueueById(1));
  // Removing a task, unlike cancelling one, frees a place on queue 1.
  ASSERT_TRUE(manager_.SelectedQueue()->RemoveTask(1));
  EXPECT_TRUE(manager_.AddTask(Submission())) << manager_.ResultText();
}

// An After list must name tasks that exist, not the task itself, and make no cycle.
TEST_F(QueueManagerTest, AfterListsThatCouldNeverBeMetAreRefused) {
  // The fixture is task 1 on queue 1, task 2 on queue 1 waiting for 1, task 3 on queue 2 waiting
  // for 2, and tasks 4 to 7 on queue 2 in ended states. A TaskRef is {queue, task}, and AfterFault
  // returns an empty string when the list can be met.
  AddReadyQueue();
  AddReadyQueue();
  TaskSubmission s = Submission();
  ASSERT_TRUE(manager_.AddTask(s));  // 1 on queue 1
  s.control.after = {{1, 1}};
  ASSERT_TRUE(manager_.AddTask(s)) << manager_.ResultText();  // 2 waits for 1
  s.queueId = 2;
  s.control.after = {{1, 2}};
  ASSERT_TRUE(manager_.AddTask(s)) << manager_.ResultText();  // 3 on queue 2 waits for 2
  s.control.after.clear();
  // 4 to 7 on queue 2 have ended: Failed, Aborted, Cancelled, Completed.
  const std::pair<int32_t, int32_t> ends[] = {{task_status::kCompleted, run_status::kFailed},
                                              {task_status::kAborted, run_status::kAborted},
                                              {task_status::kCancelled, run_status::kCancelled},
                                              {task_status::kCompleted, run_status::kCompleted}};
  for (const auto& [status, runStatus] : ends) {
    ASSERT_TRUE(manager_.AddTask(s)) << manager_.ResultText();
    TOVNTaskDetails& ended = *manager_.FindQueue(2)->FindTask(manager_.AddedTaskId());
    // The states are written straight into the task, past AddTask's checks, to put the task into
    // an end state.
    ended.Status.Value = status;
    ended.RunStatus.Value = runStatus;
  }
  struct Case {
    const char* name;
    TaskRef self;
    std::vector<TaskRef> after;
    std::string fault;
  };
  // "task on another queue" shows that a reference matches queue and task id together: task 1
  // lives on queue 1. "cycle across queues" follows 3 to 2 to 1, and 1 is the task asking. "no
  // cycle" passes because task 1 waits for nothing.
  const Case cases[] = {
      {"met", {1, 1}, {}, ""},
      {"itself", {1, 1}, {{1, 1}}, "After Names The Task Itself"},
      {"no such task", {1, 1}, {{1, 9}}, "After Names Task # 9 on Queue # 1, Which Does Not Exist"},
      {"task on another queue",
       {1, 1},
       {{2, 1}},
       "After Names Task # 1 on Queue # 2, Which Does Not Exist"},
      {"direct cycle",
       {1, 1},
       {{1, 2}},
       "After Makes A Cycle: Task # 2 on Queue # 1 Waits For This Task"},
      {"cycle across queues",
       {1, 1},
       {{2, 3}},
       "After Makes A Cycle: Task # 3 on Queue # 2 Waits For This Task"},
      {"no cycle", {1, 2}, {{1, 1}}, ""},
      {"ended failed", {1, 1}, {{2, 4}}, "After Names Task # 4 on Queue # 2, Which Ended Failed"},
      {"ended aborted", {1, 1}, {{2, 5}}, "After Names Task # 5 on Queue # 2, Which Ended Aborted"},
      {"ended cancelled",
       {1, 1},
       {{2, 6}},
       "After Names Task # 6 on Queue # 2, Which Ended Cancelled"},
      {"ended completed", {1, 1}, {{2, 7}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AfterFault(manager_, c.self, c.after), c.fault);
  }
  // Refused on submission with the reason as the result text.
  s.control.after = {{1, 9}};
  // AddTask refuses with the AfterFault text itself as the result text, without a code.
  EXPECT_FALSE(manager_.AddTask(s));
  EXPECT_EQ(manager_.ResultText(), "After Names Task # 9 on Queue # 1, Which Does Not Exist");
}

// Waiting tasks are cancelled, each with its cause, once what they wait for cannot complete;
// the chain behind them follows in the same call.
TEST_F(QueueManagerTest, TasksWaitingForATaskThatDidNotCompleteAreCancelled) {
  // A log folder is set so that the cancel events can be read back from it.
  log_.SetLogFolder(folder_.Path());
  AddReadyQueue();
  TaskSubmission s = Submission();
  ASSERT_TRUE(manager_.AddTask(s));  // 1
  s.control.after = {{1, 1}};
  ASSERT_TRUE(manager_.AddTask(s));  // 2 waits for 1
  s.control.after = {{1, 2}};
  ASSERT_TRUE(manager_.AddTask(s));  // 3 waits for 2
  TOVNQueueDetails& queue = *manager_.FindQueue(1);
  EXPECT_FALSE(PrerequisitesMet(manager_, *queue.FindTask(2)));
  // While task 1 is still Ready, task 2 is waiting rather than blocked, so nothing is cancelled.
  EXPECT_EQ(CancelBlockedTasks(manager_), 0);

  TOVNTaskDetails& first = *queue.FindTask(1);
  first.Status.Value = task_status::kCompleted;
  first.RunStatus.Value = run_status::kCompleted;
  EXPECT_TRUE(PrerequisitesMet(manager_, *queue.FindTask(2)));
  EXPECT_EQ(CancelBlockedTasks(manager_), 0);

  // With the run now Failed, task 2 is cancelled. Task 2's cancellation in turn blocks task 3, so
  // both are cancelled within the same call, which returns 2.
  first.RunStatus.Value = run_status::kFailed;
  EXPECT_FALSE(PrerequisitesMet(manager_, *queue.FindTask(2)));
  EXPECT_EQ(CancelBlockedTasks(manager_), 2);
  EXPECT_EQ(queue.FindTask(2)->Status.Value, task_status::kCancelled);
  EXPECT_EQ(queue.FindTask(3)->Status.Value, task_status::kCancelled);
  std::vector<std::string> messages;
  for (const auto& event : testing::ReadLoggedEvents(folder_.Path())) {
    // Event 1317 is the cancel event. The second message names task 2 as "Ended Cancelled", which
    // shows that the chain is followed in order.
    if (event.number == 1317) messages.push_back(event.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Task # 2 on Queue # 1 Cancelled - Waited For Task # 1 on Queue # 1 "
                          "Ended Failed",
                          "Task # 3 on Queue # 1 Cancelled - Waited For Task # 2 on Queue # 1 "
                          "Ended Cancelled"}));
}

TEST_F(QueueManagerTest, AddTaskByQueueState) {
  AddReadyQueue();
  TaskSubmission s = Submission();
  // No queue has id 7, so the add fails with code 90 before any other check.
  s.queueId = 7;
  EXPECT_FALSE(manager_.AddTask(s));
  EXPECT_EQ(manager_.ResultText(), "(90) Unable to select queue");
  // Busy (running) but Ready: accepted.
  ASSERT_TRUE(manager_.AddTask(Submission()));
  auto state = std::make_shared<testing::FakeProcessState>();
  // A fake process is registered as the run of the task just added. This draws run id 1 and shows
  // the queue as Busy, yet the queue still accepts tasks.
  ASSERT_TRUE(testing::RegisterRunOf(manager_, 1, manager_.AddedTaskId(),
                                     std::make_unique<testing::FakeProcess>(state)));
  EXPECT_EQ(manager_.MaxRunId.Value, 1);
  EXPECT_EQ(manager_.SelectedQueue()->StatusText(), "Busy");
  EXPECT_TRUE(manager_.AddTask(Submission())) << manager_.ResultText();
  manager_.UpdateRunningCount();
  EXPECT_EQ(manager_.RunningCount(), 1);
  // Disabled: refused.
  state->exitCode = 0;
  manager_.SelectedQueue()->Purge.purgeOn = false;
  manager_.UpdateRunningCount();
  EXPECT_EQ(manager_.RunningCount(), 0);
  ASSERT_TRUE(manager_.SelectedQueue()->SetStatus(queue_status::kDisabled));
  EXPECT_FALSE(manager_.AddTask(Submission()));
  EXPECT_EQ(manager_.ResultText(), "(93) Tasks may not be added to a disabled queue");
}

TEST_F(QueueManagerTest, RunsOfSharedQueuesDoNotCountAgainstMaxExecs) {
  // SetQueueType(true) acts on the selected queue, which is the second one added, so queue 2
  // becomes Shared.
  AddReadyQueue();  // 1: Standard
  AddReadyQueue();  // 2: Shared
  ASSERT_TRUE(manager_.SelectedQueue()->SetQueueType(true));
  TaskSubmission s = Submission();
  auto state = std::make_shared<testing::FakeProcessState>();
  // One run goes on queue 1 and two on queue 2. All three share one fake state with no exit code,
  // so all of them stay running.
  for (int32_t queueId : {1, 2, 2}) {
    s.queueId = queueId;
    ASSERT_TRUE(manager_.AddTask(s)) << manager_.ResultText();
    ASSERT_TRUE(testing::RegisterRunOf(manager_, queueId, manager_.AddedTaskId(),
                                       std::make_unique<testing::FakeProcess>(state)));
  }
  manager_.UpdateRunningCount();
  // RunningCount counts only the run on Standard queue 1, while queue 2 still reports its own two
  // runs.
  EXPECT_EQ(manager_.RunningCount(), 1);
  EXPECT_EQ(manager_.QueueAt(2)->RunCount(), 2);
}

TEST_F(QueueManagerTest, DocumentRoundTripWithDirectory) {
  AddReadyQueue();
  ASSERT_TRUE(manager_.SetMaxExecs(4));
  log_.LogHttpTrace.Value = true;
  TOVNEditList written;
  std::ostringstream out;
  // The save clears IsModified and fills the edit list with 23 entries: MaxExecs first, the
  // Logging Manager group starting at index 6, and PurgeEOT at 16 pointing at the PurgeOnTaskEnd
  // field itself.
  ASSERT_TRUE(manager_.SaveToStream(out, &written)) << manager_.ResultText();
  EXPECT_FALSE(manager_.IsModified());
  ASSERT_EQ(written.Count(), 23);
  EXPECT_EQ(written.DataAt(0)->Label, "MaxExecs");
  EXPECT_EQ(written.DataAt(6)->Group, "Logging Manager");
  EXPECT_EQ(written.DataAt(6)->Label, "LogSecurity");
  EXPECT_EQ(written.DataAt(16)->Label, "PurgeEOT");
  EXPECT_EQ(written.DataAt(16)->Item, &manager_.PurgeOnTaskEnd);
  // This checks the Queues element with its count, one Queue child, a single-space indent per
  // level and CRLF line ends.
  EXPECT_NE(out.str().find(" <Queues Count=\"1\">\r\n  <Queue Id=\"1\"/>\r\n </Queues>\r\n"),
            std::string::npos);

  TOVNLoggingManager log;
  // A fresh manager built on its own logger: loading restores the logger's LogHttpTrace as well,
  // so logging settings travel in the manager document.
  TOVNQueueManager copy(log);
  TOVNEditList read;
  std::istringstream in(out.str());
  ASSERT_TRUE(copy.LoadFromStream(in, &read)) << copy.ResultText();
  EXPECT_FALSE(copy.IsModified());
  EXPECT_EQ(copy.MaxExecs.Value, 4);
  EXPECT_TRUE(log.LogHttpTrace.Value);
  EXPECT_EQ(copy.QueueCount(), 1);
  EXPECT_EQ(copy.Version.Value, 1);
  // The read list has 25 entries, which is not the 23 written; its first entry is BaseScan in the
  // Queue Manager group.
  EXPECT_EQ(read.Count(), 6 + 8 + 11);
  EXPECT_EQ(read.DataAt(0)->Group, "Queue Manager");
  EXPECT_EQ(read.DataAt(0)->Label, "BaseScan");
}

TEST_F(QueueManagerTest, DocumentReaderAcceptsGoodFilesAndNamesTheFaultOfBadOnes) {
  struct Case {
    const char* fixture;
    const char* detail;
  };
  // An empty detail means the file must load. Otherwise, the load must fail and StreamError must
  // return that detail code.
  const Case cases[] = {
      {"manager_valid.QMF", ""},
      {"manager_minimal.QMF", ""},
      {"manager_no_maxvalues.QMF", "PQMXX"},
      {"manager_no_runs.QMF", "PQMXX"},
      {"manager_duplicate_queue.QMF", "PQMX3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TOVNLoggingManager log;
    TOVNQueueManager manager(log);
    std::istringstream in(Fixture(c.fixture));
    // *c.detail == '\0' is true exactly for the cases expected to load.
    EXPECT_EQ(manager.LoadFromStream(in), *c.detail == '\0') << manager.ResultText();
    EXPECT_EQ(manager.StreamError(), *c.detail == '\0' ? "" : c.detail);
  }
  TOVNLoggingManager log;
  TOVNQueueManager manager(log);
  std::istringstream in(Fixture("manager_valid.QMF"));
  ASSERT_TRUE(manager.LoadFromStream(in));
  EXPECT_EQ(manager.BaseScan.Value, 30);
  EXPECT_EQ(manager.MaxTaskId.Value, 57);
  EXPECT_FALSE(log.LogExceptions.Value);
  EXPECT_TRUE(manager.PurgeKeepBasis.Value);  // Day
  EXPECT_EQ(manager.PurgeKeepFailed.Value, 9);
  // The document name is built from the selected queue: "Q", an eight-digit number and ".QCF".
  ASSERT_TRUE(manager.SelectQueueByIndex(2));
  EXPECT_EQ(manager.QueueDocumentName(), "Q00000002.QCF");
}

}  // namespace
}  // namespace selvane
