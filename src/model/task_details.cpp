#include "model/task_details.h"

#include <filesystem>
#include <system_error>

#include "common/date_routines.h"
#include "common/text_routines.h"
#include "model/document.h"
#include "model/logging_manager.h"
#include "model/result_text.h"

namespace selvane {
namespace {

constexpr DeclarationCodes kDeclarationCodes{"PTDX0", "PTDX1"};
constexpr std::string_view kRoot = "VNQueueTask";
constexpr std::string_view kStreamErrorText = "Task Detail Stream Error - ";
constexpr std::string_view kSemaphoreExtension = "Abt";

// Log events of the task record.
constexpr int32_t kCategoryExceptions = 2;
constexpr int32_t kCategoryTaskAudit = 5;
constexpr int32_t kEventRunningOnLoad = 137;
constexpr int32_t kEventSemaphoreErase = 1999;
constexpr int32_t kSeverityWarning = 12;
constexpr int32_t kSeverityFailure = 19;

// The ten marks a complete document sets.
enum Mark : uint32_t {
  kDeclared = 1 << 0,
  kRootOpened = 1 << 1,
  kRootClosed = 1 << 2,
  kGeneral = 1 << 3,
  kCommand = 1 << 4,
  kScheduled = 1 << 5,
  kTrigger = 1 << 6,
  kRepeat = 1 << 7,
  kSubmitter = 1 << 8,
  kLastRun = 1 << 9,
  kAllMarks = (1 << 10) - 1,
};

struct Section {
  std::string_view name;
  Mark mark;
  const char* secondCode;
  const char* parseCode;
};

constexpr Section kSections[] = {
    {"General", kGeneral, "PTDG1", "PTDG2"},     {"Command", kCommand, "PTDC1", "PTDC2"},
    {"Scheduled", kScheduled, "PTDS1", "PTDS2"}, {"Trigger", kTrigger, "PTDT1", "PTDT2"},
    {"Repeat", kRepeat, "PTDR1", "PTDR2"},       {"Submitter", kSubmitter, "PTDU1", "PTDU2"},
    {"LastRun", kLastRun, "PTDL1", "PTDL2"},
};

bool IsReadyOrHeldStatus(int32_t status) {
  return status == task_status::kReady || status == task_status::kHeld;
}

bool ParseWeekMask(std::string_view text) {
  int32_t value = 0;
  return ParseInt32(text, value) && value >= 0 && value <= 255;
}

}  // namespace

const std::shared_ptr<const NamingParts>& DefaultNaming() {
  static const auto naming = std::make_shared<const NamingParts>();
  return naming;
}

template <typename Item, typename Value>
bool TOVNTaskDetails::Store(Item& item, const Value& value) {
  if (!item.IsValidValue(value) || !CanEdit()) return false;
  if (item.Value != value) {
    modified_ = true;
    MarkChanged();
  }
  item.Value = value;
  return true;
}

void TOVNTaskDetails::MarkChanged() {
  if (change_marked_ || change_list_ == nullptr) return;
  change_marked_ = true;
  change_list_->push_back(TaskId.Value);
}

bool TOVNTaskDetails::IsReadyOrHeld() const { return IsReadyOrHeldStatus(Status.Value); }

bool TOVNTaskDetails::SetStatus(int32_t status) {
  if (!IsReadyOrHeldStatus(status)) return false;
  return Store(Status, status);
}

bool TOVNTaskDetails::SetTitle(std::string_view title) { return Store(Title, title); }
bool TOVNTaskDetails::SetCommand(std::string_view command) { return Store(Command, command); }
bool TOVNTaskDetails::SetParams(std::string_view params) { return Store(Params, params); }
bool TOVNTaskDetails::SetPriority(int32_t priority) { return Store(Priority, priority); }
bool TOVNTaskDetails::SetTrigDate(int32_t date) { return Store(TrigDate, date); }
bool TOVNTaskDetails::SetTrigTime(int32_t time) { return Store(TrigTime, time); }
bool TOVNTaskDetails::SetTrigPath(std::string_view path) { return Store(TrigPath, path); }

bool TOVNTaskDetails::SetRepeat(bool repeat, bool fromBegin, int32_t units, int32_t frequency,
                                std::string_view weekMask, std::string_view monthMask) {
  if (!RepUnits.IsValidValue(units) || !RepFreq.IsValidValue(frequency) || !CanEdit()) {
    return false;
  }
  if (RepeatFrequencyMissing(repeat, units, frequency)) return false;
  std::array<bool, 32> monthDays{};
  if (!ParseWeekMask(weekMask) || !ParseFourByteMask(monthMask, monthDays)) return false;
  if (repeat != Repeat.Value || fromBegin != RepBegin.Value || units != RepUnits.Value ||
      frequency != RepFreq.Value || weekMask != WeekMask.ValueText() ||
      monthMask != MonthMask.ValueText()) {
    modified_ = true;
    MarkChanged();
  }
  WeekMask.SetFromText(weekMask);
  MonthMask.SetFromText(monthMask);
  Repeat.Value = repeat;
  RepBegin.Value = fromBegin;
  RepFreq.Value = frequency;
  RepUnits.Value = units;
  return true;
}

bool TOVNTaskDetails::IsDue(std::string_view taskFolder) const {
  if (!TrigPath.Value.empty()) {
    const std::filesystem::path trigger =
        std::filesystem::path(taskFolder) / std::filesystem::path(TrigPath.Value.view());
    std::error_code error;
    if (!std::filesystem::exists(trigger, error)) return false;
  }
  const PackedDateTime now = NowPackedDateTime();
  if (now.date != TrigDate.Value) return now.date > TrigDate.Value;
  return now.time >= TrigTime.Value;
}

bool TOVNTaskDetails::IsModified() const {
  if (modified_ || RunJobId != committed_job_id_) return true;
  for (const TOVNConfigData* item : const_cast<TOVNTaskDetails*>(this)->Items()) {
    if (item->IsModified()) return true;
  }
  return WeekMask.IsModified() || MonthMask.IsModified();
}

std::string TOVNTaskDetails::DocumentName() const {
  if (TaskId.Value == 0) return {};
  return JoinExtension(naming_->taskPrefix + IntToTextZeroPadded(8, TaskId.Value),
                       naming_->taskExtension);
}

std::string TOVNTaskDetails::FailSemaphorePath() const {
  return JoinPath(naming_->dataFolder,
                  JoinExtension(std::to_string(TaskId.Value), kSemaphoreExtension));
}

bool TOVNTaskDetails::ClearFailSemaphore() {
  const std::filesystem::path path(FailSemaphorePath());
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return false;
  if (!std::filesystem::remove(path, error) && error && log_ != nullptr) {
    log_->WriteEvent(SystemLogContext(), kCategoryExceptions,
                     "Failed Task Semaphore Erase Exception - " + error.message(),
                     kEventSemaphoreErase, kSeverityFailure);
  }
  return true;
}

bool TOVNTaskDetails::LoadFromStream(std::istream& in) {
  loaded_ = false;
  was_running_on_load_ = false;
  RunJobId.clear();
  committed_job_id_.clear();
  try {
    ReadDocument(in);
  } catch (const std::exception& e) {
    stream_error_ = CutText(e.what());
    return SetResult(kTaskResultStreamError);
  }
  ApplyRunningOnLoad();
  // The forced completion is stored at the next save, so it is made (and logged) only once.
  modified_ = was_running_on_load_;
  if (modified_) MarkChanged();
  loaded_ = true;
  return SetResult(0);
}

void TOVNTaskDetails::ReadDocument(std::istream& in) {
  uint32_t marks = 0;
  auto parseSection = [&](const Section& section, std::string_view attributes) {
    ReadAttributes(attributes, section.parseCode,
                   [&](const std::string& name, const std::string& value) {
                     switch (section.mark) {
                       case kGeneral:
                         if (name == "QueueId") return ReadItem(QueueId, value);
                         if (name == "Title") return ReadItem(Title, value, true);
                         return false;
                       case kCommand:
                         if (name == "CmdFile") return ReadItem(Command, value, true);
                         if (name == "Params") return ReadItem(Params, value, true);
                         return false;
                       case kScheduled:
                         if (name == "Priority") return ReadItem(Priority, value);
                         if (name == "Status") {
                           // A task cannot still be running when its document is read: its run
                           // ended with the program that started it.
                           if (value == Status.GetMemberName(task_status::kRunning)) {
                             was_running_on_load_ = true;
                             return ReadItem(Status, Status.GetMemberName(task_status::kCompleted));
                           }
                           return ReadItem(Status, value);
                         }
                         if (name == "Date") return ReadItem(SchedDate, value);
                         if (name == "Time") return ReadItem(SchedTime, value);
                         return false;
                       case kTrigger:
                         if (name == "Date") return ReadItem(TrigDate, value);
                         if (name == "Time") return ReadItem(TrigTime, value);
                         if (name == "Present") return ReadItem(TrigPath, value, true);
                         return false;
                       case kRepeat:
                         if (name == "Status") return ReadItem(Repeat, value);
                         if (name == "Units") return ReadItem(RepUnits, value);
                         if (name == "WeekMask") return WeekMask.SetFromText(value);
                         if (name == "MonthMask") return MonthMask.SetFromText(value);
                         if (name == "Interval") return ReadItem(RepFreq, value);
                         if (name == "From") return ReadItem(RepBegin, value);
                         return false;
                       case kSubmitter:
                         if (name == "User") return ReadItem(SubUser, value, true);
                         if (name == "IPV4")
                           return SubIPV4.Parse(value, false) && ReadItem(SubIPV4, value);
                         if (name == "Client") return ReadItem(ClientType, value);
                         if (name == "Date") return ReadItem(SubDate, value);
                         if (name == "Time") return ReadItem(SubTime, value);
                         return false;
                       case kLastRun:
                         if (name == "QueueId") return ReadItem(RunQueueId, value);
                         if (name == "RunId") return ReadItem(RunId, value);
                         if (name == "Host") return ReadItem(RunHost, value, true);
                         if (name == "BegDate") return ReadItem(RunBegDate, value);
                         if (name == "BegTime") return ReadItem(RunBegTime, value);
                         if (name == "EndDate") return ReadItem(RunEndDate, value);
                         if (name == "EndTime") return ReadItem(RunEndTime, value);
                         if (name == "EndStat") return ReadItem(RunStatus, value);
                         if (name == "JobId") {
                           RunJobId = value;
                           committed_job_id_ = value;
                           return !value.empty() && value.size() <= kMaxJobIdLength &&
                                  value.find_first_not_of("0123456789_") == std::string::npos;
                         }
                         return false;
                       default:
                         return false;
                     }
                   });
  };

  const bool declared = ReadDocumentLines(in, kDeclarationCodes, [&](const DocumentElement& e) {
    if (e.name == kRoot) {
      if (e.closing) {
        if (!(marks & kRootOpened)) throw SelvaneError("PTDK1");
        marks |= kRootClosed;
        return;
      }
      if (marks & kRootOpened) throw SelvaneError("PTDK2");
      marks |= kRootOpened;
      ReadAttributes(e.attributes, "PTDK3", [&](const std::string& name, const std::string& value) {
        if (name == "TaskId") {
          if (!ReadItem(TaskId, value)) return false;
          if (OrigTaskId.Value == 0) {
            OrigTaskId.Value = TaskId.Value;
            OrigTaskId.Commit();
          }
          return true;
        }
        if (name == "OrigId") return ReadItem(OrigTaskId, value);
        if (name == "Version") return ReadItem(Version, value);
        return false;
      });
      return;
    }
    if (!(marks & kRootOpened)) throw SelvaneError("PTDK4");
    if (marks & kRootClosed) throw SelvaneError("PTDK5");
    for (const Section& section : kSections) {
      if (e.name != section.name || e.closing) continue;
      if (marks & section.mark) throw SelvaneError(section.secondCode);
      marks |= section.mark;
      parseSection(section, e.attributes);
      return;
    }
  });
  if (declared) marks |= kDeclared;
  if (marks != kAllMarks) throw SelvaneError("PTDXX");
}

void TOVNTaskDetails::ApplyRunningOnLoad() {
  if (was_running_on_load_ && !RunJobId.empty()) {
    // A cluster job: the daemon looks it up and follows it to its end.
    was_running_on_load_ = false;
    Status.Value = task_status::kRunning;
    Status.Commit();
    return;
  }
  if (!was_running_on_load_ || log_ == nullptr) return;
  const PackedDateTime now = NowPackedDateTime();
  RunEndDate.Value = now.date;
  RunEndTime.Value = now.time;
  RunStatus.Value = ClearFailSemaphore() ? run_status::kFailed : run_status::kUnknown;
  RunEndDate.Commit();
  RunEndTime.Commit();
  RunStatus.Commit();
  log_->WriteEvent(SystemLogContext(), kCategoryTaskAudit,
                   "Task #" + std::to_string(TaskId.Value) +
                       " Shown Running On Load Forced To \"Completed\" Status",
                   kEventRunningOnLoad, kSeverityWarning);
}

bool TOVNTaskDetails::SaveToStream(std::ostream& out) {
  try {
    DocumentWriter writer(out);
    const std::string version = Version.NextVersionText();
    writer.Begin("SelvaneScheduler Task Details");
    writer.Item("TaskId", TaskId).Item("OrigId", OrigTaskId).Attribute("Version", version);
    writer.Open(kRoot);
    writer.Item("QueueId", QueueId).Item("Title", Title, true).Empty("General", 1);
    writer.Item("CmdFile", Command, true).Item("Params", Params, true).Empty("Command", 1);
    writer.Item("Priority", Priority)
        .Item("Status", Status)
        .Item("Date", SchedDate)
        .Item("Time", SchedTime)
        .Empty("Scheduled", 1);
    writer.Item("Date", TrigDate)
        .Item("Time", TrigTime)
        .Item("Present", TrigPath, true)
        .Empty("Trigger", 1);
    writer.Item("Status", Repeat)
        .Item("Units", RepUnits)
        .Attribute("WeekMask", WeekMask.ValueText())
        .Attribute("MonthMask", MonthMask.ValueText())
        .Item("Interval", RepFreq)
        .Item("From", RepBegin)
        .Empty("Repeat", 1);
    writer.Item("User", SubUser, true)
        .Item("IPV4", SubIPV4)
        .Item("Client", ClientType)
        .Item("Date", SubDate)
        .Item("Time", SubTime)
        .Empty("Submitter", 1);
    writer.Item("QueueId", RunQueueId)
        .Item("RunId", RunId)
        .Item("Host", RunHost, true)
        .Item("BegDate", RunBegDate)
        .Item("BegTime", RunBegTime)
        .Item("EndDate", RunEndDate)
        .Item("EndTime", RunEndTime)
        .Item("EndStat", RunStatus);
    // Only for cluster runs, so that other documents stay readable by every version.
    if (!RunJobId.empty()) writer.Attribute("JobId", RunJobId);
    writer.Empty("LastRun", 1);
    writer.Close(kRoot);
    writer.Finish();
  } catch (const std::exception& e) {
    stream_error_ = CutText(e.what());
    return SetResult(kTaskResultStreamError);
  }
  CommitAll();
  committed_job_id_ = RunJobId;
  modified_ = false;
  return SetResult(0);
}

std::array<TOVNConfigData*, 31> TOVNTaskDetails::Items() {
  return {&QueueId,    &TaskId,     &Title,    &Command,    &Params,     &Priority,   &Status,
          &SchedDate,  &SchedTime,  &TrigDate, &TrigTime,   &TrigPath,   &Repeat,     &RepUnits,
          &RepFreq,    &RepBegin,   &SubUser,  &SubIPV4,    &SubDate,    &SubTime,    &RunQueueId,
          &OrigTaskId, &RunId,      &RunHost,  &RunBegDate, &RunBegTime, &RunEndDate, &RunEndTime,
          &RunStatus,  &ClientType, &Version};
}

void TOVNTaskDetails::CommitAll() {
  for (TOVNConfigData* item : Items()) item->Commit();
  WeekMask.CommitAll();
  MonthMask.CommitAll();
}

bool TOVNTaskDetails::SetResult(int32_t code) {
  result_code_ = code;
  if (code == 0) {
    result_text_ = ComposeResultText(code, kOperationSuccessful);
  } else if (code == kTaskResultStreamError) {
    result_text_ = ComposeResultText(code, std::string(kStreamErrorText) + stream_error_);
  } else {
    result_text_ = ComposeResultText(code, kUndefinedErrorCondition);
  }
  return code == 0;
}

}  // namespace selvane
