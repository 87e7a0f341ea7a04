/*
 * Turns WaitReason values into text for the clients. ShortWaitText gives a few words per kind for
 * a column, WaitText gives a whole sentence with the reason's number, limit, times and text, and
 * ShortWaitSummary joins the short texts of a list. Small helpers format ids as "#n", task
 * statuses by their catalogue name and moments through IsoDateTimeText. A kind that neither switch
 * knows falls to a default that shows its number, so a kind added later still reaches the user.
 */
#include "model/wait_reasons.h"

#include "common/text_routines.h"
#include "items/catalogue.h"

namespace selvane {
namespace {

// For example, Id(17) gives "#17".
std::string Id(int32_t id) { return "#" + std::to_string(id); }

// Falls back to the bare number when the catalogue gives an empty name, so status 99 with no
// member shows as "99".
std::string TaskStatusName(int32_t status) {
  const std::string name = TOVNTaskStatus().GetMemberName(status);
  return name.empty() ? std::to_string(status) : name;
}

// " (until ...)" for a reason that ends by itself.
std::string Until(const WaitReason& reason) {
  // Date 0 means only an event ends the reason, so nothing is added. Otherwise the text starts
  // with a space, so callers append it directly after their own words.
  return reason.until.date == 0 ? std::string() : " until " + IsoDateTimeText(reason.until);
}

}  // namespace

// Each field is zero-padded: the year to 4 digits, the rest to 2. So a year of 812 becomes "0812"
// and a minute of 5 becomes "05".
std::string IsoDateTimeText(const PackedDateTime& moment) {
  if (moment.date == 0) return "-";
  return IntToTextZeroPadded(4, DateYear(moment.date)) + "-" +
         IntToTextZeroPadded(2, DateMonth(moment.date)) + "-" +
         IntToTextZeroPadded(2, DateDay(moment.date)) + " " +
         IntToTextZeroPadded(2, TimeHours(moment.time)) + ":" +
         IntToTextZeroPadded(2, TimeMinutes(moment.time)) + ":" +
         IntToTextZeroPadded(2, TimeSeconds(moment.time));
}

std::string ShortWaitText(const WaitReason& reason) {
  namespace k = wait_kind;
  switch (reason.kind) {
    case k::kDue:
      return "Due";
    case k::kServiceSuspended:
      return "Service suspended";
    case k::kStartUpDelay:
      return "Start-up delay";
    case k::kQueueHeld:
      return "Queue held";
    case k::kQueueDisabled:
      return "Queue disabled";
    case k::kTaskHeld:
      return "Task held";
    case k::kTaskRunning:
      return "Running";
    case k::kTaskEnded:
      return "Ended (" + TaskStatusName(reason.number) + ")";
    case k::kChainInterval:
      return "Chain interval";
    case k::kTriggerFile:
      return "Trigger file missing";
    case k::kTriggerTime:
      return "Trigger time ahead";
    case k::kQueueBusy:
      return "Queue busy (task " + Id(reason.number) + ")";
    case k::kTaskAhead:
      return "Task " + Id(reason.number) + " ahead";
    case k::kMaxExecs:
      return "MaxRunning reached";
    case k::kClusterUnreachable:
      return "Cluster unreachable";
    case k::kJobLimit:
      return "Job limit reached";
    case k::kSubmitting:
      return "Submitting";
    case k::kSlurmPending:
      // The detail is Slurm's own reason code, shown as it came.
      return "Slurm: " + reason.detail;
    case k::kRetryDelay:
      return "Retry delay";
    case k::kPrerequisite:
      // The queue comes before the task, as number:limit. So queue 4, task 17 reads "Waiting for
      // 4:17".
      return "Waiting for " + std::to_string(reason.number) + ":" + std::to_string(reason.limit);
    default:
      // An unknown kind 40 reads "Reason 40".
      return "Reason " + std::to_string(reason.kind);
  }
}

std::string WaitText(const WaitReason& reason) {
  namespace k = wait_kind;
  switch (reason.kind) {
    case k::kDue:
      return "The task is due: it starts at the next pass";
    case k::kServiceSuspended:
      return "The service is suspended: no task starts until it continues";
    case k::kStartUpDelay:
      return "The service's start-up delay runs" + Until(reason);
    case k::kQueueHeld:
      return "Queue " + Id(reason.number) + " is Held";
    case k::kQueueDisabled:
      return "Queue " + Id(reason.number) + " is Disabled";
    case k::kTaskHeld:
      return "The task is Held";
    case k::kTaskRunning:
      return "The task is running";
    case k::kTaskEnded:
      return "The task has ended (" + TaskStatusName(reason.number) + "): it does not start again";
    case k::kChainInterval:
      return "As the next run of a repeating chain it waits for its queue's polling interval "
             "after the previous run's end," +
             Until(reason);
    case k::kTriggerFile:
      return "The trigger file " + reason.text + " does not exist";
    case k::kTriggerTime:
      return "The trigger time has not come: it comes at " + IsoDateTimeText(reason.until);
    case k::kQueueBusy:
      return "The queue is busy running task " + Id(reason.number) +
             " (one task per queue at a time)";
    case k::kTaskAhead:
      return "Task " + Id(reason.number) + " (priority " + std::to_string(reason.limit) +
             ") starts first: a lower priority number, or the same and a lower id";
    case k::kMaxExecs:
      return "MaxRunning reached: " + std::to_string(reason.number) + " of at most " +
             std::to_string(reason.limit) + " tasks run";
    case k::kClusterUnreachable:
      // The since and cause parts are each optional: with since date 0 and empty text, only "The
      // cluster is out of reach" is left.
      return "The cluster is out of reach" +
             (reason.since.date == 0 ? std::string() : " since " + IsoDateTimeText(reason.since)) +
             (reason.text.empty() ? std::string() : ": " + reason.text);
    case k::kJobLimit:
      return "The cluster's job limit is reached: " + std::to_string(reason.number) +
             " of at most " + std::to_string(reason.limit) + " jobs out";
    case k::kSubmitting:
      return "The task is being handed to the cluster";
    case k::kSlurmPending:
      return "Slurm keeps job " + reason.text + " pending: " + reason.detail;
    case k::kRetryDelay:
      return "A failed run is tried again after its retry delay (retry " +
             std::to_string(reason.number) + " of " + std::to_string(reason.limit) + ")," +
             Until(reason);
    case k::kPrerequisite:
      // Here limit is the task and number the queue, so the order is reversed from the short
      // text's "number:limit".
      return "It waits for task " + Id(reason.limit) + " of queue " + Id(reason.number) +
             " to end Completed";
    default:
      // The reason's text is appended only when it is non-empty, so an unknown kind still passes
      // on its cause.
      return "Waiting for a reason this client does not know (" + std::to_string(reason.kind) +
             ")" + (reason.text.empty() ? std::string() : ": " + reason.text);
  }
}

std::string ShortWaitSummary(const std::vector<WaitReason>& reasons) {
  // An empty list stands for no reason at all. A default WaitReason has kind kDue and gives "Due".
  if (reasons.empty()) return ShortWaitText({});
  std::string summary;
  for (const WaitReason& reason : reasons) {
    // The separator goes before every text but the first, so queue held plus task held gives
    // "Queue held, Task held".
    if (!summary.empty()) summary += ", ";
    summary += ShortWaitText(reason);
  }
  return summary;
}

}  // namespace selvane
