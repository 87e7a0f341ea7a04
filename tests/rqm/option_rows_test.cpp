// What the options windows and the one-setting editor decide without a window: row status by
// task status and rights, value texts, the page for each item class, the allowed task status
// changes, and the checks with which a page's value is taken.

#include "rqm/option_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace selvane::rqm {
namespace {

class OptionRowsTest : public ::testing::Test {
 protected:
  void Grant(std::initializer_list<std::string_view> rights) {
    for (std::string_view right : rights) model_.Rights.SetRightByName(right, true);
  }

  std::vector<std::string> Statuses(int32_t taskStatus) {
    task_.Status.Value = taskStatus;
    std::vector<std::string> statuses;
    for (const TOptionRow& row : TaskOptionRows(queue_, task_, model_)) {
      statuses.push_back(row.Status);
    }
    return statuses;
  }

  ClientModel model_;
  ClientQueue queue_;
  ClientTask task_;
};

TEST_F(OptionRowsTest, TaskRowsAndTheirStatus) {
  Grant({right_name::kTaskConfig, right_name::kTaskStatus});
  task_.TaskId.Value = 12;
  const std::vector<TOptionRow> rows = TaskOptionRows(queue_, task_, model_);
  ASSERT_EQ(30u, rows.size());
  EXPECT_EQ("Task #12", rows[0].Owner);
  EXPECT_EQ(&task_.Title, rows[1].Item);
  EXPECT_EQ(&queue_.QueueId, rows[2].Item);
  EXPECT_EQ(&task_.Status, rows[3].Item);
  EXPECT_EQ(&task_.Repeating, rows[12].Item);
  EXPECT_EQ(&task_.RunStatus, rows[25].Item);
  EXPECT_EQ(&task_.TimeLimit, rows[26].Item);
  EXPECT_EQ(&task_.After, rows[29].Item);

  const std::string allowed(kUpdateAllowed);
  const std::string readOnly(kReadOnly);
  // Ready: the title (Task Config) and the status may change; the id (No Remote) may not.
  std::vector<std::string> ready = Statuses(task_status::kReady);
  EXPECT_EQ(readOnly, ready[0]);
  EXPECT_EQ(allowed, ready[1]);
  EXPECT_EQ(allowed, ready[3]);
  // Running: only the status.
  std::vector<std::string> running = Statuses(task_status::kRunning);
  EXPECT_EQ(readOnly, running[1]);
  EXPECT_EQ(allowed, running[3]);
  // Ended: nothing.
  for (const int32_t ended :
       {task_status::kCancelled, task_status::kCompleted, task_status::kAborted}) {
    for (const std::string& status : Statuses(ended)) EXPECT_EQ(readOnly, status) << ended;
  }
  // The run control is a task setting like the title, read only with a service without it.
  EXPECT_EQ(allowed, Statuses(task_status::kReady)[26]);
  model_.TaskControlKnown = false;
  EXPECT_EQ(readOnly, Statuses(task_status::kReady)[26]);
  EXPECT_EQ(allowed, Statuses(task_status::kReady)[1]);
  // Without the right the row is read only.
  model_.Rights.SetRightByName(right_name::kTaskConfig, false);
  EXPECT_EQ(readOnly, Statuses(task_status::kReady)[1]);
}

TEST_F(OptionRowsTest, ValueTexts) {
  task_.Status.Value = task_status::kHeld;
  task_.TrigDate.Value = 20250105;
  task_.TrigTime.Value = 9050300;
  task_.Priority.Value = 3;
  EXPECT_EQ("Held", OptionValueText(task_.Status));
  EXPECT_EQ("Jan  5, 2025", OptionValueText(task_.TrigDate));
  EXPECT_EQ(" 9:05:03", OptionValueText(task_.TrigTime));
  EXPECT_EQ("3", OptionValueText(task_.Priority));
}

TEST_F(OptionRowsTest, PagesByItemClass) {
  TOVNPasswordHash hash;
  const std::pair<const TOVNConfigData*, TEditPage> cases[] = {
      {&task_.Repeating, TEditPage::kRepeating},  {&task_.Status, TEditPage::kTaskStatus},
      {&task_.Command, TEditPage::kTaskCommand},  {&model_.BackupOnStart, TEditPage::kBoolean},
      {&model_.PurgeTimeOfDay, TEditPage::kTime}, {&task_.TrigDate, TEditPage::kDate},
      {&task_.RunStatus, TEditPage::kIntegerSet}, {&task_.Priority, TEditPage::kInteger},
      {&queue_.TaskFolder, TEditPage::kFolder},   {&hash, TEditPage::kPassword},
      {&task_.Title, TEditPage::kString},         {&task_.SubIPV4, TEditPage::kNone},
  };
  for (const auto& [item, page] : cases) {
    EXPECT_EQ(page, PageFor(*item)) << item->GetCaption();
  }
}

TEST_F(OptionRowsTest, EditorHeadingIsCut) {
  EXPECT_EQ("Task #12 Configuration", EditorHeading("Task #12"));
  EXPECT_EQ(34u, EditorHeading("Audit Logging And Something Longer").size());
}

TEST_F(OptionRowsTest, AllowedStatusChanges) {
  struct Case {
    int32_t current;
    bool ready, held, cancelled, aborted;
  };
  Grant({right_name::kTaskStatus, right_name::kTaskCancel, right_name::kTaskAbort});
  const Case cases[] = {
      {task_status::kReady, false, true, true, false},
      {task_status::kHeld, true, false, true, false},
      {task_status::kRunning, false, false, false, true},
      {task_status::kCompleted, false, false, false, false},
      {task_status::kCancelled, false, false, false, false},
  };
  for (const Case& c : cases) {
    const TStatusChoices choices = AllowedStatuses(c.current, model_);
    EXPECT_EQ(c.ready, choices.Ready) << c.current;
    EXPECT_EQ(c.held, choices.Held) << c.current;
    EXPECT_EQ(c.cancelled, choices.Cancelled) << c.current;
    EXPECT_EQ(c.aborted, choices.Aborted) << c.current;
  }
  // Each change needs its own right.
  model_.Rights.SetRightByName(right_name::kTaskCancel, false);
  model_.Rights.SetRightByName(right_name::kTaskStatus, false);
  const TStatusChoices held = AllowedStatuses(task_status::kHeld, model_);
  EXPECT_FALSE(held.Ready);
  EXPECT_FALSE(held.Cancelled);
}

TEST_F(OptionRowsTest, TakingPageValues) {
  std::string message;
  // A date in a later year than the current one is refused.
  EXPECT_TRUE(TakeDate(20250301, 2025, task_.TrigDate, message));
  EXPECT_EQ(20250301, task_.TrigDate.Value);
  EXPECT_FALSE(TakeDate(20260301, 2025, task_.TrigDate, message));
  EXPECT_EQ("Invalid Date - please re-enter", message);
  EXPECT_EQ(20250301, task_.TrigDate.Value);

  EXPECT_TRUE(TakeTime("1:05:09 pm", task_.TrigTime, message));
  EXPECT_EQ(13050900, task_.TrigTime.Value);
  EXPECT_FALSE(TakeTime("13:05 pm", task_.TrigTime, message));
  EXPECT_EQ("Invalid Time - please re-enter", message);

  EXPECT_FALSE(TakeInteger(10, task_.Priority, message));
  EXPECT_EQ("Value Out Of Range", message);
  EXPECT_TRUE(TakeInteger(9, task_.Priority, message));

  EXPECT_FALSE(TakeString("ab", task_.Title, message));
  EXPECT_EQ("Invalid String value", message);
  EXPECT_TRUE(TakeString("Nightly", task_.Title, message));

  TOVNPasswordHash hash;
  // An empty password would let anyone log on; a logon trims what is typed, so blanks alone
  // are no password either.
  for (const char* refused : {"x", "", "        "}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(TakePassword(refused, refused, hash, message));
    EXPECT_EQ("Invalid Password", message);
  }
  EXPECT_FALSE(TakePassword("password1", "password2", hash, message));
  EXPECT_EQ("Confirming password does not match password", message);
  EXPECT_TRUE(hash.Value.str().empty());
  ASSERT_TRUE(TakePassword("password1", "password1", hash, message));
  TOVNPassword clear;
  clear.Value = "password1";
  EXPECT_EQ(clear.HashText(), hash.Value.str());
}

TEST_F(OptionRowsTest, RepeatingRuleTakenAndTakenBack) {
  TOVNTaskRepeating& item = task_.Repeating;
  item.Value = true;
  item.RepUnits.Value = repeat_units::kHours;
  item.RepFreq.Value = 4;
  item.Commit();
  std::string message;
  // Switching an interval rule to weekly without days is refused with the item's reason.
  EXPECT_FALSE(TakeRepeating(true, {TRepeatMode::kWeekly, 0, -1, false}, item, message));
  EXPECT_EQ("No Day(s) Selected For Weekly Repeat", message);
  item.WeekMask.SetDay(2, true);
  ASSERT_TRUE(TakeRepeating(true, {TRepeatMode::kWeekly, 0, -1, false}, item, message));
  EXPECT_EQ(repeat_units::kWeekly, item.RepUnits.Value);
  EXPECT_EQ(0, item.RepFreq.Value);
  EXPECT_TRUE(item.RepBegin.Value);
  EXPECT_TRUE(item.IsModified());
  // Taking it back restores the whole rule and the days.
  item.Revert();
  EXPECT_FALSE(item.IsModified());
  EXPECT_EQ(repeat_units::kHours, item.RepUnits.Value);
  EXPECT_EQ(4, item.RepFreq.Value);
  EXPECT_TRUE(item.WeekMask.DayList().empty());
}

TEST_F(OptionRowsTest, UpdateSentOnlyWhenChangedAndTakenBackWhenItFails) {
  int posts = 0;
  ClientConnection connection(model_,
                              [&posts](const std::string&, std::string&, std::string& error) {
                                ++posts;
                                error = "no answer";
                                return false;
                              });
  task_.Title.Value = "Nightly";
  task_.Title.Commit();
  TEditContext context;
  context.Row.Item = &task_.Title;
  context.Target = kTaskTarget;
  TRequestResult result;
  // Nothing changed: no request, and the editor may close.
  EXPECT_TRUE(SendItemUpdate(connection, context, result));
  EXPECT_EQ(0, posts);
  // A failed request takes the value back.
  task_.Title.Value = "Weekly";
  EXPECT_FALSE(SendItemUpdate(connection, context, result));
  EXPECT_EQ(1, posts);
  EXPECT_EQ(TRequestResult::kClientFailure, result.Code);
  EXPECT_EQ("Nightly", task_.Title.Value.str());
  EXPECT_FALSE(task_.Title.IsModified());
}

TEST_F(OptionRowsTest, ServiceAndQueueViews) {
  model_.SystemName = "alpha";
  Grant({right_name::kQueueConfig});
  const TOptionsView core = CoreOptions(model_);
  EXPECT_EQ("Core Service Configuration Options For System: \"alpha\"", core.Heading);
  ASSERT_EQ(25u, core.Rows.size());
  EXPECT_EQ("Queue Manager", core.Rows.front().Owner);
  EXPECT_EQ("Task Purging", core.Rows.back().Owner);
  EXPECT_EQ(&model_.PurgeKeepFailed, core.Rows.back().Item);
  EXPECT_EQ(kSystemTarget, core.Context.Target);

  ClientQueue& queue = model_.Queues.InsertListItem(QueueKeyText(3));
  queue.QueueId.Value = 3;
  queue.Title.Value = "Nightly";
  queue.Status.Value = queue_status::kReady;
  const TOptionsView view = QueueOptions(queue, model_);
  EXPECT_EQ("Queue Configuration Options For Queue #3 - \"Nightly\"", view.Heading);
  ASSERT_EQ(7u, view.Rows.size());
  EXPECT_EQ("Queue #3", view.Rows[0].Owner);
  EXPECT_EQ(std::string(kUpdateAllowed), view.Rows[1].Status);
  EXPECT_EQ(kQueueTarget, view.Context.Target);
  EXPECT_EQ(3, view.Context.Key1);
  // The task folder changes only while the queue is Disabled.
  EXPECT_EQ("Queue Must Be \"Disabled\" For Queue Task Folder To Be Modified",
            EditRefusal(view, view.Rows[5], model_));
  EXPECT_EQ("", EditRefusal(view, view.Rows[1], model_));
  queue.Status.Value = queue_status::kDisabled;
  EXPECT_EQ("", EditRefusal(view, view.Rows[5], model_));
}

// The type row may be changed by a holder of "Queue Config" while the queue runs nothing, and
// only when the service knows queue types.
TEST_F(OptionRowsTest, QueueTypeRow) {
  ClientQueue& queue = model_.Queues.InsertListItem(QueueKeyText(2));
  queue.QueueId.Value = 2;
  queue.Type.Value = true;
  struct Case {
    const char* name;
    bool right;
    bool busy;
    bool typesKnown;
    std::string_view status;
  };
  const Case cases[] = {
      {"idle, with the right", true, false, true, kUpdateAllowed},
      {"without the right", false, false, true, kReadOnly},
      {"running a task", true, true, true, kReadOnly},
      {"service without queue types", true, false, false, kReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Rights.SetRightByName(right_name::kQueueConfig, c.right);
    queue.RunStatus.Value = c.busy;
    model_.QueueTypesKnown = c.typesKnown;
    const TOptionsView view = QueueOptions(queue, model_);
    const TOptionRow& row = view.Rows.back();
    EXPECT_EQ(&queue.Type, row.Item);
    EXPECT_EQ(c.status, row.Status);
    EXPECT_EQ("Queue Processing Type", row.Item->GetCaption());
    EXPECT_EQ("Shared", OptionValueText(*row.Item));
    EXPECT_EQ(TEditPage::kBoolean, PageFor(*row.Item));
  }
}

}  // namespace
}  // namespace selvane::rqm
