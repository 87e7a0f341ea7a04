#include "model/repetition.h"

#include "model/logging_manager.h"
#include "model/queue_details.h"
#include "model/task_details.h"

namespace selvane {
namespace {

constexpr int32_t kEventScheduled = 1311;
// A number of its own: 1313 is "Added Queue #".
constexpr int32_t kEventChainEnded = 1314;

bool After(const PackedDateTime& a, const PackedDateTime& b) {
  return a.date > b.date || (a.date == b.date && a.time > b.time);
}

}  // namespace

PackedDateTime NextByUnits(int32_t date, int32_t time, int32_t years, int32_t days, int32_t hours,
                           int32_t minutes, int32_t seconds) {
  const PackedDateTime now = NowPackedDateTime();
  PackedDateTime next{date, time};
  do {
    next = AddInterval(next.date, next.time, seconds, minutes, hours, days, years);
  } while (!After(next, now));
  return next;
}

int32_t NextMonthly(int32_t base, const TOVNTaskMonthMask& mask) {
  const int32_t today = TodayPacked();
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
  const int32_t today = TodayPacked();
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

bool RescheduleTask(TOVNQueueDetails& queue, const TOVNTaskDetails& finished) {
  if (!finished.Repeat.Value || finished.RunStatus.Value == run_status::kFailed) return true;
  TOVNLoggingManager* log = queue.Logging();
  // A rule that cannot be followed ends its chain instead of bringing its next task round at
  // once or stalling the scan. Such rules are refused wherever a rule is set; one can only come
  // from an old or edited store.
  if (const std::string_view fault = finished.RepeatFault(); !fault.empty()) {
    if (log != nullptr) {
      log->WriteEvent(SystemLogContext(), LogCategory::kTaskAudit,
                      "Repeating Task # " + std::to_string(finished.TaskId.Value) +
                          " Not Rescheduled - " + std::string(fault),
                      kEventChainEnded, LogSeverity::kWarning);
    }
    return true;
  }
  const int32_t units = finished.RepUnits.Value;
  const int32_t frequency = finished.RepFreq.Value;
  const bool fromBegin = finished.RepBegin.Value;
  const int32_t baseDate = fromBegin ? finished.TrigDate.Value : finished.RunEndDate.Value;
  const int32_t baseTime = fromBegin ? finished.TrigTime.Value : finished.RunEndTime.Value;
  const PackedDateTime now = NowPackedDateTime();
  PackedDateTime next = now;
  switch (units) {
    case repeat_units::kYears:
      next = NextByUnits(baseDate, baseTime, frequency, 0, 0, 0, 0);
      break;
    case repeat_units::kDays:
      next = NextByUnits(baseDate, baseTime, 0, frequency, 0, 0, 0);
      break;
    case repeat_units::kHours:
      next = NextByUnits(baseDate, baseTime, 0, 0, frequency, 0, 0);
      break;
    case repeat_units::kMinutes:
      next = NextByUnits(baseDate, baseTime, 0, 0, 0, frequency, 0);
      break;
    case repeat_units::kSeconds:
      next = NextByUnits(baseDate, baseTime, 0, 0, 0, 0, frequency);
      break;
    case repeat_units::kMonthly:
      next = {NextMonthly(baseDate, finished.MonthMask), baseTime};
      break;
    case repeat_units::kWeekly:
      next = {NextWeekly(baseDate, finished.WeekMask), baseTime};
      break;
    default:
      break;  // not reached: a rule without units has a fault
  }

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
    log->WriteEvent(SystemLogContext(), LogCategory::kTaskAudit,
                    "Scheduled Task # " + std::to_string(s.taskId) + " onto Queue #" +
                        std::to_string(s.queueId),
                    kEventScheduled, LogSeverity::kSuccess);
  }
  return true;
}

}  // namespace selvane
