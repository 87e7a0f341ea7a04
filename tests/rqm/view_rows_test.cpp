// What the main window's lists show, how the task list sorts, and which commands the user's
// rights and the service allow.

#include "rqm/view_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace selvane::rqm {
namespace {

// Makes a task with only the id, status and last-run status set; each test fills any other fields
// it needs.
std::unique_ptr<ClientTask> NewTask(int32_t id, int32_t status, int32_t runStatus = 0) {
  auto task = std::make_unique<ClientTask>();
  task->TaskId.Value = id;
  task->Status.Value = status;
  task->RunStatus.Value = runStatus;
  return task;
}

TEST(ViewRowsTest, TaskCellTexts) {
  std::unique_ptr<ClientTask> task = NewTask(42, 1, 6);
  task->Title.Value = "Nightly";
  task->Priority.Value = 3;
  task->Command.Value = "nightly.bat";
  task->TrigDate.Value = 20250105;
  task->TrigTime.Value = 9050300;
  task->SubUser.Value = "ann";
  task->ClientType.Value = 1;
  task->SubDate.Value = 20250104;
  task->SubTime.Value = 13000000;
  task->SchedDate.Value = 0;
  task->SchedTime.Value = 0;
  // Status 1 with run status 6 shows "Failed". Empty parameters show a single space. A packed date
  // shows as month, space-padded day and year, and 9050300 as " 9:05:03" with a padded hour.
  // Client type 1 puts "(BTS)" after the submitter.
  const std::vector<std::string> expected = {"42",          "Nightly", "3",        "Failed",
                                             "nightly.bat", " ",       "No",       "Jan  5, 2025",
                                             " 9:05:03",    " ",       "ann(BTS)", "Jan  4, 2025",
                                             "13:00:00",    "",        "   --   "};
  // The expectations must cover every column of kTaskColumns.
  ASSERT_EQ(expected.size(), kTaskColumns.size());
  for (int column = 0; column < static_cast<int>(expected.size()); ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(TaskCellText(*task, column), expected[column]);
  }
  // Tasks of interactive clients carry no client type; a run that did not fail shows the
  // task status.
  task->ClientType.Value = 0;
  // With run status 4 the status column falls back to status 1, "Ready", and the parameters column
  // shows the text once it is set.
  task->RunStatus.Value = 4;
  task->Params.Value = "-v";
  EXPECT_EQ(TaskCellText(*task, 10), "ann");
  EXPECT_EQ(TaskCellText(*task, 3), "Ready");
  EXPECT_EQ(TaskCellText(*task, 5), "-v");
}

TEST(ViewRowsTest, QueueCellTextsAndHeadings) {
  ClientQueue queue;
  queue.QueueId.Value = 3;
  queue.Title.Value = "Reports";
  queue.Status.Value = 2;
  queue.RunStatus.Value = true;
  queue.Poll.Value = 45;
  queue.Type.Value = true;
  // Status 2 shows "Held", a true run status "Busy" and a true type "Shared"; a false type gives
  // "Standard".
  const std::vector<std::string> expected = {"3", "Reports", "Held", "Busy", "45", "Shared"};
  ASSERT_EQ(expected.size(), kQueueColumns.size());
  for (int column = 0; column < static_cast<int>(expected.size()); ++column) {
    EXPECT_EQ(QueueCellText(queue, column), expected[column]);
  }
  EXPECT_STREQ(kQueueColumns[5].Heading, "Queue Type");
  queue.Type.Value = false;
  EXPECT_EQ(QueueCellText(queue, 5), "Standard");
  // The task list heading names the queue by number and title; the queue list heading quotes the
  // system name.
  EXPECT_EQ(TaskListHeading(queue), "Task List For Queue #3 (Reports)");
  ClientModel model;
  model.SystemName = "vm";
  EXPECT_EQ(QueueListHeading(model), "Queues For System: \"vm\"");
}

// Running sorts with None ahead of Ready; a failed run shows "Failed" but sorts by its task
// status; the other columns compare their own values.
TEST(ViewRowsTest, TaskSortOrder) {
  std::vector<std::unique_ptr<ClientTask>> tasks;
  tasks.push_back(NewTask(1, 2));     // Held
  tasks.push_back(NewTask(2, 1, 6));  // Ready, last run failed
  tasks.push_back(NewTask(3, 3));     // Running
  tasks.push_back(NewTask(4, 5));     // Completed
  tasks.push_back(NewTask(5, 0));     // None
  std::vector<const ClientTask*> rows;
  for (const auto& task : tasks) rows.push_back(task.get());
  // Sorts a copy of the rows with std::stable_sort, so rows with equal keys keep their insertion
  // order, and returns the task ids in sorted order.
  const auto idsSortedBy = [&rows](int column) {
    std::vector<const ClientTask*> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [column](const auto* a, const auto* b) {
      return TaskSortsBefore(*a, *b, column);
    });
    std::vector<int32_t> ids;
    for (const ClientTask* task : sorted) ids.push_back(task->TaskId.Value);
    return ids;
  };
  // Status values rank 3, 0, 1, 2, 5. Task 2 sorts by its status 1 although its cell shows
  // "Failed".
  EXPECT_EQ(idsSortedBy(3), (std::vector<int32_t>{3, 5, 2, 1, 4}));
  EXPECT_EQ(idsSortedBy(0), (std::vector<int32_t>{1, 2, 3, 4, 5}));

