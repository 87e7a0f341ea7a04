/*
 * Implements the task record. Its setters are refused unless the task is Ready or Held; a changed
 * value sets the modified flag and notes the task once in its queue's change list. Loading resets
 * the run-only state, then reads the root, seven required sections and an optional RunControl
 * element through table-driven attribute readers, and turns a run that was under way into one that
 * has ended. Saving writes the same layout, then commits every item and the committed copies of
 * the job id and run control, so IsModified reports nothing until the next edit. Any read or write
 * exception becomes result code 20, with its text kept as the stream error.
 */
#include "model/task_details.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "common/date_routines.h"
#include "common/shell_words.h"
#include "common/text_routines.h"
#include "crypto/md5_text.h"
#include "model/document.h"
#include "model/logging_manager.h"
#include "model/result_text.h"
#include "model/task_format.h"
#include "platform/random_text.h"

namespace selvane {
namespace {

namespace fmt = task_format;

// Only code 20 appends a detail, the text kept by NoteStreamError: the result reads "(20) Task
// Detail Stream Error - " followed by that text. Any other code but 0 gets the undefined message.
constexpr ResultMessage kResultMessages[] = {
    {0, kOperationSuccessful},
    {kTaskResultStreamError, "Task Detail Stream Error - ", true},
};

// The elements inside the root; each stands alone, once, and every one is required.
enum SectionId : std::size_t {
  kGeneral,
  kCommand,
  kScheduled,
  kTrigger,
  kRepeat,
  kSubmitter,
  kLastRun,
  // kSectionCount sizes kSections and the array of opened sections in ReadDocument. An id without
  // a row in kSections could never be opened, so every document would be read as incomplete.
  kSectionCount,
};

// Ties an element name to its slot and to two detail codes: the one given to Open for a repeated
// element, and the one given to ReadAttributes for a refused attribute.
struct Section {
  std::string_view name;
  SectionId id;
  const char* secondCode;
  const char* parseCode;
};

constexpr Section kSections[kSectionCount] = {
    {fmt::kGeneral, kGeneral, "PTDG1", "PTDG2"},
    {fmt::kCommand, kCommand, "PTDC1", "PTDC2"},
    {fmt::kScheduled, kScheduled, "PTDS1", "PTDS2"},
    {fmt::kTrigger, kTrigger, "PTDT1", "PTDT2"},
    {fmt::kRepeat, kRepeat, "PTDR1", "PTDR2"},
    {fmt::kSubmitter, kSubmitter, "PTDU1", "PTDU2"},
    {fmt::kLastRun, kLastRun, "PTDL1", "PTDL2"},
};

// One attribute of a section read straight into an item, free texts entity-decoded.
struct ItemAttribute {
  SectionId section;
  std::string_view name;
  // A plain function pointer made from ItemOf lets one constexpr table reach items of different
  // types; rows with freeText pass that flag to ReadItem.
  TOVNConfigData& (*item)(TOVNTaskDetails& task);
  bool freeText = false;
};

// Member is a pointer to a data member of TOVNTaskDetails. Returning it as the TOVNConfigData base
// is what lets the rows share one type.
template <auto Member>
TOVNConfigData& ItemOf(TOVNTaskDetails& task) {
  return task.*Member;
}

using Task = TOVNTaskDetails;
// The attributes that need more than their item (the scheduled status, the masks, the address
// and the job id) are read by ReadSectionAttribute itself.
constexpr ItemAttribute kItemAttributes[] = {
    {kGeneral, fmt::kQueueId, &ItemOf<&Task::QueueId>},
    {kGeneral, fmt::kTitle, &ItemOf<&Task::Title>, true},
    {kCommand, fmt::kCommandFile, &ItemOf<&Task::Command>, true},
    {kCommand, fmt::kParameters, &ItemOf<&Task::Params>, true},
    {kScheduled, fmt::kPriority, &ItemOf<&Task::Priority>},
    {kScheduled, fmt::kDate, &ItemOf<&Task::SchedDate>},
    {kScheduled, fmt::kTime, &ItemOf<&Task::SchedTime>},
    {kTrigger, fmt::kDate, &ItemOf<&Task::TrigDate>},
    {kTrigger, fmt::kTime, &ItemOf<&Task::TrigTime>},
    {kTrigger, fmt::kTriggerPath, &ItemOf<&Task::TrigPath>, true},
    {kRepeat, fmt::kStatus, &ItemOf<&Task::Repeat>},
    {kRepeat, fmt::kUnits, &ItemOf<&Task::RepUnits>},
    {kRepeat, fmt::kInterval, &ItemOf<&Task::RepFreq>},
    {kRepeat, fmt::kFrom, &ItemOf<&Task::RepBegin>},
    {kSubmitter, fmt::kUser, &ItemOf<&Task::SubUser>, true},
    {kSubmitter, fmt::kClient, &ItemOf<&Task::ClientType>},
    {kSubmitter, fmt::kDate, &ItemOf<&Task::SubDate>},
    {kSubmitter, fmt::kTime, &ItemOf<&Task::SubTime>},
    {kLastRun, fmt::kQueueId, &ItemOf<&Task::RunQueueId>},
    {kLastRun, fmt::kRunId, &ItemOf<&Task::RunId>},
    {kLastRun, fmt::kHost, &ItemOf<&Task::RunHost>, true},
    {kLastRun, fmt::kBeginDate, &ItemOf<&Task::RunBegDate>},
    {kLastRun, fmt::kBeginTime, &ItemOf<&Task::RunBegTime>},
    {kLastRun, fmt::kEndDate, &ItemOf<&Task::RunEndDate>},
    {kLastRun, fmt::kEndTime, &ItemOf<&Task::RunEndTime>},
    {kLastRun, fmt::kEndStatus, &ItemOf<&Task::RunStatus>},
};

// RunControl's detail codes: a second such element, an attribute it does not take.
constexpr const char* kRunControlSecond = "PTDW1";
constexpr const char* kRunControlParse = "PTDW2";

// The only statuses in which a task may be edited, and the only ones SetStatus accepts.
bool IsReadyOrHeldStatus(int32_t status) {
  return status == task_status::kReady || status == task_status::kHeld;
}

}  // namespace

// Every record uses this before its owner hands down its own naming. It is made once, so it holds
// the struct's initial prefixes and empty folders.
const std::shared_ptr<const NamingParts>& DefaultNaming() {
  static const auto naming = std::make_shared<const NamingParts>();
  return naming;
}

template <typename Item, typename Value>
bool TOVNTaskDetails::Store(Item& item, const Value& value) {
  // The value is checked by its item before the status check, and both must pass before anything
  // changes.
  if (!item.IsValidValue(value) || !CanEdit()) return false;
  // An equal value is still assigned, but only a different one sets modified_ and notes the task.
  if (item.Value != value) {
    modified_ = true;
    MarkChanged();
  }
  item.Value = value;
  return true;
}

void TOVNTaskDetails::MarkChanged() {
  // The mark stops a second push until the queue calls ClearChangeMark. With no list, nothing is
  // recorded and the mark stays unset, so a list set later still gets the note.
  if (change_marked_ || change_list_ == nullptr) return;
  change_marked_ = true;
  change_list_->push_back(TaskId.Value);
}

bool TOVNTaskDetails::IsReadyOrHeld() const { return IsReadyOrHeldStatus(Status.Value); }

bool TOVNTaskDetails::SetStatus(int32_t status) {
  // CanEdit in Store checks only the current status. This checks the new one, so a Held task
  // cannot be set to Running.
  if (!IsReadyOrHeldStatus(status)) return false;
  return Store(Status, status);
}

bool TOVNTaskDetails::SetTitle(std::string_view title) { return Store(Title, title); }
bool TOVNTaskDetails::SetCommand(std::string_view command) { return Store(Command, command); }
bool TOVNTaskDetails::SetParams(std::string_view params) {
  // As on submission: parameters that cannot be split into arguments are refused.
  return ShellWordsFault(params).empty() && Store(Params, params);
}
bool TOVNTaskDetails::SetPriority(int32_t priority) { return Store(Priority, priority); }
bool TOVNTaskDetails::SetTrigDate(int32_t date) { return Store(TrigDate, date); }
bool TOVNTaskDetails::SetTrigTime(int32_t time) { return Store(TrigTime, time); }
bool TOVNTaskDetails::SetTrigPath(std::string_view path) { return Store(TrigPath, path); }

bool TOVNTaskDetails::SetTimeLimit(int32_t seconds) {
  if (!ValidTimeLimit(seconds) || !CanEdit()) return false;
  // Each run-control setter changes one field of a copy and hands it to RestoreControl, which
  // flags only a real difference.
  RunControl next = Control;
  next.timeLimit = seconds;
  RestoreControl(next);
  return true;
}

bool TOVNTaskDetails::SetRetries(int32_t retries) {
  if (!ValidRetries(retries) || !CanEdit()) return false;
  RunControl next = Control;
  next.retries = retries;
  RestoreControl(next);
  return true;
}

bool TOVNTaskDetails::SetRetryDelay(int32_t seconds) {
  if (!ValidRetryDelay(seconds) || !CanEdit()) return false;
  RunControl next = Control;
  next.retryDelay = seconds;
  RestoreControl(next);
  return true;
}

bool TOVNTaskDetails::SetAfter(const std::vector<TaskRef>& after) {
  // Both the count and the length of the text form are bounded; that text is what SaveToStream
  // writes.
  if (!CanEdit() || after.size() > kMaxAfterTasks ||
      AfterText(after).size() > kMaxAfterTextLength) {
    return false;
  }
  for (const TaskRef& ref : after) {
    // Ids must be positive. A self reference needs both ids to match, so the same task id in
    // another queue is accepted.
    if (ref.queueId <= 0 || ref.taskId <= 0) return false;
    if (ref.taskId == TaskId.Value && ref.queueId == QueueId.Value) return false;
  }
  RunControl next = Control;
  next.after = after;
  RestoreControl(next);
  return true;
}

void TOVNTaskDetails::RestoreControl(const RunControl& control) {
  // Equal settings leave the flag and the change list alone. There is no edit check here, so this
  // works in any status.
  if (control == Control) return;
  Control = control;
  modified_ = true;
  MarkChanged();
}

bool TOVNTaskDetails::SetRepeat(const RepeatRule& rule, std::string* fault) {
  return StoreRepeat(true, rule, fault);
}

bool TOVNTaskDetails::SetRepeat(bool repeat, bool fromBegin, int32_t units, int32_t frequency,
                                std::string_view weekMask, std::string_view monthMask,
                                std::string* fault) {
  // Designated initializers must follow RepeatRule's member order, which puts frequency before
  // units, unlike the parameter list.
  return SetRepeat({.repeat = repeat,
                    .fromBegin = fromBegin,
                    .frequency = frequency,
                    .units = units,
                    .weekMask = std::string(weekMask),
                    .monthMask = std::string(monthMask)},
                   fault);
}

bool TOVNTaskDetails::RestoreRepeat(const RepeatRule& rule) {
  return StoreRepeat(false, rule, nullptr);
}

RepeatRule TOVNTaskDetails::CurrentRepeatRule() const {
  return {.repeat = Repeat.Value,
          .fromBegin = RepBegin.Value,
          .frequency = RepFreq.Value,
          .units = RepUnits.Value,
          .weekMask = WeekMask.ValueText(),
          .monthMask = MonthMask.ValueText()};
}

bool TOVNTaskDetails::StoreRepeat(bool checkRule, const RepeatRule& rule, std::string* fault) {
  if (!RepUnits.IsValidValue(rule.units) || !RepFreq.IsValidValue(rule.frequency) || !CanEdit()) {
    return false;
  }
  // The masks are parsed into scratch copies first, so a bad mask text refuses the rule before any
  // field of the task is written.
  TOVNTaskWeekMask week;
  TOVNTaskMonthMask month;
  if (!week.SetFromText(rule.weekMask) || !month.SetFromText(rule.monthMask)) return false;
  // The fault is worked out in both modes but refuses the rule only with checkRule; RestoreRepeat
  // goes on and keeps a rule that cannot be followed.
  if (const std::string_view why =
          RepeatRuleFault(rule.repeat, rule.units, rule.frequency, week, month);
      checkRule && !why.empty()) {
    // "*fault" is written only for this refusal; the other refusals leave it as it was.
    if (fault != nullptr) *fault = why;
    return false;
  }
  // The whole rule is compared with the current one before any field changes, so the flag reflects
  // a real difference.
  if (rule != CurrentRepeatRule()) {
    modified_ = true;
    MarkChanged();
  }
  WeekMask.SetFromText(rule.weekMask);
  MonthMask.SetFromText(rule.monthMask);
  Repeat.Value = rule.repeat;
  RepBegin.Value = rule.fromBegin;
  RepFreq.Value = rule.frequency;
  RepUnits.Value = rule.units;
  return true;
}

std::string_view TOVNTaskDetails::RepeatFault() const {
  return RepeatRuleFault(Repeat.Value, RepUnits.Value, RepFreq.Value, WeekMask, MonthMask);
}

bool TOVNTaskDetails::IsDue(std::string_view taskFolder) const {
  // Both checks use the local time at the moment of the call; the trigger file is checked first.
  return TriggerFileExists(taskFolder) && TriggerTimeCome(NowPackedDateTime());
}

std::string TOVNTaskDetails::TriggerFilePath(std::string_view taskFolder) const {
  if (TrigPath.Value.empty()) return {};
  // An absolute TrigPath replaces taskFolder, as std::filesystem::path's operator/ does; a
  // relative one is joined to it.
  return (std::filesystem::path(taskFolder) / std::filesystem::path(TrigPath.Value.view()))
      .string();
}

bool TOVNTaskDetails::TriggerFileExists(std::string_view taskFolder) const {
  if (TrigPath.Value.empty()) return true;
  std::error_code error;
  // The error_code overload does not throw; a path that cannot be checked answers false, so the
  // task is not due.
  return std::filesystem::exists(TriggerFilePath(taskFolder), error);
}

bool TOVNTaskDetails::TriggerTimeCome(const PackedDateTime& now) const {
  // A later date is due whatever its time. On the trigger date, a time equal to the trigger time
  // already counts as come.
  if (now.date != TrigDate.Value) return now.date > TrigDate.Value;
  return now.time >= TrigTime.Value;
}

bool TOVNTaskDetails::IsModified() const {
  // Besides its own flag, the task counts as changed when the job id or run control differ from
  // their committed copies, or when any item or mask reports a change. Items() is not const, hence
  // the cast; the items are only read.
  if (modified_ || RunJobId != committed_job_id_ || Control != committed_control_) return true;
  for (const TOVNConfigData* item : const_cast<TOVNTaskDetails*>(this)->Items()) {
    if (item->IsModified()) return true;
  }
  return WeekMask.IsModified() || MonthMask.IsModified();
}

std::string TaskDocumentName(const NamingParts& naming, int32_t taskId) {
  if (taskId == 0) return {};
  // Zero padded to at least 8 digits: id 42 with the default parts gives "T00000042" joined with
  // "TCF".
  return JoinExtension(naming.taskPrefix + IntToTextZeroPadded(8, taskId), naming.taskExtension);
}

std::string TOVNTaskDetails::DocumentName() const {
  return TaskDocumentName(*naming_, TaskId.Value);
}

namespace {

// The hex digits of the keyed digest kept in a semaphore name.
constexpr std::size_t kSemaphoreSecretDigits = 32;

// The key of this process, for a daemon that was given none.
const std::string& ProcessSemaphoreKey() {
  // Made once per process. The error code is not looked at, and if the random text comes back
  // empty, every FailSemaphorePath is empty.
  static const std::string key = [] {
    std::error_code error;
    return RandomHexText(64, error);
  }();
  return key;
}

}  // namespace

bool RemoveFromSemaphoreFolder(const std::string& path, int32_t& budget) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // symlink_status never follows a link, so a link is removed itself. Nothing at the path counts
  // as success, while a status error other than not-found answers false.
  if (!fs::exists(status)) return status.type() == fs::file_type::not_found;
  if (budget <= 0) return false;
  // Each entry, the folder itself included, costs one from a budget shared by reference across the
  // recursion: a folder holding two files uses 3.
  --budget;
  if (fs::is_directory(status)) {
    fs::directory_iterator entries(path, error);
    // An iteration error ends the loop and answers false, leaving the folder in place.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      if (!RemoveFromSemaphoreFolder(entries->path().string(), budget)) return false;
    }
    if (error) return false;
  }
  // A folder is removed only after its contents, since remove fails on a folder that still holds
  // entries.
  return fs::remove(path, error) && !error;
}

