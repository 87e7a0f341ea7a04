/*
 * Keeps the numbered queues, the counters that queue, task and run ids are drawn from, the
 * defaults that new queues take, and the logging and purge settings, and reads and writes the
 * manager's document. SettingsOf builds one table of the settings, and the reader, the writer and
 * IsModified all walk that table. AddTask checks the queue's limits, draws an id, fills in the
 * submission times and checks every field against `template_` before the queue itself stores the
 * task. RegisterRun, LaunchedRun and TakeBackStart keep `running_count_` in step with the runs of
 * queues that are not Shared, and UpdateRunningCount recounts it from the queues.
 */
#include "model/queue_manager.h"

#include <array>
#include <iterator>
#include <type_traits>

#include "common/date_routines.h"
#include "common/shell_words.h"
#include "common/text_routines.h"
#include "items/repeat_rule.h"
#include "model/document.h"
#include "model/logging_manager.h"
#include "model/prerequisites.h"
#include "model/queue_manager_format.h"
#include "model/result_text.h"

namespace selvane {
namespace {

namespace fmt = queue_manager_format;
using fmt::kDefaults;
using fmt::kLogging;
using fmt::kMaxValues;
using fmt::kPurging;
using fmt::kRoot;
using fmt::kSettingsElements;
using fmt::SettingsElement;

// Group headings under which the reader lists settings in the directory; a row with no group is
// read but not listed.
constexpr std::string_view kGroupManager = "Queue Manager";
constexpr std::string_view kGroupLogging = "Logging Manager";
constexpr std::string_view kGroupPurging = "Task Purging";

// One setting of the manager. The reader lists every setting it reads under its attribute
// name when its row has a group; after a write, the rows with an edit name are listed under
// that name, in the order of `editRank`.
template <typename Item>
struct SettingRow {
  // The element whose attribute holds the setting; the writer puts each row under the settings
  // element of this name.
  std::string_view element;
  std::string_view attribute;
  std::string_view group;
  // The name the setting is listed under after a write; rows with rank 0 have none and are not
  // listed then.
  std::string_view editName;
  // Position in the post-write listing, from 1 to kEditRanks.
  int32_t editRank;
  // Points into the manager or its logging manager, so a row is only valid while that object
  // lives.
  Item* item;
  // Passed to ReadItem and writer.Item as the free-text flag of the item's value.
  bool freeText = false;
  // The document is refused without it.
  bool required = false;
};

// Must equal the number of rows SettingsOf lists.
constexpr std::size_t kSettingCount = 29;
// The highest editRank used; SaveToStream lists ranks 1 to this value, so a row ranked higher
// would never be listed.
constexpr int32_t kEditRanks = 23;

// Every setting of `m` (and of its logging manager), in the order the document holds them.
template <typename Manager>
auto SettingsOf(Manager& m) {
  using Item = std::conditional_t<std::is_const_v<Manager>, const TOVNConfigData, TOVNConfigData>;
  using Row = SettingRow<Item>;
  TOVNLoggingManager& log = m.Logging();
  // The Version row belongs to the root element, and the MaxValues rows are required and have no
  // group, so they are read but never listed in the directory.
  return std::array<Row, kSettingCount>{{
      {kRoot, fmt::kVersion, {}, {}, 0, &m.Version},
      {kDefaults, "BaseScan", kGroupManager, "BaseScan", 2, &m.BaseScan},
      {kDefaults, "TCPPort", kGroupManager, "TCPPort", 4, &m.TCPPort},
      {kDefaults, "StartDelay", kGroupManager, "StartDelay", 3, &m.StartDelay},
      {kDefaults, "FreqSecs", kGroupManager, "FreqSecs", 5, &m.DefaultPoll},
      {kDefaults, "MaxExecs", kGroupManager, "MaxExecs", 1, &m.MaxExecs},
      {kDefaults, "TaskPath", kGroupManager, "TaskPath", 6, &m.DefaultTaskFolder, true},
      {kMaxValues, "Queues", {}, {}, 0, &m.MaxQueueId, false, true},
      {kMaxValues, "Tasks", {}, {}, 0, &m.MaxTaskId, false, true},
      {kMaxValues, "Runs", {}, {}, 0, &m.MaxRunId, false, true},
      {kLogging, "Security", kGroupLogging, "LogSecurity", 7, &log.LogSecurity},
      {kLogging, "Exception", kGroupLogging, "LogException", 8, &log.LogExceptions},
      {kLogging, "CoreAudit", kGroupLogging, "LogCoreAudit", 9, &log.LogCoreAudit},
      {kLogging, "UserAudit", kGroupLogging, "LogUserAudit", 10, &log.LogUserAudit},
      {kLogging, "TaskAudit", kGroupLogging, "LogTaskAudit", 11, &log.LogTaskAudit},
      {kLogging, "HttpAudit", kGroupLogging, "LogHttpAudit", 12, &log.LogHttpAudit},
      {kLogging, "HttpTrace", kGroupLogging, "LogHttpTrace", 13, &log.LogHttpTrace},
      {kLogging, "BTSAudit", kGroupLogging, "LogBTSAudit", 14, &log.LogBTSAudit},
      {kPurging, "Status", kGroupPurging, "PurgeTasks", 15, &m.PurgeTasks},
      {kPurging, "Auto", kGroupPurging, "PurgeAuto", 16, &m.PurgeTasksAuto},
      {kPurging, "OnEnd", kGroupPurging, "PurgeEOT", 17, &m.PurgeOnTaskEnd},
      {kPurging, "TOD", kGroupPurging, "PurgeTime", 18, &m.PurgeTimeOfDay},
      {kPurging, "Last", kGroupPurging, {}, 0, &m.LastPurgeDate},
      {kPurging, "Archive", kGroupPurging, {}, 0, &m.PurgeArchive},
      {kPurging, "Basis", kGroupPurging, "PurgeKeep", 19, &m.PurgeKeepBasis},
      {kPurging, "Abort", kGroupPurging, "PurgeAbort", 20, &m.PurgeKeepAbort},
      {kPurging, "Cancel", kGroupPurging, "PurgeCancel", 21, &m.PurgeKeepCancel},
      {kPurging, "Done", kGroupPurging, "PurgeDone", 22, &m.PurgeKeepDone},
      {kPurging, "Failed", kGroupPurging, "PurgeFailed", 23, &m.PurgeKeepFailed},
  }};
}

}  // namespace

// `log` must outlive the manager, since every queue it makes logs through it.
TOVNQueueManager::TOVNQueueManager(TOVNLoggingManager& log) : log_(log) {}

TOVNQueueManager::~TOVNQueueManager() = default;

// Stored so that queues made later by NewQueue take the parts too, and also handed to every
// existing queue.
void TOVNQueueManager::SetNaming(const NamingParts& naming) {
  naming_ = naming;
  for (TOVNQueueDetails& queue : Queues()) queue.SetNaming(naming);
}

// A refused value leaves the item untouched and returns false; an equal value is stored without
// marking the manager modified.
template <typename Item, typename Value>
bool TOVNQueueManager::Store(Item& item, const Value& value) {
  if (!item.IsValidValue(value)) return false;
  if (item.Value != value) modified_ = true;
  item.Value = value;
  return true;
}

bool TOVNQueueManager::SetDefaultTaskFolder(std::string_view folder) {
  return Store(DefaultTaskFolder, folder);
}
bool TOVNQueueManager::SetDefaultPoll(int32_t seconds) { return Store(DefaultPoll, seconds); }
bool TOVNQueueManager::SetStartDelay(int32_t seconds) { return Store(StartDelay, seconds); }
bool TOVNQueueManager::SetBaseScan(int32_t seconds) { return Store(BaseScan, seconds); }
bool TOVNQueueManager::SetMaxExecs(int32_t count) { return Store(MaxExecs, count); }
bool TOVNQueueManager::SetPurgeTimeOfDay(int32_t time) { return Store(PurgeTimeOfDay, time); }
bool TOVNQueueManager::SetPurgeKeepAbort(int32_t keep) { return Store(PurgeKeepAbort, keep); }
bool TOVNQueueManager::SetPurgeKeepCancel(int32_t keep) { return Store(PurgeKeepCancel, keep); }
bool TOVNQueueManager::SetPurgeKeepDone(int32_t keep) { return Store(PurgeKeepDone, keep); }
bool TOVNQueueManager::SetPurgeKeepFailed(int32_t keep) { return Store(PurgeKeepFailed, keep); }

// The counter moves only when its next value is valid; the manager is marked modified so that the
// new high-water id is stored.
bool TOVNQueueManager::NextQueueId() {
  if (!MaxQueueId.NextIsValid()) return false;
  ++MaxQueueId.Value;
  modified_ = true;
  return true;
}

bool TOVNQueueManager::NextTaskId() {
  if (!MaxTaskId.NextIsValid()) return false;
  ++MaxTaskId.Value;
  modified_ = true;
  return true;
}

// The queue draws its task ids from this manager's MaxTaskId, which the manager owns, so the queue
// must not outlive the manager.
std::unique_ptr<TOVNQueueDetails> TOVNQueueManager::NewQueue() {
  auto queue = std::make_unique<TOVNQueueDetails>(MaxTaskId);
  queue->SetLogging(&log_);
  queue->SetNaming(naming_);
  return queue;
}

bool TOVNQueueManager::AddQueue() {
  // MaxQueueId counts every id ever drawn and RemoveQueue never lowers it, so removed queues still
  // count towards this limit.
  if (MaxQueueId.Value >= kMaxQueues) return SetResult(kManagerResultQueueLimit);
  if (!NextQueueId()) return SetResult(kManagerResultQueueCounter);
  const int32_t id = MaxQueueId.Value;
  // The id has already been drawn at this point, so a refusal from here on leaves it used up.
  if (DefaultTaskFolder.Value.empty()) return SetResult(kManagerResultNoTaskFolder);
  if (DefaultPoll.Value == 0) return SetResult(kManagerResultNoPollInterval);
  if (queues_.FindKey(IdKey(id))) return SetResult(kManagerResultDuplicateQueue);

  QueueEntry& entry = queues_.InsertListItem(IdKey(id));
  entry.queueId = id;
  entry.queue = NewQueue();
  TOVNQueueDetails& queue = *entry.queue;
  // The settings are applied in this order, and && stops at the first refusal, whose code and text
  // the queue keeps; Held means a new queue starts nothing until its status is changed.
  const bool accepted =
      queue.SetQueueId(id) && queue.SetTitle("Queue #" + IntToTextBlankPadded(2, id)) &&
      queue.SetPollSeconds(DefaultPoll.Value) && queue.SetTaskFolder(DefaultTaskFolder.Value) &&
      queue.SetStatus(queue_status::kHeld);
  if (!accepted) {
    // Never keep a queue without its settings: the entry goes again (its id stays used).
    KeepResultText(queue.ResultCode(), queue.ResultText());
    // Expects the entry just inserted to be the current one.
    queues_.DeleteCurrent();
    return false;
  }
  // Selects the new queue, so SelectedQueue returns it once the add succeeds.
  queues_.FindKey(IdKey(id));
  queue.RebuildDirectory();
  // The id of the queue just added, kept so the caller can read it.
  added_queue_id_ = id;
  modified_ = true;
  return SetResult(0);
}

// Refused, without setting a result, for an unknown id or for a queue with a run under way.
bool TOVNQueueManager::RemoveQueue(int32_t id) {
  const QueueEntry* entry = queues_.Find(IdKey(id));
  if (entry == nullptr || entry->queue->IsRunning()) return false;
  queues_.Remove(IdKey(id));
  modified_ = true;
  return true;
}

// Tries each field against the validators of `template_` without keeping it; returns the message
// for the first refused field, or empty when every check passes, so the order of the checks
// decides which message a submission with several faults gets.
std::string_view TOVNQueueManager::RefusedField(const TaskSubmission& s) {
  TOVNTaskDetails& t = template_;
  if (!t.Title.IsValidValue(s.title)) return "Task Title Not Accepted";
  if (!t.SubUser.IsValidValue(s.subUser)) return "Submitting User Not Accepted";
  if (!t.SubIPV4.Parse(s.subIPV4, false)) return "Submitting IPV4 Not Accepted";
  if (!t.SubDate.IsValidValue(s.subDate)) return "SUbmitted Date Not Accepted";
  if (!t.SubTime.IsValidValue(s.subTime)) return "Submitted Time Not Accepted";
  if (!t.SchedDate.IsValidValue(s.schedDate)) return "Scheduled Date Not Accepted";
  if (!t.SchedTime.IsValidValue(s.schedTime)) return "Scheduled Time Not Accepted";
  if (!t.TrigDate.IsValidValue(s.trigDate)) return "Trigger Date Not Accepted";
  if (!t.TrigTime.IsValidValue(s.trigTime)) return "Trigger TIme Not Accepted";
  if (!t.TrigPath.IsValidValue(s.trigPath)) return "Trigger Path Not Accepted";
  if (!t.Command.IsValidValue(s.command)) return "Command Name Not Accepted";
  if (!t.Params.IsValidValue(s.params)) return "Parameters Not Accepted";
  if (!t.Priority.IsValidValue(s.priority)) return "Priority Not Accepted";
  // A new task waits: it can be Ready or Held, never already running or finished.
  if (s.status != task_status::kReady && s.status != task_status::kHeld) {
    return "Status Not Accepted";
  }
  if (!t.RepUnits.IsValidValue(s.repUnits)) return "Repeating Units Not Accepted";
  if (!t.RepFreq.IsValidValue(s.repFreq)) return "Repeating Frequency Not Accepted";
  // The rule as a whole: one that could never be followed is refused with its reason. A mask
  // text that does not parse leaves no day chosen here; the queue refuses that text anyway.
  TOVNTaskWeekMask week;
  TOVNTaskMonthMask month;
  week.SetFromText(s.weekMask);
  month.SetFromText(s.monthMask);
  if (const std::string_view fault = RepeatRuleFault(s.repeat, s.repUnits, s.repFreq, week, month);
      !fault.empty()) {
    return fault;
  }
  if (!t.ClientType.IsValidValue(s.clientType)) return "Client Type Not Accepted";
  if (!ValidTimeLimit(s.control.timeLimit)) return "Time Limit Not Accepted";
  if (!ValidRetries(s.control.retries)) return "Retries Not Accepted";
  if (!ValidRetryDelay(s.control.retryDelay)) return "Retry Delay Not Accepted";
  // Only the length is checked here; AddTask checks the listed tasks themselves through
  // AfterFault.
  if (s.control.after.size() > kMaxAfterTasks) return "After List Not Accepted";
  return {};
}

// Takes the submission by value so it can fill in the id and the times. Checks run in order:
// queue, capacity, active limit, disabled, id, fields, parameters, after list; each refusal
// returns false.
bool TOVNQueueManager::AddTask(TaskSubmission s) {
  TOVNQueueDetails* found = FindQueue(s.queueId);
  if (found == nullptr) return SetResult(kManagerResultNoQueue);
  TOVNQueueDetails& queue = *found;
  if (queue.TaskCount() >= max_tasks_per_queue_) return SetResult(kManagerResultQueueFull);
  // Counting the active tasks walks the queue: only once it could reach the limit.
  if (queue.TaskCount() >= kMaxActiveTasks && queue.ActiveTaskCount() >= kMaxActiveTasks) {
    return SetResult(kManagerResultTaskLimit);
  }
  // Compares status names; while a task runs StatusText gives "Busy", which does not match, so
  // this refusal is not reached then.
  if (queue.StatusText() == queue.Status.GetMemberName(queue_status::kDisabled)) {
    return SetResult(kManagerResultQueueDisabled);
  }
  // The id is drawn before the fields are checked, so a refused submission still uses one up.
  if (!NextTaskId()) return SetResult(kManagerResultTaskCounter);
  const int32_t id = MaxTaskId.Value;
  if (queue.FindTask(id) != nullptr) return SetResult(kManagerResultDuplicateTask);

  // Submission date and time always come from the clock and override those submitted; a schedule
  // or trigger date of 0 takes both of them, for example schedDate 0 with schedTime 1200 becomes
  // the submission date and time.
  const PackedDateTime now = NowPackedDateTime();
  s.taskId = id;
  s.origTaskId = id;
  s.subDate = now.date;
  s.subTime = now.time;
  if (s.schedDate == 0) {
    s.schedDate = s.subDate;
    s.schedTime = s.subTime;
  }
  if (s.trigDate == 0) {
    s.trigDate = s.subDate;
    s.trigTime = s.subTime;
  }
  if (const std::string_view refused = RefusedField(s); !refused.empty()) {
    KeepResultText(ResultCode(), std::string(refused));  // the message alone; the code stays
    return false;
  }
  // Parameters a task's launch could not split as their writer meant them.
  if (std::string fault = ShellWordsFault(s.params); !fault.empty()) {
    KeepResultText(ResultCode(), "Parameters Not Accepted - " + fault);
    return false;
  }
  // Checks the after list against the manager's queues, given the new task's own queue and id.
  if (std::string fault = AfterFault(*this, {s.queueId, id}, s.control.after); !fault.empty()) {
    KeepResultText(ResultCode(), std::move(fault));
    return false;
  }
  // The queue's own refusal text stays on the queue; the manager reports only its general code.
  if (!queue.AddTask(s)) return SetResult(kManagerResultTaskRefused);
  added_task_id_ = id;
  modified_ = true;
  return SetResult(0);
}

// Draws the next run id; when the counter cannot move, false is returned, the task is untouched,
// and the process owned by the parameter is destroyed on return.
bool TOVNQueueManager::RegisterRun(TOVNQueueDetails& queue, TOVNTaskDetails& task,
                                   std::unique_ptr<TProcess> process, std::string runToken,
                                   int32_t outputRun) {
  if (!MaxRunId.NextIsValid()) return false;
  ++MaxRunId.Value;
  modified_ = true;
  queue.MarkTaskStarted(task, MaxRunId.Value, std::move(process), std::move(runToken), outputRun);
  // A Shared queue's runs are the cluster's and do not count against "MaxExecs".
  if (!queue.Shared()) ++running_count_;
  return true;
}

bool TOVNQueueManager::LaunchedRun(TOVNQueueDetails& queue, int32_t taskId,
                                   std::unique_ptr<TProcess> process) {
  // Taken before the process is moved into the queue.
  const bool failed = process == nullptr;
  if (!queue.LaunchedRun(taskId, std::move(process))) return false;
  // A failed launch ends the run that RegisterRun counted, so the count is taken back here too.
  if (failed && !queue.Shared()) --running_count_;
  return true;
}

void TOVNQueueManager::TakeBackStart(TOVNQueueDetails& queue,
                                     const TOVNQueueDetails::StartUndo& undo) {
  queue.TakeBackStart(undo);
  // Undoes RegisterRun's increment for the same queue type.
  if (!queue.Shared()) --running_count_;
}

bool TOVNQueueManager::SelectQueueByIndex(int32_t position) {
  return queues_.SelectNumber(position);
}

bool TOVNQueueManager::SelectQueueById(int32_t id) { return queues_.FindKey(IdKey(id)); }

TOVNQueueDetails* TOVNQueueManager::SelectedQueue() {
  QueueEntry* entry = queues_.CurrentData();
  return entry != nullptr ? entry->queue.get() : nullptr;
}

TOVNQueueDetails* TOVNQueueManager::FindQueue(int32_t id) {
  QueueEntry* entry = queues_.Find(IdKey(id));
  return entry != nullptr ? entry->queue.get() : nullptr;
}

const TOVNQueueDetails* TOVNQueueManager::FindQueue(int32_t id) const {
  const QueueEntry* entry = queues_.Find(IdKey(id));
  return entry != nullptr ? entry->queue.get() : nullptr;
}

// Positions start at 1: QueueAt(1) reads DataAt(0), and position 0 or less finds nothing.
TOVNQueueDetails* TOVNQueueManager::QueueAt(int32_t position) {
  QueueEntry* entry = queues_.DataAt(position - 1);
  return entry != nullptr ? entry->queue.get() : nullptr;
}

const TOVNQueueDetails* TOVNQueueManager::QueueAt(int32_t position) const {
  const QueueEntry* entry = queues_.DataAt(position - 1);
  return entry != nullptr ? entry->queue.get() : nullptr;
}

// Empty when no queue is selected.
std::string TOVNQueueManager::QueueDocumentName() {
  TOVNQueueDetails* queue = SelectedQueue();
  return queue != nullptr ? queue->DocumentName() : std::string();
}

// Also finishes ended runs on every queue, Shared ones included, through CheckRunningTask; the
// result replaces the count kept by RegisterRun and the others.
void TOVNQueueManager::UpdateRunningCount() {
  int32_t running = 0;
  for (TOVNQueueDetails& queue : Queues()) {
    // A Shared queue's runs are the cluster's and do not count against "MaxExecs".
    if (queue.CheckRunningTask() && !queue.Shared()) running += queue.RunCount();
  }
  running_count_ = running;
}

// Covers the manager's own document only; queues are checked by AnyQueueModified.
bool TOVNQueueManager::IsModified() const {
  if (modified_) return true;
  for (const auto& setting : SettingsOf(*this)) {
    if (setting.item->IsModified()) return true;
  }
  return false;
}

bool TOVNQueueManager::AnyQueueModified() const {
  for (const TOVNQueueDetails& queue : Queues()) {
    if (queue.IsModified() || queue.AnyTaskModified()) return true;
  }
  return false;
}

// True when a queue's document still has list edits or purged entries to store.
bool TOVNQueueManager::AnyTaskListEdits() const {
  for (const TOVNQueueDetails& queue : Queues()) {
    if (!queue.TaskListEdits().empty() || queue.HasPurgedTasks()) return true;
  }
  return false;
}

// Positional initialisation: the order must match QueuePurgeSettings' fields, for example
// PurgeKeepDone fills keepCompleted.
QueuePurgeSettings TOVNQueueManager::PurgeSettings() const {
  return {PurgeTasks.Value,     PurgeTasksAuto.Value,  PurgeOnTaskEnd.Value, PurgeKeepBasis.Value,
          PurgeKeepAbort.Value, PurgeKeepCancel.Value, PurgeKeepDone.Value,  PurgeKeepFailed.Value};
}

// Values and queues read before a failure are kept; the failure becomes result 20 with the
// reader's detail code.
bool TOVNQueueManager::LoadFromStream(std::istream& in, TOVNEditList* directory) {
  try {
    ReadDocument(in, directory);
  } catch (const std::exception& e) {
    NoteStreamError(e.what());
    return SetResult(kManagerResultStreamError);
  }
  return SetResult(0);
}

void TOVNQueueManager::ReadDocument(std::istream& in, TOVNEditList* directory) {
  const auto settings = SettingsOf(*this);
  // One flag per SettingsOf row, set once the row is read, for the required-row check at the end.
  std::array<bool, kSettingCount> read{};
  DocumentRoot root(kRoot, fmt::kRootCodes);
  // One section per settings element; opening one twice is reported with that element's second
  // code.
  std::array<DocumentSection, std::size(kSettingsElements)> elements;
  CountedIdList queues(fmt::kQueueListCodes);
  // One setting of `element`, read and listed.
  auto readSetting = [&](std::string_view element, const std::string& name,
                         const std::string& value) {
    int32_t ignored = 0;
    // Shares is accepted and parsed but not stored.
    if (element == kMaxValues && name == fmt::kShares) return ParseInt32(value, ignored);
    for (std::size_t i = 0; i < settings.size(); ++i) {
      const auto& setting = settings[i];
      if (setting.element != element || setting.attribute != name) continue;
      // False for an attribute no row names and for a value the item refuses.
      if (!ReadItem(*setting.item, value, setting.freeText)) return false;
      read[i] = true;
      // On read, settings are listed under their attribute name in document order, not under edit
      // names.
      if (directory != nullptr && !setting.group.empty()) {
        AddEditItem(*directory, setting.group, name, *setting.item);
      }
      return true;
    }
    return false;
  };
  const auto rootAttribute = [&](const std::string& name, const std::string& value) {
    return readSetting(kRoot, name, value);
  };
  const bool declared =
      ReadDocumentLines(in, fmt::kDeclarationCodes, [&](const DocumentElement& e) {
        if (root.Read(e, rootAttribute)) return;
        for (std::size_t i = 0; i < elements.size(); ++i) {
          const SettingsElement& element = kSettingsElements[i];
          // Settings elements are written empty, so a closing tag for one falls through to the
          // unknown-element error.
          if (e.name != element.name || e.closing) continue;
          elements[i].Open(element.secondCode);
          ReadAttributes(e.attributes, element.parseCode,
                         [&](const std::string& name, const std::string& value) {
                           return readSetting(element.name, name, value);
                         });
          return;
        }
        if (e.name == fmt::kQueues) {
          if (e.closing) {
            queues.Close();
          } else {
            queues.Open(e.attributes);
          }
        } else if (e.name == fmt::kQueue && !e.closing) {
          // The predicate tells ReadEntry whether an id is already in the list; the queue gets
          // only its id here and is filled from its own document later.
          const int32_t id = queues.ReadEntry(
              e.attributes, [&](int32_t listed) { return queues_.Find(IdKey(listed)) != nullptr; });
          QueueEntry& entry = queues_.InsertListItem(IdKey(id));
          entry.queueId = id;
          entry.queue = NewQueue();
          // Set directly, so a later SetQueueId on this queue is refused with code 10.
          entry.queue->QueueId.Value = id;
        } else {
          throw SelvaneError(fmt::kUnknownElement);
        }
      });
  // Every required element and required row must have been seen, and the declaration, root and
  // queue list must be complete.
  bool complete = declared && root.Complete() && queues.Complete();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (kSettingsElements[i].required && !elements[i].Opened()) complete = false;
  }
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (settings[i].required && !read[i]) complete = false;
  }
  if (!complete) throw SelvaneError(fmt::kIncomplete);
}

