/*
 * Calendar arithmetic on packed dates (year*10000 + month*100 + day) and packed times (hours,
 * minutes, seconds and hundredths as pairs of digits). Dates become day numbers counted from 31
 * December 1979, so adding days and finding weekdays is integer work. Adding time carries into the
 * larger units by floor division.
 */
#include "common/date_routines.h"

#include <array>
#include <cctype>
#include <ctime>

#include "common/text_routines.h"

namespace selvane {
namespace {

// Day 1 is 1 January of this year; DayNumberToDate starts one month earlier, so day 0 is 31
// December 1979.
constexpr int32_t kFirstYear = 1980;
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int32_t DaysInYear(int32_t year) { return IsLeapYear(year) ? 366 : 365; }

// Leap years from year 1 up to and including `year`.
int32_t LeapYearsThrough(int32_t year) { return year / 4 - year / 100 + year / 400; }

// Floor division and its remainder, so that negative counts borrow from the larger unit.
int32_t FloorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// With floor division a negative count borrows: FloorDiv(-1, 24) is -1 and FloorMod(-1, 24) is 23,
// where / and % would give 0 and -1.
int32_t FloorMod(int32_t a, int32_t b) { return a - FloorDiv(a, b) * b; }

std::string FormatDate(int32_t date, bool upper, int32_t dayWidth) {
  // Date 0 stands for no date and prints as empty text.
  if (date == 0) return {};
  return MonthAbbrev(DateMonth(date), upper) + " " + IntToTextBlankPadded(dayWidth, DateDay(date)) +
         ", " + std::to_string(DateYear(date));
}

}  // namespace

bool IsLeapYear(int32_t year) { return year % 4 == 0 && !(year % 100 == 0 && year % 400 != 0); }

int32_t DaysInMonth(int32_t year, int32_t month) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    default:
      return 0;
  }
}

int32_t TodayPacked() { return NowPackedDateTime().date; }

int32_t NowPacked() { return NowPackedDateTime().time; }

// Date and time come from one reading, so they cannot fall on either side of midnight the way
// separate TodayPacked and NowPacked calls can.
PackedDateTime NowPackedDateTime() {
  const LocalDateTime now = CurrentClock().Now();
  return {PackDate(now.year, now.month, now.day),
          PackTime(now.hour, now.minute, now.second, now.millisecond)};
}

PackedDateTime PackedFromUnixTime(int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::localtime_r(&when, &parts);
  return {PackDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
          PackTime(parts.tm_hour, parts.tm_min, parts.tm_sec, 0)};
}

int32_t DateTimeToPacked(const LocalDateTime& value) {
  return PackDate(value.year, value.month, value.day);
}

LocalDateTime PackedToDateTime(int32_t date) {
  LocalDateTime value;
  value.year = DateYear(date);
  value.month = DateMonth(date);
  value.day = DateDay(date);
  return value;
}

int32_t DateToDayNumber(int32_t date) {
  // Dates before 1 January 1980 have no day number and give -1.
  if (date < 19800101) return -1;
  const int32_t year = DateYear(date);
  const int32_t month = DateMonth(date);
  // Example, 19810301: 365 for 1980, plus 1 leap day, plus 31 + 28 for January and February, plus
  // day 1, gives 426.
  int32_t days =
      365 * (year - kFirstYear) + LeapYearsThrough(year - 1) - LeapYearsThrough(kFirstYear - 1);
  for (int32_t k = 1; k < month; ++k) days += DaysInMonth(year, k);
  return days + DateDay(date);
}

int32_t DayNumberToDate(int32_t n) {
  // Negative numbers, as DateToDayNumber gives for dates before 1980, come back as 0, the empty
  // date.
  if (n < 0) return 0;
  // Place n + 31 days starting with December 1979, month by month (whole years at a time
  // where a year starts, which places the same days).
  int32_t year = kFirstYear - 1;
  int32_t month = 12;
  int32_t days = n + 31;
  // Example: n = 0 gives 31 days, which fill December 1979 exactly, so the loop stops at 19791231.
  while (days > DaysInMonth(year, month)) {
    days -= DaysInMonth(year, month);
    if (++month > 12) {
      month = 1;
      ++year;
      while (days > DaysInYear(year)) {
        days -= DaysInYear(year);
        ++year;
      }
    }
  }
  return PackDate(year, month, days);
}

