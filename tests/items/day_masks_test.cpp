/*
 * Tests the week and month day masks, which hold one flag item per day and convert them to and
 * from a text of byte values. In the week text, index i is worth 128>>i within a single byte. The
 * month text has four comma-separated bytes, with day d in byte d/8 at bit 128>>(d%8) and index 0
 * meaning Last. SetFromText commits what it reads, SetDay changes only the current days, and
 * CommitAll or RevertAll move the current and committed states together.
 */
#include "items/day_masks.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(WeekMaskTest, TextForm) {
  TOVNTaskWeekMask week;
  ASSERT_TRUE(week.SetFromText("62"));
  // 62 is 32+16+8+4+2, so indices 2 through 6 are set, and DayList names them Mon to Fri.
  EXPECT_EQ(week.DayList(), "Mon,Tue,Wed,Thu,Fri");
  EXPECT_FALSE(week.IsModified());
  EXPECT_EQ(week.ValueText(), "62");
  ASSERT_TRUE(week.SetFromText("65"));
  // 65 is 64+1, which sets indices 1 and 7.
  EXPECT_EQ(week.DayList(), "Sun,Sat");
  for (const char* bad : {"256", "-1", "abc", "", "6 2", "1,2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(week.SetFromText(bad));
    EXPECT_EQ(week.DayList(), "Sun,Sat");  // unchanged
    EXPECT_EQ(week.MaskText, bad);         // keeps the rejected text
  }
  ASSERT_TRUE(week.SetFromText("0"));
  EXPECT_EQ(week.DayList(), "");
}

TEST(WeekMaskTest, DaysAndIndexZero) {
  TOVNTaskWeekMask week;
  EXPECT_TRUE(week.SetDay(0, true));
  EXPECT_EQ(week.DayList(), "");  // index 0 has no day
  // Index 0 is worth 128 and shows in the value text, even though DayList has no name for it.
  EXPECT_EQ(week.ValueText(), "128");
  EXPECT_EQ(week.CommittedText(), "0");
  EXPECT_TRUE(week.IsModified());
  EXPECT_FALSE(week.SetDay(8, true));
  EXPECT_FALSE(week.GetDay(-1));
  week.SetDay(2, true);
  week.CommitAll();
  EXPECT_FALSE(week.IsModified());
  // This is 128 for index 0 plus 32 for index 2.
  EXPECT_EQ(week.CommittedText(), "160");
  EXPECT_TRUE(week.GetDay(2));
}

TEST(MonthMaskTest, TextForm) {
  struct Case {
    const char* text;
    const char* dayList;
  };
  // For example, in "192,1,0,0" the first byte holds 128 (Last) and 64 (day 1), and the second
  // byte's 1 is day 15, since 15/8 is 1 and 128>>(15%8) is 1.
  const Case cases[] = {
      {"0,0,0,1", "31"},
      {"128,0,0,0", "Last"},
      {"192,1,0,0", "1,15,Last"},
      {"64,0,0,0", "1"},
      {"1,128,0,0", "7,8"},
      {"0,0,0,0", ""},
      {"127,255,255,255",
       "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,"
       "27,28,29,30,31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TOVNTaskMonthMask month;
    // Reading a text commits it, so the mask does not count as modified afterwards.
    ASSERT_TRUE(month.SetFromText(c.text));
    EXPECT_EQ(month.DayList(), c.dayList);
    EXPECT_EQ(month.ValueText(), c.text);
    EXPECT_FALSE(month.IsModified());
  }
}

TEST(MonthMaskTest, RejectsBadTextsAndKeepsDays) {
  TOVNTaskMonthMask month;
  ASSERT_TRUE(month.SetFromText("192,1,0,0"));
  // The refused texts cover a wrong number of bytes, a value over 255, non-digits, empty fields, a
  // trailing comma, a sign and a blank.
  for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,2,3,256", "1,2,3,x", "1,2,,3", "", ",,,",
                          "1,2,3,4,", "-1,0,0,0", "1, 2,3,4"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(month.SetFromText(bad));
    EXPECT_EQ(month.DayList(), "1,15,Last");
  }
}

TEST(MonthMaskTest, CommitAllRefreshesTheMaskText) {
  TOVNTaskMonthMask month;
  month.SetDay(0, true);
  month.SetDay(31, true);
  EXPECT_EQ(month.ValueText(), "128,0,0,1");
  EXPECT_EQ(month.CommittedText(), "0,0,0,0");
  // SetDay leaves MaskText alone; only CommitAll rewrites it from the days.
  EXPECT_EQ(month.MaskText, "");
  month.CommitAll();
  EXPECT_EQ(month.MaskText, "128,0,0,1");
  EXPECT_EQ(month.CommittedText(), "128,0,0,1");
  EXPECT_FALSE(month.SetDay(32, true));
}

TEST(MonthMaskTest, RevertAllTakesBackDaysAndText) {
  TOVNTaskMonthMask month;
  month.SetDay(5, true);
  month.RevertAll();  // never committed: back to no day
  EXPECT_FALSE(month.IsModified());
  EXPECT_EQ(month.ValueText(), "0,0,0,0");
  ASSERT_TRUE(month.SetFromText("192,1,0,0"));
  month.SetDay(1, false);
  month.SetDay(31, true);
  month.Days[7].Value = true;  // a day item changed directly counts too
  EXPECT_TRUE(month.IsModified());
  // Reverting restores both the days and the text that SetFromText last committed.
  month.RevertAll();
  EXPECT_FALSE(month.IsModified());
  EXPECT_EQ(month.DayList(), "1,15,Last");
  EXPECT_EQ(month.MaskText, "192,1,0,0");
}

TEST(WeekMaskTest, DayItemsReadClearUntilADayIsSet) {
  TOVNTaskWeekMask week;
  const TOVNTaskWeekMask& view = week;
  // Read through a const view, every day item starts clear and unmodified.
  for (const TOVNTaskDayMask& day : view.Days) EXPECT_FALSE(day.Value || day.IsModified());
  EXPECT_TRUE(week.SetDay(3, false));  // clearing a clear day changes nothing
  EXPECT_FALSE(week.IsModified());
  week.Days[3].Value = true;
  // Index 3 is worth 128>>3 = 16.
  EXPECT_EQ(week.ValueText(), "16");
  ASSERT_TRUE(week.SetFromText("0"));  // a text clears days that were set
  EXPECT_FALSE(week.IsModified());
  EXPECT_FALSE(week.GetDay(3));
}

}  // namespace
}  // namespace selvane