std::string TOVNTaskDetails::FailSemaphorePath(int32_t outputRun) const {
  // A configured key takes the place of the process key.
  const std::string& key =
      naming_->semaphoreKey.empty() ? ProcessSemaphoreKey() : naming_->semaphoreKey;
  if (outputRun <= 0 || key.empty()) return {};
  // For queue 3, task 42 and run 7, the message is "SelvaneFailQ3T42R7"; the first 32 characters
  // of its keyed digest under the key form the secret.
  const std::string run = "SelvaneFailQ" + std::to_string(QueueId.Value) + "T" +
                          std::to_string(TaskId.Value) + "R" + std::to_string(outputRun);
  const std::string secret = HmacSha256HexText(key, run).substr(0, kSemaphoreSecretDigits);
  // The name is "42.<secret>" joined with the Abt extension, placed in the fail folder or else the
  // data folder.
  return JoinPath(naming_->failFolder.empty() ? naming_->dataFolder : naming_->failFolder,
                  JoinExtension(std::to_string(TaskId.Value) + "." + secret, kSemaphoreExtension));
}

bool TOVNTaskDetails::ClearFailSemaphore() {
  const std::string path = FailSemaphorePath();
  if (path.empty()) return false;
  std::error_code error;
  // Whatever is there, a dangling link too, counts.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  // Nothing there, or no path: false, and nothing is deleted.
  if (!std::filesystem::exists(status)) return false;
  int32_t budget = kSemaphoreRemovalEntries;
  // A partial removal is logged but not reported; the answer stays true because something was
  // there.
  if (!RemoveFromSemaphoreFolder(path, budget) && log_ != nullptr) {
    log_->WriteEvent(SystemLogContext(), events::runs::kSemaphoreEraseFailed, path);
  }
  return true;
}

