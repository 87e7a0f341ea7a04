#pragma once
// The tasks a task waits for (its "After" list) across the queues of one queue manager: the
// checks a list must pass before a task takes it, whether a waiting task may start, and the
// cancelling of waiting tasks whose wait can no longer end well. Not thread-safe.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "items/run_control.h"

namespace selvane {

class TOVNQueueManager;
class TOVNTaskDetails;

// Why `after` cannot be the list of task `self`: it names the task itself, a task that does not
// exist, a task that ended Failed, Aborted or Cancelled (the wait could never end well), or a
// task that waits, directly or through others, for `self` (a cycle). Empty when it can.
std::string AfterFault(const TOVNQueueManager& manager, TaskRef self,
                       const std::vector<TaskRef>& after);

// Whether `task` ended Completed (its status and its last run's).
bool EndedCompleted(const TOVNTaskDetails& task);

// The tasks that waiting tasks (Ready or Held) name in their After lists.
std::set<TaskRef> AwaitedTasks(const TOVNQueueManager& manager);

// Whether the task `ref` names still stands in the way of a task waiting for it: it is there and
// has not ended Completed.
bool PrerequisitePending(const TOVNQueueManager& manager, const TaskRef& ref);

// Whether every task `task` waits for has ended Completed. A task no longer listed counts as
// ended Completed: purges take only finished tasks, and one that ended otherwise has had its
// waiting tasks cancelled before its purge was stored (CancelBlockedTasks, in the pass where it
// ended, and after every purge), while no list may name it once it has ended so.
bool PrerequisitesMet(const TOVNQueueManager& manager, const TOVNTaskDetails& task);

// Cancels every waiting task (Ready or Held) of which a task it waits for ended Failed, Aborted
// or Cancelled (or was purged so), each with an event naming the cause; tasks that wait for a
// task cancelled here follow in the same call. Returns how many were cancelled.
int32_t CancelBlockedTasks(TOVNQueueManager& manager);

}  // namespace selvane
