/*
 * Maps the settings of the service, a queue, a task or a user to names, and turns each item's
 * value into a listing field or back from text. The four builders return NamedSetting entries that
 * point into the objects passed in, so those objects must outlive the vectors. FindSetting looks a
 * name up in such a vector. ItemField and SettingsRecord show values, and SetItemText writes
 * parsed text into an item's Value or CommittedValue. Both directions pick an item's kind by
 * dynamic_cast and test the more specific kinds first, so that text a listing shows reads back
 * into the same item.
 */
#include "tools/named_settings.h"

#include <optional>

#include "common/shell_words.h"
#include "common/text_routines.h"
#include "common/yes_no_word.h"
#include "items/repeat_rule.h"
#include "tools/task_options.h"

namespace selvane {
namespace {

// Reduces a name to the key that names are compared by: blanks, '-' and '_' are dropped, then the
// rest is upper-cased, so "purge-keep_done", "Purge Keep Done" and "PurgeKeepDone" all give
// "PURGEKEEPDONE".
std::string NameKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c != ' ' && c != '-' && c != '_') key += c;
  }
  return UpperText(key);
}

// The setting is updatable exactly when the item requires some right other than kNoRemote. The
// pointer refers into the caller's object, not to a copy.
NamedSetting Setting(std::string name, TOVNConfigData& item) {
  return NamedSetting{std::move(name), &item, item.RequiredRight() != kNoRemote};
}

// Writes either to the item's CommittedValue (the value an update says it last saw) or to its
// Value, so one parser serves both an expected old value and a new one.
template <typename Item, typename Value>
void Put(Item& item, const Value& value, bool committed) {
  (committed ? item.CommittedValue : item.Value) = value;
}

// The item's own true and false texts are tried first, ignoring case, so whatever a listing shows
// for a flag reads back. Any other word goes to ParseYesNoWord, which decides alone.
bool ParseFlag(const TOVNBooleanItem& item, std::string_view text, bool& value) {
  const std::string upper = UpperText(text);
  if (upper == UpperText(item.TrueText())) {
    value = true;
    return true;
  }
  if (upper == UpperText(item.FalseText())) {
    value = false;
    return true;
  }
  return ParseYesNoWord(text, value);
}

// A member name, ignoring case, gives its index: with members Ready and Held, "held" gives 1.
// Failing that, a number is taken only when GetMemberName gives a non-empty name for it, so a
// number outside the set is refused.
bool ParseMember(const TOVNIntegerSetItem& item, std::string_view text, int32_t& value) {
  const std::string upper = UpperText(text);
  const auto members = item.Members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (UpperText(members[i]) == upper) {
      value = static_cast<int32_t>(i);
      return true;
    }
  }
  return ParseInt32(text, value) && !item.GetMemberName(value).empty();
}

// Copies each day's Value from a freshly parsed mask into the target mask's Value or
// CommittedValue. Both masks are of one type, so their Days have the same size.
template <typename Mask>
void PutDays(Mask& mask, const Mask& from, bool committed) {
  for (std::size_t i = 0; i < mask.Days.size(); ++i)
    Put(mask.Days[i], from.Days[i].Value, committed);
}

// Reads a rule text into `rule`. A new rule (not `committed`) must also be one the service can
// follow; otherwise `fault` says why, as the service would. Nothing changes on a refusal.
bool SetRule(TOVNTaskRepeating& rule, std::string_view text, bool committed, std::string& fault) {
  // Every part is parsed into locals first, so a refusal at any step leaves `rule` as it was.
  RepeatRuleFields fields;
  int32_t units = 0;
  TOVNTaskWeekMask week;
  TOVNTaskMonthMask month;
  if (!ParseRepeatRule(text, fields) || !ParseMember(rule.RepUnits, fields.units, units) ||
      !week.SetFromText(fields.weekMask) || !month.SetFromText(fields.monthMask)) {
    return false;
  }
  // A committed rule is what the service already holds, so only a new rule is checked against what
  // the service will follow.
  if (!committed) {
    fault = RepeatRuleFault(fields.repeat, units, fields.frequency, week, month);
    if (!fault.empty()) return false;
  }
  Put(rule, fields.repeat, committed);
  Put(rule.RepBegin, fields.fromBegin, committed);
  Put(rule.RepFreq, fields.frequency, committed);
  Put(rule.RepUnits, units, committed);
  PutDays(rule.WeekMask, week, committed);
  PutDays(rule.MonthMask, month, committed);
  return true;
}

}  // namespace