bool TOVNQueueManager::SaveToStream(std::ostream& out, TOVNEditList* directory) {
  const auto settings = SettingsOf(*this);
  try {
    DocumentWriter writer(out);
    writer.Begin(fmt::kComment);
    // Writes the next version, but the items are committed only after the whole document is
    // written without error.
    writer.Attribute(fmt::kVersion, Version.NextVersionText()).Open(kRoot);
    for (const SettingsElement& element : kSettingsElements) {
      for (const auto& setting : settings) {
        if (setting.element == element.name) {
          // Attributes collect on the writer, and Empty then writes them on one element at depth
          // 1.
          writer.Item(setting.attribute, *setting.item, setting.freeText);
        }
      }
      writer.Empty(element.name, 1);
    }
    writer.Attribute(kListCount, QueueCount()).Open(fmt::kQueues, 1);
    for (const QueueEntry& entry : queues_.Values()) {
      // Queue ids are written in list order; each queue's settings stay in its own document.
      writer.Attribute(kListId, entry.queueId).Empty(fmt::kQueue, 2);
    }
    writer.Close(fmt::kQueues, 1);
    writer.Close(kRoot);
    writer.Finish();
  } catch (const std::exception& e) {
    NoteStreamError(e.what());
    return SetResult(kManagerResultStreamError);
  }
  // Skipped when writing fails, so the settings then stay modified and are written again next
  // time.
  for (const auto& setting : settings) setting.item->Commit();
  modified_ = false;
  if (directory != nullptr) {
    // Lists in rank order, not document order: MaxExecs (rank 1) comes before BaseScan (2),
    // StartDelay (3) and TCPPort (4).
    for (int32_t rank = 1; rank <= kEditRanks; ++rank) {
      for (const auto& setting : settings) {
        if (setting.editRank == rank) {
          AddEditItem(*directory, setting.group, setting.editName, *setting.item);
        }
      }
    }
  }
  return SetResult(0);
}

