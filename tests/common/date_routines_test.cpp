/*
 * Checks the packed calendar routines, where a date is an integer YYYYMMDD and a time is HHMMSShh,
 * with hundredths in the last two digits. Day numbers count from 1980-01-01 as day 1, and the Add
 * routines carry overflow from smaller units into days and years. TodayPacked and NowPacked read a
 * replaceable clock, which ScopedFakeClock sets for the life of its scope.
 */
#include "common/date_routines.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace selvane {
namespace {

TEST(DateRoutinesTest, CalendarBasics) {
  EXPECT_TRUE(IsLeapYear(2008));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2007));
  EXPECT_EQ(DaysInMonth(2008, 2), 29);
  EXPECT_EQ(DaysInMonth(2007, 2), 28);
  EXPECT_EQ(DaysInMonth(2007, 4), 30);
  EXPECT_EQ(DaysInMonth(2007, 12), 31);
  EXPECT_EQ(DaysInMonth(2007, 13), 0);
  EXPECT_EQ(DaysInMonth(2007, 0), 0);
}

TEST(DateRoutinesTest, FieldsAndPacking) {
  EXPECT_EQ(DateYear(20080105), 2008);
  EXPECT_EQ(DateMonth(20080105), 1);
  EXPECT_EQ(DateDay(20080105), 5);
  // 23300050 splits as 23 hours, 30 minutes, 00 seconds and 50 hundredths.
  EXPECT_EQ(TimeHours(23300050), 23);
  EXPECT_EQ(TimeMinutes(23300050), 30);
  EXPECT_EQ(TimeSeconds(23300050), 0);
  EXPECT_EQ(TimeHundredths(23300050), 50);
  EXPECT_EQ(PackDate(2008, 1, 5), 20080105);
  // A hundredths value of 999 comes out as 99, so the packed time is 09:05:03.99.
  EXPECT_EQ(PackTime(9, 5, 3, 999), 9050399);
  EXPECT_EQ(DateTimeToPacked(PackedToDateTime(20081231)), 20081231);
}

TEST(DateRoutinesTest, DayNumbers) {
  struct Case {
    int32_t date;
    int32_t number;
  };
  // 1980 is a leap year, so March 1 is day 31 + 29 + 1 = 61. 2000-02-29 is 7305 days for 1980 to
  // 1999, which holds five leap years, plus 60.
  const Case cases[] = {
      {19800101, 1},   {19800131, 31},   {19800301, 61},    {19801231, 366},
      {19810101, 367}, {20000229, 7365}, {20080229, 10287},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(DateToDayNumber(c.date), c.number);
    EXPECT_EQ(DayNumberToDate(c.number), c.date);
  }
  // A date before the start gives -1, day 0 still becomes 1979-12-31, and a negative day number
  // gives 0.
  EXPECT_EQ(DateToDayNumber(19791231), -1);
  EXPECT_EQ(DayNumberToDate(0), 19791231);
  EXPECT_EQ(DayNumberToDate(-1), 0);
  // Every day of a long stretch maps back to itself, through the year boundaries.
  for (int32_t n = 0; n < 60000; n += 7) {
    // Day 0 is the one exception: its date 19791231 converts back to -1, not 0.
    ASSERT_EQ(DateToDayNumber(DayNumberToDate(n)), n == 0 ? -1 : n) << n;
  }
}

TEST(DateRoutinesTest, DayOfWeekCountsFromSunday) {
  EXPECT_EQ(DayOfWeek(19800101), 3);  // a Tuesday
  EXPECT_EQ(DayOfWeek(20261213), 1);  // a Sunday
  EXPECT_EQ(DayOfWeek(20261219), 7);  // a Saturday
  EXPECT_EQ(DayOfWeek(20080229), 6);  // a Friday
}

TEST(DateRoutinesTest, AddDaysAndYears) {
  struct Case {
    int32_t date;
    int32_t days;
    int32_t expected;
  };
  const Case cases[] = {
      {20080228, 1, 20080229},  {20081231, 1, 20090101},   {20070228, 1, 20070301},
      {20090101, -1, 20081231}, {20080101, 366, 20090101}, {20080115, 0, 20080115},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(AddDays(c.date, c.days), c.expected);
  }
  EXPECT_EQ(AddYears(20080229, 1), 20090229);  // day and month kept
  EXPECT_EQ(AddYears(20080115, 2), 20100115);
}