bool TOVNTaskDetails::LoadFromStream(std::istream& in) {
  // Run-only state and run control are optional in the document, so they are reset first;
  // otherwise a missing attribute would keep the value of an earlier load.
  loaded_ = false;
  was_running_on_load_ = false;
  RunJobId.clear();
  committed_job_id_.clear();
  RunOutput = 0;
  SemaphoreRun = 0;
  Control = {};
  committed_control_ = {};
  try {
    ReadDocument(in);
  } catch (const std::exception& e) {
    NoteStreamError(e.what());
    return SetResult(kTaskResultStreamError);
  }
  // A task read as Running now counts as ended, or goes back to Running for a cluster job.
  ApplyRunningOnLoad();
  // The forced completion is stored at the next save, so it is made (and logged) only once.
  modified_ = was_running_on_load_;
  if (modified_) MarkChanged();
  loaded_ = true;
  return SetResult(0);
}

void TOVNTaskDetails::ReadDocument(std::istream& in) {
  // The root's own attributes (ids and version) go through ReadRootAttribute.
  DocumentRoot root(fmt::kRoot, fmt::kRootCodes);
  std::array<DocumentSection, kSectionCount> sections;
  DocumentSection runControl;
  const auto rootAttribute = [this](const std::string& name, const std::string& value) {
    return ReadRootAttribute(name, value);
  };
  const bool declared =
      ReadDocumentLines(in, fmt::kDeclarationCodes, [&](const DocumentElement& e) {
        // The root goes first. Closing tags and elements that match neither RunControl nor a
        // section fall through and are ignored.
        if (root.Read(e, rootAttribute)) return;
        // RunControl is tracked for a second occurrence only; the completeness check below does
        // not require it.
        if (e.name == fmt::kRunControl && !e.closing) {
          runControl.Open(kRunControlSecond);
          ReadAttributes(e.attributes, kRunControlParse,
                         [this](const std::string& name, const std::string& value) {
                           return ReadControlAttribute(name, value);
                         });
          return;
        }
        for (const Section& section : kSections) {
          if (e.name != section.name || e.closing) continue;
          // The section's second code is raised if this element comes again.
          sections[section.id].Open(section.secondCode);
          ReadAttributes(e.attributes, section.parseCode,
                         [this, &section](const std::string& name, const std::string& value) {
                           return ReadSectionAttribute(section.id, name, value);
                         });
          return;
        }
      });
  // The document must have been declared, the root complete and each of the seven sections opened;
  // otherwise the incomplete code is raised.
  const bool complete =
      declared && root.Complete() &&
      std::all_of(sections.begin(), sections.end(),
                  [](const DocumentSection& section) { return section.Opened(); });
  if (!complete) throw SelvaneError(fmt::kIncomplete);
  // The same count limit SetAfter applies also holds for a list read from a document.
  if (Control.after.size() > kMaxAfterTasks) throw SelvaneError(kRunControlParse);
  // Taken as the committed copy, so IsModified reports no change right after a load.
  committed_control_ = Control;
}

