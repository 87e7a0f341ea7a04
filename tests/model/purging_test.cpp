/*
 * Tests the purge rules of a queue manager with one queue through three paths: purge by request,
 * the daily purge and the purge at a task's end, all against a fake clock and a temporary data
 * folder. The fixture builds the manager, adds queue 1 as Ready and sets the daily purge time.
 * Finished then plants ended tasks with chosen run outcomes and end moments, and Purged reads back
 * which entries carry the purged flag. Purged entries stay in the task list until CompactTaskList
 * drops them, so later checks still see earlier purges.
 */
#include "model/purging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/prerequisites.h"
#include "model/queue_manager.h"
#include "support/fake_clock.h"
#include "support/fake_process.h"
#include "support/log_lines.h"
#include "support/registered_run.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

class PurgingTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the clock and folder exist before the log and
  // manager, and manager_ is handed a log_ that is already built.
  PurgingTest() {
    log_.SetLogFolder(folder_.Path());
    NamingParts naming;
    naming.dataFolder = folder_.Path();
    manager_.SetNaming(naming);
    // Written before the default task folder is set, so that folder already holds the command
    // every submission names.
    std::ofstream(folder_.File("run.bat")) << "exit 0";
    manager_.SetDefaultTaskFolder(folder_.Path());
    EXPECT_TRUE(manager_.AddQueue());
    // Every task below goes to this queue.
    queue_ = manager_.SelectedQueue();
    queue_->SetStatus(queue_status::kReady);
    // Times are packed hour first: 2000000 is 02:00, 12000000 is 12:00 and 23595999 is
    // 23:59:59.99, one hundredth before midnight.
    manager_.PurgeTimeOfDay.Value = 2000000;  // 02:00
  }

  // A task for queue 1 titled `title`.
  static TaskSubmission Submission(const std::string& title) {
    TaskSubmission s;
    s.queueId = 1;
    s.title = title;
    s.command = "run.bat";
    s.subIPV4 = "10.0.0.5";
    return s;
  }

  // Adds a finished task that ended on `endDate` at `endTime` with `runStatus`.
  int32_t Finished(int32_t runStatus, int32_t endDate, int32_t endTime = 12000000) {
    // Relies on the manager leaving the new task selected in its queue, then overwrites its state
    // as if its run had ended.
    EXPECT_TRUE(manager_.AddTask(Submission("Finished"))) << manager_.ResultText();
    TOVNTaskDetails& task = *queue_->SelectedTask();
    task.Status.Value = task_status::kCompleted;
    task.RunStatus.Value = runStatus;
    task.RunEndDate.Value = endDate;
    task.RunEndTime.Value = endTime;
    return task.TaskId.Value;
  }

  // Returns the ids of entries flagged purged, in list order, including entries purged by an
  // earlier pass that are not yet compacted.
  std::vector<int32_t> Purged() {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < queue_->TaskCount(); ++i) {
      if (queue_->Tasks().DataAt(i)->purged) ids.push_back(queue_->Tasks().DataAt(i)->taskId);
    }
    return ids;
  }

  testing::ScopedFakeClock clock_{20240110, 12000000};
  testing::ScopedTempFolder folder_;
  TOVNLoggingManager log_;
  TOVNQueueManager manager_{log_};
  TOVNQueueDetails* queue_ = nullptr;
};

