/*
 * Turns the texts of the new task dialog into task values and provides the helpers that its repeat
 * and day controls use. ReadDateText and ReadTimeText parse dates and times typed by the user into
 * packed values, giving 0 for empty input. RepeatUnitTexts, ModeOfUnits, EveryValues and RuleOf
 * map between the units stored with a task and the dialog's radio buttons, unit index and
 * interval. CheckNewTask checks the entry field by field and stops at the first failure, naming
 * the field and the message in the refusal; only when every check passes does it write the values
 * into the work item.
 */
#include "rqm/task_entry.h"

#include <array>
#include <cctype>
#include <optional>

#include "common/text_routines.h"
#include "items/repeat_rule.h"
#include "items/run_control.h"

namespace selvane::rqm {
namespace {

// Full names in capitals; MonthOf also accepts their first three letters.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr std::array<std::string_view, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
// Goes between a refusal message and the item's help text.
constexpr std::string_view kHelpSeparator = "\r\n\n";
// A new task's trigger date may lie at most three years after the current year.
constexpr int32_t kYearsAheadForNewTask = 3;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// A decimal number of at most nine digits; -1 for any other text.
int32_t Decimal(std::string_view text) {
  // Nine digits cannot overflow int32_t: the largest, 999999999, is below 2147483647.
  if (text.empty() || text.size() > 9) return -1;
  int32_t value = 0;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// 1 to 12 for a month number or name, 0 otherwise.
int32_t MonthOf(std::string_view field) {
  const int32_t number = Decimal(field);
  // A number outside 1 to 12 gives 0 without trying the names, so "13" is no month.
  if (number >= 0) return number >= 1 && number <= 12 ? number : 0;
  const std::string upper = Upper(field);
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    if (upper == kMonthNames[i] || upper == kMonthNames[i].substr(0, 3)) {
      return static_cast<int32_t>(i) + 1;
    }
  }
  return 0;
}

// True only for a name, so a numeric second field is never swapped to the front.
bool IsMonthName(std::string_view field) { return Decimal(field) < 0 && MonthOf(field) > 0; }

bool DayFits(int32_t day, int32_t month) {
  if (day < 1 || day > 31) return false;
  // February is allowed the 29th whatever the year; the 30th is refused only for February, and the
  // 31st is allowed only for the seven long months.
  if (day <= 29) return true;
  if (day == 30) return month != 2;
  return month == 1 || month == 3 || month == 5 || month == 7 || month == 8 || month == 10 ||
         month == 12;
}

std::string Ordinal(int day) {
  // 11, 12 and 13, and also 111 to 113, take "th": 21 gives "21st", 12 gives "12th" and 112 gives
  // "112th".
  const int lastTwo = day % 100;
  const char* suffix = "th";
  if (lastTwo < 11 || lastTwo > 13) {
    if (day % 10 == 1) suffix = "st";
    if (day % 10 == 2) suffix = "nd";
    if (day % 10 == 3) suffix = "rd";
  }
  return std::to_string(day) + suffix;
}

bool Refuse(TNewTaskRefusal& refusal, TNewTaskField field, std::string message,
            const TOVNConfigData* item) {
  refusal.Field = field;
  refusal.Message = std::move(message);
  if (item != nullptr) {
    refusal.Message += kHelpSeparator;
    refusal.Message += item->GetHelpText();
  }
  return false;
}

}  // namespace

bool ReadDateText(std::string_view text, int32_t yearsAhead, int32_t currentYear, int32_t& date) {
  const std::string trimmed = TrimBlanks(text);
  date = 0;
  // Empty or blank text is accepted as date 0.
  if (trimmed.empty()) return true;
  std::vector<std::string> fields(1);
  for (const char c : trimmed) {
    // Separators split the fields; runs of separators, and leading ones, add no empty field.
    if (c == ' ' || c == ',' || c == '-' || c == '/') {
      if (!fields.back().empty()) fields.emplace_back();
    } else if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      // Refused only when a fourth field would get a character; a trailing separator after the
      // third field leaves an empty fourth, which the pop below removes.
      if (fields.size() > 3) return false;
      fields.back() += c;
    } else {
      return false;
    }
  }
  if (fields.back().empty()) fields.pop_back();
  // Missing fields become empty and fail Decimal later, so "1/2" gives year -1 and is refused.
  fields.resize(3);
  // Only digits make a compact date: "January" is a month name, not seven digits.
  const bool digits = Decimal(fields[0]) >= 0;
  // A seven-digit number gets a leading zero, so 1022024 becomes 01022024.
  if (digits && fields[0].size() == 7) fields[0].insert(0, "0");
  if (digits && fields[0].size() == 8) {
    const std::string compact = fields[0];
    // When the first two digits compare below "13", the number is read as MMDDYYYY, and otherwise
    // as YYYYMMDD. Both "01022024" and "20240102" give month 1, day 2, 2024.
    if (compact.substr(0, 2) < "13") {
      fields = {compact.substr(0, 2), compact.substr(2, 2), compact.substr(4, 4)};
    } else {
      fields = {compact.substr(4, 2), compact.substr(6, 2), compact.substr(0, 4)};
    }
  } else if (IsMonthName(fields[1])) {
    // A month name in the second place, as in "5 March 2024", is swapped to the front.
    std::swap(fields[0], fields[1]);
  }
  const int32_t month = MonthOf(fields[0]);
  const int32_t day = Decimal(fields[1]);
  int32_t year = Decimal(fields[2]);
  if (month == 0 || !DayFits(day, month) || year < 0) return false;
  if (year < 100) {
    // Two-digit years pivot on currentYear + 3. With 2024 the pivot is 27 and the century 20, so
    // 26 becomes 2026 and 27 becomes 1927.
    const int32_t pivot = (currentYear + 3) % 100;
    const int32_t century = (currentYear + 3) / 100;
    year += year < pivot ? century * 100 : (century - 1) * 100;
  } else if (year < 1901 || year > 2100) {
    return false;
  }
  // A year after currentYear + yearsAhead is refused, including one reached through the pivot.
  if (year > currentYear + yearsAhead) return false;
  date = PackDate(year, month, day);
  return true;
}

