/*
 * Maps the client model's queues and tasks to the texts, tooltips and sort order the main window
 * shows, and works out which commands and about lines it offers. Cell texts and sorting use the
 * same column numbers as kQueueColumns and kTaskColumns; a column outside them yields an empty
 * text or false. Most functions only read the model. WaitAndNextRunsText alone sends two requests
 * through the connection and then reads their answers from the model. TaskToolTip reuses the wait
 * reasons the model still holds from such a request.
 */
#include "rqm/view_rows.h"

#include <tuple>

#include "common/date_routines.h"
#include "rqm/texts.h"

namespace selvane::rqm {
namespace {

// A failed last run shows its run status name instead of the task status.
constexpr int32_t kRunStatusFailed = 6;
constexpr int32_t kTaskStatusRunning = 3;
// A task submitted from client type 0 shows its submitter alone; any other type adds its type name
// in brackets.
constexpr int32_t kClientTypeRqm = 0;

// An empty text becomes one blank, so the cell always holds some text.
std::string OrBlank(std::string text) { return text.empty() ? std::string(" ") : text; }

// The task status as it sorts: Running with None, ahead of Ready.
int32_t StatusSortValue(const ClientTask& task) {
  // Example: a running task (3) sorts as 0, so by column 3 it comes before a task whose status
  // value is 1 and ties with status 0.
  return task.Status.Value == kTaskStatusRunning ? 0 : task.Status.Value;
}

}  // namespace

std::string QueueCellText(const ClientQueue& queue, int column) {
  switch (column) {
    case 0:
      return queue.QueueId.GetValueText();
    case 1:
      return queue.Title.GetValueText();
    case 2:
      return queue.Status.GetValueName();
    case 3:
      return queue.RunStatus.GetValueText();
    case 4:
      return queue.Poll.GetValueText();
    case 5:
      return queue.Type.GetValueText();
    default:
      return {};
  }
}

std::string TaskCellText(const ClientTask& task, int column) {
  switch (column) {
    case 0:
      return task.TaskId.GetValueText();
    case 1:
      return task.Title.GetValueText();
    case 2:
      return task.Priority.GetValueText();
    case 3:
      // A task whose last run failed shows the run status name in this column; every other task
      // shows its task status name.
      return task.RunStatus.Value == kRunStatusFailed ? task.RunStatus.GetValueName()
                                                      : task.Status.GetValueName();
    case 4:
      return task.Command.GetValueText();
    case 5:
      return OrBlank(task.Params.GetValueText());
    case 6:
      return task.Repeating.GetValueText();
    case 7:
      return FormatPackedDate(task.TrigDate.Value, false);
    case 8:
      return FormatPackedTime(task.TrigTime.Value);
    case 9:
      return OrBlank(task.TrigPath.GetValueText());
    case 10:
      if (task.ClientType.Value == kClientTypeRqm) return task.SubUser.GetValueText();
      return task.SubUser.GetValueText() + "(" + task.ClientType.GetValueName() + ")";
    case 11:
      return FormatPackedDate(task.SubDate.Value, false);
    case 12:
      return FormatPackedTime(task.SubTime.Value);
    case 13:
      return FormatPackedDate(task.SchedDate.Value, false);
    case 14:
      return FormatPackedTime(task.SchedTime.Value);
    default:
      return {};
  }
}

bool TaskSortsBefore(const ClientTask& a, const ClientTask& b, int column) {
  switch (column) {
    case 0:
      return a.TaskId.Value < b.TaskId.Value;
    case 1:
      // Texts compare by character code, so upper case letters sort before lower case ones.
      return a.Title.Value.str() < b.Title.Value.str();
    case 2:
      return a.Priority.Value < b.Priority.Value;
    case 3:
      return StatusSortValue(a) < StatusSortValue(b);
    case 4:
      return a.Command.Value.str() < b.Command.Value.str();
    case 5:
      return a.Params.Value.str() < b.Params.Value.str();
    case 6:
      // Repeating compares by its shown text, not by its value.
      return a.Repeating.GetValueText() < b.Repeating.GetValueText();
    case 7:
    case 8:
      // Both columns of each date and time pair sort on the same key, date first and then time, so
      // clicking either column gives the same order.
      return std::tie(a.TrigDate.Value, a.TrigTime.Value) <
             std::tie(b.TrigDate.Value, b.TrigTime.Value);
    case 9:
      return a.TrigPath.Value.str() < b.TrigPath.Value.str();
    case 10:
      return a.SubUser.Value.str() < b.SubUser.Value.str();
    case 11:
    case 12:
      return std::tie(a.SubDate.Value, a.SubTime.Value) <
             std::tie(b.SubDate.Value, b.SubTime.Value);
    case 13:
    case 14:
      return std::tie(a.SchedDate.Value, a.SchedTime.Value) <
             std::tie(b.SchedDate.Value, b.SchedTime.Value);
    default:
      // An unknown column leaves every pair unordered.
      return false;
  }
}

std::string WaitAndNextRunsText(ClientConnection& connection, int32_t queueId, int32_t taskId) {
  constexpr int32_t kNextRuns = 5;
  const ClientModel& model = connection.Model();
  // The same result is passed to both requests, and its Text is read after each one that fails.
  TRequestResult result;
  std::string text = "Why it has not started:\n";
  if (connection.RequestWaitReasons(queueId, taskId, result)) {
    // After a successful request the reasons are read from the model. A task missing from the map
    // is shown like an empty list, as the single line WaitText gives for an empty reason.
    const auto found = model.WaitReasons.Tasks.find(taskId);
    const std::vector<WaitReason> none;
    const std::vector<WaitReason>& reasons =
        found == model.WaitReasons.Tasks.end() ? none : found->second;
    if (reasons.empty()) text += "  - " + WaitText({}) + "\n";
    for (const WaitReason& reason : reasons) text += "  - " + WaitText(reason) + "\n";
  } else {
    text += "  " + result.Text.str() + "\n";
  }
  text += "Next trigger times (each run taken to start on time):\n";
  // Five trigger times are asked for. The end text, when the model has one, follows them.
  if (connection.RequestNextTriggers(queueId, taskId, kNextRuns, result)) {
    const NextTriggers& next = model.NextRuns.Next;
    for (const PackedDateTime& time : next.times) text += "  " + IsoDateTimeText(time) + "\n";
    if (!next.end.empty()) text += "  " + next.end + "\n";
  } else {
    text += "  " + result.Text.str() + "\n";
  }
  return text;
}

std::string TaskToolTip(const ClientModel& model, int32_t queueId, const ClientTask& task,
                        int column) {
  std::string tip = TaskCellText(task, column);
  const ClientWaitReasons& waits = model.WaitReasons;
  // No request is made here. Reasons are shown only when the stored reasons belong to this task's
  // queue and list this task.
  if (queueId != waits.QueueId) return tip;
  const auto found = waits.Tasks.find(task.TaskId.Value);
  if (found == waits.Tasks.end()) return tip;
  return tip + "\nWaiting because: " + ShortWaitSummary(found->second);
}

std::string QueueListHeading(const ClientModel& model) {
  return std::string(texts::kQueuesForSystem) + "\"" + model.SystemName + "\"";
}

std::string TaskListHeading(const ClientQueue& queue) {
  return std::string(texts::kTaskListForQueue) + queue.QueueId.GetValueText() + " (" +
         queue.Title.GetValueText() + ")";
}

// Reaching the maximum, or going past it, counts as full.
bool QueuesAtMaximum(const ClientModel& model) { return model.QueueCount >= model.MaxQueues; }

TCommandStates CommandStates(const ClientModel& model) {
  TCommandStates states;
  states.NewTask = model.HasRight("Schedule Task");
  // Adding a queue also needs room for one more queue.
  states.AddQueue = model.HasRight("Core Config") && !QueuesAtMaximum(model);
  states.Users = model.HasRight("User Rights");
  // Purge needs both the user's right and the service's PurgeTasks setting.
  states.Purge = model.HasRight("Purge Tasks") && model.PurgeTasks.Value;
  return states;
}

std::string AboutSystemText(const ClientModel& model) {
  return model.SystemName.empty() ? std::string(texts::kNotConnected) : model.SystemName;
}

std::string AboutUserText(const ClientSession& session) {
  // Without a user name the text is kNoUser. The description is added in brackets only when it is
  // known.
  if (session.UserName.empty()) return texts::kNoUser;
  if (session.UserDescription.empty()) return session.UserName;
  return session.UserName + " (" + session.UserDescription + ")";
}

}  // namespace selvane::rqm
