/*
 * Holds one queue's settings and its task list, runs the queue's task processes, and records what
 * must be stored. Task entries live in tasks_ keyed by IdKey. list_edits_, purged_ids_ and
 * changed_tasks_ note pending additions and removals, purge marks and edited tasks, and
 * NoteTaskChange is called on each change to the list. A run goes from PrepareRun through
 * MarkTaskStarted, with or without a process, and LaunchedRun. It is then polled by
 * CheckRunningTask, held to its time limit by EnforceTimeLimits, and ends in FinishRun, which
 * retries, reschedules or purges. Faults are kept as the queue's result through Fail and SetResult
 * rather than thrown to callers.
 */
#include "model/queue_details.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "common/date_routines.h"
#include "common/text_routines.h"
#include "model/document.h"
#include "model/logging_manager.h"
#include "model/purging.h"
#include "model/queue_format.h"
#include "model/repetition.h"
#include "model/result_text.h"
#include "model/run_events.h"
#include "platform/host_name.h"

namespace selvane {
namespace {

namespace fmt = queue_format;

// StatusText shows this instead of the status name while IsRunning holds.
constexpr std::string_view kBusy = "Busy";

bool IsReadyOrHeld(int32_t status) {
  return status == task_status::kReady || status == task_status::kHeld;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

}  // namespace

// Every lookup, insertion and removal in tasks_ goes through this key, so an id always maps to the
// same entry. The eight-digit padding makes key order follow numeric order for ids of up to eight
// digits.
std::string IdKey(int32_t id) { return IntToTextZeroPadded(8, id); }

namespace {

// Where a queue's task change mark starts: drawn for each queue object, so that a mark seen
// before a restart or a reload of the store is not taken for one seen after it.
uint32_t FirstChangeMark() {
  // One generator shared by all queues. The lock keeps queues constructed on different threads
  // from drawing from it at once.
  static std::mutex lock;
  static std::mt19937 draw{std::random_device{}()};
  const std::lock_guard<std::mutex> held(lock);
  return static_cast<uint32_t>(draw());
}

}  // namespace

// taskCounter is held by reference, so it must outlive the queue.
TOVNQueueDetails::TOVNQueueDetails(TOVNMaxTaskId& taskCounter)
    : task_counter_(taskCounter), task_change_mark_(FirstChangeMark()) {}

TOVNQueueDetails::~TOVNQueueDetails() = default;

bool TOVNQueueDetails::SetQueueId(int32_t id) {
  // The id can be given only once. After it is nonzero, any further call is refused with the IdSet
  // result, even for the same id.
  if (QueueId.Value != 0) return SetResult(kQueueResultIdSet);
  if (!QueueId.IsValidValue(id)) return false;
  // modified_ is raised only by a real change, so setting the current value leaves the queue
  // unmodified.
  if (QueueId.Value != id) modified_ = true;
  QueueId.Value = id;
  return true;
}

bool TOVNQueueDetails::SetTitle(std::string_view title) {
  if (!Title.IsValidValue(title)) return false;
  if (Title.Value != title) modified_ = true;
  Title.Value = title;
  return true;
}

bool TOVNQueueDetails::SetPollSeconds(int32_t seconds) {
  if (!PollSeconds.IsValidValue(seconds)) return false;
  if (PollSeconds.Value != seconds) modified_ = true;
  PollSeconds.Value = seconds;
  return true;
}

bool TOVNQueueDetails::SetStatus(int32_t status) {
  if (!Status.IsValidValue(status)) return false;
  // A queue with live runs cannot be disabled; other status changes are allowed.
  if (status == queue_status::kDisabled && IsRunning()) return false;
  if (Status.Value != status) modified_ = true;
  Status.Value = status;
  return true;
}

bool TOVNQueueDetails::SetQueueType(bool shared) {
  // The type cannot change while any run is live.
  if (IsRunning()) return false;
  if (Type.Value != shared) modified_ = true;
  Type.Value = shared;
  return true;
}

bool TOVNQueueDetails::SetTaskFolder(std::string_view folder) {
  // The folder may be set freely while none is set; otherwise the queue must be Disabled. The
  // checks run in this order, so a live queue reports NotDisabled before any folder check.
  if (!TaskFolder.Value.empty() && Status.Value != queue_status::kDisabled) {
    return SetResult(kQueueResultNotDisabled);
  }
  if (!TaskFolder.IsValidValue(folder)) return SetResult(kQueueResultFolderMissing);
  // Every Ready or Held task's command must exist in the new folder before the folder is accepted.
  if (!CheckTaskFilesExist(folder)) return SetResult(kQueueResultCommandMissing);
  if (TaskFolder.Value != folder) modified_ = true;
  TaskFolder.Value = folder;
  return true;
}

TOVNTaskDetails* TOVNQueueDetails::FindTask(int32_t id) {
  QueueTaskEntry* entry = FindEntry(id);
  return entry != nullptr ? entry->task.get() : nullptr;
}

const TOVNTaskDetails* TOVNQueueDetails::FindTask(int32_t id) const {
  const QueueTaskEntry* entry = FindEntry(id);
  return entry != nullptr ? entry->task.get() : nullptr;
}

// Moves the list's selection cursor, which SelectedTask, SelectedTaskPurged and
// SelectedTaskDocumentName then read.
bool TOVNQueueDetails::SelectTaskByIndex(int32_t position) { return tasks_.SelectNumber(position); }

bool TOVNQueueDetails::SelectTaskById(int32_t id) { return tasks_.FindKey(IdKey(id)); }

TOVNTaskDetails* TOVNQueueDetails::SelectedTask() {
  QueueTaskEntry* entry = tasks_.CurrentData();
  return entry != nullptr ? entry->task.get() : nullptr;
}

bool TOVNQueueDetails::SelectedTaskPurged() const {
  const QueueTaskEntry* entry = tasks_.CurrentData();
  return entry != nullptr && entry->purged;
}

// Counts unmarked tasks that are Ready, Held or Running. Marked entries no longer count, though
// they stay in the list until dropped.
int32_t TOVNQueueDetails::ActiveTaskCount() const {
  int32_t count = 0;
  for (int32_t i = 0; i < tasks_.Count(); ++i) {
    const QueueTaskEntry& entry = *tasks_.DataAt(i);
    const int32_t status = entry.task->Status.Value;
    if (!entry.purged && (IsReadyOrHeld(status) || status == task_status::kRunning)) ++count;
  }
  return count;
}

// The number of entries SaveToStream writes, which is also the list count it stores.
int32_t TOVNQueueDetails::StoredTaskCount() const {
  int32_t count = 0;
  for (int32_t i = 0; i < tasks_.Count(); ++i) {
    if (!tasks_.DataAt(i)->purged) ++count;
  }
  return count;
}

TOVNTaskDetails& TOVNQueueDetails::InsertTask(int32_t taskId) {
  QueueTaskEntry& entry = tasks_.InsertListItem(IdKey(taskId));
  // Called before the task exists, so the change is noted even if the caller later removes the
  // entry again.
  NoteTaskChange();
  entry.task = std::make_unique<TOVNTaskDetails>();
  entry.taskId = taskId;
  // A new task shares the queue's logging and naming. Its change list is changed_tasks_, which
  // AnyTaskModified and TakeChangedTasks read.
  entry.task->SetLogging(log_);
  entry.task->SetNaming(naming_);
  entry.task->SetChangeList(&changed_tasks_);
  return *entry.task;
}

bool TOVNQueueDetails::AddTask(const TaskSubmission& s) {
  TOVNTaskDetails& task = InsertTask(s.taskId);
  // Sets an item only when it accepts the value; the boolean result drives the short-circuit chain
  // below.
  auto set = [](auto& item, const auto& value) {
    if (!item.IsValidValue(value)) return false;
    item.Value = value;
    return true;
  };
  // The values in this order; the first one refused stops the addition.
  const bool accepted = set(task.QueueId, QueueId.Value) && set(task.TaskId, s.taskId) &&
                        set(task.OrigTaskId, s.origTaskId) && set(task.Title, s.title) &&
                        set(task.Command, s.command) && set(task.Params, s.params) &&
                        set(task.Priority, s.priority) && set(task.Status, s.status) &&
                        set(task.SchedDate, s.schedDate) && set(task.SchedTime, s.schedTime) &&
                        set(task.TrigDate, s.trigDate) && set(task.TrigTime, s.trigTime) &&
                        set(task.TrigPath, s.trigPath) && set(task.RepFreq, s.repFreq) &&
                        set(task.RepUnits, s.repUnits) && set(task.SubUser, s.subUser) &&
                        set(task.SubDate, s.subDate) && set(task.SubTime, s.subTime) &&
                        set(task.ClientType, s.clientType);
  // The submitting address is set only when all earlier values were accepted and the text parses.
  // A text that does not parse leaves it unset without refusing the task.
  if (accepted && task.SubIPV4.Parse(s.subIPV4, false)) task.SubIPV4.SetFromText(s.subIPV4);
  // The settings only: a new task has made no attempt yet.
  task.Control = RunControl();
  task.Control.timeLimit = s.control.timeLimit;
  task.Control.retries = s.control.retries;
  task.Control.retryDelay = s.control.retryDelay;
  task.Control.after = s.control.after;
  task.Repeat.Value = s.repeat;
  task.RepBegin.Value = s.repBegin;
  // A refused value, mask texts included, or a repeating rule that cannot be followed leaves no
  // half-filled task behind: the new entry goes again.
  if (!accepted || !task.WeekMask.SetFromText(s.weekMask) ||
      !task.MonthMask.SetFromText(s.monthMask) || !task.RepeatFault().empty()) {
    // Removing the entry by its key undoes InsertTask. No list edit has been noted yet, so nothing
    // else needs undoing.
    tasks_.Remove(IdKey(s.taskId));
    return false;
  }
  task.MarkChanged();
  // Recorded as a pending addition, so IsModified reports the queue until StoreTaskListEdits or
  // SaveToStream clears it.
  NoteListEdit(s.taskId, true);
  return true;
}

bool TOVNQueueDetails::RemoveTask(int32_t taskId) {
  // A task with a run record is refused, even one whose process has not been attached yet, as is
  // an id not in the list.
  if (FindRun(taskId) != runs_.end() || !tasks_.Remove(IdKey(taskId))) return false;
  NoteTaskChange();
  NoteListEdit(taskId, false);
  return true;
}

bool TOVNQueueDetails::RestoreTask(int32_t taskId, std::istream& document) {
  // An id already in the list is refused, so a restore never overwrites a task.
  if (FindTask(taskId) != nullptr) return false;
  if (!InsertTask(taskId).LoadFromStream(document)) {
    tasks_.Remove(IdKey(taskId));
    return false;
  }
  NoteListEdit(taskId, true);
  return true;
}

void TOVNQueueDetails::NoteListEdit(int32_t taskId, bool added) {
  // An edit that undoes the one pending for the id leaves the list as the document has it.
  const auto [at, fresh] = list_edits_.try_emplace(taskId, added);
  // For example, adding 7 and then removing 7 finds the pending true, which differs from false,
  // and erases it, leaving no edit. Removing 7 twice keeps a single false.
  if (!fresh && at->second != added) list_edits_.erase(at);
}

void TOVNQueueDetails::MarkPurged(QueueTaskEntry& entry) {
  // Marking twice is a no-op, so an entry is recorded once per mark.
  if (entry.purged) return;
  entry.purged = true;
  // purged_ids_ is only appended to. UnmarkPurged leaves the id there, which is why the readers
  // below check entry->purged again.
  purged_ids_.push_back(entry.taskId);
  NoteTaskChange();
}

void TOVNQueueDetails::UnmarkPurged(QueueTaskEntry& entry) {
  if (!entry.purged) return;
  entry.purged = false;
  NoteTaskChange();
}

std::vector<int32_t> TOVNQueueDetails::PurgedTaskIds() const {
  std::vector<int32_t> ids;
  for (int32_t id : purged_ids_) {
    const QueueTaskEntry* entry = tasks_.Find(IdKey(id));
    if (entry != nullptr && entry->purged) ids.push_back(id);
  }
  // An entry selected, kept and selected again is listed once.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

void TOVNQueueDetails::DropPurgedTasks() {
  for (int32_t id : purged_ids_) {
    const QueueTaskEntry* entry = FindEntry(id);
    // Only entries still marked are removed; ids that were unmarked or are already gone are
    // skipped.
    if (entry != nullptr && entry->purged) tasks_.Remove(IdKey(id));
  }
  // Clearing the ids is what lets IsModified turn false once purges are stored and dropped.
  purged_ids_.clear();
}

// Advances and commits the version, then forgets pending list edits, and returns the new version
// for the caller to store.
int32_t TOVNQueueDetails::StoreTaskListEdits() {
  Version.NextVersionText();
  Version.Commit();
  list_edits_.clear();
  return Version.Value;
}

void TOVNQueueDetails::ApplyTaskListEdit(int32_t version, const std::vector<int32_t>& added,
                                         const std::vector<int32_t>& removed) {
  // Removals go first and additions skip ids already present, so re-applying the same edit leaves
  // the list unchanged. Added tasks carry only their id until they are loaded.
  for (int32_t id : removed) {
    tasks_.Remove(IdKey(id));
  }
  for (int32_t id : added) {
    if (FindTask(id) == nullptr) InsertTask(id).TaskId.Value = id;
  }
  // The version is taken as given, without a check against the current one.
  Version.Value = version;
}

std::string TOVNQueueDetails::StatusText() const {
  return IsRunning() ? std::string(kBusy) : Status.GetValueName();
}

// A live run's token wins over a prepared one; with neither, the view is empty. The view points
// into stored strings, so it is valid only while that run or prepared entry is unchanged.
std::string_view TOVNQueueDetails::RunToken(int32_t taskId) const {
  for (const Run& run : runs_) {
    if (run.taskId == taskId) return run.token;
  }
  const auto prepared = prepared_.find(taskId);
  return prepared != prepared_.end() ? std::string_view(prepared->second) : std::string_view();
}

void TOVNQueueDetails::PrepareRun(int32_t taskId, std::string runToken) {
  // A later call for the same id replaces the earlier token.
  prepared_[taskId] = std::move(runToken);
}

void TOVNQueueDetails::DropPreparedRun(int32_t taskId) { prepared_.erase(taskId); }

std::vector<TOVNQueueDetails::Run>::iterator TOVNQueueDetails::FindRun(int32_t taskId) {
  return std::find_if(runs_.begin(), runs_.end(),
                      [taskId](const Run& run) { return run.taskId == taskId; });
}

// process may be null while the start is still being stored. The run is then recorded without a
// process, and LaunchedRun attaches one later.
void TOVNQueueDetails::MarkTaskStarted(TOVNTaskDetails& task, int32_t runId,
                                       std::unique_ptr<TProcess> process, std::string runToken,
                                       int32_t outputRun) {
  const PackedDateTime now = NowPackedDateTime();
  task.Status.Value = task_status::kRunning;
  task.RunQueueId.Value = QueueId.Value;
  task.RunId.Value = runId;
  // A cluster job names its node once it runs; until then the host is not known.
  const std::string jobId = process != nullptr ? process->JobId() : std::string();
  // Only an engine job id leaves the host blank; NoteRunPlace fills it in once the process reports
  // one.
  task.RunHost.Value = jobId.empty() ? ComputerName() : std::string();
  task.RunJobId = jobId;
  // The output run is recorded for local processes only, while the semaphore run is set in both
  // cases.
  task.RunOutput = jobId.empty() ? outputRun : 0;
  task.SemaphoreRun = outputRun;
  task.RunBegDate.Value = now.date;
  task.RunBegTime.Value = now.time;
  // The retry this run is comes about: no longer pending.
  task.Control.retryDate = 0;
  task.Control.retryTime = 0;
  task.MarkChanged();
  // The prepared token is dropped because the Run now carries the token, and RunToken finds it
  // there first.
  prepared_.erase(task.TaskId.Value);
  const bool launched = process != nullptr;
  runs_.push_back(Run{task.TaskId.Value, std::move(process), std::move(runToken)});
  // The time limit and the started event wait until a process exists.
  if (launched) RunLaunched(runs_.back(), task);
}

void TOVNQueueDetails::RunLaunched(Run& run, const TOVNTaskDetails& task) {
  // A cluster job's time limit is the cluster's.
  if (!Shared() && task.Control.timeLimit > 0) {
    run.startedAt = SteadyMilliseconds();
    run.timeLimit = task.Control.timeLimit;
  }
  if (ProcessRunEvents().started) ProcessRunEvents().started();
}

// Taken before MarkTaskStarted, so that TakeBackStart can put back every field that the start
// overwrites.
TOVNQueueDetails::StartUndo TOVNQueueDetails::UndoOfStart(const TOVNTaskDetails& task) {
  return StartUndo{.taskId = task.TaskId.Value,
                   .status = task.Status.Value,
                   .runQueueId = task.RunQueueId.Value,
                   .runId = task.RunId.Value,
                   .runHost = task.RunHost.Value.str(),
                   .runJobId = task.RunJobId,
                   .begDate = task.RunBegDate.Value,
                   .begTime = task.RunBegTime.Value,
                   .retryDate = task.Control.retryDate,
                   .retryTime = task.Control.retryTime,
                   .outputRun = task.RunOutput,
                   .semaphoreRun = task.SemaphoreRun};
}

bool TOVNQueueDetails::LaunchedRun(int32_t taskId, std::unique_ptr<TProcess> process) {
  const auto run = FindRun(taskId);
  TOVNTaskDetails* task = FindTask(taskId);
  // Only a run still waiting for its process can be launched. A missing run, a run already holding
  // a process, or a missing task returns false.
  if (run == runs_.end() || run->process != nullptr || task == nullptr) return false;
  // A launch that produced no process is handled here as a failed run, so the call still reports
  // true.
  if (process == nullptr) {
    EndFailedLaunch(taskId);
    return true;
  }
  run->process = std::move(process);
  RunLaunched(*run, *task);
  return true;
}

void TOVNQueueDetails::TakeBackStart(const StartUndo& undo) {
  const auto run = FindRun(undo.taskId);
  // Only a run without a process is erased; a launched run stays. The task's fields are restored
  // in either case.
  if (run != runs_.end() && run->process == nullptr) runs_.erase(run);
  TOVNTaskDetails* found = FindTask(undo.taskId);
  if (found == nullptr) return;
  TOVNTaskDetails& task = *found;
  task.Status.Value = undo.status;
  task.RunQueueId.Value = undo.runQueueId;
  task.RunId.Value = undo.runId;
  task.RunHost.Value = undo.runHost;
  task.RunJobId = undo.runJobId;
  task.RunBegDate.Value = undo.begDate;
  task.RunBegTime.Value = undo.begTime;
  task.Control.retryDate = undo.retryDate;
  task.Control.retryTime = undo.retryTime;
  task.RunOutput = undo.outputRun;
  task.SemaphoreRun = undo.semaphoreRun;
  task.MarkChanged();
}

std::optional<int64_t> TOVNQueueDetails::NextRunDeadline() const {
  std::optional<int64_t> earliest;
  for (const Run& run : runs_) {
    if (run.timeLimit == 0) continue;
    // Example: startedAt 10000 with a 30-second limit gives 40000. After the timeout the kill time
    // is used, and a kill time of 0 means termination was already tried, so that run gives no
    // deadline.
    const int64_t at = run.timedOut ? run.killAt : run.startedAt + run.timeLimit * int64_t{1000};
    if (at != 0 && (!earliest || at < *earliest)) earliest = at;
  }
  return earliest;
}

void TOVNQueueDetails::EnforceTimeLimits(int64_t now) {
  for (Run& run : runs_) {
    if (run.timeLimit == 0) continue;
    std::error_code error;
    // Two stages: at the limit the process is asked to stop and a kill time is set after the grace
    // period; at that kill time it is terminated. killAt is reset to 0 so termination is tried
    // once.
    if (!run.timedOut && now >= run.startedAt + run.timeLimit * int64_t{1000}) {
      run.timedOut = true;
      run.killAt = now + kTimeLimitGraceSeconds * int64_t{1000};
      if (!run.process->StopForTimeLimit(run.timeLimit, error)) {
        Fail("Failed Process Stop - " + std::to_string(error.value()));
      }
    } else if (run.timedOut && run.killAt != 0 && now >= run.killAt) {
      run.killAt = 0;
      if (!run.process->Terminate(1, error))
        Fail("Failed Process Abort - " + std::to_string(error.value()));
    }
  }
}

bool TOVNQueueDetails::ResumeRun(int32_t taskId, std::unique_ptr<TProcess> process,
                                 std::string runToken, int32_t outputRun) {
  TOVNTaskDetails* task = FindTask(taskId);
  // Reattaches a process to a task already Running that has no run record. No time limit is set
  // and no started event is raised here.
  if (FindRun(taskId) != runs_.end() || task == nullptr ||
      task->Status.Value != task_status::kRunning) {
    return false;
  }
  task->SemaphoreRun = outputRun;
  prepared_.erase(taskId);
  runs_.push_back(Run{taskId, std::move(process), std::move(runToken)});
  return true;
}

bool TOVNQueueDetails::CheckRunningTask() {
  // Runs may end while others are finished (repetition adds tasks): walk a copy of the ids.
  std::vector<int32_t> ids;
  // FinishRun can erase runs and add tasks, so iterating runs_ directly could be invalidated.
  for (const Run& run : runs_) ids.push_back(run.taskId);
  for (int32_t id : ids) {
    // What completing a run meets (a list's refusal) is kept as the queue's result; the other
    // runs are checked all the same.
    try {
      CheckRun(id);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
  }
  // Reports whether any run remains after the pass.
  return IsRunning();
}

void TOVNQueueDetails::CheckRun(int32_t taskId) {
  const auto run = FindRun(taskId);
  if (run == runs_.end()) return;
  // A run whose start is being stored has no process yet: it runs as far as anyone can tell.
  if (run->process == nullptr) return;
  TProcess& process = *run->process;
  uint32_t exitCode = 0;
  std::error_code error;
  // If the exit code cannot be read, the run stays recorded and is checked again on the next pass.
  if (!process.ReadExitCode(exitCode, error)) {
    Fail("Failed Process Status Check " + std::to_string(error.value()));
    return;
  }
  // Host and start time are refreshed on every check, including checks of runs still active.
  NoteRunPlace(taskId, process);
  if (exitCode == TProcess::kStillActive) return;
  // End, end time and timeout are read before erasing, because erasing the Run destroys the
  // process it owns.
  const RunEnd end = process.Ended();
  const int64_t endTime = process.EndTime();
  const bool timedOut = run->timedOut || process.TimedOut();
  runs_.erase(run);
  FinishRun(taskId, end, endTime, timedOut);
}

void TOVNQueueDetails::NoteRunPlace(int32_t taskId, const TProcess& process) {
  const std::string host = process.Host();
  const int64_t startTime = process.StartTime();
  TOVNTaskDetails* found = FindTask(taskId);
  // A process that reports neither host nor start time changes nothing.
  if ((host.empty() && startTime == 0) || found == nullptr) return;
  TOVNTaskDetails& task = *found;
  // The host is replaced only by a different value the item accepts; a refused host is ignored
  // silently.
  if (!host.empty() && task.RunHost.Value != host && task.RunHost.IsValidValue(host)) {
    task.RunHost.Value = host;
    task.MarkChanged();
  }
  // A cluster job starts when its engine gives it a node, which may be long after it was
  // handed over.
  if (startTime == 0) return;
  const PackedDateTime start = PackedFromUnixTime(startTime);
  if (task.RunBegDate.Value != start.date || task.RunBegTime.Value != start.time) {
    task.RunBegDate.Value = start.date;
    task.RunBegTime.Value = start.time;
    task.MarkChanged();
  }
}

void TOVNQueueDetails::EndFailedLaunch(int32_t taskId) {
  const auto run = FindRun(taskId);
  if (run == runs_.end()) return;
  runs_.erase(run);
  // A failed launch counts as a run started, as its end counts as a run ended.
  if (ProcessRunEvents().started) ProcessRunEvents().started();
  // What completing the run meets (a list's refusal) is kept as the queue's result.
  try {
    FinishRun(taskId, RunEnd::kFailed);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void TOVNQueueDetails::FinishRun(int32_t taskId, RunEnd end, int64_t endTime, bool timedOut) {
  TOVNTaskDetails* found = FindTask(taskId);
  if (found == nullptr) {
    Fail("Unable to select executing task");
    return;
  }
  TOVNTaskDetails& task = *found;
  // The process end time is used when it reports one; otherwise the end is taken as now.
  const PackedDateTime ended = endTime != 0 ? PackedFromUnixTime(endTime) : NowPackedDateTime();
  task.RunEndDate.Value = ended.date;
  task.RunEndTime.Value = ended.time;
  // The semaphore goes whatever the end.
  const bool signalled = task.ClearFailSemaphore();
  if (end == RunEnd::kAborted) {
    task.RunStatus.Value = run_status::kAborted;
    task.Status.Value = task_status::kAborted;
  } else {
    // Example: a process that ends normally but signalled the semaphore gets run status Failed
    // while the task status is Completed. Only an abort sets both to Aborted.
    task.RunStatus.Value = signalled || timedOut || end == RunEnd::kFailed ? run_status::kFailed
                                                                           : run_status::kCompleted;
    task.Status.Value = task_status::kCompleted;
  }
  task.MarkChanged();
  if (ProcessRunEvents().ended) {
    ProcessRunEvents().ended(
        task.RunStatus.Value,
        PackedSecondsBetween(task.RunBegDate.Value, task.RunBegTime.Value, ended.date, ended.time));
  }
  if (log_ != nullptr) {
    log_->WriteEvent(SystemLogContext(), events::runs::kEnded,
                     task.RunStatus.GetValueName() + " Task # " +
                         std::to_string(task.TaskId.Value) + " on Queue #" +
                         std::to_string(QueueId.Value));
    // The time-limit event is logged only when the run was timed out and did not end as an abort.
    if (timedOut && end != RunEnd::kAborted) {
      log_->WriteEvent(SystemLogContext(), events::runs::kTimeLimit,
                       std::to_string(task.TaskId.Value) + " on Queue #" +
                           std::to_string(QueueId.Value) + " Killed After Its Time Limit of " +
                           DurationText(task.Control.timeLimit));
    }
  }
  // A run cancelled outside the scheduler ends as an abort does: its chain ends and no purge
  // follows, which is for completed runs.
  if (end == RunEnd::kAborted) return;
  // A failed run with an attempt left is tried again: the failed-run rules wait for the last.
  if (ScheduleRetry(task)) return;
  // A failed run with no attempt left reaches here too, so a repeating task is rescheduled after
  // its last failure.
  if (!RescheduleTask(*this, task)) {
    Fail("Unable to schedule repeatable task");
    return;
  }
  // Purging runs after rescheduling, so a repetition added by RescheduleTask is already in the
  // list.
  PurgeAtTaskEnd(*this, SystemLogContext());
}

bool TOVNQueueDetails::ScheduleRetry(TOVNTaskDetails& task) {
  RunControl& control = task.Control;
  // Example: with retries 2, the first failure moves attempt from 0 to 1 and logs attempt 2 of 3.
  // Once attempt reaches 2, no further retry is scheduled.
  if (task.RunStatus.Value != run_status::kFailed || control.attempt >= control.retries) {
    return false;
  }
  ++control.attempt;
  const PackedDateTime now = NowPackedDateTime();
  const PackedDateTime at =
      AddSeconds(now.date, now.time, RetryWaitSeconds(control.retryDelay, control.attempt));
  control.retryDate = at.date;
  control.retryTime = at.time;
  // The task goes back to Ready with a retry time; MarkTaskStarted clears that time when the retry
  // starts.
  task.Status.Value = task_status::kReady;
  task.MarkChanged();
  if (log_ != nullptr) {
    log_->WriteEvent(SystemLogContext(), events::runs::kRetried,
                     std::to_string(task.TaskId.Value) + " on Queue #" +
                         std::to_string(QueueId.Value) + " Retried - Attempt " +
                         std::to_string(control.attempt + 1) + " of " +
                         std::to_string(control.retries + 1) + " at " +
                         FormatPackedDate(at.date, false) + FormatPackedTime(at.time));
  }
  return true;
}

void TOVNQueueDetails::Fail(std::string_view error) {
  // The message is noted first so that SetResult can pass it to KeepResult with the code.
  NoteStreamError(error);
  SetResult(kQueueResultRunFailure);
}

bool TOVNQueueDetails::CancelTask(int32_t taskId) {
  TOVNTaskDetails* found = FindTask(taskId);
  if (found == nullptr) return false;
  TOVNTaskDetails& task = *found;
  // Only Ready or Held tasks can be cancelled. A running task needs AbortTask instead.
  if (!task.IsReadyOrHeld()) return false;
  const PackedDateTime now = NowPackedDateTime();
  task.Status.Value = task_status::kCancelled;
  task.RunStatus.Value = run_status::kCancelled;
  task.Control.retryDate = 0;
  task.Control.retryTime = 0;
  // The cancel time becomes the end date, which the day-based purge compares against its cutoff.
  task.RunEndDate.Value = now.date;
  task.RunEndTime.Value = now.time;
  task.MarkChanged();
  return true;
}

bool TOVNQueueDetails::AbortTask(int32_t taskId) {
  TOVNTaskDetails* found = FindTask(taskId);
  if (found == nullptr) return false;
  TOVNTaskDetails& task = *found;
  const auto run = FindRun(taskId);
  // Both the Running status and a run record are needed. A run still waiting for its process is
  // simply dropped, since there is nothing to terminate.
  if (task.Status.Value != task_status::kRunning || run == runs_.end()) return false;
  std::error_code error;
  if (run->process != nullptr && !run->process->Terminate(1, error)) {
    Fail("Failed Process Abort - " + std::to_string(error.value()));
    // A failed termination leaves the task Running and the run recorded.
    return false;
  }
  const PackedDateTime now = NowPackedDateTime();
  task.RunEndDate.Value = now.date;
  task.RunEndTime.Value = now.time;
  task.RunStatus.Value = run_status::kAborted;
  task.Status.Value = task_status::kAborted;
  task.MarkChanged();
  runs_.erase(run);
  return true;
}

bool TOVNQueueDetails::CheckTaskFilesExist(std::string_view folder) const {
  for (int32_t i = 0; i < tasks_.Count(); ++i) {
    const TOVNTaskDetails& task = *tasks_.DataAt(i)->task;
    // Only Ready or Held tasks are checked, so an empty list, or one with only finished tasks,
    // passes.
    if (!task.IsReadyOrHeld()) continue;
    if (!FileExists(JoinPath(folder, task.Command.Value))) return false;
  }
  return true;
}

bool TOVNQueueDetails::IsModified() const {
  // Marked purges keep the queue modified until DropPurgedTasks clears their ids, even after a
  // save.
  return SettingsModified() || !list_edits_.empty() || !purged_ids_.empty();
}

bool TOVNQueueDetails::SettingsModified() const {
  return modified_ || QueueId.IsModified() || Title.IsModified() || PollSeconds.IsModified() ||
         TaskFolder.IsModified() || Status.IsModified() || Type.IsModified();
}

bool TOVNQueueDetails::AnyTaskModified() const {
  // Ids whose task has gone or is no longer modified are ignored.
  return std::any_of(changed_tasks_.begin(), changed_tasks_.end(), [&](int32_t id) {
    const TOVNTaskDetails* task = FindTask(id);
    return task != nullptr && task->IsModified();
  });
}

std::vector<QueueTaskEntry*> TOVNQueueDetails::TakeChangedTasks() {
  std::vector<QueueTaskEntry*> entries;
  for (int32_t id : changed_tasks_) {
    // Ids whose entry has been removed since the change are skipped.
    QueueTaskEntry* entry = tasks_.Find(IdKey(id));
    if (entry == nullptr) continue;  // gone since
    entries.push_back(entry);
    // The returned pointers point into tasks_, so they hold only until the list next changes.
    entry->task->ClearChangeMark();
  }
  if (!changed_tasks_.empty()) NoteTaskChange();
  changed_tasks_.clear();
  return entries;
}

std::string TOVNQueueDetails::DocumentName() const {
  // The queue id goes through IdKey, so the name carries the same eight-digit padding as the task
  // list keys.
  return JoinExtension(naming_->queuePrefix + IdKey(QueueId.Value), naming_->queueExtension);
}

std::string TOVNQueueDetails::SelectedTaskDocumentName() {
  TOVNTaskDetails* task = SelectedTask();
  return task != nullptr ? task->DocumentName() : std::string();
}

void TOVNQueueDetails::RebuildDirectory() {
  // The group label pads the queue id to two places.
  const std::string group = "Queue #" + IntToTextBlankPadded(2, QueueId.Value);
  directory_.Reset();
  AddEditItem(directory_, group, fmt::kTitle, Title);
  AddEditItem(directory_, group, fmt::kStatus, Status);
  AddEditItem(directory_, group, fmt::kPollSeconds, PollSeconds);
  AddEditItem(directory_, group, fmt::kTaskFolder, TaskFolder);
  AddEditItem(directory_, group, fmt::kType, Type);
}

bool TOVNQueueDetails::LoadFromStream(std::istream& in) {
  // loaded_ stays false if reading throws, so a failed load is never reported as loaded.
  loaded_ = false;
  try {
    ReadDocument(in);
  } catch (const std::exception& e) {
    NoteStreamError(e.what());
    return SetResult(kQueueResultStreamError);
  }
  loaded_ = true;
  RebuildDirectory();
  return SetResult(0);
}

void TOVNQueueDetails::ReadDocument(std::istream& in) {
  DocumentRoot root(fmt::kRoot, fmt::kRootCodes);
  DocumentSection general;
  CountedIdList tasks(fmt::kTaskListCodes);
  const DocumentItem rootItems[] = {
      {fmt::kQueueId, &QueueId}, {fmt::kVersion, &Version}, {fmt::kTitle, &Title, true}};
  const DocumentItem generalItems[] = {
      {fmt::kStatus, &Status},
      {fmt::kPollSeconds, &PollSeconds},
      {fmt::kTaskFolder, &TaskFolder, true},
      // Absent in the documents of Standard queues, and of stores older than the type.
      {fmt::kType, &Type},
  };
  const auto rootAttribute = [&rootItems](const std::string& name, const std::string& value) {
    return ReadDocumentItem(rootItems, name, value);
  };
  const auto generalAttribute = [&generalItems](const std::string& name, const std::string& value) {
    return ReadDocumentItem(generalItems, name, value);
  };
  const bool declared =
      ReadDocumentLines(in, fmt::kDeclarationCodes, [&](const DocumentElement& e) {
        // The root element goes first. Any other element must be the general section, the task
        // list bounds or a task entry, and anything else aborts the read.
        if (root.Read(e, rootAttribute)) return;
        if (e.name == fmt::kGeneral && !e.closing) {
          general.Open(fmt::kSecondGeneral);
          ReadAttributes(e.attributes, fmt::kBadGeneral, generalAttribute);
        } else if (e.name == fmt::kTasks) {
          if (e.closing) {
            tasks.Close();
          } else {
            tasks.Open(e.attributes);
          }
        } else if (e.name == fmt::kTask && !e.closing) {
          // ReadEntry is given a check that reports ids already in the list. A listed task gets
          // only its id; its own document is loaded separately.
          const int32_t id = tasks.ReadEntry(
              e.attributes, [&](int32_t listed) { return FindTask(listed) != nullptr; });
          InsertTask(id).TaskId.Value = id;
        } else {
          throw SelvaneError(fmt::kUnknownElement);
        }
      });
  // A document lacking its declaration, a complete root, the general section or a closed task list
  // is refused as incomplete, even if every element read was valid.
  if (!declared || !root.Complete() || !general.Opened() || !tasks.Complete()) {
    throw SelvaneError(fmt::kIncomplete);
  }
}

bool TOVNQueueDetails::SaveToStream(std::ostream& out, VersionStep step) {
  try {
    DocumentWriter writer(out);
    // kNext writes the next version text, and any other step writes the current one. The Commit
    // calls below run only once writing has succeeded.
    const std::string version =
        step == VersionStep::kNext ? Version.NextVersionText() : std::to_string(Version.Value);
    writer.Begin(fmt::kComment);
    writer.Item(fmt::kQueueId, QueueId)
        .Attribute(fmt::kVersion, version)
        .Item(fmt::kTitle, Title, true);
    writer.Open(fmt::kRoot);
    writer.Item(fmt::kStatus, Status)
        .Item(fmt::kPollSeconds, PollSeconds)
        .Item(fmt::kTaskFolder, TaskFolder, true);
    // Written for Shared queues only, so that stores without one stay readable by every
    // version.
    if (Shared()) writer.Item(fmt::kType, Type);
    writer.Empty(fmt::kGeneral, 1);
    // StoredTaskCount and the loop below both skip marked entries, so the stored count matches the
    // ids written.
    writer.Attribute(kListCount, StoredTaskCount()).Open(fmt::kTasks, 1);
    for (int32_t i = 0; i < tasks_.Count(); ++i) {
      const QueueTaskEntry& entry = *tasks_.DataAt(i);
      if (!entry.purged) writer.Attribute(kListId, entry.taskId).Empty(fmt::kTask, 2);
    }
    writer.Close(fmt::kTasks, 1);
    writer.Close(fmt::kRoot);
    writer.Finish();
  } catch (const std::exception& e) {
    // On a failure nothing is committed and modified_ and pending edits stay, so the queue still
    // reports itself modified.
    NoteStreamError(e.what());
    return SetResult(kQueueResultStreamError);
  }
  for (TOVNConfigData* item : std::initializer_list<TOVNConfigData*>{
           &QueueId, &Title, &PollSeconds, &TaskFolder, &Status, &Type, &Version}) {
    item->Commit();
  }
  modified_ = false;
  // The list as written now matches the document, so pending edits are forgotten; purge marks stay
  // for DropPurgedTasks.
  list_edits_.clear();
  RebuildDirectory();
  return SetResult(0);
}

bool TOVNQueueDetails::SetResult(int32_t code) {
  // Maps each result code to its message. KeepResult gets the last stream error with it and
  // returns the value that every caller above passes on.
  static constexpr ResultMessage kMessages[] = {
      {0, kOperationSuccessful},
      {kQueueResultIdSet, "Queue Id may only me updated when creating a queue"},
      {kQueueResultStreamError, "Queue Detail Stream Error - ", true},
      {kQueueResultNotDisabled, "Queue must be \"Disabled\" for Task Folder to Be Modified"},
      {kQueueResultFolderMissing, "Unable To Locate New Task Folder"},
      {kQueueResultCommandMissing, "At Least One Scheduled Task Is Missing From New Task Folder"},
  };
  return KeepResult(code, kMessages, StreamError());
}

}  // namespace selvane