bool TOVNTaskDetails::ReadRootAttribute(const std::string& name, const std::string& value) {
  if (name == fmt::kTaskId) {
    // The original id is still 0 when it was not read before the task id, so it takes the task id,
    // committed; a later OriginalId attribute overwrites it.
    if (!ReadItem(TaskId, value)) return false;
    if (OrigTaskId.Value == 0) {
      OrigTaskId.Value = TaskId.Value;
      OrigTaskId.Commit();
    }
    return true;
  }
  if (name == fmt::kOriginalId) return ReadItem(OrigTaskId, value);
  if (name == fmt::kVersion) return ReadItem(Version, value);
  // Any other root attribute is refused.
  return false;
}

bool TOVNTaskDetails::ReadSectionAttribute(std::size_t section, const std::string& name,
                                           const std::string& value) {
  for (const ItemAttribute& row : kItemAttributes) {
    if (row.section == section && row.name == name) {
      // The table is tried first; the attributes it lacks follow.
      return ReadItem(row.item(*this), value, row.freeText);
    }
  }
  if (section == kScheduled && name == fmt::kStatus) {
    // A task cannot still be running when its document is read: its run ended with the
    // program that started it.
    if (value == Status.GetMemberName(task_status::kRunning)) {
      // The status is read as Completed, and the flag lets ApplyRunningOnLoad end the run, or
      // restore Running for a cluster job.
      was_running_on_load_ = true;
      return ReadItem(Status, Status.GetMemberName(task_status::kCompleted));
    }
    return ReadItem(Status, value);
  }
  if (section == kRepeat && name == fmt::kWeekMask) return WeekMask.SetFromText(value);
  if (section == kRepeat && name == fmt::kMonthMask) return MonthMask.SetFromText(value);
  if (section == kSubmitter && name == fmt::kAddress) {
    return SubIPV4.Parse(value, false) && ReadItem(SubIPV4, value);
  }
  if (section == kLastRun && name == fmt::kOutputRun) {
    // Only a positive number is accepted, since 0 means none and is never written.
    return ParseInt32(value, RunOutput) && RunOutput > 0;
  }
  if (section == kLastRun && name == fmt::kJobId) {
    // The id is kept in both copies, then checked: not empty, at most 32 characters, digits and
    // underscores only, as in "123_4".
    RunJobId = value;
    committed_job_id_ = value;
    return !value.empty() && value.size() <= kMaxJobIdLength &&
           value.find_first_not_of("0123456789_") == std::string::npos;
  }
  return false;
}

