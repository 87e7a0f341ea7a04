#pragma once
// Purging of finished tasks: per queue and per kind of outcome, keep the newest N finished
// tasks or those that ended within the last N days, and mark the rest. The next save stores
// the task lists without the marked entries and deletes their documents; once it is stored,
// the entries are dropped (CompactTaskList).

#include <set>

#include "items/run_control.h"
#include "model/logging_manager.h"

namespace selvane {

class TOVNQueueDetails;
class TOVNQueueManager;

// True once per calendar day, at or after the purge time of day; advances the last purge date.
bool DailyPurgeDue(TOVNQueueManager& manager);
// Copies the manager's purge settings into every queue; run as each scan begins.
void RefreshPurgeSettings(TOVNQueueManager& manager);
// When the daily purge is due (purge On, automatic purge On, purge at task end No), purges
// every queue with its copy of the settings. Run once per scan, after RefreshPurgeSettings.
void AutoPurge(TOVNQueueManager& manager);
// Purges every queue on request, whatever the automatic settings, unless purging is Off. A task
// that did not end Completed stays while a waiting task names it in its After list.
void ManualPurge(TOVNQueueManager& manager, const TOVNLogContext& context);
// After a completed run: purges the queue when its copies of purge, automatic purge and purge
// at task end are all on.
void PurgeAtTaskEnd(TOVNQueueDetails& queue, const TOVNLogContext& context);
// Marks the finished tasks of `queue` that its keep settings do not protect, but for those in
// `waitedFor` (when given) that did not end Completed.
void PurgeQueue(TOVNQueueDetails& queue, const TOVNLogContext& context,
                const std::set<TaskRef>* waitedFor = nullptr);
// Drops the purged entries of the task list, freeing their task records.
void CompactTaskList(TOVNQueueDetails& queue);

}  // namespace selvane
