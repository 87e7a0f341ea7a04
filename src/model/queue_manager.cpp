#include "model/queue_manager.h"

#include <initializer_list>

#include "common/date_routines.h"
#include "common/text_routines.h"
#include "model/document.h"
#include "model/logging_manager.h"
#include "model/result_text.h"

namespace selvane {
namespace {

constexpr DeclarationCodes kDeclarationCodes{"PQMX0", "PQMX1"};
constexpr std::string_view kRoot = "VNQueueManager";
constexpr std::string_view kGroupManager = "Queue Manager";
constexpr std::string_view kGroupLogging = "Logging Manager";
constexpr std::string_view kGroupPurging = "Task Purging";

enum Mark : uint32_t {
  kDeclared = 1 << 0,
  kRootOpened = 1 << 1,
  kRootClosed = 1 << 2,
  kDefaults = 1 << 3,
  kMaxValues = 1 << 4,
  kSeenMaxQueues = 1 << 5,
  kSeenMaxTasks = 1 << 6,
  kSeenMaxRuns = 1 << 7,
  kQueuesOpened = 1 << 8,
  kQueuesClosed = 1 << 9,
  kLogging = 1 << 10,
  kPurging = 1 << 11,
  kRequiredMarks = (1 << 10) - 1,
};

// An attribute of a settings element and the item it stores.
struct Setting {
  std::string_view attribute;
  TOVNConfigData* item;
  bool freeText = false;
};

bool ReadSetting(std::initializer_list<Setting> settings, std::string_view group,
                 TOVNEditList* directory, const std::string& name, const std::string& value) {
  for (const Setting& setting : settings) {
    if (setting.attribute != name) continue;
    if (!ReadItem(*setting.item, value, setting.freeText)) return false;
    if (directory != nullptr) {
      AddEditItem(*directory, group, name, *setting.item);
    }
    return true;
  }
  return false;
}

void WriteSettings(DocumentWriter& writer, std::string_view element,
                   std::initializer_list<Setting> settings) {
  for (const Setting& setting : settings) {
    writer.Item(setting.attribute, *setting.item, setting.freeText);
  }
  writer.Empty(element, 1);
}

}  // namespace

TOVNQueueManager::TOVNQueueManager(TOVNLoggingManager& log) : log_(log) {}

TOVNQueueManager::~TOVNQueueManager() = default;

void TOVNQueueManager::SetNaming(const NamingParts& naming) {
  naming_ = naming;
  for (int32_t i = 1; i <= QueueCount(); ++i) QueueAt(i)->SetNaming(naming);
}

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

std::unique_ptr<TOVNQueueDetails> TOVNQueueManager::NewQueue() {
  auto queue = std::make_unique<TOVNQueueDetails>(MaxTaskId);
  queue->SetLogging(&log_);
  queue->SetNaming(naming_);
  return queue;
}

bool TOVNQueueManager::AddQueue() {
  if (MaxQueueId.Value >= kMaxQueues) return SetResult(kManagerResultQueueLimit);
  if (!NextQueueId()) return SetResult(kManagerResultQueueCounter);
  const int32_t id = MaxQueueId.Value;
  if (DefaultTaskFolder.Value.empty()) return SetResult(kManagerResultNoTaskFolder);
  if (DefaultPoll.Value == 0) return SetResult(kManagerResultNoPollInterval);
  if (queues_.FindKey(IdKey(id))) return SetResult(kManagerResultDuplicateQueue);

  QueueEntry& entry = queues_.InsertListItem(IdKey(id));
  entry.queueId = id;
  entry.queue = NewQueue();
  TOVNQueueDetails& queue = *entry.queue;
  const bool accepted =
      queue.SetQueueId(id) && queue.SetTitle("Queue #" + IntToTextBlankPadded(2, id)) &&
      queue.SetPollSeconds(DefaultPoll.Value) && queue.SetTaskFolder(DefaultTaskFolder.Value) &&
      queue.SetStatus(queue_status::kHeld);
  if (!accepted) {
    // Never keep a queue without its settings: the entry goes again (its id stays used).
    result_code_ = queue.ResultCode();
    result_text_ = queue.ResultText();
    queues_.DeleteCurrent();
    return false;
  }
  queues_.FindKey(IdKey(id));
  queue.RebuildDirectory();
  modified_ = true;
  return SetResult(0);
}

bool TOVNQueueManager::RemoveQueue(int32_t id) {
  if (!queues_.FindKey(IdKey(id)) || queues_.CurrentData()->queue->IsRunning()) return false;
  queues_.DeleteCurrent();
  modified_ = true;
  return true;
}

const char* TOVNQueueManager::RefusedField(const TaskSubmission& s) {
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
  if (!t.RepFreq.IsValidValue(s.repFreq) ||
      RepeatFrequencyMissing(s.repeat, s.repUnits, s.repFreq)) {
    return "Repeating Frequency Not Accepted";
  }
  if (!t.ClientType.IsValidValue(s.clientType)) return "Client Type Not Accepted";
  return nullptr;
}

bool TOVNQueueManager::AddTask(TaskSubmission s) {
  if (!SelectQueueById(s.queueId)) return SetResult(kManagerResultNoQueue);
  TOVNQueueDetails& queue = *SelectedQueue();
  if (queue.ActiveTaskCount() >= kMaxActiveTasks) return SetResult(kManagerResultTaskLimit);
  if (queue.StatusText() == queue.Status.GetMemberName(queue_status::kDisabled)) {
    return SetResult(kManagerResultQueueDisabled);
  }
  if (!NextTaskId()) return SetResult(kManagerResultTaskCounter);
  const int32_t id = MaxTaskId.Value;
  if (queue.SelectTaskById(id)) return SetResult(kManagerResultDuplicateTask);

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
  if (const char* refused = RefusedField(s)) {
    result_text_ = refused;  // the message alone; the code stays as it was
    return false;
  }
  if (!queue.AddTask(s)) return SetResult(kManagerResultTaskRefused);
  added_task_id_ = id;
  modified_ = true;
  return SetResult(0);
}

bool TOVNQueueManager::RegisterRun(int32_t queuePosition, int32_t taskPosition,
                                   std::unique_ptr<TProcess> process, std::string runToken) {
  if (!MaxRunId.NextIsValid()) return false;
  ++MaxRunId.Value;
  modified_ = true;
  if (!SelectQueueByIndex(queuePosition)) return false;
  return SelectedQueue()->MarkTaskStarted(taskPosition, MaxRunId.Value, std::move(process),
                                          std::move(runToken));
}

bool TOVNQueueManager::SelectQueueByIndex(int32_t position) {
  return queues_.SelectNumber(position);
}

bool TOVNQueueManager::SelectQueueById(int32_t id) { return queues_.FindKey(IdKey(id)); }

TOVNQueueDetails* TOVNQueueManager::SelectedQueue() {
  QueueEntry* entry = queues_.CurrentData();
  return entry != nullptr ? entry->queue.get() : nullptr;
}

TOVNQueueDetails* TOVNQueueManager::QueueAt(int32_t position) {
  QueueEntry* entry = queues_.DataAt(position - 1);
  return entry != nullptr ? entry->queue.get() : nullptr;
}

std::string TOVNQueueManager::QueueDocumentName() {
  TOVNQueueDetails* queue = SelectedQueue();
  return queue != nullptr ? queue->DocumentName() : std::string();
}

void TOVNQueueManager::UpdateRunningCount() {
  int32_t running = 0;
  for (int32_t i = 1; i <= QueueCount(); ++i) {
    TOVNQueueDetails& queue = *QueueAt(i);
    // A Shared queue's runs are the cluster's and do not count against "MaxExecs".
    if (queue.CheckRunningTask() && !queue.Shared()) running += queue.RunCount();
  }
  RunningCount = running;
}

bool TOVNQueueManager::IsModified() const {
  if (modified_ || log_.IsModified()) return true;
  for (const TOVNConfigData* item : std::initializer_list<const TOVNConfigData*>{
           &BaseScan,       &TCPPort,           &StartDelay,     &DefaultPoll,
           &MaxExecs,       &DefaultTaskFolder, &MaxQueueId,     &MaxTaskId,
           &MaxRunId,       &PurgeTasks,        &PurgeTasksAuto, &PurgeOnTaskEnd,
           &PurgeTimeOfDay, &LastPurgeDate,     &PurgeArchive,   &PurgeKeepBasis,
           &PurgeKeepAbort, &PurgeKeepCancel,   &PurgeKeepDone,  &PurgeKeepFailed,
           &Version}) {
    if (item->IsModified()) return true;
  }
  return false;
}

bool TOVNQueueManager::AnyQueueModified() {
  for (int32_t i = 1; i <= QueueCount(); ++i) {
    TOVNQueueDetails& queue = *QueueAt(i);
    if (queue.IsModified() || queue.AnyTaskModified()) return true;
  }
  return false;
}

QueuePurgeSettings TOVNQueueManager::PurgeSettings() const {
  return {PurgeTasks.Value,     PurgeTasksAuto.Value,  PurgeOnTaskEnd.Value, PurgeKeepBasis.Value,
          PurgeKeepAbort.Value, PurgeKeepCancel.Value, PurgeKeepDone.Value,  PurgeKeepFailed.Value};
}

bool TOVNQueueManager::LoadFromStream(std::istream& in, TOVNEditList* directory) {
  try {
    ReadDocument(in, directory);
  } catch (const std::exception& e) {
    stream_error_ = CutText(e.what());
    return SetResult(kManagerResultStreamError);
  }
  return SetResult(0);
}

void TOVNQueueManager::ReadDocument(std::istream& in, TOVNEditList* directory) {
  uint32_t marks = 0;
  int32_t count = 0;
  int32_t entries = 0;
  const bool declared = ReadDocumentLines(in, kDeclarationCodes, [&](const DocumentElement& e) {
    auto section = [&](Mark mark, const char* secondCode, const char* parseCode,
                       std::string_view group, std::initializer_list<Setting> settings) {
      if (marks & mark) throw SelvaneError(secondCode);
      marks |= mark;
      ReadAttributes(e.attributes, parseCode,
                     [&](const std::string& name, const std::string& value) {
                       return ReadSetting(settings, group, directory, name, value);
                     });
    };
    if (e.name == kRoot) {
      if (e.closing) {
        if (!(marks & kRootOpened)) throw SelvaneError("PQMK1");
        marks |= kRootClosed;
        return;
      }
      if (marks & kRootOpened) throw SelvaneError("PQMK2");
      marks |= kRootOpened;
      ReadAttributes(e.attributes, "PQMK3", [&](const std::string& name, const std::string& value) {
        return name == "Version" && ReadItem(Version, value);
      });
      return;
    }
    if (!(marks & kRootOpened)) throw SelvaneError("PQMK4");
    if (marks & kRootClosed) throw SelvaneError("PQMK5");
    if (e.name == "Defaults" && !e.closing) {
      section(kDefaults, "PQMD1", "PQMD2", kGroupManager,
              {{"BaseScan", &BaseScan},
               {"TCPPort", &TCPPort},
               {"StartDelay", &StartDelay},
               {"FreqSecs", &DefaultPoll},
               {"MaxExecs", &MaxExecs},
               {"TaskPath", &DefaultTaskFolder, true}});
    } else if (e.name == "MaxValues" && !e.closing) {
      if (marks & kMaxValues) throw SelvaneError("PQMM1");
      marks |= kMaxValues;
      ReadAttributes(e.attributes, "PQMM2", [&](const std::string& name, const std::string& value) {
        int32_t ignored = 0;
        if (name == "Shares") return ParseInt32(value, ignored);
        const struct {
          std::string_view attribute;
          Mark mark;
          TOVNConfigData* item;
        } maxima[] = {{"Queues", kSeenMaxQueues, &MaxQueueId},
                      {"Tasks", kSeenMaxTasks, &MaxTaskId},
                      {"Runs", kSeenMaxRuns, &MaxRunId}};
        for (const auto& max : maxima) {
          if (max.attribute != name) continue;
          marks |= max.mark;
          return ReadItem(*max.item, value);
        }
        return false;
      });
    } else if (e.name == "Logging" && !e.closing) {
      section(kLogging, "PQML1", "PQML2", kGroupLogging,
              {{"Security", &log_.LogSecurity},
               {"Exception", &log_.LogExceptions},
               {"CoreAudit", &log_.LogCoreAudit},
               {"UserAudit", &log_.LogUserAudit},
               {"TaskAudit", &log_.LogTaskAudit},
               {"HttpAudit", &log_.LogHttpAudit},
               {"HttpTrace", &log_.LogHttpTrace},
               {"BTSAudit", &log_.LogBTSAudit}});
    } else if (e.name == "Purging" && !e.closing) {
      section(kPurging, "PQMP1", "PQMP2", kGroupPurging,
              {{"Status", &PurgeTasks},
               {"Auto", &PurgeTasksAuto},
               {"OnEnd", &PurgeOnTaskEnd},
               {"TOD", &PurgeTimeOfDay},
               {"Last", &LastPurgeDate},
               {"Archive", &PurgeArchive},
               {"Basis", &PurgeKeepBasis},
               {"Abort", &PurgeKeepAbort},
               {"Cancel", &PurgeKeepCancel},
               {"Done", &PurgeKeepDone},
               {"Failed", &PurgeKeepFailed}});
    } else if (e.name == "Queues") {
      if (e.closing) {
        if (!(marks & kQueuesOpened)) throw SelvaneError("PQMQ1");
        marks |= kQueuesClosed;
        return;
      }
      if (marks & kQueuesOpened) throw SelvaneError("PQMQ2");
      marks |= kQueuesOpened;
      ReadAttributes(e.attributes, "PQMQ3", [&](const std::string& name, const std::string& value) {
        return name == "Count" && ParseInt32(value, count) && count >= 0;
      });
    } else if (e.name == "Queue" && !e.closing) {
      if (!(marks & kQueuesOpened)) throw SelvaneError("PQMX1");
      if (marks & kQueuesClosed) throw SelvaneError("PQMX2");
      int32_t id = 0;
      ReadAttributes(e.attributes, "PQMX3", [&](const std::string& name, const std::string& value) {
        return name == "Id" && ParseInt32(value, id) && id > 0 && !queues_.FindKey(IdKey(id));
      });
      if (id == 0) throw SelvaneError("PQMX3");
      QueueEntry& entry = queues_.InsertListItem(IdKey(id));
      entry.queueId = id;
      entry.queue = NewQueue();
      entry.queue->QueueId.Value = id;
      ++entries;
    } else {
      throw SelvaneError("PQM99");
    }
  });
  if (declared) marks |= kDeclared;
  if ((marks & kRequiredMarks) != kRequiredMarks || entries != count) {
    throw SelvaneError("PQMXX");
  }
}

bool TOVNQueueManager::SaveToStream(std::ostream& out, TOVNEditList* directory) {
  try {
    DocumentWriter writer(out);
    const std::string version = Version.NextVersionText();
    writer.Begin("SelvaneScheduler Queue Manager");
    writer.Attribute("Version", version).Open(kRoot);
    WriteSettings(writer, "Defaults",
                  {{"BaseScan", &BaseScan},
                   {"TCPPort", &TCPPort},
                   {"StartDelay", &StartDelay},
                   {"FreqSecs", &DefaultPoll},
                   {"MaxExecs", &MaxExecs},
                   {"TaskPath", &DefaultTaskFolder, true}});
    WriteSettings(writer, "MaxValues",
                  {{"Queues", &MaxQueueId}, {"Tasks", &MaxTaskId}, {"Runs", &MaxRunId}});
    WriteSettings(writer, "Logging",
                  {{"Security", &log_.LogSecurity},
                   {"Exception", &log_.LogExceptions},
                   {"CoreAudit", &log_.LogCoreAudit},
                   {"UserAudit", &log_.LogUserAudit},
                   {"TaskAudit", &log_.LogTaskAudit},
                   {"HttpAudit", &log_.LogHttpAudit},
                   {"HttpTrace", &log_.LogHttpTrace},
                   {"BTSAudit", &log_.LogBTSAudit}});
    WriteSettings(writer, "Purging",
                  {{"Status", &PurgeTasks},
                   {"Auto", &PurgeTasksAuto},
                   {"OnEnd", &PurgeOnTaskEnd},
                   {"TOD", &PurgeTimeOfDay},
                   {"Last", &LastPurgeDate},
                   {"Archive", &PurgeArchive},
                   {"Basis", &PurgeKeepBasis},
                   {"Abort", &PurgeKeepAbort},
                   {"Cancel", &PurgeKeepCancel},
                   {"Done", &PurgeKeepDone},
                   {"Failed", &PurgeKeepFailed}});
    writer.Attribute("Count", QueueCount()).Open("Queues", 1);
    for (int32_t i = 0; i < queues_.Count(); ++i) {
      writer.Attribute("Id", queues_.DataAt(i)->queueId).Empty("Queue", 2);
    }
    writer.Close("Queues", 1);
    writer.Close(kRoot);
    writer.Finish();
  } catch (const std::exception& e) {
    stream_error_ = CutText(e.what());
    return SetResult(kManagerResultStreamError);
  }
  for (TOVNConfigData* item : std::initializer_list<TOVNConfigData*>{
           &BaseScan,          &TCPPort,           &StartDelay,         &DefaultPoll,
           &MaxExecs,          &DefaultTaskFolder, &MaxQueueId,         &MaxTaskId,
           &MaxRunId,          &PurgeTasks,        &PurgeTasksAuto,     &PurgeOnTaskEnd,
           &PurgeTimeOfDay,    &LastPurgeDate,     &PurgeArchive,       &PurgeKeepBasis,
           &PurgeKeepAbort,    &PurgeKeepCancel,   &PurgeKeepDone,      &PurgeKeepFailed,
           &Version,           &log_.LogSecurity,  &log_.LogExceptions, &log_.LogCoreAudit,
           &log_.LogUserAudit, &log_.LogTaskAudit, &log_.LogHttpAudit,  &log_.LogHttpTrace,
           &log_.LogBTSAudit}) {
    item->Commit();
  }
  modified_ = false;
  if (directory != nullptr) AddDirectory(*directory);
  return SetResult(0);
}

void TOVNQueueManager::AddDirectory(TOVNEditList& d) {
  const std::string_view manager = kGroupManager;
  const std::string_view logging = kGroupLogging;
  const std::string_view purging = kGroupPurging;
  AddEditItem(d, manager, "MaxExecs", MaxExecs);
  AddEditItem(d, manager, "BaseScan", BaseScan);
  AddEditItem(d, manager, "StartDelay", StartDelay);
  AddEditItem(d, manager, "TCPPort", TCPPort);
  AddEditItem(d, manager, "FreqSecs", DefaultPoll);
  AddEditItem(d, manager, "TaskPath", DefaultTaskFolder);
  AddEditItem(d, logging, "LogSecurity", log_.LogSecurity);
  AddEditItem(d, logging, "LogException", log_.LogExceptions);
  AddEditItem(d, logging, "LogCoreAudit", log_.LogCoreAudit);
  AddEditItem(d, logging, "LogUserAudit", log_.LogUserAudit);
  AddEditItem(d, logging, "LogTaskAudit", log_.LogTaskAudit);
  AddEditItem(d, logging, "LogHttpAudit", log_.LogHttpAudit);
  AddEditItem(d, logging, "LogHttpTrace", log_.LogHttpTrace);
  AddEditItem(d, logging, "LogBTSAudit", log_.LogBTSAudit);
  AddEditItem(d, purging, "PurgeTasks", PurgeTasks);
  AddEditItem(d, purging, "PurgeAuto", PurgeTasksAuto);
  AddEditItem(d, purging, "PurgeEOT", PurgeOnTaskEnd);
  AddEditItem(d, purging, "PurgeTime", PurgeTimeOfDay);
  AddEditItem(d, purging, "PurgeKeep", PurgeKeepBasis);
  AddEditItem(d, purging, "PurgeAbort", PurgeKeepAbort);
  AddEditItem(d, purging, "PurgeCancel", PurgeKeepCancel);
  AddEditItem(d, purging, "PurgeDone", PurgeKeepDone);
  AddEditItem(d, purging, "PurgeFailed", PurgeKeepFailed);
}

bool TOVNQueueManager::SetResult(int32_t code) {
  result_code_ = code;
  std::string message;
  switch (code) {
    case 0:
      message = kOperationSuccessful;
      break;
    case kManagerResultStreamError:
      message = "Queue Manager Stream Error - " + stream_error_;
      break;
    case kManagerResultNoTaskFolder:
      message = "No Default Queue Task Folder Set - Queue Add Not Allowed";
      break;
    case kManagerResultNoPollInterval:
      message = "No Default Queue Scan Frequency Set - Queue Add not Allowed";
      break;
    case kManagerResultDuplicateQueue:
      message = "Duplicate Queue Id - Queue Add not Allowed";
      break;
    case kManagerResultDuplicateTask:
      message = "Duplicate Task Id - Task Add not Allowed";
      break;
    case kManagerResultNoQueue:
      message = "Unable to select queue";
      break;
    case kManagerResultQueueLimit:
      message = "Maximum number of queues forbids addition";
      break;
    case kManagerResultTaskLimit:
      message = "Maximum active task count exceeded";
      break;
    case kManagerResultQueueDisabled:
      message = "Tasks may not be added to a disabled queue";
      break;
    case kManagerResultTaskCounter:
      message = "Unable to increment task count";
      break;
    case kManagerResultTaskRefused:
      message = "Unable to add task to queue";
      break;
    case kManagerResultQueueCounter:
      message = "Unable in increment queue count";
      break;
    default:
      message = kUndefinedErrorCondition;
  }
  result_text_ = ComposeResultText(code, message);
  return code == 0;
}

}  // namespace selvane