// Gives 1 for Sunday through 7 for Saturday: 1 January 1980, day 1, gives FloorMod(2, 7) + 1 = 3,
// a Tuesday.
int32_t DayOfWeek(int32_t date) {
  // Day 0, 31 December 1979, was a Monday (2).
  return FloorMod(DateToDayNumber(date) + 1, 7) + 1;
}

int32_t AddDays(int32_t date, int32_t n) { return DayNumberToDate(DateToDayNumber(date) + n); }

// Moves only the year part; the month and day stay as they are.
int32_t AddYears(int32_t date, int32_t n) { return date + n * 10000; }

PackedDateTime AddHours(int32_t date, int32_t time, int32_t n) {
  // Example: 23:30 plus 2 hours gives a total of 25, so hour 1 of the next day; 00:30 minus 1 hour
  // gives hour 23 of the day before.
  const int32_t total = TimeHours(time) + n;
  const int32_t hours = FloorMod(total, 24);
  const int32_t days = FloorDiv(total, 24);
  return {days != 0 ? AddDays(date, days) : date, hours * 1000000 + time % 1000000};
}

PackedDateTime AddMinutes(int32_t date, int32_t time, int32_t n) {
  const int32_t total = TimeMinutes(time) + n;
  // The hours, seconds and hundredths are kept, the minutes wrap into 0..59, and a carry other
  // than zero passes on to AddHours.
  const int32_t rest = TimeHours(time) * 1000000 + FloorMod(total, 60) * 10000 + time % 10000;
  const int32_t carry = FloorDiv(total, 60);
  return carry != 0 ? AddHours(date, rest, carry) : PackedDateTime{date, rest};
}

PackedDateTime AddSeconds(int32_t date, int32_t time, int32_t n) {
  const int32_t total = TimeSeconds(time) + n;
  // time / 10000 keeps the hours and minutes and time % 100 the hundredths; 59 seconds plus 2
  // gives second 1 and a carry of one minute.
  const int32_t rest = (time / 10000) * 10000 + FloorMod(total, 60) * 100 + time % 100;
  const int32_t carry = FloorDiv(total, 60);
  return carry != 0 ? AddMinutes(date, rest, carry) : PackedDateTime{date, rest};
}

PackedDateTime AddInterval(int32_t date, int32_t time, int32_t seconds, int32_t minutes,
                           int32_t hours, int32_t days, int32_t years) {
  // Added from the smallest unit up, so each carry reaches the larger units that are added after
  // it.
  PackedDateTime at = AddSeconds(date, time, seconds);
  at = AddMinutes(at.date, at.time, minutes);
  at = AddHours(at.date, at.time, hours);
  at.date = AddDays(at.date, days);
  at.date = AddYears(at.date, years);
  return at;
}

bool IsValidPackedDate(int32_t date, int32_t minYear, int32_t maxYear) {
  const int32_t year = DateYear(date);
  const int32_t month = DateMonth(date);
  const int32_t day = DateDay(date);
  if (year < minYear) return false;
  // A maxYear of 0 or less sets no upper bound.
  if (maxYear > 0 && year > maxYear) return false;
  if (month < 1 || month > 12) return false;
  return day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidPackedTime(int32_t time) {
  return time >= 0 && TimeHours(time) <= 23 && TimeMinutes(time) < 60 && TimeSeconds(time) < 60;
}

std::string MonthAbbrev(int32_t month, bool upper) {
  if (month < 1 || month > 12) return {};
  std::string text = kMonths[static_cast<std::size_t>(month - 1)];
  return upper ? UpperText(text) : text;
}

std::string FormatPackedDate(int32_t date, bool upper) { return FormatDate(date, upper, 2); }

std::string FormatPackedDateShort(int32_t date, bool upper) { return FormatDate(date, upper, 0); }

std::string FormatPackedTime(int32_t time) {
  // Time 0, midnight exactly, is shown as dashes instead of a time.
  if (time == 0) return "   --   ";
  return IntToTextBlankPadded(2, TimeHours(time)) + ":" +
         IntToTextZeroPadded(2, TimeMinutes(time)) + ":" +
         IntToTextZeroPadded(2, TimeSeconds(time));
}

int64_t PackedHundredths(int32_t date, int32_t time) {
  // Counts hundredths since day 0: 1 January 1980 at 00:00:01.50 gives (86400 + 1) * 100 + 50 =
  // 8640150.
  return (static_cast<int64_t>(DateToDayNumber(date)) * 86400 + TimeHours(time) * 3600 +
          TimeMinutes(time) * 60 + TimeSeconds(time)) *
             100 +
         TimeHundredths(time);
}

}  // namespace selvane
