// What the new task dialog decides without a window: typed dates and times, the day selection
// entries, the repeating controls' rule, and the checks of a new task in their order.

#include "rqm/task_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvane::rqm {
namespace {

// One row of the date table: the typed text, how many years past the current year a date may lie,
// whether ReadDateText should take it, and the packed YYYYMMDD value expected when it does.
struct DateCase {
  const char* text;
  int32_t yearsAhead;
  bool accepted;
  int32_t date;
};

// Every row passes 2025 as the current year, so the limits can be traced. With 3 years ahead
// "1/5/2028" is taken and "1/5/2029" refused; with 0 ahead "1/5/2026" is refused. The month comes
// before the day, so "13/1/2025" fails. "01052025" and "1052025" read as month, day, year, while
// "20250105" reads as year, month, day. Two-digit years go up to 2027 here: "27" gives 2027 but
// "28" gives 1928. "2/29/2027" is taken, while "2/30" and "4/31" are not. Empty text is taken and
// gives 0.
TEST(TaskEntryTest, DateTexts) {
  const DateCase cases[] = {
      {"", 3, true, 0},
      {"  5 Jan 2025 ", 3, true, 20250105},
      {"Jan 5, 2025", 3, true, 20250105},
      {"1/5/2025", 3, true, 20250105},
      {"january-5-2025", 3, true, 20250105},
      {"01052025", 3, true, 20250105},
      {"1052025", 3, true, 20250105},
      {"20250105", 3, true, 20250105},
      {"5 jan 25", 3, true, 20250105},
      // Two-digit years fall in the hundred years ending with the current year plus three.
      {"1/5/27", 3, true, 20270105},
      {"1/5/28", 3, true, 19280105},
      {"2/29/2027", 3, true, 20270229},
      {"2/30/2025", 3, false, 0},
      {"4/31/2025", 3, false, 0},
      {"12/31/2025", 3, true, 20251231},
      {"13/1/2025", 3, false, 0},
      {"Foo 5 2025", 3, false, 0},
      {"1/5", 3, false, 0},
      {"1/5/2025/1", 3, false, 0},
      {"1.5.2025", 3, false, 0},
      {"1/5/1900", 3, false, 0},
      {"1/5/2029", 3, false, 0},
      {"1/5/2028", 3, true, 20280105},
      {"1/5/2026", 0, false, 0},
      {"1/5/2025", 0, true, 20250105},
  };
  for (const DateCase& c : cases) {
    // Starts at -1, so an accepted row whose reader never writes the value fails even where 0 is
    // expected. Refused rows leave it unchecked.
    int32_t date = -1;
    EXPECT_EQ(c.accepted, ReadDateText(c.text, c.yearsAhead, 2025, date)) << c.text;
    if (c.accepted) {
      EXPECT_EQ(c.date, date) << c.text;
    }
  }
}

// Times come back packed as HHMMSS plus two trailing digits, all zero here: " 13:05 " gives
// 13050000 and "1:05:09 pm" gives 13050900. With a suffix, 12 pm stays 12 and 12 am becomes 0, so
// "12:30:00 am" gives 300000. Dotted "A.M." and "P.M." count the same, with or without a space
// before them. Empty text gives 0.
TEST(TaskEntryTest, TimeTexts) {
  const std::pair<const char*, int32_t> accepted[] = {
      {"", 0},
      {" 13:05 ", 13050000},
      {"1:05:09 pm", 13050900},
      {"12:30:00 pm", 12300000},
      {"12:30:00 am", 300000},
      {"9:15 A.M.", 9150000},
      {"11:59:59P.M.", 23595900},
  };
  for (const auto& [text, value] : accepted) {
    int32_t time = -1;
    EXPECT_TRUE(ReadTimeText(text, time)) << text;
    EXPECT_EQ(value, time) << text;
  }
  // Refused here: hour 24, minute or second 60, a missing hour, a lone hour, an hour past 12 with
  // a suffix, an unknown suffix, text after the suffix, and a fourth part.
  for (const char* text :
       {"24:00", "13:60", "1:00:60", ":30", "7", "13:00 pm", "9:00 xm", "9:00 am:", "1:2:3:4"}) {
    int32_t time = 0;
    EXPECT_FALSE(ReadTimeText(text, time)) << text;
  }
}

// Week entries run Sunday to Saturday, and each one's flag is its index plus one, 1 to 7. Month
// entries are 31 ordinals and a final "Last". The ordinal at index 30 has flag 31 and "Last" has
// flag 0. The sample covers the suffix rule, with 11th to 13th against 1st to 3rd and 21st to
// 23rd.
TEST(TaskEntryTest, DayEntriesAndFlags) {
  const std::vector<std::string> week = DayEntries(TDayMode::kWeek);
  ASSERT_EQ(7u, week.size());
  EXPECT_EQ("Sunday", week.front());
  EXPECT_EQ("Saturday", week.back());
  EXPECT_EQ(1, DayFlagOfEntry(TDayMode::kWeek, 0));
  EXPECT_EQ(7, DayFlagOfEntry(TDayMode::kWeek, 6));
  const std::vector<std::string> month = DayEntries(TDayMode::kMonth);
  ASSERT_EQ(32u, month.size());
  const std::vector<std::string> some = {month[0],  month[1],  month[2],  month[3],
                                         month[10], month[11], month[12], month[20],
                                         month[21], month[22], month[30], month[31]};
  EXPECT_EQ((std::vector<std::string>{"1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st",
                                      "22nd", "23rd", "31st", "Last"}),
            some);
  EXPECT_EQ(31, DayFlagOfEntry(TDayMode::kMonth, 30));
  EXPECT_EQ(0, DayFlagOfEntry(TDayMode::kMonth, 31));
}

TEST(TaskEntryTest, RepeatingControlsRule) {
  EXPECT_EQ((std::vector<std::string>{"Years", "Days", "Hours", "Minutes", "Seconds"}),
            RepeatUnitTexts());
  // "Repeat Every" shows a stored unit again, else 1 in "Days".
  const TRepeatValues stored = EveryValues(repeat_units::kHours, 6, true);
  // "Hours" sits at index 2 of the five unit texts above, so a stored hourly rule reopens at that
  // index with its interval of 6.
  EXPECT_EQ(2, stored.UnitIndex);
  EXPECT_EQ(6, stored.Interval);
  const TRepeatValues fresh = EveryValues(repeat_units::kWeekly, 0, false);
  // Weekly is not among the five texts. With the third argument false, the values fall back to
  // index 1, "Days", and an interval of 1 rather than the 0 passed in.
  EXPECT_EQ(1, fresh.UnitIndex);
  EXPECT_EQ(1, fresh.Interval);

  // The control values are, in order, mode, interval, unit index and the from-start flag, as the
  // checked results show: index 2 maps back to hours and the interval of 6 is kept. An interval
  // rule comes out with FromStart false even when the flag is set.
  const TRepeatRule every = RuleOf({TRepeatMode::kEvery, 6, 2, true});
  EXPECT_EQ(repeat_units::kHours, every.Units);
  EXPECT_EQ(6, every.Interval);
  EXPECT_FALSE(every.FromStart);
  // Switching an interval rule to weekly keeps no interval.
  const TRepeatRule weekly = RuleOf({TRepeatMode::kWeekly, 6, 2, true});
  EXPECT_EQ(repeat_units::kWeekly, weekly.Units);
  EXPECT_EQ(0, weekly.Interval);
  // Unlike the interval rule, the weekly one keeps the from-start flag it was given.
  EXPECT_TRUE(weekly.FromStart);
  // A monthly rule needs no unit index, so -1 is taken. ModeOfUnits maps units back to a mode, and
  // 0 units mean no repetition.
  EXPECT_EQ(repeat_units::kMonthly, RuleOf({TRepeatMode::kMonthly, 0, -1, false}).Units);
  EXPECT_EQ(TRepeatMode::kMonthly, ModeOfUnits(repeat_units::kMonthly));
  EXPECT_EQ(TRepeatMode::kNone, ModeOfUnits(0));
}

// A new-task entry that passes every check. Each refusal case below changes it in one place, so
// only the step under test fails. Its trigger, 1/5/2025 at 1:05 pm, lies two days after kNow.
TNewTaskEntry GoodEntry() {
  TNewTaskEntry entry;
  entry.Command = "hello.bat";
  entry.Date = "1/5/2025";
  entry.Time = "1:05 pm";
  return entry;
}

// The current moment handed to CheckNewTask: packed date 20250103 and packed time 9300000, which
// is 9:30:00 in the layout ReadTimeText gives. Empty date and time fields take these values.
constexpr PackedDateTime kNow{20250103, 9300000};

// One refusal: a name for messages, a change made to the good entry and the work details, the
// field CheckNewTask should name, the text the message must begin with, and whether help text
// follows a "\r\n\n" break.
struct RefusalCase {
  const char* name;
  void (*change)(TNewTaskEntry&, TOVNTaskDetails&);
  TNewTaskField field;
  const char* message;
  bool helpText;
};

// The cases run in the order CheckNewTask checks, and each entry is otherwise good, so a case
// passes only if its own step is reached and refuses. Help text follows in the first group, from
// command through units, and not in the rest. "2/29/2025" passes the text reading, as "2/29/2027"
// did in the date table, and is refused by a later step under the same field and message.
TEST(TaskEntryTest, NewTaskRefusalsInOrder) {
  const RefusalCase cases[] = {
      {"command", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.Command = "hello"; },
       TNewTaskField::kCommand, "Invalid Task Command Name", true},
      // The first failing step wins: a bad command hides a bad date.
      {"command first",
       [](TNewTaskEntry& e, TOVNTaskDetails&) {
         e.Command = "";
         e.Date = "nonsense";
       },
       TNewTaskField::kCommand, "Invalid Task Command Name", true},
      {"params", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.Params = "caf\xe9"; },
       TNewTaskField::kParams, "Invalid Task Command Line Parameters", true},
      {"title", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.Title = "ab"; }, TNewTaskField::kTitle,
       "Invalid Task Title", true},
      {"date text", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.Date = "2/30/2025"; },
       TNewTaskField::kDate, "Invalid Task Trigger Date", true},
      {"date item", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.Date = "2/29/2025"; },
       TNewTaskField::kDate, "Invalid Task Trigger Date", true},
      {"time", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.Time = "25:00"; }, TNewTaskField::kTime,
       "Invalid Task Trigger Time", true},
      {"trigger path", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.TrigPath = "\xe9t\xe9"; },
       TNewTaskField::kTrigPath, "Invalid Task Trigger Path", true},
      {"interval",
       [](TNewTaskEntry& e, TOVNTaskDetails&) {
         e.Repeating = true;
         // With unit index 1, "Days", an interval of 5000 gets the frequency refusal. An interval
         // of 0, further down, is refused under the same field by a later step with another
         // message.
         e.Repeat = {TRepeatMode::kEvery, 5000, 1, false};
       },
       TNewTaskField::kInterval, "Invalid Task Repeat Frequency", true},
      {"units",
       [](TNewTaskEntry& e, TOVNTaskDetails&) {
         e.Repeating = true;
         // A valid interval with unit index -1 gets the units refusal.
         e.Repeat = {TRepeatMode::kEvery, 2, -1, false};
       },
       TNewTaskField::kUnits, "Invalid Task Repeat Units", true},
      {"week days",
       [](TNewTaskEntry& e, TOVNTaskDetails&) {
         e.Repeating = true;
         // No weekday is set in the fresh work details' WeekMask, so the weekly rule is refused
         // for having no day.
         e.Repeat.Mode = TRepeatMode::kWeekly;
       },
       TNewTaskField::kWeekDays, "At Least One Day Must Be Selected for Weekly Repeating Task",
       false},
      {"month days",
       [](TNewTaskEntry& e, TOVNTaskDetails& w) {
         e.Repeating = true;
         e.Repeat.Mode = TRepeatMode::kMonthly;
         // A weekday set in WeekMask does not satisfy a monthly rule: the entry is still refused
         // for having no month day.
         w.WeekMask.SetDay(2, true);
       },
       TNewTaskField::kMonthDays, "At Least One Day Must Be Selected for Monthly Repeating Task",
       false},
      // Rules the service could not follow: no kind of repetition chosen, or an interval of 0.
      {"no repetition chosen",
       [](TNewTaskEntry& e, TOVNTaskDetails&) {
         e.Repeating = true;
         // A repeating entry whose mode is none passes every earlier check and is refused under
         // the repeat-mode field.
         e.Repeat = {TRepeatMode::kNone, 0, -1, false};
       },
       TNewTaskField::kRepeatMode, "No Repeat Unit Selected", false},
      {"every 0 days",
       [](TNewTaskEntry& e, TOVNTaskDetails&) {
         e.Repeating = true;
         // An interval of 0 with a valid unit reaches this later step and gets its own message,
         // without help text.
         e.Repeat = {TRepeatMode::kEvery, 0, 1, false};
       },
       TNewTaskField::kInterval, "Repeating Frequency Not Specified", false},
      {"time limit", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.TimeLimit = "90 minutes"; },
       TNewTaskField::kTimeLimit, "Invalid Task Time Limit", false},
      {"time limit beyond 100 days",
       [](TNewTaskEntry& e, TOVNTaskDetails&) { e.TimeLimit = "101d"; }, TNewTaskField::kTimeLimit,
       "Invalid Task Time Limit", false},
      {"retries", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.Retries = 11; },
       TNewTaskField::kRetries, "Invalid Task Retries", false},
      {"retry delay", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.RetryDelay = "2d"; },
       TNewTaskField::kRetryDelay, "Invalid Task Retry Delay", false},
      {"after", [](TNewTaskEntry& e, TOVNTaskDetails&) { e.After = "1:42;2:7"; },
       TNewTaskField::kAfter,
       "Invalid Task Waits For List - After Entry \"1:42;2:7\" Is Not Queue:Task", false},
  };
  // Each case starts from a fresh good entry and fresh work details, so no change carries over to
  // the next case.
  for (const RefusalCase& c : cases) {
    TNewTaskEntry entry = GoodEntry();
    TOVNTaskDetails work;
    c.change(entry, work);
    TNewTaskRefusal refusal;
    // 7 is the queue number; the fill test below shows it stored as QueueId.
    EXPECT_FALSE(CheckNewTask(entry, 7, kNow, work, refusal)) << c.name;
    EXPECT_EQ(c.field, refusal.Field) << c.name;
    const std::string message = refusal.Message;
    // find returning 0 means the message begins with the expected text; detail after it, such as
    // the After entry quoted, is allowed.
    EXPECT_EQ(0u, message.find(c.message)) << c.name << ": " << message;
    // The help flag is read by looking for the "\r\n\n" break anywhere in the message.
    EXPECT_EQ(c.helpText, message.find("\r\n\n") != std::string::npos) << c.name;
  }
}

