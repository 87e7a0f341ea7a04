/*
 * Builds the flat records that synchronization replies are written from. Each rebuild resets its
 * list, then inserts one record per queue, user or queue task under a key from QueueSnapshotKey or
 * TaskSnapshotKey and copies the live field values into the record's reply block. Records inserted
 * after the reset begin with their sent flag false, so the not-yet-sent rule starts over with each
 * rebuild. TaskBlock is the single mapping from a task to its STRB; the task snapshot and the task
 * page reply both use it. Queue and task lookups go through const views of the manager.
 */
#include "server/snapshots.h"

#include <utility>

#include "common/short_text.h"
#include "common/text_routines.h"

namespace selvane {

// User records use this key as well (RebuildUserSnapshot, SynchUsers), so queue and user keys
// share the 5-digit form.
std::string QueueSnapshotKey(int32_t number) { return IntToTextZeroPadded(5, number); }

std::string TaskSnapshotKey(int32_t number) { return IntToTextZeroPadded(8, number); }

// Resetting first means a queue removed since the last rebuild leaves no record behind.
void RebuildQueueSnapshot(TOVNQueueManager& manager, QueueSnapshotList& list) {
  list.Reset();
  // std::as_const selects the const Queues() overload, so the loop only reads the manager.
  for (const TOVNQueueDetails& queue : std::as_const(manager).Queues()) {
    QueueSnapshot& record = list.InsertListItem(QueueSnapshotKey(queue.QueueId.Value));
    record.block.queue_number = queue.QueueId.Value;
    record.block.status = queue.Status.Value;
    record.block.poll_interval = queue.PollSeconds.Value;
    // Taken from IsRunning() at rebuild time; SynchQueues picks the busy or idle unchanged code
    // from this flag.
    record.block.busy = queue.IsRunning();
    record.block.version = queue.Version.Value;
    record.block.texts.title = queue.Title.Value.str();
    record.block.texts.task_folder = queue.TaskFolder.Value.str();
  }
}

void RebuildUserSnapshot(TOVNAccessRights& rights, UserSnapshotList& list) {
  list.Reset();
  // Users are numbered from 1 to UserCount inclusive.
  for (int32_t n = 1; n <= rights.UserCount(); ++n) {
    TOVNUserRights& user = *rights.UserAt(n);
    UserSnapshot& record = list.InsertListItem(QueueSnapshotKey(user.UserId.Value));
    record.block.user_number = user.UserId.Value;
    record.block.deleted = user.Deleted.Value;
    record.block.force_new_password = user.ForceNewPassword.Value;
    record.block.version = user.Version.Value;
    record.block.texts.user_name = user.UserName.Value.str();
    record.block.texts.user_title = user.UserTitle.Value.str();
    record.block.texts.password_hash = user.PasswordHash.Value.str();
    // Read from the values, so that building the text does not commit anything.
    TOVNSchedulerRights copy;
    // Every slot from 1 to kSlots inclusive is copied, so the copy holds the same rights as the
    // user.
    for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
      copy.RightAt(slot)->Value = user.UserRights.RightAt(slot)->Value;
    }
    record.block.texts.rights_text = copy.RightsText();
  }
}

protocol::STRB TaskBlock(const TOVNTaskDetails& task) {
  protocol::STRB block;
  block.task_number = task.TaskId.Value;
  block.status = task.Status.Value;
  block.priority = task.Priority.Value;
  block.scheduled_date = task.SchedDate.Value;
  block.scheduled_time = task.SchedTime.Value;
  block.trigger_date = task.TrigDate.Value;
  block.trigger_time = task.TrigTime.Value;
  block.repeating = task.Repeat.Value;
  block.repeat_units = task.RepUnits.Value;
  block.repeat_frequency = task.RepFreq.Value;
  block.repeat_from_start = task.RepBegin.Value;
  block.submit_date = task.SubDate.Value;
  block.submit_time = task.SubTime.Value;
  block.run_queue_number = task.RunQueueId.Value;
  block.orig_task_number = task.OrigTaskId.Value;
  block.run_number = task.RunId.Value;
  block.run_begin_date = task.RunBegDate.Value;
  block.run_begin_time = task.RunBegTime.Value;
  block.run_end_date = task.RunEndDate.Value;
  block.run_end_time = task.RunEndTime.Value;
  block.run_status = task.RunStatus.Value;
  block.client_type = task.ClientType.Value;
  block.version = task.Version.Value;
  block.texts.title = task.Title.Value.str();
  block.texts.command = task.Command.Value.str();
  block.texts.parameters = task.Params.Value.str();
  block.texts.trigger_path = task.TrigPath.Value.str();
  block.texts.week_mask = task.WeekMask.ValueText();
  block.texts.month_mask = task.MonthMask.ValueText();
  block.texts.submit_user = task.SubUser.Value.str();
  block.texts.submit_address = task.SubIPV4.GetValueText();
  // A cluster run shows its job beside the node it runs on, or "pending" while Slurm has
  // given it none yet.
  block.texts.run_host = task.RunHost.Value.str();
  // Tasks without a job id keep RunHost unchanged. For example, host "node7" with job "123" gives
  // "node7 (job 123)", an empty host on a running task gives "pending (job 123)", and an empty
  // host otherwise gives "(job 123)". The result passes through CutText.
  if (!task.RunJobId.empty()) {
    std::string host = block.texts.run_host;
    if (host.empty() && task.Status.Value == task_status::kRunning) host = "pending";
    block.texts.run_host =
        CutText((host.empty() ? "" : host + " ") + "(job " + task.RunJobId + ")");
  }
  return block;
}

// The list is reset before the queue is looked up, so an unknown queue returns false with an empty
// list.
bool RebuildTaskSnapshot(TOVNQueueManager& manager, int32_t queueNumber, TaskSnapshotList& list) {
  list.Reset();
  const TOVNQueueDetails* queue = std::as_const(manager).FindQueue(queueNumber);
  if (queue == nullptr) return false;
  for (const QueueTaskEntry& entry : queue->Tasks().Values()) {
    TaskSnapshot& record = list.InsertListItem(TaskSnapshotKey(entry.taskId));
    record.block = TaskBlock(*entry.task);
    // Purged entries stay in the snapshot with this flag set, so SynchTasks can answer a request
    // for one by number as not listed.
    record.purged = entry.purged;
  }
  return true;
}

}  // namespace selvane
