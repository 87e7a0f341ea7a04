#pragma once
// What the new task dialog and the editor's repeating page decide, without a window: reading
// typed date and time texts, the day selection list's entries, the repeating controls' values,
// and the new task dialog's checks in their order with the message and the field to focus,
// filling the work task from which the add-task block is built. Pure functions (the dialog
// passes today's date and the time of day).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_routines.h"
#include "model/task_details.h"

namespace selvane::rqm {

// A typed date: blanks around it are ignored; "5 Jan 2008", "Jan 5, 2008", "1/5/2008",
// "01052008" and "20080105" all give 20080105. Two-digit years fall in the hundred years that
// end with the current year plus three. The year must not pass `currentYear + yearsAhead`.
// An empty text gives 0. False when the text is no date.
bool ReadDateText(std::string_view text, int32_t yearsAhead, int32_t currentYear, int32_t& date);
// A typed time of day: "13:05", "1:05:09 pm", "12:30 a.m."; an empty text gives 0. False
// when the text is no time.
bool ReadTimeText(std::string_view text, int32_t& time);

// The entries of the day selection list: the day names Sunday to Saturday (entry i is week
// flag i + 1), or "1st" to "31st" and "Last" (entry i is month flag i + 1, "Last" flag 0).
enum class TDayMode { kWeek, kMonth };
std::vector<std::string> DayEntries(TDayMode mode);
int32_t DayFlagOfEntry(TDayMode mode, int entry);

// The repeat unit texts "Years" to "Seconds" (units 1 to 5), in list order.
std::vector<std::string> RepeatUnitTexts();

// The repeating controls: which radio button is chosen and what its fields hold.
enum class TRepeatMode { kNone, kEvery, kWeekly, kMonthly };
struct TRepeatValues {
  TRepeatMode Mode = TRepeatMode::kNone;
  int32_t Interval = 0;
  // Position in RepeatUnitTexts, -1 for none.
  int UnitIndex = -1;
  bool FromCompleted = false;
};
// The mode shown for stored repeat units (1 to 5 every, 6 monthly, 7 weekly, else none).
TRepeatMode ModeOfUnits(int32_t units);
// What "Repeat Every" shows: the stored unit and interval when the units are 1 to 5, else
// interval 1 in "Days".
TRepeatValues EveryValues(int32_t units, int32_t interval, bool fromCompleted);
// Units, interval and repeat-from-start flag as stored for the chosen controls: the unit
// position plus 1 with the interval and the opposite of the from-completed box for "Repeat
// Every"; 7 or 6 with interval 0 and from the start for weekly and monthly; 0 for none.
struct TRepeatRule {
  int32_t Units = 0;
  int32_t Interval = 0;
  bool FromStart = false;
};
TRepeatRule RuleOf(const TRepeatValues& values);

// The new task dialog's controls, as typed.
enum class TNewTaskField {
  kNone,
  kCommand,
  kParams,
  kTitle,
  kDate,
  kTime,
  kTrigPath,
  kRepeatMode,
  kInterval,
  kUnits,
  kWeekDays,
  kMonthDays,
  kTimeLimit,
  kRetries,
  kRetryDelay,
  kAfter
};
struct TNewTaskEntry {
  std::string Command;
  std::string Params;
  std::string Title;
  std::string Date;
  std::string Time;
  std::string TrigPath;
  int32_t Priority = 5;
  bool Held = false;
  bool Repeating = false;
  TRepeatValues Repeat;
  // Run control: durations as "90m", "30s" or seconds (blank: none), the After list as
  // "1:42,2:7".
  std::string TimeLimit;
  int32_t Retries = 0;
  std::string RetryDelay;
  std::string After;
};
// A refused entry: the message to show and the control to focus.
struct TNewTaskRefusal {
  TNewTaskField Field = TNewTaskField::kNone;
  std::string Message;
};

// Checks `entry` step by step, stopping at the first failure (false, `refusal` set), and fills
// `work` (whose week and month masks hold the chosen days) for queue `queueId`: an empty
// title becomes "RQM Run Of " and the command, empty date and time become `now`; the run
// control goes into the work task's Control.
bool CheckNewTask(const TNewTaskEntry& entry, int32_t queueId, PackedDateTime now,
                  TOVNTaskDetails& work, TNewTaskRefusal& refusal);

}  // namespace selvane::rqm
