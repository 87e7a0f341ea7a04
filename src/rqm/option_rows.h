#pragma once
// What the options windows and the one-setting editor decide, without a window: the rows of
// a task's options with their owner and status texts, the value text of an item, the page
// that suits an item's class, the task status changes a user may make, the checks with which
// a page's value is taken into its item, and the compare-and-set update that commits the
// item or takes it back. The rows never own their items; the local model does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/client_connection.h"
#include "items/rqm_items.h"
#include "rqm/task_entry.h"

namespace selvane::rqm {

inline constexpr std::string_view kUpdateAllowed = "Update Allowed";
inline constexpr std::string_view kReadOnly = "Read Only";

// Update targets of the one-setting editor.
inline constexpr uint16_t kSystemTarget = 20;
inline constexpr uint16_t kUserTarget = 21;
inline constexpr uint16_t kQueueTarget = 23;
inline constexpr uint16_t kTaskTarget = 24;

struct TOptionRow {
  std::string Owner;
  std::string Status;
  TOVNConfigData* Item = nullptr;
};

// What an options window hands to the editor.
struct TEditContext {
  TOptionRow Row;
  uint16_t Target = 0;
  int32_t Key1 = 0;
  int32_t Key2 = 0;
  // The queue whose command files the command page offers (0: none).
  int32_t QueueId = 0;
  // The task being edited, or nullptr.
  ClientTask* Task = nullptr;
};

// "Update Allowed" when the user holds the right the item names, else "Read Only".
std::string StatusByRight(const TOVNConfigData& item, const ClientModel& model);
// The value an options window shows: the member name of a set, the date text of a date, the
// time text of a time, the value text of anything else.
std::string OptionValueText(const TOVNConfigData& item);

// The 30 rows of a task, owner "Task #" and its id: its fields, then its run control (time
// limit, retries, retry delay, After). A task that ended (Cancelled, Completed, Aborted) is
// read only; a running one too, except its status; the run control with a service without it.
std::vector<TOptionRow> TaskOptionRows(ClientQueue& queue, ClientTask& task,
                                       const ClientModel& model);

// One options window: its object name, heading and hint, whether it shows an owner column,
// its rows, and the edit context that "Edit Selected" completes with the selected row.
struct TOptionsView {
  std::string Name;
  std::string Heading;
  std::string Hint;
  bool OwnerColumn = false;
  std::vector<TOptionRow> Rows;
  TEditContext Context;
};
// The task options window: target 24, keys the queue and the task.
TOptionsView TaskOptions(ClientQueue& queue, ClientTask& task, const ClientModel& model);
// The queue options window: id, title, status, run status, poll interval, task folder and
// type; target 23, key the queue. The type is read only while the queue runs a task (the
// service refuses to switch it then) and with a service that has no queue types.
TOptionsView QueueOptions(ClientQueue& queue, const ClientModel& model);
// The service options window, its rows grouped by owner; target 20.
TOptionsView CoreOptions(ClientModel& model);
// Why `row` may not be edited now (empty: it may): a queue's task folder changes only while
// the queue is Disabled.
std::string EditRefusal(const TOptionsView& view, const TOptionRow& row, ClientModel& model);

// The editor's pages, in the order in which an item's class chooses them.
enum class TEditPage {
  kRepeating,
  kTaskStatus,
  kTaskCommand,
  kBoolean,
  kTime,
  kDate,
  kIntegerSet,
  kInteger,
  kFolder,
  kPassword,
  kString,
  kNone
};
TEditPage PageFor(const TOVNConfigData& item);
// The owner text and " Configuration", at most 34 characters.
std::string EditorHeading(std::string_view owner);

// Which of "Ready", "Held", "Cancelled" and "Aborted" the user may choose for a task in
// status `current`.
struct TStatusChoices {
  bool Ready = false;
  bool Held = false;
  bool Cancelled = false;
  bool Aborted = false;
};
TStatusChoices AllowedStatuses(int32_t current, const ClientModel& model);

// Taking a page's value into its item: false with the message to show when it is refused.
// `fieldDate` is the date field's packed date; it must lie in the current year or before.
bool TakeDate(int32_t fieldDate, int32_t currentYear, TOVNIntegerItem& item, std::string& message);
bool TakeTime(std::string_view text, TOVNIntegerItem& item, std::string& message);
bool TakeInteger(int32_t value, TOVNIntegerItem& item, std::string& message);
bool TakeString(std::string_view text, TOVNStringItem& item, std::string& message);
bool TakePassword(std::string_view password, std::string_view confirm, TOVNPasswordHash& item,
                  std::string& message);
// The repeating flag and the rule of the repeating controls; the whole rule must then hold.
bool TakeRepeating(bool repeating, const TRepeatValues& values, TOVNTaskRepeating& item,
                   std::string& message);

// Sends the context's item as a compare-and-set update when it is modified: on result code 0
// the item is committed, otherwise it is taken back and `result` holds the reply's text (code
// 999 when the request failed). True when nothing had to be sent or the update was applied.
bool SendItemUpdate(ClientConnection& connection, const TEditContext& context,
                    TRequestResult& result);

}  // namespace selvane::rqm