// Maps the code to its message; callers return the result as their own, so it is true for code 0
// and false for the others.
bool TOVNQueueManager::SetResult(int32_t code) {
  static constexpr ResultMessage kMessages[] = {
      {0, kOperationSuccessful},
      {kManagerResultStreamError, "Queue Manager Stream Error - ", true},
      {kManagerResultNoTaskFolder, "No Default Queue Task Folder Set - Queue Add Not Allowed"},
      {kManagerResultNoPollInterval, "No Default Queue Scan Frequency Set - Queue Add not Allowed"},
      {kManagerResultDuplicateQueue, "Duplicate Queue Id - Queue Add not Allowed"},
      {kManagerResultDuplicateTask, "Duplicate Task Id - Task Add not Allowed"},
      {kManagerResultNoQueue, "Unable to select queue"},
      {kManagerResultQueueLimit, "Maximum number of queues forbids addition"},
      {kManagerResultTaskLimit, "Maximum active task count exceeded"},
      {kManagerResultQueueDisabled, "Tasks may not be added to a disabled queue"},
      {kManagerResultTaskCounter, "Unable to increment task count"},
      {kManagerResultTaskRefused, "Unable to add task to queue"},
      {kManagerResultQueueCounter, "Unable in increment queue count"},
      {kManagerResultQueueFull, "Queue Holds Its Most Tasks - Task Add Not Allowed"},
  };
  return KeepResult(code, kMessages, StreamError());
}

}  // namespace selvane