bool ReadTimeText(std::string_view text, int32_t& time) {
  const std::string trimmed = TrimBlanks(text);
  time = 0;
  if (trimmed.empty()) return true;
  std::array<std::string, 3> fields;
  std::size_t field = 0;
  std::size_t at = 0;
  // Digits and colons are read up to the first other character, and the rest becomes the suffix.
  for (; at < trimmed.size(); ++at) {
    const char c = trimmed[at];
    if (c == ':') {
      if (++field > 2) return false;
    } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      fields[field] += c;
    } else {
      break;
    }
  }
  std::string suffix;
  // Blanks are dropped from the suffix and it is upper-cased, so "p.m." and "P M" both match.
  for (const char c : trimmed.substr(at)) {
    if (c != ' ') suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // Minutes are required, so "9" alone gives minutes of -1 and is refused; seconds may be left
  // out.
  int32_t hours = Decimal(fields[0]);
  const int32_t minutes = Decimal(fields[1]);
  const int32_t seconds = fields[2].empty() ? 0 : Decimal(fields[2]);
  // Hours are checked against 0 to 23 before the suffix is applied, so "13:00 PM" passes here,
  // becomes 25 and is refused below.
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
    return false;
  }
  if (suffix == "AM" || suffix == "A.M.") {
    // 12 AM is midnight and 12 PM stays 12; 1:30 PM gives 13:30.
    if (hours == 12) hours = 0;
  } else if (suffix == "PM" || suffix == "P.M.") {
    if (hours != 12) hours += 12;
  } else if (!suffix.empty()) {
    return false;
  }
  if (hours > 23) return false;
  time = PackTime(hours, minutes, seconds, 0);
  return true;
}

std::vector<std::string> DayEntries(TDayMode mode) {
  std::vector<std::string> entries;
  // Week entries run from Sunday to Saturday; month entries run from "1st" to "31st" and then
  // "Last", 32 in all.
  if (mode == TDayMode::kWeek) {
    entries.assign(kDayNames.begin(), kDayNames.end());
    return entries;
  }
  for (int day = 1; day <= 31; ++day) entries.push_back(Ordinal(day));
  entries.emplace_back("Last");
  return entries;
}

int32_t DayFlagOfEntry(TDayMode mode, int entry) {
  // Maps a list position to a day flag: position 0 (Sunday or the 1st) is flag 1, and the month's
  // "Last" entry at position 31 is flag 0.
  if (mode == TDayMode::kMonth && entry == 31) return 0;
  return entry + 1;
}