// With the default keep count, three of the five completed-or-unknown runs stay: t1 (0109), the
// unnamed run (0108) and t4, which is kept over t3 although both ended at the same moment. Unknown
// counts with completed, and neither pass purges the aborted run.
TEST_F(PurgingTest, TaskBasisKeepsTheNewestOfEachKind) {
  // Run ends out of id order: 1 ended last, 3 and 4 at the same moment.
  const int32_t t1 = Finished(run_status::kCompleted, 20240109);
  const int32_t t2 = Finished(run_status::kCompleted, 20240101);
  const int32_t t3 = Finished(run_status::kUnknown, 20240105);
  const int32_t t4 = Finished(run_status::kCompleted, 20240105);
  Finished(run_status::kCompleted, 20240108);
  const int32_t aborted = Finished(run_status::kAborted, 20240101);
  ManualPurge(manager_, SystemLogContext());
  EXPECT_EQ(Purged(), (std::vector<int32_t>{t2, t3}));
  EXPECT_TRUE(queue_->IsModified());
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  // Only two events: t2's purge message, then event 1400 at severity 11, so t3's purge adds no
  // event of its own.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "Task # " + std::to_string(t2) + " Purged");
  EXPECT_EQ(events[1].number, 1400);
  EXPECT_EQ(events[1].severity, 11);
  (void)t1;
  (void)t4;
  (void)aborted;
  // Six tasks minus the two purged, because purged entries no longer count as stored.
  EXPECT_EQ(queue_->StoredTaskCount(), 4);

  manager_.PurgeKeepDone.Value = 0;
  ManualPurge(manager_, SystemLogContext());
  EXPECT_EQ(Purged().size(), 5u);  // every completed or unknown run; the aborted one stays
  // Drops all five purged entries, leaving only the aborted task.
  CompactTaskList(*queue_);
  EXPECT_EQ(queue_->TaskCount(), 1);
  EXPECT_TRUE(queue_->SelectTaskById(aborted));
}

// On the day basis the cut goes by end date alone: the 0106 run that ended at 23:59:59.99 goes,
// the 0107 run that ended at midnight stays, and the cancelled run from 0101 also goes; 3 is the
// id of that third task.
TEST_F(PurgingTest, DayBasisCutsOffByEndDate) {
  manager_.PurgeKeepBasis.Value = true;  // Day
  const int32_t old = Finished(run_status::kFailed, 20240106, 23595999);
  Finished(run_status::kFailed, 20240107, 0);
  Finished(run_status::kCancelled, 20240101);
  ManualPurge(manager_, SystemLogContext());
  EXPECT_EQ(Purged(), (std::vector<int32_t>{old, 3}));
}

TEST_F(PurgingTest, UnfinishedTasksAreNeverPurged) {
  // Even with no completed runs kept, a Ready task is left alone.
  manager_.PurgeKeepDone.Value = 0;
  ASSERT_TRUE(manager_.AddTask(Submission("Waiting")));
  ManualPurge(manager_, SystemLogContext());
  EXPECT_TRUE(Purged().empty());
}

// A purge by request is stored before any pass looks at the tasks again: a task that did not
// end Completed stays while a task waits for it, so that its end still decides the waiting task.
TEST_F(PurgingTest, ATaskThatEndedBadlyStaysWhileATaskWaitsForIt) {
  manager_.PurgeKeepDone.Value = 0;
  manager_.PurgeKeepFailed.Value = 0;
  manager_.PurgeKeepCancel.Value = 0;
  TaskSubmission s = Submission("Waits");
  ASSERT_TRUE(manager_.AddTask(s));
  const int32_t failed = manager_.AddedTaskId();
  ASSERT_TRUE(manager_.AddTask(s));
  const int32_t completed = manager_.AddedTaskId();
  // The third submission waits on both earlier tasks.
  s.control.after = {{1, failed}, {1, completed}};
  ASSERT_TRUE(manager_.AddTask(s)) << manager_.ResultText();
  const int32_t waiting = manager_.AddedTaskId();
  for (const auto& [id, runStatus] :
       {std::pair{failed, run_status::kFailed}, std::pair{completed, run_status::kCompleted}}) {
    TOVNTaskDetails& task = *queue_->FindTask(id);
    task.Status.Value = task_status::kCompleted;
    task.RunStatus.Value = runStatus;
    task.RunEndDate.Value = 20240109;
  }
  // With every keep count at zero only the completed task goes; the failed one is held back
  // because the waiting task still depends on how it ended.
  ManualPurge(manager_, SystemLogContext());
  EXPECT_EQ(Purged(), (std::vector<int32_t>{completed}));
  // Once the waiting task is decided, the failed one goes like any other.
  CancelBlockedTasks(manager_);
  EXPECT_EQ(queue_->FindTask(waiting)->Status.Value, task_status::kCancelled);
  ManualPurge(manager_, SystemLogContext());
  // Earlier purge flags stay, so the list now shows all three in list order.
  EXPECT_EQ(Purged(), (std::vector<int32_t>{failed, completed, waiting}));
}

