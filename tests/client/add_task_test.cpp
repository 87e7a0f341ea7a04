#include "client/add_task.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

// Every field of the request comes from its own item of the work task (distinct values, so
// that two fields swapped would show), the user from the session, the address is fixed.
TEST(AddTaskBlockTest, TakesEachFieldFromItsItem) {
  TOVNTaskDetails work;
  work.QueueId.Value = 3;
  work.Status.Value = 2;
  work.Priority.Value = 7;
  work.TrigDate.Value = 20250102;
  work.TrigTime.Value = 13304500;
  work.Repeat.Value = true;
  work.RepUnits.Value = 4;
  work.RepFreq.Value = 15;
  work.RepBegin.Value = false;
  work.ClientType.Value = 0;
  work.Title.Value = "Nightly";
  work.Command.Value = "nightly.bat";
  work.Params.Value = "-v --all";
  work.TrigPath.Value = "/srv/go";
  work.WeekMask.SetFromText("66");
  work.MonthMask.SetFromText("128,0,0,1");
  work.SubUser.Value = "someone else";
  work.SchedDate.Value = 20991231;

  const protocol::ATRB task = AddTaskBlock(work, "Ann");
  EXPECT_EQ(task.queue_number, 3);
  EXPECT_EQ(task.status, 2);
  EXPECT_EQ(task.priority, 7);
  EXPECT_EQ(task.trigger_date, 20250102);
  EXPECT_EQ(task.trigger_time, 13304500);
  EXPECT_TRUE(task.repeating);
  EXPECT_EQ(task.repeat_units, 4);
  EXPECT_EQ(task.repeat_frequency, 15);
  EXPECT_FALSE(task.repeat_from_start);
  EXPECT_EQ(task.client_type, 0);
  EXPECT_EQ(task.texts.title, "Nightly");
  EXPECT_EQ(task.texts.command, "nightly.bat");
  EXPECT_EQ(task.texts.parameters, "-v --all");
  EXPECT_EQ(task.texts.trigger_path, "/srv/go");
  EXPECT_EQ(task.texts.week_mask, "66");
  EXPECT_EQ(task.texts.month_mask, "128,0,0,1");
  EXPECT_EQ(task.texts.submit_user, "Ann");
  EXPECT_EQ(task.texts.submit_address, "127.0.0.1");
}

}  // namespace
}  // namespace selvane