bool TOVNTaskDetails::ReadControlAttribute(const std::string& name, const std::string& value) {
  const auto number = [&value](int32_t& into, bool (*valid)(int32_t)) {
    // from_chars must take the whole text and the number must pass its bound, so "30s" and "+5"
    // are both refused.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), into);
    return error == std::errc() && end == value.data() + value.size() && valid(into);
  };
  if (name == fmt::kTimeLimit) return number(Control.timeLimit, ValidTimeLimit);
  if (name == fmt::kRetries) return number(Control.retries, ValidRetries);
  if (name == fmt::kRetryDelay) return number(Control.retryDelay, ValidRetryDelay);
  if (name == fmt::kAttempt) {
    return number(Control.attempt, [](int32_t n) { return n >= 0 && n <= kMaxRetries; });
  }
  if (name == fmt::kRetryDate) {
    return number(Control.retryDate, [](int32_t d) { return IsValidPackedDate(d, 1980, 9999); });
  }
  if (name == fmt::kRetryTime) {
    return number(Control.retryTime, [](int32_t t) { return t >= 0 && t <= 23595999; });
  }
  if (name == fmt::kAfter) return ParseAfterText(value, Control.after);
  return false;
}

void TOVNTaskDetails::ApplyRunningOnLoad() {
  if (was_running_on_load_ && !RunJobId.empty()) {
    // A cluster job: the daemon looks it up and follows it to its end.
    was_running_on_load_ = false;
    // Running is committed so the item shows no change. Clearing the flag keeps LoadFromStream
    // from marking the task modified.
    Status.Value = task_status::kRunning;
    Status.Commit();
    return;
  }
  // Without a log, the run is not ended here; the task stays Completed and still counts as
  // modified.
  if (!was_running_on_load_ || log_ == nullptr) return;
  const PackedDateTime now = NowPackedDateTime();
  RunEndDate.Value = now.date;
  RunEndTime.Value = now.time;
  // The stored output number names the semaphore. A semaphore found there means the run failed;
  // otherwise its outcome is unknown.
  SemaphoreRun = RunOutput;
  RunStatus.Value = ClearFailSemaphore() ? run_status::kFailed : run_status::kUnknown;
  // Committed so the items match the ended run; the later save follows from modified_.
  RunEndDate.Commit();
  RunEndTime.Commit();
  RunStatus.Commit();
  log_->WriteEvent(
      SystemLogContext(), events::runs::kRunningOnLoad,
      std::to_string(TaskId.Value) + " Shown Running On Load Forced To \"Completed\" Status");
}

