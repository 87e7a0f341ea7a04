/*
 * Checks and enforces task prerequisites across a queue manager's queues. Tasks are looked up by
 * queue and task id through FindEntry, which still returns purged entries, and BadEnd tells
 * whether a finished task ended as anything but Completed. AfterFault checks an After list before
 * a task takes it: it rejects self-references, unknown or badly ended tasks, and cycles found by
 * Reaches. PrerequisitesMet and AwaitedTasks read the lists of waiting tasks. CancelBlockedTasks
 * cancels waiting tasks whose prerequisites ended badly and logs each through the manager's
 * logging manager with the system context.
 */
#include "model/prerequisites.h"

#include <set>

#include "model/logging_manager.h"
#include "model/queue_manager.h"

namespace selvane {
namespace {

std::string Named(TaskRef ref) {
  return "Task # " + std::to_string(ref.taskId) + " on Queue # " + std::to_string(ref.queueId);
}

// The entry of a task, purged ones included while their records are kept; nullptr when none.
const QueueTaskEntry* FindEntry(const TOVNQueueManager& manager, TaskRef ref) {
  const TOVNQueueDetails* queue = manager.FindQueue(ref.queueId);
  return queue != nullptr ? queue->Tasks().Find(IdKey(ref.taskId)) : nullptr;
}

// How `task` ended when that was not Completed ("Failed", "Aborted", "Cancelled"); empty while
// it has not ended, or ended Completed.
std::string BadEnd(const TOVNTaskDetails& task) {
  switch (task.Status.Value) {
    case task_status::kAborted:
      return "Aborted";
    case task_status::kCancelled:
      return "Cancelled";
    case task_status::kCompleted:
      // A task whose status is Completed but whose last run did not complete reports that run's
      // status name instead of an empty string.
      return EndedCompleted(task) ? std::string() : task.RunStatus.GetValueName();
    default:
      return {};
  }
}

// Whether `from`, following After lists, reaches `target`.
bool Reaches(const TOVNQueueManager& manager, TaskRef from, TaskRef target,
             std::set<TaskRef>& seen) {
  // Depth-first walk. `seen` stops revisits, so a cycle among other tasks' lists cannot loop
  // forever. AfterFault shares one set across all its refs, so a task already shown not to reach
  // `target` is not walked again.
  if (from == target) return true;
  if (!seen.insert(from).second) return false;
  const QueueTaskEntry* entry = FindEntry(manager, from);
  // A missing or purged task ends the path, because its After list is no longer followed.
  if (entry == nullptr || entry->purged) return false;
  for (const TaskRef& next : entry->task->Control.after) {
    if (Reaches(manager, next, target, seen)) return true;
  }
  return false;
}

}  // namespace

std::string AfterFault(const TOVNQueueManager& manager, TaskRef self,
                       const std::vector<TaskRef>& after) {
  for (const TaskRef& ref : after) {
    if (ref == self) return "After Names The Task Itself";
    const QueueTaskEntry* entry = FindEntry(manager, ref);
    if (entry == nullptr || entry->purged) {
      return "After Names " + Named(ref) + ", Which Does Not Exist";
    }
    // Such a task would be cancelled at once, unless a purge took the task it waits for first.
    if (const std::string end = BadEnd(*entry->task); !end.empty()) {
      return "After Names " + Named(ref) + ", Which Ended " + end;
    }
  }
  // The cycle check runs only once every ref has passed the checks above, so each walk starts from
  // a listed, unpurged task.
  std::set<TaskRef> seen;
  for (const TaskRef& ref : after) {
    if (Reaches(manager, ref, self, seen)) {
      return "After Makes A Cycle: " + Named(ref) + " Waits For This Task";
    }
  }
  return {};
}

bool EndedCompleted(const TOVNTaskDetails& task) {
  return task.Status.Value == task_status::kCompleted &&
         task.RunStatus.Value == run_status::kCompleted;
}

std::set<TaskRef> AwaitedTasks(const TOVNQueueManager& manager) {
  std::set<TaskRef> awaited;
  for (const TOVNQueueDetails& queue : manager.Queues()) {
    for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
      // Only unpurged Ready or Held tasks count, and the set keeps one copy when several tasks
      // wait for the same one.
      if (entry.purged || !entry.task->IsReadyOrHeld()) continue;
      awaited.insert(entry.task->Control.after.begin(), entry.task->Control.after.end());
    }
  }
  return awaited;
}

bool PrerequisitePending(const TOVNQueueManager& manager, const TaskRef& ref) {
  const QueueTaskEntry* entry = FindEntry(manager, ref);
  // A task that is no longer found does not block, while a purged entry that is still found is
  // judged by how it ended.
  return entry != nullptr && !EndedCompleted(*entry->task);
}

bool PrerequisitesMet(const TOVNQueueManager& manager, const TOVNTaskDetails& task) {
  for (const TaskRef& ref : task.Control.after) {
    if (PrerequisitePending(manager, ref)) return false;
  }
  return true;
}

int32_t CancelBlockedTasks(TOVNQueueManager& manager) {
  int32_t cancelled = 0;
  // A cancel here can block tasks looked at before it: walk again until nothing changes.
  for (bool again = true; again;) {
    again = false;
    for (TOVNQueueDetails& queue : manager.Queues()) {
      for (QueueTaskEntry& entry : queue.Tasks().Values()) {
        TOVNTaskDetails& task = *entry.task;
        // Tasks that are purged, have no prerequisites, or are not Ready or Held are left alone.
        if (entry.purged || task.Control.after.empty() || !task.IsReadyOrHeld()) continue;
        std::string cause;
        for (const TaskRef& ref : task.Control.after) {
          const QueueTaskEntry* waited = FindEntry(manager, ref);
          // A prerequisite that is no longer listed cannot be checked and does not cancel the
          // waiting task.
          if (waited == nullptr) continue;
          if (const std::string end = BadEnd(*waited->task); !end.empty()) {
            // The first badly ended prerequisite in list order gives the cause, e.g. "Task # 4 on
            // Queue # 2 Ended Aborted".
            cause = Named(ref) + (waited->purged ? " Was Purged After It Ended " : " Ended ") + end;
            break;
          }
        }
        // Only a cancel the queue accepts is counted and logged, and only such a cancel makes
        // another pass run.
        if (cause.empty() || !queue.CancelTask(entry.taskId)) continue;
        ++cancelled;
        again = true;
        // The event's message is the catalogue entry's text followed by this rest, which begins
        // with the task id.
        manager.Logging().WriteEvent(SystemLogContext(), events::runs::kCancelledAfter,
                                     std::to_string(entry.taskId) + " on Queue # " +
                                         std::to_string(queue.QueueId.Value) +
                                         " Cancelled - Waited For " + cause);
      }
    }
  }
  return cancelled;
}

}  // namespace selvane
