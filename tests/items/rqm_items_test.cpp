/*
 * Tests the queue run status text and the repeating-task item, which owns the begin flag,
 * frequency, units, and week and month masks. CheckRepeat decides validity and gives a reason,
 * while GetValueText describes a valid rule or shows why it is invalid. RepeatUpdateText writes
 * the repeat-rule text from either the current or the committed values. Commit, Revert and
 * IsModified reach the owned items too, so a change to any mask marks the whole rule modified.
 */
#include "items/rqm_items.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(BusyIdleTest, Texts) {
  TOVNQueueRunStatus status;
  EXPECT_EQ(status.GetValueText(), "Idle");
  status.Value = true;
  // A false value reads Idle and a true value reads Busy.
  EXPECT_EQ(status.GetValueText(), "Busy");
}

TEST(TaskRepeatingTest, ValueTextsAndReasons) {
  struct Case {
    const char* name;
    bool repeat;
    bool fromBegin;
    int32_t frequency;
    int32_t units;
    const char* week;
    const char* month;
    bool valid;
    const char* text;
  };
  // Units 6 (monthly) and 7 (weekly) need no frequency but need at least one named day, while
  // units 2, 3 and 4 need a frequency. The "From End Of Previous Run" text appears only when the
  // begin flag is false, and the from-begin text keeps a trailing blank. A week mask of 128 holds
  // only index 0, which names no day.
  const Case cases[] = {
      {"no repeat", false, true, 0, 0, "0", "0,0,0,0", true, "No"},
      {"minutes from begin", true, true, 5, 4, "0", "0,0,0,0", true, "Yes - Every 5 Minutes "},
      {"days from end", true, false, 2, 2, "0", "0,0,0,0", true,
       "Yes - Every 2 Days From End Of Previous Run"},
      {"frequency missing", true, true, 0, 3, "0", "0,0,0,0", false,
       "Invalid - Repeating Frequency Not Specified"},
      {"monthly", true, true, 0, 6, "0", "192,1,0,0", true, "Yes - Monthly On 1,15,Last"},
      {"monthly without days", true, true, 0, 6, "0", "0,0,0,0", false,
       "Invalid - No Day(s) Selected For Monthly Repeat"},
      {"weekly", true, true, 0, 7, "62", "0,0,0,0", true, "Yes - Weekly On Mon,Tue,Wed,Thu,Fri"},
      {"weekly without days", true, true, 0, 7, "0", "0,0,0,0", false,
       "Invalid - No Day(s) Selected For Weekly Repeat"},
      {"weekly with only index 0", true, true, 0, 7, "128", "0,0,0,0", false,
       "Invalid - No Day(s) Selected For Weekly Repeat"},
      {"no units", true, true, 5, 0, "0", "0,0,0,0", false, "Invalid - No Repeat Unit Selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNTaskRepeating rule;
    rule.Value = c.repeat;
    rule.RepBegin.Value = c.fromBegin;
    rule.RepFreq.Value = c.frequency;
    rule.RepUnits.Value = c.units;
    ASSERT_TRUE(rule.WeekMask.SetFromText(c.week));
    ASSERT_TRUE(rule.MonthMask.SetFromText(c.month));
    std::string reason;
    EXPECT_EQ(rule.CheckRepeat(reason), c.valid);
    if (c.valid) {
      EXPECT_EQ(reason, "Valid Repeating Task");
    }
    EXPECT_EQ(rule.GetValueText(), c.text);
  }
}

TEST(TaskRepeatingTest, UpdateTextAndModifiedState) {
  TOVNTaskRepeating rule;
  rule.Commit();
  EXPECT_FALSE(rule.IsModified());
  // Passing true asks for the committed state, which right after committing a fresh rule is the
  // default text.
  EXPECT_EQ(rule.RepeatUpdateText(true), "F;T;0;0;0;0,0,0,0;");
  rule.Value = true;
  rule.RepFreq.Value = 5;
  rule.RepUnits.Value = 4;
  EXPECT_TRUE(rule.IsModified());
  EXPECT_EQ(rule.RepeatUpdateText(false), "T;T;5;4;0;0,0,0,0;");
  // The edits above stay out of the committed text until Commit.
  EXPECT_EQ(rule.RepeatUpdateText(true), "F;T;0;0;0;0,0,0,0;");
  rule.Commit();
  EXPECT_EQ(rule.RepeatUpdateText(true), "T;T;5;4;0;0,0,0,0;");

  rule.MonthMask.SetDay(0, true);
  EXPECT_TRUE(rule.IsModified());  // an owned mask counts
  rule.WeekMask.SetDay(1, true);
  // Week index 1 is worth 64, and month index 0 (Last) makes the first byte 128.
  EXPECT_EQ(rule.RepeatUpdateText(false), "T;T;5;4;64;128,0,0,0;");
  rule.Commit();
  EXPECT_FALSE(rule.IsModified());
}

TEST(TaskRepeatingTest, RevertTakesBackTheWholeRule) {
  TOVNTaskRepeating rule;
  rule.Value = true;
  rule.RepBegin.Value = false;
  rule.RepFreq.Value = 3;
  rule.RepUnits.Value = repeat_units::kMonthly;
  rule.MonthMask.SetDay(15, true);
  rule.Commit();
  const std::string committed = rule.RepeatUpdateText(true);
  // A false begin flag writes F, kMonthly writes 6, and day 15 sets bit value 1 of the second
  // byte.
  ASSERT_EQ(committed, "T;F;3;6;0;0,1,0,0;");

  rule.Value = false;
  rule.RepBegin.Value = true;
  rule.RepFreq.Value = 9;
  rule.RepUnits.Value = repeat_units::kWeekly;
  rule.WeekMask.SetDay(2, true);
  rule.MonthMask.SetDay(15, false);
  rule.MonthMask.SetDay(0, true);
  ASSERT_EQ(rule.RepeatUpdateText(false), "F;T;9;7;32;128,0,0,0;");
  rule.Revert();
  EXPECT_FALSE(rule.IsModified());
  EXPECT_EQ(rule.RepeatUpdateText(false), committed);
  // Revert also restores the month mask's text, not just its days.
  EXPECT_EQ(rule.MonthMask.MaskText, "0,1,0,0");
  EXPECT_EQ(rule.GetValueText(), "Yes - Monthly On 15");
}

}  // namespace
}  // namespace selvane