std::vector<std::string> RepeatUnitTexts() {
  const TOVNTaskRepUnits units;
  std::vector<std::string> texts;
  // Units run from kYears through kSeconds, so index 0 of the units list is kYears.
  for (int32_t unit = repeat_units::kYears; unit <= repeat_units::kSeconds; ++unit) {
    texts.push_back(units.GetMemberName(unit));
  }
  return texts;
}

TRepeatMode ModeOfUnits(int32_t units) {
  // Weekly and monthly are units of their own outside the kYears to kSeconds range; any other
  // value means no repetition.
  if (units >= repeat_units::kYears && units <= repeat_units::kSeconds) return TRepeatMode::kEvery;
  if (units == repeat_units::kMonthly) return TRepeatMode::kMonthly;
  if (units == repeat_units::kWeekly) return TRepeatMode::kWeekly;
  return TRepeatMode::kNone;
}

TRepeatValues EveryValues(int32_t units, int32_t interval, bool fromCompleted) {
  TRepeatValues values;
  values.Mode = TRepeatMode::kEvery;
  values.FromCompleted = fromCompleted;
  // A stored rule of another kind falls back to every one day.
  if (ModeOfUnits(units) == TRepeatMode::kEvery) {
    values.UnitIndex = units - repeat_units::kYears;
    values.Interval = interval;
  } else {
    values.UnitIndex = repeat_units::kDays - repeat_units::kYears;
    values.Interval = 1;
  }
  return values;
}

TRepeatRule RuleOf(const TRepeatValues& values) {
  switch (values.Mode) {
    case TRepeatMode::kEvery:
      // The from-start flag is the inverse of the from-completed box.
      return {values.UnitIndex + repeat_units::kYears, values.Interval, !values.FromCompleted};
    case TRepeatMode::kWeekly:
      // Weekly and monthly rules carry no interval and always repeat from the start.
      return {repeat_units::kWeekly, 0, true};
    case TRepeatMode::kMonthly:
      return {repeat_units::kMonthly, 0, true};
    case TRepeatMode::kNone:
      break;
  }
  return {};
}

