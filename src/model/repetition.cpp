#include "model/repetition.h"

#include "items/catalogue.h"
#include "model/logging_manager.h"
#include "model/queue_details.h"
#include "model/task_details.h"

namespace selvane {
namespace {

// Why a list of next trigger times stops.
constexpr std::string_view kChainEndedText =
    "The task has ended: its chain goes on in a later task";
constexpr std::string_view kEndedText =
    "The task has ended and does not repeat: nothing follows it";
constexpr std::string_view kNotRepeatingText = "The task does not repeat";
constexpr std::string_view kRuleFaultText = "The chain ends: ";
constexpr std::string_view kDateRefusedText = "The chain ends: the next trigger date is refused: ";

bool After(const PackedDateTime& a, const PackedDateTime& b) {
  return a.date > b.date || (a.date == b.date && a.time > b.time);
}

}  // namespace

PackedDateTime NextByUnits(int32_t date, int32_t time, int32_t years, int32_t days, int32_t hours,
                           int32_t minutes, int32_t seconds) {
  return NextByUnits(date, time, years, days, hours, minutes, seconds, NowPackedDateTime());
}

PackedDateTime NextByUnits(int32_t date, int32_t time, int32_t years, int32_t days, int32_t hours,
                           int32_t minutes, int32_t seconds, const PackedDateTime& now) {
  PackedDateTime next{date, time};
  do {
    next = AddInterval(next.date, next.time, seconds, minutes, hours, days, years);
  } while (!After(next, now));
  return next;
}

PackedDateTime NextByUnits(const PackedDateTime& base, int32_t units, int32_t frequency,
                           const PackedDateTime& now) {
  const auto amount = [&](int32_t unit) { return units == unit ? frequency : 0; };
  return NextByUnits(base.date, base.time, amount(repeat_units::kYears),
                     amount(repeat_units::kDays), amount(repeat_units::kHours),
                     amount(repeat_units::kMinutes), amount(repeat_units::kSeconds), now);
}

int32_t NextMonthly(int32_t base, const TOVNTaskMonthMask& mask) {
  return NextMonthly(base, mask, TodayPacked());
}

int32_t NextMonthly(int32_t base, const TOVNTaskMonthMask& mask, int32_t today) {
  int32_t b = base;
  do {
    const int32_t h = DaysInMonth(DateYear(b), DateMonth(b));
    const int32_t e = DateDay(b);
    int32_t g = e;
    int32_t i = 0;
    for (;;) {
      ++g;
      ++i;
      if (g == h && mask.GetDay(0)) break;
      if (g > h) g -= h;
      if (mask.GetDay(g) || g == e) break;
    }
    b = AddDays(b, i);
  } while (b <= today);
  return b;
}

int32_t NextWeekly(int32_t base, const TOVNTaskWeekMask& mask) {
  return NextWeekly(base, mask, TodayPacked());
}

int32_t NextWeekly(int32_t base, const TOVNTaskWeekMask& mask, int32_t today) {
  int32_t b = base;
  do {
    const int32_t c = DayOfWeek(b);
    int32_t d = c;
    int32_t j = 0;
    for (;;) {
      ++d;
      ++j;
      if (d > 7) d -= 7;
      if (mask.GetDay(d) || d == c) break;
    }
    b = AddDays(b, j);
  } while (b <= today);
  return b;
}

PackedDateTime NextTrigger(const TOVNTaskDetails& task, const PackedDateTime& runEnd,
                           const PackedDateTime& now) {
  const bool fromBegin = task.RepBegin.Value;
  const PackedDateTime base =
      fromBegin ? PackedDateTime{task.TrigDate.Value, task.TrigTime.Value} : runEnd;
  switch (task.RepUnits.Value) {
    case repeat_units::kYears:
    case repeat_units::kDays:
    case repeat_units::kHours:
    case repeat_units::kMinutes:
    case repeat_units::kSeconds:
      return NextByUnits(base, task.RepUnits.Value, task.RepFreq.Value, now);
    case repeat_units::kMonthly:
      return {NextMonthly(base.date, task.MonthMask, now.date), base.time};
    case repeat_units::kWeekly:
      return {NextWeekly(base.date, task.WeekMask, now.date), base.time};
    default:
      return now;  // units None: due at once
  }
}

NextTriggers NextTriggerTimes(const TOVNTaskDetails& task, int32_t count,
                              const PackedDateTime& now) {
  NextTriggers next;
  const int32_t status = task.Status.Value;
  if (status != task_status::kReady && status != task_status::kHeld &&
      status != task_status::kRunning) {
    next.end = task.Repeat.Value ? kChainEndedText : kEndedText;
    return next;
  }
  if (count <= 0) return next;
  // The task itself, then the links its chain would add, each run taken to start at its
  // trigger time (or now, when that has passed) and to end as it starts.
  TOVNTaskDetails link;
  link.Repeat.Value = task.Repeat.Value;
  link.RepUnits.Value = task.RepUnits.Value;
  link.RepFreq.Value = task.RepFreq.Value;
  link.RepBegin.Value = task.RepBegin.Value;
  link.WeekMask.SetFromText(task.WeekMask.ValueText());
  link.MonthMask.SetFromText(task.MonthMask.ValueText());
  link.TrigDate.Value = task.TrigDate.Value;
  link.TrigTime.Value = task.TrigTime.Value;
  next.times.push_back({link.TrigDate.Value, link.TrigTime.Value});
  if (!task.Repeat.Value) {
    next.end = kNotRepeatingText;
    return next;
  }
  if (const std::string_view fault = task.RepeatFault(); !fault.empty()) {
    next.end = std::string(kRuleFaultText) + std::string(fault);
    return next;
  }
  const TOVNTaskTrigDate accepted;
  while (static_cast<int32_t>(next.times.size()) < count) {
    const PackedDateTime trigger{link.TrigDate.Value, link.TrigTime.Value};
    const PackedDateTime run = After(trigger, now) ? trigger : now;
    const PackedDateTime following = NextTrigger(link, run, run);
    // The same check that refuses the new task when the chain reaches it.
    if (!accepted.IsValidValue(following.date)) {
      next.end = std::string(kDateRefusedText) + std::to_string(following.date);
      return next;
    }
    link.TrigDate.Value = following.date;
    link.TrigTime.Value = following.time;
    next.times.push_back(following);
  }
  return next;
}

bool RescheduleTask(TOVNQueueDetails& queue, const TOVNTaskDetails& finished) {
  if (!finished.Repeat.Value || finished.RunStatus.Value == run_status::kFailed) return true;
  TOVNLoggingManager* log = queue.Logging();
  // A rule that cannot be followed ends its chain instead of bringing its next task round at
  // once or stalling the scan. Such rules are refused wherever a rule is set; one can only come
  // from an old or edited store.
  if (const std::string_view fault = finished.RepeatFault(); !fault.empty()) {
    if (log != nullptr) {
      log->WriteEvent(
          SystemLogContext(), events::runs::kChainEnded,
          std::to_string(finished.TaskId.Value) + " Not Rescheduled - " + std::string(fault));
    }
    return true;
  }
  const int32_t units = finished.RepUnits.Value;
  const int32_t frequency = finished.RepFreq.Value;
  const bool fromBegin = finished.RepBegin.Value;
  const PackedDateTime now = NowPackedDateTime();
  const PackedDateTime next =
      NextTrigger(finished, {finished.RunEndDate.Value, finished.RunEndTime.Value}, now);

  TOVNMaxTaskId& counter = queue.TaskCounter();
  if (!counter.NextIsValid()) return false;
  ++counter.Value;

  TaskSubmission s;
  s.queueId = queue.QueueId.Value;
  s.taskId = counter.Value;
  s.origTaskId = finished.OrigTaskId.Value;
  s.title = finished.Title.Value;
  s.command = finished.Command.Value;
  s.params = finished.Params.Value;
  s.priority = finished.Priority.Value;
  s.subUser = finished.SubUser.Value;
  s.subIPV4 = finished.SubIPV4.GetValueText();
  s.subDate = finished.SubDate.Value;
  s.subTime = finished.SubTime.Value;
  s.repeat = finished.Repeat.Value;
  s.trigPath = finished.TrigPath.Value;
  s.repFreq = frequency;
  s.repUnits = units;
  s.repBegin = fromBegin;
  s.weekMask = finished.WeekMask.ValueText();
  s.monthMask = finished.MonthMask.ValueText();
  s.status = task_status::kReady;
  s.schedDate = now.date;
  s.schedTime = now.time;
  s.trigDate = next.date;
  s.trigTime = next.time;
  s.clientType = client_type::kRQM;
  // The next link runs under the same limit and retries, each attempt counted afresh. It does
  // not wait for the tasks its predecessor waited for: they completed before it could run.
  s.control.timeLimit = finished.Control.timeLimit;
  s.control.retries = finished.Control.retries;
  s.control.retryDelay = finished.Control.retryDelay;
  if (!queue.AddTask(s)) return false;
  // The floor of a chain: a next link starts no earlier than its queue's polling interval
  // after its predecessor's run ended, as the queue's polling made it wait before runs were
  // dispatched the moment they end. A link due at once (units None, or a next time already
  // past after a long run) therefore never starts in the pass that ended its predecessor.
  if (TOVNTaskDetails* added = queue.FindTask(s.taskId); added != nullptr) {
    added->StartFloor =
        AddSeconds(finished.RunEndDate.Value, finished.RunEndTime.Value, queue.PollSeconds.Value);
  }
  if (log != nullptr) {
    log->WriteEvent(SystemLogContext(), events::runs::kScheduled,
                    std::to_string(s.taskId) + " onto Queue #" + std::to_string(s.queueId));
  }
  return true;
}

}  // namespace selvane