// Each name is the member of the model it points to. The vector stays usable only while `m` lives.
std::vector<NamedSetting> SystemSettings(ClientModel& m) {
  return {Setting("SystemPoll", m.SystemPoll),
          Setting("MaxRunning", m.MaxRunning),
          Setting("IPSecurity", m.IPSecurity),
          Setting("DefQueuePoll", m.DefQueuePoll),
          Setting("DefaultTaskFolder", m.DefaultTaskFolder),
          Setting("BackupCycle", m.BackupCycle),
          Setting("BackupOnStart", m.BackupOnStart),
          Setting("BackupFolder", m.BackupFolder),
          Setting("LogSecurity", m.LogSecurity),
          Setting("LogExceptions", m.LogExceptions),
          Setting("LogCoreAudit", m.LogCoreAudit),
          Setting("LogUserAudit", m.LogUserAudit),
          Setting("LogTaskAudit", m.LogTaskAudit),
          Setting("LogHttpAudit", m.LogHttpAudit),
          Setting("LogHttpTrace", m.LogHttpTrace),
          Setting("LogBTSAudit", m.LogBTSAudit),
          Setting("StartUpDelay", m.StartUpDelay),
          Setting("PurgeTasks", m.PurgeTasks),
          Setting("PurgeTasksAuto", m.PurgeTasksAuto),
          Setting("PurgeOnTaskEnd", m.PurgeOnTaskEnd),
          Setting("PurgeTimeOfDay", m.PurgeTimeOfDay),
          Setting("PurgeArchive", m.PurgeArchive),
          Setting("PurgeKeepBasis", m.PurgeKeepBasis),
          Setting("PurgeKeepAbort", m.PurgeKeepAbort),
          Setting("PurgeKeepCancel", m.PurgeKeepCancel),
          Setting("PurgeKeepDone", m.PurgeKeepDone),
          Setting("PurgeKeepFailed", m.PurgeKeepFailed),
          Setting("LastPurgeDate", m.LastPurgeDate)};
}

std::vector<NamedSetting> QueueSettings(ClientQueue& q) {
  return {Setting("QueueId", q.QueueId), Setting("Title", q.Title),
          Setting("Status", q.Status),   Setting("RunStatus", q.RunStatus),
          Setting("Poll", q.Poll),       Setting("TaskFolder", q.TaskFolder),
          Setting("Type", q.Type),       Setting("Version", q.Version)};
}

std::vector<NamedSetting> TaskSettings(ClientTask& t) {
  return {Setting("TaskId", t.TaskId),
          Setting("Title", t.Title),
          Setting("Status", t.Status),
          Setting("Command", t.Command),
          Setting("Params", t.Params),
          Setting("Priority", t.Priority),
          Setting("SchedDate", t.SchedDate),
          Setting("SchedTime", t.SchedTime),
          Setting("TrigDate", t.TrigDate),
          Setting("TrigTime", t.TrigTime),
          Setting("TrigPath", t.TrigPath),
          Setting("Repeating", t.Repeating),
          Setting("SubUser", t.SubUser),
          Setting("SubIPV4", t.SubIPV4),
          Setting("SubDate", t.SubDate),
          Setting("SubTime", t.SubTime),
          Setting("RunQueueId", t.RunQueueId),
          Setting("OrigTaskId", t.OrigTaskId),
          Setting("RunId", t.RunId),
          Setting("RunHost", t.RunHost),
          Setting("RunBegDate", t.RunBegDate),
          Setting("RunBegTime", t.RunBegTime),
          Setting("RunEndDate", t.RunEndDate),
          Setting("RunEndTime", t.RunEndTime),
          Setting("RunStatus", t.RunStatus),
          Setting("ClientType", t.ClientType),
          Setting("Version", t.Version),
          Setting("TimeLimit", t.TimeLimit),
          Setting("Retries", t.Retries),
          Setting("RetryDelay", t.RetryDelay),
          Setting("After", t.After)};
}

std::vector<NamedSetting> UserSettings(TOVNUserRights& u) {
  std::vector<NamedSetting> settings = {Setting("UserId", u.UserId),
                                        Setting("UserName", u.UserName),
                                        Setting("UserTitle", u.UserTitle),
                                        Setting("PasswordHash", u.PasswordHash),
                                        Setting("ForceNewPassword", u.ForceNewPassword),
                                        Setting("Deleted", u.Deleted),
                                        Setting("Version", u.Version)};
  // Rights are changed through the user's record, each by its right name.
  for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
    // Slots run from 1 to kSlots. Unlike the fixed fields above, every listed right is marked
    // updatable, and a slot whose right has no name is left out.
    TOVNAccessRightItem& right = *u.UserRights.RightAt(slot);
    if (!right.RightName.empty()) settings.push_back({right.RightName, &right, true});
  }
  return settings;
}

// Returns the first setting whose key matches, so if a right's name keyed the same as a fixed
// field, the fixed field, listed first, wins. The pointer is into `settings` and lasts only as
// long as the vector does.
const NamedSetting* FindSetting(const std::vector<NamedSetting>& settings, std::string_view name) {
  const std::string key = NameKey(name);
  for (const NamedSetting& setting : settings) {
    if (NameKey(setting.name) == key) return &setting;
  }
  return nullptr;
}

