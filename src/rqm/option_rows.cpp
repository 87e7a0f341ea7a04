/*
 * Decides what the options windows and the one-setting editor show and accept, with no widget
 * involved. It builds row lists for a task, a queue or the service, each row pointing into the
 * local model with an owner text and a status text. It also picks the editor's page and heading
 * and the status changes a user may choose, and its Take functions check a page's value before
 * writing it into the item. SendItemUpdate ends an edit by sending a modified item and then
 * committing or reverting it, so the model keeps only values the service accepted.
 */
#include "rqm/option_rows.h"

#include "common/date_routines.h"
#include "common/text_routines.h"
#include "items/password.h"

namespace selvane::rqm {
namespace {

// EditorHeading cuts its text to this many characters.
constexpr std::size_t kHeadingLength = 34;

}  // namespace

std::string StatusByRight(const TOVNConfigData& item, const ClientModel& model) {
  // The right comes from the item itself, so rows in one window can differ.
  return std::string(model.HasRight(item.RequiredRight()) ? kUpdateAllowed : kReadOnly);
}

std::string OptionValueText(const TOVNConfigData& item) {
  // Tested in this order and the first cast that succeeds decides; an item matching none shows its
  // own value text.
  if (const auto* set = dynamic_cast<const TOVNIntegerSetItem*>(&item)) return set->GetValueName();
  if (const auto* date = dynamic_cast<const TOVNLongDateItem*>(&item)) {
    return FormatPackedDate(date->Value, false);
  }
  if (const auto* time = dynamic_cast<const TOVNLongTimeItem*>(&item)) {
    return FormatPackedTime(time->Value);
  }
  return item.GetValueText();
}

std::vector<TOptionRow> TaskOptionRows(ClientQueue& queue, ClientTask& task,
                                       const ClientModel& model) {
  const std::string owner = "Task #" + std::to_string(task.TaskId.Value);
  const int32_t status = task.Status.Value;
  std::vector<TOptionRow> rows;
  // Thirty items, five per line; this order is the row order, and the queue's id sits third among
  // the task's fields.
  for (TOVNConfigData* item : std::initializer_list<TOVNConfigData*>{
           &task.TaskId,    &task.Title,      &queue.QueueId,   &task.Status,     &task.Command,
           &task.Params,    &task.Priority,   &task.SchedDate,  &task.SchedTime,  &task.TrigDate,
           &task.TrigTime,  &task.TrigPath,   &task.Repeating,  &task.SubUser,    &task.SubIPV4,
           &task.SubDate,   &task.SubTime,    &task.RunQueueId, &task.OrigTaskId, &task.RunId,
           &task.RunHost,   &task.RunBegDate, &task.RunBegTime, &task.RunEndDate, &task.RunEndTime,
           &task.RunStatus, &task.TimeLimit,  &task.Retries,    &task.RetryDelay, &task.After}) {
    const bool runControl = item == &task.TimeLimit || item == &task.Retries ||
                            item == &task.RetryDelay || item == &task.After;
    std::string rowStatus;
    // Three cases make a row read only: a status numbered above kRunning locks every row; kRunning
    // leaves only the status row to the rights check; and a run-control row is locked while the
    // model does not know task control. Example: for a running task the Priority row reads "Read
    // Only", while its Status row follows StatusByRight.
    if (status > task_status::kRunning ||
        (status == task_status::kRunning && item != &task.Status) ||
        (runControl && !model.TaskControlKnown)) {
      rowStatus = kReadOnly;
    } else {
      rowStatus = StatusByRight(*item, model);
    }
    rows.push_back({owner, rowStatus, item});
  }
  return rows;
}

TOptionsView TaskOptions(ClientQueue& queue, ClientTask& task, const ClientModel& model) {
  TOptionsView view;
  view.Name = "TFTaskConfig";
  view.Heading = "Task Configuration Options For Task #" + std::to_string(task.TaskId.Value) +
                 " - \"" + task.Title.Value.str() + "\"";
  view.Hint = "Select A Configuration Option From The List And Click \"Edit Selected\" To Edit It";
  view.Rows = TaskOptionRows(queue, task, model);
  // The editor sends with target 24 and the queue and task ids as keys; setting Task also gives
  // the options window its why text and "View Output".
  view.Context.Target = kTaskTarget;
  view.Context.Key1 = queue.QueueId.Value;
  view.Context.Key2 = task.TaskId.Value;
  view.Context.QueueId = queue.QueueId.Value;
  view.Context.Task = &task;
  return view;
}

TOptionsView QueueOptions(ClientQueue& queue, const ClientModel& model) {
  TOptionsView view;
  view.Name = "TFQueueConfig";
  view.Heading = "Queue Configuration Options For Queue #" + std::to_string(queue.QueueId.Value) +
                 " - \"" + queue.Title.Value.str() + "\"";
  view.Hint = "Select A Configuration Option From The List and Click \"Edit Selected\" To Edit It";
  const std::string owner = "Queue #" + std::to_string(queue.QueueId.Value);
  for (TOVNConfigData* item :
       std::initializer_list<TOVNConfigData*>{&queue.QueueId, &queue.Title, &queue.Status,
                                              &queue.RunStatus, &queue.Poll, &queue.TaskFolder}) {
    view.Rows.push_back({owner, StatusByRight(*item, model), item});
  }
  // A non-zero RunStatus, or a model that knows no queue types, makes the type row read only
  // whatever the user's rights.
  const bool typeFixed = queue.RunStatus.Value || !model.QueueTypesKnown;
  // Appended after the loop, so the type is always the last of the seven queue rows.
  view.Rows.push_back(
      {owner, typeFixed ? std::string(kReadOnly) : StatusByRight(queue.Type, model), &queue.Type});
  view.Context.Target = kQueueTarget;
  view.Context.Key1 = queue.QueueId.Value;
  view.Context.QueueId = queue.QueueId.Value;
  return view;
}

TOptionsView CoreOptions(ClientModel& model) {
  TOptionsView view;
  view.Name = "TFCoreConfig";
  view.Heading = "Core Service Configuration Options For System: \"" + model.SystemName + "\"";
  view.Hint =
      "Select A Configuration Option From The List and Click \"Edit Selected\" to View/Edit It";
  view.OwnerColumn = true;
  ClientModel& m = model;
  const std::pair<const char*, std::vector<TOVNConfigData*>> groups[] = {
      {"Queue Manager", {&m.SystemPoll, &m.MaxRunning, &m.StartUpDelay}},
      {"Queue Defaults", {&m.DefQueuePoll, &m.DefaultTaskFolder}},
      {"Backup Manager", {&m.BackupCycle, &m.BackupFolder, &m.BackupOnStart}},
      {"Error Logging", {&m.LogSecurity, &m.LogExceptions}},
      {"Audit Logging",
       {&m.LogCoreAudit, &m.LogUserAudit, &m.LogTaskAudit, &m.LogHttpAudit, &m.LogHttpTrace}},
      {"BTS Logging", {&m.LogBTSAudit}},
      {"Task Purging",
       {&m.PurgeTasks, &m.PurgeTasksAuto, &m.PurgeOnTaskEnd, &m.PurgeTimeOfDay, &m.PurgeKeepBasis,
        &m.PurgeKeepAbort, &m.PurgeKeepCancel, &m.PurgeKeepDone, &m.PurgeKeepFailed}},
  };
  // Groups are walked in table order, and each item becomes one row with its group's text as
  // owner, which shows because OwnerColumn is set.
  for (const auto& [owner, items] : groups) {
    for (TOVNConfigData* item : items) view.Rows.push_back({owner, StatusByRight(*item, m), item});
  }
  view.Context.Target = kSystemTarget;
  return view;
}

std::string EditRefusal(const TOptionsView& view, const TOptionRow& row, ClientModel& model) {
  // Only task-folder items can be refused; every other row gets an empty text.
  if (dynamic_cast<const TOVNQueueTaskFolder*>(row.Item) == nullptr) return {};
  const ClientQueue* queue = model.FindQueue(view.Context.QueueId);
  // A queue missing from the model is refused too, since the empty return needs the queue found
  // and Disabled.
  if (queue != nullptr && queue->Status.Value == queue_status::kDisabled) return {};
  return "Queue Must Be \"Disabled\" For Queue Task Folder To Be Modified";
}

TEditPage PageFor(const TOVNConfigData& item) {
  // The first matching cast wins, so an item that matches several classes gets the earliest page
  // in this list, and the enum follows the same order.
  if (dynamic_cast<const TOVNTaskRepeating*>(&item)) return TEditPage::kRepeating;
  if (dynamic_cast<const TOVNTaskStatus*>(&item)) return TEditPage::kTaskStatus;
  if (dynamic_cast<const TOVNTaskCommand*>(&item)) return TEditPage::kTaskCommand;
  if (dynamic_cast<const TOVNBooleanItem*>(&item)) return TEditPage::kBoolean;
  if (dynamic_cast<const TOVNLongTimeItem*>(&item)) return TEditPage::kTime;
  if (dynamic_cast<const TOVNLongDateItem*>(&item)) return TEditPage::kDate;
  if (dynamic_cast<const TOVNIntegerSetItem*>(&item)) return TEditPage::kIntegerSet;
  if (dynamic_cast<const TOVNIntegerItem*>(&item)) return TEditPage::kInteger;
  if (dynamic_cast<const TOVNFolderNameItem*>(&item)) return TEditPage::kFolder;
  if (dynamic_cast<const TOVNPasswordHash*>(&item)) return TEditPage::kPassword;
  if (dynamic_cast<const TOVNAscii7StringItem*>(&item)) return TEditPage::kString;
  return TEditPage::kNone;
}

std::string EditorHeading(std::string_view owner) {
  std::string heading = std::string(owner) + " Configuration";
  // Example: an owner of 21 characters plus " Configuration" (14) makes 35, which is cut to 34,
  // dropping the final "n".
  if (heading.size() > kHeadingLength) heading.resize(kHeadingLength);
  return heading;
}

TStatusChoices AllowedStatuses(int32_t current, const ClientModel& model) {
  const bool status = model.HasRight(right_name::kTaskStatus);
  TStatusChoices choices;
  // Ready may go to Held or Cancelled, Held to Ready or Cancelled, and Running only to Aborted;
  // every other status allows no choice.
  switch (current) {
    case task_status::kReady:
      choices.Held = status;
      choices.Cancelled = model.HasRight(right_name::kTaskCancel);
      break;
    case task_status::kHeld:
      choices.Ready = status;
      choices.Cancelled = model.HasRight(right_name::kTaskCancel);
      break;
    case task_status::kRunning:
      choices.Aborted = model.HasRight(right_name::kTaskAbort);
      break;
    default:
      break;
  }
  return choices;
}

bool TakeDate(int32_t fieldDate, int32_t currentYear, TOVNIntegerItem& item, std::string& message) {
  int32_t date = 0;
  std::string digits = std::to_string(fieldDate);
  // Left-pads with zeros to eight digits, so 1234567 becomes "01234567" before ReadDateText sees
  // it; a value with eight or more digits is left unchanged.
  digits.insert(0, digits.size() < 8 ? 8 - digits.size() : 0, '0');
  // Both the text reading and the item's own range must pass; on refusal the item is not touched.
  if (!ReadDateText(digits, 0, currentYear, date) || !item.IsValidValue(date)) {
    message = "Invalid Date - please re-enter";
    return false;
  }
  item.Value = date;
  return true;
}

bool TakeTime(std::string_view text, TOVNIntegerItem& item, std::string& message) {
  int32_t time = 0;
  if (!ReadTimeText(text, time) || !item.IsValidValue(time)) {
    message = "Invalid Time - please re-enter";
    return false;
  }
  item.Value = time;
  return true;
}

bool TakeInteger(int32_t value, TOVNIntegerItem& item, std::string& message) {
  if (!item.IsValidValue(value)) {
    message = "Value Out Of Range";
    return false;
  }
  item.Value = value;
  return true;
}

bool TakeString(std::string_view text, TOVNStringItem& item, std::string& message) {
  if (!item.IsValidValue(text)) {
    message = "Invalid String value";
    return false;
  }
  item.Value = text;
  return true;
}

bool TakePassword(std::string_view password, std::string_view confirm, TOVNPasswordHash& item,
                  std::string& message) {
  // Trimmed as a logon trims what is typed, so that the password set is the one that logs on.
  const std::string clear = TrimBlanks(password);
  if (!item.Password.IsUsable(clear)) {
    message = "Invalid Password";
    return false;
  }
  // Compared untrimmed, so the confirmation must match exactly what was typed, blanks included.
  if (confirm != password) {
    message = "Confirming password does not match password";
    return false;
  }
  // The clear text is set only to compute the hash and is then emptied, so the item keeps just the
  // hash as its value.
  item.Password.Value = clear;
  item.Value = item.Password.HashText();
  item.Password.Value = "";
  return true;
}

bool TakeRepeating(bool repeating, const TRepeatValues& values, TOVNTaskRepeating& item,
                   std::string& message) {
  const TRepeatRule rule = RuleOf(values);
  // The flag is written even when the rule then fails CheckRepeat, so the item is changed either
  // way.
  item.Value = repeating;
  // With mode kNone, the stored units, begin and frequency keep their earlier values.
  if (values.Mode != TRepeatMode::kNone) {
    item.RepUnits.Value = rule.Units;
    item.RepBegin.Value = rule.FromStart;
    item.RepFreq.Value = rule.Interval;
  }
  return item.CheckRepeat(message);
}

bool SendItemUpdate(ClientConnection& connection, const TEditContext& context,
                    TRequestResult& result) {
  TOVNConfigData& item = *context.Row.Item;
  // An unmodified item has nothing to send and counts as success.
  if (!item.IsModified()) return true;
  const bool sent =
      connection.RequestItemUpdate(item, context.Target, context.Key1, context.Key2, result);
  if (sent && result.Code == 0) {
    item.Commit();
    return true;
  }
  // A request that failed without a reply code gets kClientFailure, so the caller can tell it
  // apart from an accepted update.
  if (result.Code == 0) result.Code = TRequestResult::kClientFailure;
  item.Revert();
  return false;
}

}  // namespace selvane::rqm