// With PurgeTasks off, no path flags anything: not the manual purge, not AutoPurge after a
// settings refresh and not the purge at a task's end; no purge date is recorded either.
TEST_F(PurgingTest, PurgeSwitchOffStopsAllThreePaths) {
  manager_.PurgeTasks.Value = false;
  manager_.PurgeOnTaskEnd.Value = false;
  manager_.PurgeKeepDone.Value = 0;
  Finished(run_status::kCompleted, 20240101);
  ManualPurge(manager_, SystemLogContext());
  RefreshPurgeSettings(manager_);
  AutoPurge(manager_);
  PurgeAtTaskEnd(*queue_, SystemLogContext());
  EXPECT_TRUE(Purged().empty());
  EXPECT_EQ(manager_.LastPurgeDate.Value, 0);
}

// DailyPurgeDue turns true once the clock reaches the purge time and records the date, so it stays
// false for the rest of that day; on a later day AutoPurge catches up even when started long after
// 02:00.
TEST_F(PurgingTest, DailyPurgeOncePerDayAtOrAfterItsTime) {
  manager_.PurgeOnTaskEnd.Value = false;
  manager_.PurgeKeepDone.Value = 0;
  clock_.Set(20240110, 1595999);  // before 02:00
  EXPECT_FALSE(DailyPurgeDue(manager_));
  clock_.Set(20240110, 2000000);
  EXPECT_TRUE(DailyPurgeDue(manager_));
  EXPECT_EQ(manager_.LastPurgeDate.Value, 20240110);
  EXPECT_FALSE(DailyPurgeDue(manager_));
  clock_.Set(20240111, 23000000);  // started late on a day without a purge
  Finished(run_status::kCompleted, 20240101);
  RefreshPurgeSettings(manager_);
  AutoPurge(manager_);
  EXPECT_EQ(Purged().size(), 1u);
  EXPECT_EQ(manager_.LastPurgeDate.Value, 20240111);
  // The manager itself is left modified, not only the queue.
  EXPECT_TRUE(manager_.IsModified());
}

// With purge at task end on, AutoPurge neither purges nor records a date; the queue is purged when
// a run ends instead, and with nothing kept the run that just ended goes along with the old one.
TEST_F(PurgingTest, PurgeAtTaskEndReplacesTheDailyPurge) {
  manager_.PurgeKeepDone.Value = 0;
  clock_.Set(20240110, 23000000);
  const int32_t done = Finished(run_status::kCompleted, 20240101);
  RefreshPurgeSettings(manager_);
  AutoPurge(manager_);  // purge at task end is Yes: no daily purge
  EXPECT_TRUE(Purged().empty());
  EXPECT_EQ(manager_.LastPurgeDate.Value, 0);
  // A run that completes purges its own queue.
  TaskSubmission s;
  s.queueId = 1;
  s.title = "Runs now";
  s.command = "run.bat";
  s.subIPV4 = "10.0.0.5";
  ASSERT_TRUE(manager_.AddTask(s));
  auto state = std::make_shared<testing::FakeProcessState>();
  // Registers a fake process as the running task on queue 1, so CheckRunningTask sees it end.
  ASSERT_TRUE(testing::RegisterRunOf(manager_, 1, manager_.AddedTaskId(),
                                     std::make_unique<testing::FakeProcess>(state)));
  state->exitCode = 0;
  // An exit code of 0 ends the run; false means no run is left under way.
  EXPECT_FALSE(queue_->CheckRunningTask());
  EXPECT_EQ(Purged(), (std::vector<int32_t>{done, manager_.AddedTaskId()}));
}

}  // namespace
}  // namespace selvane