bool TOVNTaskDetails::SaveToStream(std::ostream& out) {
  try {
    DocumentWriter writer(out);
    const std::string version = Version.NextVersionText();
    writer.Begin(fmt::kComment);
    // The root's attributes are given before Open names the root element.
    writer.Item(fmt::kTaskId, TaskId)
        .Item(fmt::kOriginalId, OrigTaskId)
        .Attribute(fmt::kVersion, version);
    writer.Open(fmt::kRoot);
    // Each chain of attributes ends with Empty naming its element, in the section order the reader
    // requires. The true flag marks the same free texts the reader decodes.
    writer.Item(fmt::kQueueId, QueueId).Item(fmt::kTitle, Title, true).Empty(fmt::kGeneral, 1);
    writer.Item(fmt::kCommandFile, Command, true)
        .Item(fmt::kParameters, Params, true)
        .Empty(fmt::kCommand, 1);
    writer.Item(fmt::kPriority, Priority)
        .Item(fmt::kStatus, Status)
        .Item(fmt::kDate, SchedDate)
        .Item(fmt::kTime, SchedTime)
        .Empty(fmt::kScheduled, 1);
    writer.Item(fmt::kDate, TrigDate)
        .Item(fmt::kTime, TrigTime)
        .Item(fmt::kTriggerPath, TrigPath, true)
        .Empty(fmt::kTrigger, 1);
    writer.Item(fmt::kStatus, Repeat)
        .Item(fmt::kUnits, RepUnits)
        .Attribute(fmt::kWeekMask, WeekMask.ValueText())
        .Attribute(fmt::kMonthMask, MonthMask.ValueText())
        .Item(fmt::kInterval, RepFreq)
        .Item(fmt::kFrom, RepBegin)
        .Empty(fmt::kRepeat, 1);
    writer.Item(fmt::kUser, SubUser, true)
        .Item(fmt::kAddress, SubIPV4)
        .Item(fmt::kClient, ClientType)
        .Item(fmt::kDate, SubDate)
        .Item(fmt::kTime, SubTime)
        .Empty(fmt::kSubmitter, 1);
    writer.Item(fmt::kQueueId, RunQueueId)
        .Item(fmt::kRunId, RunId)
        .Item(fmt::kHost, RunHost, true)
        .Item(fmt::kBeginDate, RunBegDate)
        .Item(fmt::kBeginTime, RunBegTime)
        .Item(fmt::kEndDate, RunEndDate)
        .Item(fmt::kEndTime, RunEndTime)
        .Item(fmt::kEndStatus, RunStatus);
    // Only for cluster runs, so that other documents stay readable by every version.
    if (!RunJobId.empty()) writer.Attribute(fmt::kJobId, RunJobId);
    // Only while a run is under way here.
    if (Status.Value == task_status::kRunning && RunOutput != 0) {
      writer.Attribute(fmt::kOutputRun, RunOutput);
    }
    writer.Empty(fmt::kLastRun, 1);
    // Only for a task with run control, so that other documents stay readable by every
    // version; an older version skips the element.
    if (!Control.Empty()) {
      const RunControl& c = Control;
      // Only non-zero fields are written; an absent one is read back as the zero that
      // LoadFromStream reset it to.
      if (c.timeLimit != 0) writer.Attribute(fmt::kTimeLimit, c.timeLimit);
      if (c.retries != 0) writer.Attribute(fmt::kRetries, c.retries);
      if (c.retryDelay != 0) writer.Attribute(fmt::kRetryDelay, c.retryDelay);
      if (!c.after.empty()) writer.Attribute(fmt::kAfter, AfterText(c.after));
      if (c.attempt != 0) writer.Attribute(fmt::kAttempt, c.attempt);
      if (c.retryDate != 0) {
        // The retry time goes with its date, even when the time is 0.
        writer.Attribute(fmt::kRetryDate, c.retryDate).Attribute(fmt::kRetryTime, c.retryTime);
      }
      writer.Empty(fmt::kRunControl, 1);
    }
    writer.Close(fmt::kRoot);
    writer.Finish();
  } catch (const std::exception& e) {
    // A failed write commits nothing, so the task still counts as modified and can be saved again.
    NoteStreamError(e.what());
    return SetResult(kTaskResultStreamError);
  }
  // Commits happen only after a full write, so IsModified turns false only for what reached the
  // stream.
  CommitAll();
  committed_job_id_ = RunJobId;
  committed_control_ = Control;
  modified_ = false;
  return SetResult(0);
}

// Thirty-one items; the two masks commit and report changes through their own calls.
std::array<TOVNConfigData*, 31> TOVNTaskDetails::Items() {
  return {&QueueId,    &TaskId,     &Title,    &Command,    &Params,     &Priority,   &Status,
          &SchedDate,  &SchedTime,  &TrigDate, &TrigTime,   &TrigPath,   &Repeat,     &RepUnits,
          &RepFreq,    &RepBegin,   &SubUser,  &SubIPV4,    &SubDate,    &SubTime,    &RunQueueId,
          &OrigTaskId, &RunId,      &RunHost,  &RunBegDate, &RunBegTime, &RunEndDate, &RunEndTime,
          &RunStatus,  &ClientType, &Version};
}

void TOVNTaskDetails::CommitAll() {
  // Commits every item, then both masks, which together cover everything IsModified checks on the
  // items.
  for (TOVNConfigData* item : Items()) item->Commit();
  WeekMask.CommitAll();
  MonthMask.CommitAll();
}

bool TOVNTaskDetails::SetResult(int32_t code) {
  // The detail is the last text kept by NoteStreamError; it is used only for code 20.
  return KeepResult(code, kResultMessages, StreamError());
}

}  // namespace selvane