TEST(TaskEntryTest, NewTaskFillsTheWorkTask) {
  // Empty title, date and time: "RQM Run Of " and the command, cut to 30, today and now.
  TNewTaskEntry entry;
  // The title keeps 30 characters in all: the 11 of "RQM Run Of " and the first 19 of the command,
  // "a_rather_long_comma".
  entry.Command = "a_rather_long_command_name.bat";
  // Held makes the task start with task_status::kHeld; the weekly entry below is not held and
  // starts ready.
  entry.Held = true;
  entry.Priority = 2;
  TOVNTaskDetails work;
  TNewTaskRefusal refusal;
  ASSERT_TRUE(CheckNewTask(entry, 7, kNow, work, refusal)) << refusal.Message;
  EXPECT_EQ("RQM Run Of a_rather_long_comma", work.Title.Value.str());
  EXPECT_EQ(kNow.date, work.TrigDate.Value);
  EXPECT_EQ(kNow.time, work.TrigTime.Value);
  EXPECT_EQ(7, work.QueueId.Value);
  EXPECT_EQ(task_status::kHeld, work.Status.Value);
  EXPECT_EQ(2, work.Priority.Value);
  EXPECT_FALSE(work.Repeat.Value);
  // The new task does not repeat, and its client type is 0.
  EXPECT_EQ(0, work.ClientType.Value);

  TNewTaskEntry weekly = GoodEntry();
  // Spaces before and after the title are dropped and the inner space is kept.
  weekly.Title = "  Weekly run  ";
  weekly.Repeating = true;
  weekly.Repeat = {TRepeatMode::kWeekly, 0, -1, true};
  TOVNTaskDetails weeklyWork;
  // Days 2 and 6 are set in the week mask of the work details; the weekly check reads the days
  // from there, not from the entry.
  weeklyWork.WeekMask.SetDay(2, true);
  weeklyWork.WeekMask.SetDay(6, true);
  ASSERT_TRUE(CheckNewTask(weekly, 7, kNow, weeklyWork, refusal)) << refusal.Message;
  EXPECT_EQ("Weekly run", weeklyWork.Title.Value.str());
  // The typed date and time are stored packed: 1/5/2025 as 20250105 and 1:05 pm as 13050000.
  EXPECT_EQ(20250105, weeklyWork.TrigDate.Value);
  EXPECT_EQ(13050000, weeklyWork.TrigTime.Value);
  EXPECT_EQ(task_status::kReady, weeklyWork.Status.Value);
  EXPECT_TRUE(weeklyWork.Repeat.Value);
  EXPECT_EQ(repeat_units::kWeekly, weeklyWork.RepUnits.Value);
  EXPECT_EQ(0, weeklyWork.RepFreq.Value);
  EXPECT_TRUE(weeklyWork.RepBegin.Value);

  TNewTaskEntry controlled = GoodEntry();
  // Outer spaces are dropped and hours and minutes add up: 1h30m is 90 minutes, stored as 5400
  // seconds. The wording "90 minutes" is refused in the case table, as is "101d", past 100 days.
  controlled.TimeLimit = " 1h30m ";
  controlled.Retries = 3;
  // "30" gives a retry delay of 30, while "2d" is refused in the case table. 3 retries pass, while
  // 11 is refused.
  controlled.RetryDelay = "30";
  // The waits-for list takes queue:task pairs parted by commas, with spaces allowed, and AfterText
  // writes it back without spaces. A semicolon as the separator is refused.
  controlled.After = "1:42, 2:7";
  TOVNTaskDetails controlledWork;
  ASSERT_TRUE(CheckNewTask(controlled, 7, kNow, controlledWork, refusal)) << refusal.Message;
  EXPECT_EQ(5400, controlledWork.Control.timeLimit);
  EXPECT_EQ(3, controlledWork.Control.retries);
  EXPECT_EQ(30, controlledWork.Control.retryDelay);
  EXPECT_EQ(AfterText(controlledWork.Control.after), "1:42,2:7");
}

}  // namespace
}  // namespace selvane::rqm