TEST(DateRoutinesTest, AddTimeUnitsCarryIntoLargerUnits) {
  struct Case {
    const char* name;
    PackedDateTime got;
    PackedDateTime expected;
  };
  // For example, 23:30:00.50 plus 22 hours is 45:30, which carries one day and leaves 21:30:00.50
  // on the 16th; hundredths pass through every carry unchanged.
  const Case cases[] = {
      {"22 hours past 23:30:00.50", AddHours(20080115, 23300050, 22), {20080116, 21300050}},
      {"hours across a month end", AddHours(20080131, 23000000, 1), {20080201, 0}},
      {"48 hours", AddHours(20081231, 10000000, 48), {20090102, 10000000}},
      {"minutes carry", AddMinutes(20080115, 10590000, 2), {20080115, 11010000}},
      {"minutes carry over midnight", AddMinutes(20081231, 23590000, 61), {20090101, 1000000}},
      {"seconds carry, hundredths kept", AddSeconds(20080115, 10595999, 1), {20080115, 11000099}},
      {"3600 seconds", AddSeconds(20080115, 10000000, 3600), {20080115, 11000000}},
      {"seconds past midnight", AddSeconds(20080228, 23595950, 10), {20080229, 950}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(DateRoutinesTest, AddIntervalAppliesUnitsInOrder) {
  EXPECT_EQ(AddInterval(20080228, 23595900, 1, 0, 0, 0, 0), (PackedDateTime{20080229, 0}));
  // The five counts are seconds, minutes, hours, days and years, applied in that order. 12:00:00
  // plus 30 s, 30 min and 12 h reaches 00:30:30 on the 16th, then one day and one year give
  // 2009-01-17.
  EXPECT_EQ(AddInterval(20080115, 12000000, 30, 30, 12, 1, 1), (PackedDateTime{20090117, 303000}));
  EXPECT_EQ(AddInterval(20070101, 0, 0, 0, 0, 0, 0), (PackedDateTime{20070101, 0}));
}

TEST(DateRoutinesTest, Validity) {
  // The second and third arguments bound the year; a date outside them, or a day past its month's
  // end, is invalid.
  EXPECT_TRUE(IsValidPackedDate(20080229, 2007, 2020));
  EXPECT_FALSE(IsValidPackedDate(20070229, 2007, 2020));
  EXPECT_FALSE(IsValidPackedDate(20070230, 2007, 2020));
  EXPECT_FALSE(IsValidPackedDate(20061231, 2007, 2020));
  EXPECT_FALSE(IsValidPackedDate(20210101, 2007, 2020));
  EXPECT_TRUE(IsValidPackedDate(99991231, 2007, 0));  // no upper year
  EXPECT_FALSE(IsValidPackedDate(20071301, 2007, 0));
  EXPECT_FALSE(IsValidPackedDate(20070100, 2007, 0));
  EXPECT_TRUE(IsValidPackedTime(23595999));
  EXPECT_TRUE(IsValidPackedTime(0));
  EXPECT_FALSE(IsValidPackedTime(24000000));
  // Minutes or seconds of 60 are rejected, as is any negative time.
  EXPECT_FALSE(IsValidPackedTime(12600000));
  EXPECT_FALSE(IsValidPackedTime(12006000));
  EXPECT_FALSE(IsValidPackedTime(-1));
}

TEST(DateRoutinesTest, DisplayForms) {
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // The long form pads the day to two places with a space and the short form does not. Times drop
  // hundredths and pad the hour with a space, and only an exact 0 shows as dashes.
  const Case cases[] = {
      {"date", FormatPackedDate(20080105, false), "Jan  5, 2008"},
      {"date upper", FormatPackedDate(20081225, true), "DEC 25, 2008"},
      {"date 0", FormatPackedDate(0, false), ""},
      {"short date", FormatPackedDateShort(20080105, false), "Jan 5, 2008"},
      {"short date two digits", FormatPackedDateShort(20080315, true), "MAR 15, 2008"},
      {"short date 0", FormatPackedDateShort(0, false), ""},
      {"time", FormatPackedTime(9050399), " 9:05:03"},
      {"time afternoon", FormatPackedTime(23595999), "23:59:59"},
      {"time 0", FormatPackedTime(0), "   --   "},
      {"time just after midnight", FormatPackedTime(1), " 0:00:00"},
      {"month 13", MonthAbbrev(13, false), ""},
      {"month 0", MonthAbbrev(0, true), ""},
      {"month upper", MonthAbbrev(9, true), "SEP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(DateRoutinesTest, TodayAndNowComeFromTheReplaceableClock) {
  {
    // The fake clock starts at 23:59:59.50, so ten seconds later both date and time roll over to
    // 2008-03-01 00:00:00.50.
    testing::ScopedFakeClock clock(20080229, 23595950);
    EXPECT_EQ(TodayPacked(), 20080229);
    EXPECT_EQ(NowPacked(), 23595950);
    clock.AdvanceSeconds(10);
    EXPECT_EQ(TodayPacked(), 20080301);
    EXPECT_EQ(NowPacked(), 950);
    {
      // A nested fake clock takes over, and the outer one's time returns when it goes out of
      // scope.
      testing::ScopedFakeClock inner(20100101, 0);
      EXPECT_EQ(TodayPacked(), 20100101);
    }
    EXPECT_EQ(TodayPacked(), 20080301);
  }
  // Back on the system clock: a real date.
  EXPECT_TRUE(IsValidPackedDate(TodayPacked(), 2020, 0));
  EXPECT_TRUE(IsValidPackedTime(NowPacked()));
}

}  // namespace
}  // namespace selvane
