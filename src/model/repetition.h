#pragma once
// Repetition of tasks: when a repeating task's run completes, its queue adds the next task of
// the chain, with a new id, due at the next occurrence of its rule. Pure date arithmetic plus
// RescheduleTask; the clock is the process clock.

#include <cstdint>

#include "common/date_routines.h"
#include "items/day_masks.h"
#include "model/wait_reasons.h"

namespace selvane {

class TOVNQueueDetails;
class TOVNTaskDetails;

// The first moment after now reached by adding the amounts to (date, time) again and again.
// REQUIRES: at least one amount above 0.
PackedDateTime NextByUnits(int32_t date, int32_t time, int32_t years, int32_t days, int32_t hours,
                           int32_t minutes, int32_t seconds);
// As above, after `now` instead of the clock's moment.
PackedDateTime NextByUnits(int32_t date, int32_t time, int32_t years, int32_t days, int32_t hours,
                           int32_t minutes, int32_t seconds, const PackedDateTime& now);
// The first moment after `now` reached by adding `frequency` of `units` (Years, Days, Hours,
// Minutes or Seconds) to `base` again and again.
// REQUIRES: one of those units and a frequency above 0.
PackedDateTime NextByUnits(const PackedDateTime& base, int32_t units, int32_t frequency,
                           const PackedDateTime& now);
// The first date after today on a chosen day of the month (index 0: the month's last day),
// searched from `base` in rounds.
int32_t NextMonthly(int32_t base, const TOVNTaskMonthMask& mask);
int32_t NextMonthly(int32_t base, const TOVNTaskMonthMask& mask, int32_t today);
// The first date after today on a chosen weekday, searched from `base` in rounds; an empty
// mask gives the same weekday a week later.
int32_t NextWeekly(int32_t base, const TOVNTaskWeekMask& mask);
int32_t NextWeekly(int32_t base, const TOVNTaskWeekMask& mask, int32_t today);

// The trigger time of the link that follows `task` in its chain, when its run ended at
// `runEnd` and the link is made at `now`; `now` itself for units None. Follows the task's
// rule, which must have no fault (see RepeatRuleFault).
PackedDateTime NextTrigger(const TOVNTaskDetails& task, const PackedDateTime& runEnd,
                           const PackedDateTime& now);
// Up to `count` trigger times of `task` (Ready, Held or Running) and of the links its chain
// would add, as RescheduleTask makes them when each run starts at its trigger time (or at
// `now`, when that has passed) and ends as it starts. Stops where the chain would end: a task
// that does not repeat, a rule that cannot be followed, a next date the task would refuse. For
// a task that has ended, none.
NextTriggers NextTriggerTimes(const TOVNTaskDetails& task, int32_t count,
                              const PackedDateTime& now);

// Adds the next task of `finished`'s chain to `queue`, with a start floor of the queue's
// polling interval after `finished`'s run end. True when nothing was to be done or the task was
// added; false when it could not be created. A rule that cannot be followed (see
// RepeatRuleFault) ends the chain: nothing is added, and an event says why.
bool RescheduleTask(TOVNQueueDetails& queue, const TOVNTaskDetails& finished);

}  // namespace selvane