  tasks[0]->TrigDate.Value = 20250102;
  tasks[0]->TrigTime.Value = 100;
  tasks[1]->TrigDate.Value = 20250101;
  tasks[1]->TrigTime.Value = 900;
  tasks[2]->TrigDate.Value = 20250102;
  tasks[2]->TrigTime.Value = 50;
  tasks[3]->TrigDate.Value = 20250103;
  // Tasks 1 and 3 share a date and order by time, 50 before 100; task 4 keeps time 0.
  tasks[4]->TrigDate.Value = 20241231;
  // Date first, then time, for either of the two columns.
  EXPECT_EQ(idsSortedBy(7), (std::vector<int32_t>{5, 2, 3, 1, 4}));
  EXPECT_EQ(idsSortedBy(8), idsSortedBy(7));

  tasks[0]->Title.Value = "b";
  tasks[1]->Title.Value = "B";
  tasks[2]->Title.Value = "a";
  tasks[3]->Title.Value = "\xE9t\xE9";
  tasks[4]->Title.Value = "A";
  // Ordinal: upper case first, 8-bit letters last.
  EXPECT_EQ(idsSortedBy(1), (std::vector<int32_t>{5, 2, 3, 1, 4}));
}

// Each command needs its right, granted here by name; SetRightByName reports failure for a name it
// does not know. Add Queue also needs fewer queues than MaxQueues, and Purge needs the PurgeTasks
// switch on: with 3 of 3 queues and the switch off, only New Task and Users stay enabled.
TEST(ViewRowsTest, CommandsFollowRightsQueueMaximumAndPurgeSwitch) {
  ClientModel model;
  model.QueueCount = 2;
  model.MaxQueues = 3;
  model.PurgeTasks.Value = true;
  TCommandStates states = CommandStates(model);
  EXPECT_FALSE(states.NewTask || states.AddQueue || states.Users || states.Purge);

  for (const char* right : {"Schedule Task", "Core Config", "User Rights", "Purge Tasks"}) {
    ASSERT_TRUE(model.Rights.SetRightByName(right, true));
  }
  states = CommandStates(model);
  EXPECT_TRUE(states.NewTask && states.AddQueue && states.Users && states.Purge);

  model.QueueCount = 3;
  model.PurgeTasks.Value = false;
  states = CommandStates(model);
  EXPECT_TRUE(QueuesAtMaximum(model));
  EXPECT_FALSE(states.AddQueue);
  EXPECT_FALSE(states.Purge);
  EXPECT_TRUE(states.NewTask && states.Users);
}

TEST(ViewRowsTest, AboutTexts) {
  ClientModel model;
  ClientSession session;
  // An empty system name reads "Not Connected" and an empty user name "n/a"; a description is
  // added in parentheses.
  EXPECT_EQ(AboutSystemText(model), "Not Connected");
  EXPECT_EQ(AboutUserText(session), "n/a");
  model.SystemName = "vm";
  session.UserName = "ann";
  EXPECT_EQ(AboutSystemText(model), "vm");
  EXPECT_EQ(AboutUserText(session), "ann");
  session.UserDescription = "Ann Admin";
  EXPECT_EQ(AboutUserText(session), "ann (Ann Admin)");
}

}  // namespace
}  // namespace selvane::rqm
