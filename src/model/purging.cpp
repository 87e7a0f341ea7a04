/*
 * Decides when finished tasks are purged and which ones get marked. DailyPurgeDue gates the
 * automatic daily pass, and RefreshPurgeSettings and ManualPurge copy the manager's settings into
 * every queue. PurgeQueue marks entries by outcome kind, using the queue's own copy of the
 * settings. AutoPurge relies on whatever copy the last refresh left, while ManualPurge refreshes
 * first and spares failed tasks that others wait for. Marking only flags entries; CompactTaskList
 * removes them later.
 */
#include "model/purging.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/date_routines.h"
#include "common/text_routines.h"
#include "model/prerequisites.h"
#include "model/queue_details.h"
#include "model/queue_manager.h"

namespace selvane {
namespace {

// The outcome kinds in the order in which they are purged, with their keep values.
struct Kind {
  int32_t runStatus;
  // A second run status counted with the first: the Completed kind also gathers Unknown, and the
  // other kinds repeat their own status.
  int32_t alsoRunStatus;
  // Points at the QueuePurgeSettings member that holds this kind's keep value, read through the
  // queue's copy.
  int32_t QueuePurgeSettings::*keep;
};
// The kinds take disjoint statuses and each kind is counted and kept on its own, so the order only
// decides the order of marks and log events.
constexpr Kind kKinds[] = {
    {run_status::kAborted, run_status::kAborted, &QueuePurgeSettings::keepAborted},
    {run_status::kCancelled, run_status::kCancelled, &QueuePurgeSettings::keepCancelled},
    {run_status::kCompleted, run_status::kUnknown, &QueuePurgeSettings::keepCompleted},
    {run_status::kFailed, run_status::kFailed, &QueuePurgeSettings::keepFailed},
};

void CopySettings(const TOVNQueueManager& manager, TOVNQueueDetails& queue) {
  queue.Purge = manager.PurgeSettings();
}

}  // namespace

bool DailyPurgeDue(TOVNQueueManager& manager) {
  const PackedDateTime now = NowPackedDateTime();
  // Already purged on this date, or the stored date is later: not due.
  if (manager.LastPurgeDate.Value >= now.date) return false;
  if (now.time < manager.PurgeTimeOfDay.Value) return false;
  // Storing today's date makes every later call on the same day return false, so a caller that
  // gets true must purge then.
  manager.LastPurgeDate.Value = now.date;
  return true;
}

void RefreshPurgeSettings(TOVNQueueManager& manager) {
  for (TOVNQueueDetails& queue : manager.Queues()) CopySettings(manager, queue);
}

void AutoPurge(TOVNQueueManager& manager) {
  // DailyPurgeDue comes last so that short-circuiting leaves the stored purge date unchanged
  // whenever the settings rule out an automatic purge.
  const bool due = manager.PurgeTasks.Value && manager.PurgeTasksAuto.Value &&
                   !manager.PurgeOnTaskEnd.Value && DailyPurgeDue(manager);
  if (!due) return;
  for (TOVNQueueDetails& queue : manager.Queues()) PurgeQueue(queue, SystemLogContext());
}

void ManualPurge(TOVNQueueManager& manager, const TOVNLogContext& context) {
  if (!manager.PurgeTasks.Value) return;
  // A task that ended badly stays while tasks wait for it: its end decides them (they are
  // cancelled at the next pass), and once it is gone nothing would tell them.
  const std::set<TaskRef> waitedFor = AwaitedTasks(manager);
  for (TOVNQueueDetails& queue : manager.Queues()) {
    // The settings are copied first, so a manual purge always uses the manager's current keep
    // values.
    CopySettings(manager, queue);
    PurgeQueue(queue, context, &waitedFor);
  }
}

void PurgeAtTaskEnd(TOVNQueueDetails& queue, const TOVNLogContext& context) {
  if (queue.Purge.purgeOn && queue.Purge.autoPurge && queue.Purge.purgeAtTaskEnd) {
    PurgeQueue(queue, context);
  }
}

void PurgeQueue(TOVNQueueDetails& queue, const TOVNLogContext& context,
                const std::set<TaskRef>* waitedFor) {
  const int32_t today = TodayPacked();
  for (const Kind& kind : kKinds) {
    // Oldest end first, ties by lower task id.
    std::vector<std::pair<std::string, QueueTaskEntry*>> candidates;
    for (QueueTaskEntry& entry : queue.Tasks().Values()) {
      const TOVNTaskDetails& task = *entry.task;
      const int32_t status = task.RunStatus.Value;
      // Entries already marked and entries of other outcomes are skipped.
      if (entry.purged || (status != kind.runStatus && status != kind.alsoRunStatus)) continue;
      // Only a manual purge passes waitedFor. A task that did not end Completed, and whose queue
      // id and task id are awaited, stays unmarked.
      if (waitedFor != nullptr && !EndedCompleted(task) &&
          waitedFor->contains({queue.QueueId.Value, entry.taskId})) {
        continue;
      }
      // The key joins end date, end time and task id, each zero-padded to eight digits. String
      // order then follows end order, with ties going to the lower id, as long as each value fits
      // in eight digits.
      candidates.emplace_back(IntToTextZeroPadded(8, task.RunEndDate.Value) +
                                  IntToTextZeroPadded(8, task.RunEndTime.Value) +
                                  IntToTextZeroPadded(8, entry.taskId),
                              &entry);
    }
    std::sort(candidates.begin(), candidates.end());
    const int32_t keep = queue.Purge.*kind.keep;
    const auto count = static_cast<int32_t>(candidates.size());
    const int32_t cutoff = AddDays(today, -keep);
    for (int32_t i = 0; i < count; ++i) {
      QueueTaskEntry& entry = *candidates[static_cast<std::size_t>(i)].second;
      // By count, with keep 2 and 5 candidates, i = 0, 1 and 2 (the three oldest) are marked. By
      // days, with keep 7, only tasks that ended before the date seven days back are marked; one
      // ending on that date stays.
      const bool mark =
          queue.Purge.dayBasis ? entry.task->RunEndDate.Value < cutoff : i < count - keep;
      if (!mark) continue;
      queue.MarkPurged(entry);
      if (queue.Logging() != nullptr) {
        queue.Logging()->WriteEvent(context, events::runs::kPurged,
                                    std::to_string(entry.taskId) + " Purged");
      }
    }
  }
}

void CompactTaskList(TOVNQueueDetails& queue) { queue.DropPurgedTasks(); }

}  // namespace selvane
