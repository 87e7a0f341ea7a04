/*
 * Builds the queue run-status item and the task repetition item. TOVNTaskRepeating treats its own
 * Yes/No value and its five owned part items as one rule: modification, commit and revert cover
 * all of them. CheckRepeat and GetValueText judge the current values through RepeatRuleFault.
 * RepeatUpdateText writes either the committed values or the current values as rule text.
 */
#include "items/rqm_items.h"

#include "items/help_texts.h"

namespace selvane {

// Empty name and help. The derived run-status item instead passes its own info through the
// protected constructor.
constexpr ItemInfo kBusyIdleItemInfo{"", ""};
TOVNBusyIdleItem::TOVNBusyIdleItem() : TOVNBusyIdleItem(kBusyIdleItemInfo) {}

constexpr ItemInfo kQueueRunStatusInfo{"Queue Task Execution Status", help_text::TOVNQueueRunStatus,
                                       kNoRemote, 55};
TOVNQueueRunStatus::TOVNQueueRunStatus() : TOVNBusyIdleItem(kQueueRunStatusInfo) {}

constexpr ItemInfo kTaskRepeatingInfo{"Task Repeats Automatically", help_text::TOVNTaskRepeating,
                                      "Task Config", 112};
TOVNTaskRepeating::TOVNTaskRepeating() : TOVNYesNoItem(kTaskRepeatingInfo) {}

// The rule counts as changed when any part changes, even if the Yes/No value itself does not.
bool TOVNTaskRepeating::IsModified() const {
  return TOVNYesNoItem::IsModified() || RepBegin.IsModified() || RepFreq.IsModified() ||
         RepUnits.IsModified() || WeekMask.IsModified() || MonthMask.IsModified();
}

void TOVNTaskRepeating::Commit() {
  TOVNYesNoItem::Commit();
  RepBegin.Commit();
  RepFreq.Commit();
  RepUnits.Commit();
  WeekMask.CommitAll();
  MonthMask.CommitAll();
}

void TOVNTaskRepeating::Revert() {
  TOVNYesNoItem::Revert();
  RepBegin.Revert();
  RepFreq.Revert();
  RepUnits.Revert();
  WeekMask.RevertAll();
  MonthMask.RevertAll();
}

bool TOVNTaskRepeating::CheckRepeat(std::string& reason) const {
  // Judges the current values, not the committed ones.
  const std::string_view fault =
      RepeatRuleFault(Value, RepUnits.Value, RepFreq.Value, WeekMask, MonthMask);
  // An empty fault becomes "Valid Repeating Task", so `reason` is never left empty.
  reason = fault.empty() ? "Valid Repeating Task" : fault;
  return fault.empty();
}

std::string TOVNTaskRepeating::GetValueText() const {
  if (!Value) return "No";
  std::string reason;
  // An invalid rule shows its reason instead of a schedule, e.g. weekly with no day gives "Invalid
  // - No Day(s) Selected For Weekly Repeat".
  if (!CheckRepeat(reason)) return "Invalid - " + reason;
  switch (RepUnits.Value) {
    case repeat_units::kMonthly:
      return "Yes - Monthly On " + MonthMask.DayList();
    case repeat_units::kWeekly:
      return "Yes - Weekly On " + WeekMask.DayList();
    default:
      // With frequency 5 and RepBegin false, this gives "Yes - Every 5 " + the units name + " From
      // End Of Previous Run". With RepBegin true, the text ends in a trailing blank.
      return "Yes - Every " + std::to_string(RepFreq.Value) + " " + RepUnits.GetValueName() + " " +
             (RepBegin.Value ? "" : "From End Of Previous Run");
  }
}

std::string TOVNTaskRepeating::RepeatUpdateText(bool committed) const {
  // True writes the values as of the last Commit; false writes the edits in progress.
  if (committed) {
    return RepeatRuleText({.repeat = CommittedValue,
                           .fromBegin = RepBegin.CommittedValue,
                           .frequency = RepFreq.CommittedValue,
                           .units = RepUnits.CommittedValue,
                           .weekMask = WeekMask.CommittedText(),
                           .monthMask = MonthMask.CommittedText()});
  }
  return RepeatRuleText({.repeat = Value,
                         .fromBegin = RepBegin.Value,
                         .frequency = RepFreq.Value,
                         .units = RepUnits.Value,
                         .weekMask = WeekMask.ValueText(),
                         .monthMask = MonthMask.ValueText()});
}

}  // namespace selvane
