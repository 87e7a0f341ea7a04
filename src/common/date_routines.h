#pragma once
// Packed dates (YYYYMMDD) and times of day (HHMMSScc, hundredths), their calendar arithmetic
// and display forms. 0 means "not set". Day numbers count days from 31 December 1979 (day 0).
// Pure functions except TodayPacked/NowPacked, which read the process clock (clock.h).

#include <cstdint>
#include <string>

#include "common/clock.h"

namespace selvane {

// A packed date together with a packed time of day.
struct PackedDateTime {
  int32_t date = 0;
  int32_t time = 0;
  friend bool operator==(const PackedDateTime&, const PackedDateTime&) = default;
};

bool IsLeapYear(int32_t year);
// 0 for a month outside 1..12.
int32_t DaysInMonth(int32_t year, int32_t month);

inline int32_t DateYear(int32_t date) { return date / 10000; }
inline int32_t DateMonth(int32_t date) { return (date % 10000) / 100; }
inline int32_t DateDay(int32_t date) { return date % 100; }
inline int32_t TimeHours(int32_t time) { return time / 1000000; }
inline int32_t TimeMinutes(int32_t time) { return (time % 1000000) / 10000; }
inline int32_t TimeSeconds(int32_t time) { return (time % 10000) / 100; }
inline int32_t TimeHundredths(int32_t time) { return time % 100; }

inline int32_t PackDate(int32_t year, int32_t month, int32_t day) {
  return year * 10000 + month * 100 + day;
}
inline int32_t PackTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) {
  return hours * 1000000 + minutes * 10000 + seconds * 100 + milliseconds / 10;
}

// Today's local date and the local time of day, from the process clock.
int32_t TodayPacked();
int32_t NowPacked();
// Both read from one reading of the clock.
PackedDateTime NowPackedDateTime();
// The local date and time of a Unix time (seconds), as the system's time zone gives it.
PackedDateTime PackedFromUnixTime(int64_t seconds);

int32_t DateTimeToPacked(const LocalDateTime& value);
// The calendar value of a packed date, at midnight.
LocalDateTime PackedToDateTime(int32_t date);

// -1 for dates before 19800101.
int32_t DateToDayNumber(int32_t date);
// 0 for n < 0; day 0 is 19791231.
int32_t DayNumberToDate(int32_t n);
// 1 Sunday ... 7 Saturday.
int32_t DayOfWeek(int32_t date);

int32_t AddDays(int32_t date, int32_t n);
// Day and month are kept: 29 February plus one year is 29 February of a common year.
int32_t AddYears(int32_t date, int32_t n);
PackedDateTime AddSeconds(int32_t date, int32_t time, int32_t n);
PackedDateTime AddMinutes(int32_t date, int32_t time, int32_t n);
PackedDateTime AddHours(int32_t date, int32_t time, int32_t n);
PackedDateTime AddInterval(int32_t date, int32_t time, int32_t seconds, int32_t minutes,
                           int32_t hours, int32_t days, int32_t years);

// Hundredths of a second since day 0 of a packed date and time, for comparing and subtracting
// them.
int64_t PackedHundredths(int32_t date, int32_t time);

// The year at least minYear and, unless maxYear <= 0, at most maxYear; a real calendar day.
bool IsValidPackedDate(int32_t date, int32_t minYear, int32_t maxYear);
// 0 <= time, hours <= 23, minutes and seconds below 60; hundredths are not checked.
bool IsValidPackedTime(int32_t time);

// "Jan" ... "Dec" (upper-cased when asked); empty for any other month.
std::string MonthAbbrev(int32_t month, bool upper);
// "Jan  5, 2008"; empty for 0.
std::string FormatPackedDate(int32_t date, bool upper);
// "Jan 5, 2008"; empty for 0.
std::string FormatPackedDateShort(int32_t date, bool upper);
// " 9:05:03"; "   --   " for 0.
std::string FormatPackedTime(int32_t time);

}  // namespace selvane