bool CheckNewTask(const TNewTaskEntry& entry, int32_t queueId, PackedDateTime now,
                  TOVNTaskDetails& work, TNewTaskRefusal& refusal) {
  if (!work.Command.IsValidValue(entry.Command)) {
    return Refuse(refusal, TNewTaskField::kCommand, "Invalid Task Command Name", &work.Command);
  }
  if (!work.Params.IsValidValue(entry.Params)) {
    return Refuse(refusal, TNewTaskField::kParams, "Invalid Task Command Line Parameters",
                  &work.Params);
  }
  // An empty title becomes "RQM Run Of " followed by the command, cut to the title's MaxLength.
  std::string title = TrimBlanks(entry.Title);
  if (title.empty()) {
    title = "RQM Run Of " + entry.Command;
    if (title.size() > static_cast<std::size_t>(work.Title.MaxLength)) {
      title.resize(static_cast<std::size_t>(work.Title.MaxLength));
    }
  }
  if (!work.Title.IsValidValue(title)) {
    return Refuse(refusal, TNewTaskField::kTitle, "Invalid Task Title", &work.Title);
  }
  // An empty date or time uses now; the parsed or default value must still pass the item's own
  // check.
  int32_t date = now.date;
  if ((!TrimBlanks(entry.Date).empty() &&
       !ReadDateText(entry.Date, kYearsAheadForNewTask, DateYear(now.date), date)) ||
      !work.TrigDate.IsValidValue(date)) {
    return Refuse(refusal, TNewTaskField::kDate, "Invalid Task Trigger Date", &work.TrigDate);
  }
  int32_t time = now.time;
  if ((!TrimBlanks(entry.Time).empty() && !ReadTimeText(entry.Time, time)) ||
      !work.TrigTime.IsValidValue(time)) {
    return Refuse(refusal, TNewTaskField::kTime, "Invalid Task Trigger Time", &work.TrigTime);
  }
  if (!work.TrigPath.IsValidValue(entry.TrigPath)) {
    return Refuse(refusal, TNewTaskField::kTrigPath, "Invalid Task Trigger Path", &work.TrigPath);
  }
  // The rule is made even for a task that does not repeat, and its units and interval are stored
  // with the task below.
  const TRepeatRule rule = RuleOf(entry.Repeat);
  // The interval and units are checked only for "Repeat Every".
  if (entry.Repeating && entry.Repeat.Mode == TRepeatMode::kEvery) {
    if (!work.RepFreq.IsValidValue(rule.Interval)) {
      return Refuse(refusal, TNewTaskField::kInterval, "Invalid Task Repeat Frequency",
                    &work.RepFreq);
    }
    // "None" is a member of the units but no unit to repeat by.
    if (ModeOfUnits(rule.Units) != TRepeatMode::kEvery || !work.RepUnits.IsValidValue(rule.Units)) {
      return Refuse(refusal, TNewTaskField::kUnits, "Invalid Task Repeat Units", &work.RepUnits);
    }
  }
  // The day checks read the masks held in work, not anything in the entry.
  if (entry.Repeating && entry.Repeat.Mode == TRepeatMode::kWeekly &&
      work.WeekMask.DayList().empty()) {
    return Refuse(refusal, TNewTaskField::kWeekDays,
                  "At Least One Day Must Be Selected for Weekly Repeating Task", nullptr);
  }
  if (entry.Repeating && entry.Repeat.Mode == TRepeatMode::kMonthly &&
      work.MonthMask.DayList().empty()) {
    return Refuse(refusal, TNewTaskField::kMonthDays,
                  "At Least One Day Must Be Selected for Monthly Repeating Task", nullptr);
  }
  // Whatever the controls let through, a repeating task goes out only with a rule the service
  // can follow: a kind of repetition chosen and, for "Repeat Every", an interval.
  const std::string_view fault =
      RepeatRuleFault(entry.Repeating, rule.Units, rule.Interval, work.WeekMask, work.MonthMask);
  if (!fault.empty()) {
    // The fault is placed on the radio buttons when no kind was chosen, and otherwise on the
    // interval.
    const TNewTaskField field = entry.Repeat.Mode == TRepeatMode::kNone ? TNewTaskField::kRepeatMode
                                                                        : TNewTaskField::kInterval;
    return Refuse(refusal, field, std::string(fault), nullptr);
  }
  RunControl control;
  // Blank duration text leaves the RunControl field at its default and passes.
  const auto duration = [](const std::string& text, int32_t max, int32_t& seconds) {
    if (TrimBlanks(text).empty()) return true;
    return ParseDurationText(TrimBlanks(text), max, seconds);
  };
  if (!duration(entry.TimeLimit, kMaxTimeLimitSeconds, control.timeLimit)) {
    return Refuse(refusal, TNewTaskField::kTimeLimit, "Invalid Task Time Limit", nullptr);
  }
  if (!ValidRetries(entry.Retries)) {
    return Refuse(refusal, TNewTaskField::kRetries, "Invalid Task Retries", nullptr);
  }
  control.retries = entry.Retries;
  if (!duration(entry.RetryDelay, kMaxRetryDelaySeconds, control.retryDelay)) {
    return Refuse(refusal, TNewTaskField::kRetryDelay, "Invalid Task Retry Delay", nullptr);
  }
  // why receives the parser's reason, which is appended to the message.
  if (std::string why; !ParseAfterText(entry.After, control.after, &why)) {
    return Refuse(refusal, TNewTaskField::kAfter, "Invalid Task Waits For List - " + why, nullptr);
  }
  // Nothing is written to work until every check has passed, so a refusal leaves work's values as
  // they were.
  work.Control = control;
  work.QueueId.Value = queueId;
  // A held entry gets the held status; every other entry is ready.
  work.Status.Value = entry.Held ? task_status::kHeld : task_status::kReady;
  work.Priority.Value = entry.Priority;
  work.TrigDate.Value = date;
  work.TrigTime.Value = time;
  work.Repeat.Value = entry.Repeating;
  work.RepUnits.Value = rule.Units;
  work.RepFreq.Value = rule.Interval;
  work.RepBegin.Value = rule.FromStart;
  work.ClientType.Value = 0;
  work.Title.Value = title;
  work.Command.Value = entry.Command;
  work.Params.Value = entry.Params;
  work.TrigPath.Value = entry.TrigPath;
  return true;
}

}  // namespace selvane::rqm