// The repeating rule is tested first, and the set, date and time kinds before the plain integer,
// so each of them gets its own text form rather than a bare number. Anything else shows
// GetValueText.
Field ItemField(const std::string& name, const TOVNConfigData& item) {
  if (const auto* rule = dynamic_cast<const TOVNTaskRepeating*>(&item)) {
    return TextField(name, rule->RepeatUpdateText(false));
  }
  if (const auto* flag = dynamic_cast<const TOVNBooleanItem*>(&item)) {
    return FlagField(name, flag->Value, flag->GetValueText());
  }
  if (const auto* set = dynamic_cast<const TOVNIntegerSetItem*>(&item)) {
    return TextField(name, set->GetValueName());
  }
  if (const auto* date = dynamic_cast<const TOVNLongDateItem*>(&item)) {
    return TextField(name, DateText(date->Value));
  }
  if (const auto* time = dynamic_cast<const TOVNLongTimeItem*>(&item)) {
    return TextField(name, TimeText(time->Value));
  }
  if (const auto* number = dynamic_cast<const TOVNIntegerItem*>(&item)) {
    return NumberField(name, number->Value);
  }
  return TextField(name, item.GetValueText());
}

// One field per setting, in the order of `settings`. Every setting's item must be non-null, as the
// builders above make them.
Record SettingsRecord(const std::vector<NamedSetting>& settings) {
  Record record;
  for (const NamedSetting& setting : settings) {
    record.push_back(ItemField(setting.name, *setting.item));
  }
  return record;
}

// `fault` stays empty unless a branch has its own message. `ok` stays false for a kind that no
// branch handles, which then gets the generic message at the end.
bool SetItemText(TOVNConfigData& item, std::string_view text, bool committed, std::string& error) {
  bool ok = false;
  std::string fault;
  if (auto* rule = dynamic_cast<TOVNTaskRepeating*>(&item)) {
    ok = SetRule(*rule, text, committed, fault);
  } else if (auto* flag = dynamic_cast<TOVNBooleanItem*>(&item)) {
    bool value = false;
    ok = ParseFlag(*flag, text, value);
    if (ok) Put(*flag, value, committed);
  } else if (auto* string = dynamic_cast<TOVNStringItem*>(&item)) {
    // Any text longer than ShortText::kMaxLength is refused for every string item, committed or
    // new.
    ok = text.size() <= ShortText::kMaxLength;
    // New parameters must split into arguments, as the service checks.
    if (ok && !committed && dynamic_cast<const TOVNTaskParams*>(&item) != nullptr) {
      fault = ShellWordsFault(text);
      ok = fault.empty();
      if (!ok) fault = item.GetCaption() + ": " + fault;
    }
    if (ok) Put(*string, ShortText(text), committed);
  } else if (auto* number = dynamic_cast<TOVNIntegerItem*>(&item)) {
    int32_t value = 0;
    if (const auto* set = dynamic_cast<const TOVNIntegerSetItem*>(&item)) {
      ok = ParseMember(*set, text, value);
    } else if (dynamic_cast<const TOVNLongDateItem*>(&item) != nullptr) {
      // "0" stands for no date. It is taken as the number 0 without going through the date parser.
      ok = text == "0" || ParseDateText(text, value);
    } else if (dynamic_cast<const TOVNLongTimeItem*>(&item) != nullptr) {
      ok = ParseTimeText(text, value);
    } else if (dynamic_cast<const TOVNTaskTimeLimit*>(&item) != nullptr ||
               dynamic_cast<const TOVNTaskRetryDelay*>(&item) != nullptr) {
      // Seconds, or a duration such as "90m" or "1h30m".
      ok = ParseDurationText(text, INT32_MAX, value);
    } else {
      // Only a plain integer is range-checked, and only a new one, since a committed value is what
      // the service held. Example: 99 for an item taking 1 to 60 with ZeroAllowed gives "99 is out
      // of range for <caption>: it takes 1 to 60, or 0".
      ok = ParseInt32(text, value);
      // A new value is checked against the item's own range before the service is asked.
      if (ok && !committed && !number->IsValidValue(value)) {
        ok = false;
        fault = std::to_string(value) + " is out of range for " + item.GetCaption() +
                ": it takes " + std::to_string(number->MinValue) + " to " +
                std::to_string(number->MaxValue) + (number->ZeroAllowed ? ", or 0" : "");
      }
    }
    // Set, date, time, duration and plain values all end here. Each is written only when its parse
    // succeeded.
    if (ok) Put(*number, value, committed);
  }
  if (!ok) {
    // Without a branch's own message, the error quotes the text, for example: "abc" is not a value
    // of <caption>.
    error = fault.empty() ? "\"" + std::string(text) + "\" is not a value of " + item.GetCaption()
                          : fault;
  }
  return ok;
}

}  // namespace selvane
