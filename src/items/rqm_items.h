#pragma once
// Items that only the remote queue manager's local model uses: the busy/idle state of a queue
// and the composite repetition rule of a task. Not thread-safe.

#include <string>

#include "items/catalogue.h"
#include "items/config_data.h"
#include "items/day_masks.h"
#include "items/repeat_rule.h"

namespace selvane {

class TOVNBusyIdleItem : public TOVNBooleanItem {
 public:
  TOVNBusyIdleItem();
  std::string_view TrueText() const override { return "Busy"; }
  std::string_view FalseText() const override { return "Idle"; }

 protected:
  using TOVNBooleanItem::TOVNBooleanItem;
};

// Whether a task of the queue is running.
class TOVNQueueRunStatus : public TOVNBusyIdleItem {
 public:
  TOVNQueueRunStatus();
};

// A task's whole repetition rule: its own Yes/No value (repeats or not) and the owned parts.
class TOVNTaskRepeating : public TOVNYesNoItem {
 public:
  TOVNTaskRepeating();

  TOVNTaskRepBegin RepBegin;
  TOVNTaskRepFreq RepFreq;
  TOVNTaskRepUnits RepUnits;
  TOVNTaskWeekMask WeekMask;
  TOVNTaskMonthMask MonthMask;

  bool IsModified() const override;
  void Commit() override;
  // Takes back the whole rule: its own value, the parts and the days.
  void Revert() override;
  // "No", "Invalid - " + the reason, or a sentence such as "Yes - Weekly On Mon,Fri".
  std::string GetValueText() const override;

  // True with "Valid Repeating Task" for a rule that can be followed; otherwise false with the
  // reason.
  bool CheckRepeat(std::string& reason) const;
  // The whole rule as an update request carries it: "T;T;5;4;0;0,0,0,0;".
  std::string RepeatUpdateText(bool committed) const;
};

}  // namespace selvane
