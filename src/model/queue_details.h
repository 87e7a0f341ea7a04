#pragma once
// TOVNQueueDetails: one numbered queue: its settings, the ordered list of its tasks (which it
// owns) and the runs of its tasks under way: at most one on a Standard queue, several on a
// Shared one, whose tasks run in a cluster. It carries out every status change of its tasks
// that is not a plain edit (start, completion, cancel, abort) and converts its settings and
// task ids to and from its queue document. Not thread-safe.

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/linked_list.h"
#include "items/catalogue.h"
#include "model/edit_items.h"
#include "model/result_text.h"
#include "model/task_details.h"
#include "platform/process.h"

namespace selvane {

class TOVNLoggingManager;
struct TOVNLogContext;

// The flat record of every task field with which a task is added to a queue.
// Intentionally copyable.
struct TaskSubmission {
  int32_t queueId = 0;
  int32_t taskId = 0;
  int32_t origTaskId = 0;
  std::string title;
  std::string command;
  std::string params;
  int32_t status = task_status::kReady;
  int32_t priority = 5;
  int32_t schedDate = 0;
  int32_t schedTime = 0;
  std::string subUser;
  std::string subIPV4;
  int32_t subDate = 0;
  int32_t subTime = 0;
  bool repeat = false;
  int32_t trigDate = 0;
  int32_t trigTime = 0;
  std::string trigPath;
  int32_t repFreq = 0;
  int32_t repUnits = repeat_units::kNone;
  bool repBegin = true;
  std::string weekMask = "0";
  std::string monthMask = "0,0,0,0";
  int32_t clientType = client_type::kRQM;
  // Time limit, retries and the tasks waited for; the retry state is not taken.
  RunControl control;
};

// One entry of a queue's task list.
struct QueueTaskEntry {
  std::unique_ptr<TOVNTaskDetails> task;
  int32_t taskId = 0;
  // Selected for removal by a purge: skipped by every count and by the document, dropped when
  // the list is compacted.
  bool purged = false;
};

// The queue's copy of the queue manager's purge settings.
struct QueuePurgeSettings {
  bool purgeOn = true;
  bool autoPurge = true;
  bool purgeAtTaskEnd = true;
  bool dayBasis = false;  // Day: keep by age in days; Task: keep the newest
  int32_t keepAborted = 3;
  int32_t keepCancelled = 3;
  int32_t keepCompleted = 3;
  int32_t keepFailed = 3;
};

// Result codes of the queue record.
inline constexpr int32_t kQueueResultIdSet = 10;
inline constexpr int32_t kQueueResultStreamError = 20;
inline constexpr int32_t kQueueResultNotDisabled = 30;
inline constexpr int32_t kQueueResultFolderMissing = 31;
inline constexpr int32_t kQueueResultCommandMissing = 32;
inline constexpr int32_t kQueueResultRunFailure = 99;

// The key of a queue or task in the lists: the id in at least 8 digits.
std::string IdKey(int32_t id);

class TOVNQueueDetails : public TRecordResult {
 public:
  // "*taskCounter" (the queue manager's, which repetition draws new ids from) must outlive
  // this queue.
  explicit TOVNQueueDetails(TOVNMaxTaskId& taskCounter);
  TOVNQueueDetails(const TOVNQueueDetails&) = delete;
  TOVNQueueDetails& operator=(const TOVNQueueDetails&) = delete;
  ~TOVNQueueDetails();

  TOVNQueueId QueueId;
  TOVNQueueTitle Title;
  TOVNQueuePoll PollSeconds;
  TOVNQueueTaskFolder TaskFolder;
  TOVNQueueStatus Status;
  // Shared: the queue's tasks run in the cluster, several at once.
  TOVNQueueType Type;
  TOVNFileVersionNumber Version;

  // Seconds since the queue was last examined by the scan.
  int32_t ElapsedSeconds = 0;
  QueuePurgeSettings Purge;

  // "*log" must outlive this queue; nullptr: nothing is logged.
  void SetLogging(TOVNLoggingManager* log) { log_ = log; }
  TOVNLoggingManager* Logging() const { return log_; }
  // Tasks added from now on share these parts.
  void SetNaming(const NamingParts& naming) {
    naming_ = std::make_shared<const NamingParts>(naming);
  }
  const NamingParts& Naming() const { return *naming_; }
  TOVNMaxTaskId& TaskCounter() { return task_counter_; }

  // Refused with code 10 once the queue has an id.
  bool SetQueueId(int32_t id);
  bool SetTitle(std::string_view title);
  bool SetPollSeconds(int32_t seconds);
  // "Disabled" is refused while a task runs.
  bool SetStatus(int32_t status);
  // Refused while a task runs: its run belongs to the engine it started on.
  bool SetQueueType(bool shared);
  bool Shared() const { return Type.Value; }
  // Code 30 unless the folder is empty or the queue Disabled; 31 when the folder does not
  // exist; 32 when a Ready or Held task's command file is not in it.
  bool SetTaskFolder(std::string_view folder);

  // The task list, keyed by IdKey(task id).
  TOLinkedList<QueueTaskEntry>& Tasks() { return tasks_; }
  const TOLinkedList<QueueTaskEntry>& Tasks() const { return tasks_; }
  // The task with this id, found without changing the selected task; nullptr when there is
  // none. A task selected for removal by a purge is found too.
  TOVNTaskDetails* FindTask(int32_t id);
  const TOVNTaskDetails* FindTask(int32_t id) const;
  // The list entry of the task with this id, found as FindTask finds it.
  QueueTaskEntry* FindEntry(int32_t id) { return tasks_.Find(IdKey(id)); }
  const QueueTaskEntry* FindEntry(int32_t id) const { return tasks_.Find(IdKey(id)); }
  bool SelectTaskByIndex(int32_t position);
  bool SelectTaskById(int32_t id);
  TOVNTaskDetails* SelectedTask();
  int32_t SelectedIndex() const { return tasks_.CurrentNumber(); }
  bool SelectedTaskPurged() const;
  int32_t TaskCount() const { return tasks_.Count(); }
  int32_t ActiveTaskCount() const;
  int32_t StoredTaskCount() const;

  // Adds a task from a submission record (see the .cpp for the order). A refused value
  // removes the new entry again, so a half-filled task never stays; false then.
  bool AddTask(const TaskSubmission& submission);
  // Takes a task that is not running off the list; false when there is no such task.
  bool RemoveTask(int32_t taskId);
  // Puts back a task that was taken off the list, from its document; false, and nothing put
  // back, when the id is in the list or the document is refused.
  bool RestoreTask(int32_t taskId, std::istream& document);

  bool IsRunning() const { return !runs_.empty(); }
  // Runs under way.
  int32_t RunCount() const { return static_cast<int32_t>(runs_.size()); }
  // The batch token of the task's run under way, or of the run being prepared for it; empty
  // while it has neither.
  std::string_view RunToken(int32_t taskId) const;
  // Accepts `runToken` for the task's run before the run is registered: a cluster job may
  // start, and call back with its token, before its submission has answered. The token goes
  // when the run is registered (its run keeps it) or DropPreparedRun is called.
  void PrepareRun(int32_t taskId, std::string runToken);
  // Forgets the token of a run that was prepared but did not come about.
  void DropPreparedRun(int32_t taskId);
  // "Busy" while a task runs, else the status name.
  std::string StatusText() const;

  // Registers the run of `task`, one of this queue's tasks; takes ownership of the process.
  // `runToken` is the secret the run's batch block carries, kept only while the run runs.
  // Without a process the run is begun but not yet launched: its start is stored first, then
  // LaunchedRun gives it its process (or ends it as a failed launch), or TakeBackStart undoes it
  // when the start could not be stored. `outputRun`: the number of the run's output file.
  void MarkTaskStarted(TOVNTaskDetails& task, int32_t runId, std::unique_ptr<TProcess> process,
                       std::string runToken = {}, int32_t outputRun = 0);
  // What MarkTaskStarted changed of a task, kept until its start is stored.
  struct StartUndo {
    int32_t taskId = 0;
    int32_t status = 0;
    int32_t runQueueId = 0;
    int32_t runId = 0;
    std::string runHost;
    std::string runJobId;
    int32_t begDate = 0;
    int32_t begTime = 0;
    int32_t retryDate = 0;
    int32_t retryTime = 0;
    int32_t outputRun = 0;
    int32_t semaphoreRun = 0;
  };
  // What MarkTaskStarted is about to change of `task`.
  static StartUndo UndoOfStart(const TOVNTaskDetails& task);
  // Gives a begun run its launched process; a null `process` ends the run as a failed launch
  // (see EndFailedLaunch). False when the task has no begun run waiting for its process.
  bool LaunchedRun(int32_t taskId, std::unique_ptr<TProcess> process);
  // Forgets a begun run whose start could not be stored: the task is as it was before.
  void TakeBackStart(const StartUndo& undo);
  // Takes up again the run of a task still Running from an earlier daemon (a cluster job):
  // the task's run fields stay as they are; `runToken` is the run's batch token and
  // `outputRun` the number of its output file (its fail semaphore's). False when the task is
  // not Running or already tracked.
  bool ResumeRun(int32_t taskId, std::unique_ptr<TProcess> process, std::string runToken = {},
                 int32_t outputRun = 0);
  // Finishes the runs whose processes have ended; true while a task still runs.
  bool CheckRunningTask();
  // Ends the begun run of `taskId`, whose process could not be launched, as failed and
  // completes it like any other run (repetition, purge at task end).
  void EndFailedLaunch(int32_t taskId);
  bool CancelTask(int32_t taskId);
  // When (SteadyMilliseconds) the earliest time limit of a run here passes, or the grace after
  // which a run stopped for its time limit is killed; none when no run has either. A Shared
  // queue's runs keep their time limits in the cluster.
  std::optional<int64_t> NextRunDeadline() const;
  // At `now` (SteadyMilliseconds): asks the runs past their time limits to stop, and kills
  // those still running kTimeLimitGraceSeconds after that. Their ends are found as any other
  // (CheckRunningTask), as Failed.
  void EnforceTimeLimits(int64_t now);
  bool AbortTask(int32_t taskId);

  bool CheckTaskFilesExist(std::string_view folder) const;
  // Whether anything of the queue's document is to be stored: its settings or its task list.
  bool IsModified() const;
  // Whether a setting changed, so that the document is to be written whole.
  bool SettingsModified() const;

  // Selects `entry`, one of this queue's, for removal by a purge, or takes it out of the
  // purge again.
  void MarkPurged(QueueTaskEntry& entry);
  void UnmarkPurged(QueueTaskEntry& entry);
  // The ids of the entries selected by purges, which the stored document is to lose. Its cost
  // follows the entries selected.
  std::vector<int32_t> PurgedTaskIds() const;
  bool HasPurgedTasks() const { return !purged_ids_.empty(); }
  // Once the document without them is stored: drops the entries selected by purges, freeing
  // their task records.
  void DropPurgedTasks();
  // The task ids added to (true) or removed from (false) the list since the document was last
  // written or its edits stored, each id once.
  const std::map<int32_t, bool>& TaskListEdits() const { return list_edits_; }
  // After the edits were stored on their own: moves the version on as writing the document
  // would, clears the edits and returns the new version.
  int32_t StoreTaskListEdits();
  // For a queue read from its document to be written again: applies stored list edits (the
  // entries carry ids only) and takes `version` as the document's.
  void ApplyTaskListEdit(int32_t version, const std::vector<int32_t>& added,
                         const std::vector<int32_t>& removed);
  // Whether a task noted as changed (MarkChanged) is modified.
  bool AnyTaskModified() const;
  // The entries of the tasks noted as changed since the last call, in the order noted, and
  // clears the notes. The pointers last until the task list next changes.
  std::vector<QueueTaskEntry*> TakeChangedTasks();
  // Differs after any task of the queue was added, changed, purged or removed, and from one
  // daemon start to the next: what a client that pages through the tasks compares between
  // pages to know whether the queue changed meanwhile.
  int32_t TaskChangeMark() const { return static_cast<int32_t>(task_change_mark_); }

  std::string DocumentName() const;
  std::string SelectedTaskDocumentName();
  const TOVNEditList& Directory() const { return directory_; }
  // Lists the queue's editable settings in Directory() under its id.
  void RebuildDirectory();

  bool LoadFromStream(std::istream& in);
  // Writes the document under the next version (kKeep: the current one, for a document put
  // together again from a stored one and its edits) and clears the list edits.
  enum class VersionStep { kNext, kKeep };
  bool SaveToStream(std::ostream& out, VersionStep step = VersionStep::kNext);
  bool SetResult(int32_t code);
  bool Loaded() const { return loaded_; }

 private:
  // A run under way: the task, its process (none while its start is being stored) and its
  // batch token; for a run here with a time
  // limit, when it started (SteadyMilliseconds), its limit, and once stopped for it, when it is
  // killed if still running.
  struct Run {
    int32_t taskId = 0;
    std::unique_ptr<TProcess> process;
    std::string token;
    int64_t startedAt = 0;
    int32_t timeLimit = 0;
    int64_t killAt = 0;
    bool timedOut = false;
  };

  // Completes the run of `taskId` when its process has ended; notes where it runs meanwhile.
  // A status that cannot be read is kept as the queue's result.
  void CheckRun(int32_t taskId);
  // Completes the run of `taskId` (already taken off the runs) that ended as `end` says, at
  // `endTime` (Unix seconds) when its engine reported it, else now.
  // `timedOut`: the run was ended at its time limit, a failure whatever it reported. A task
  // that cannot be found or rescheduled is kept as the queue's result.
  void FinishRun(int32_t taskId, RunEnd end, int64_t endTime = 0, bool timedOut = false);
  // Puts a failed run's task back to Ready for its next attempt when it has one left; logged.
  bool ScheduleRetry(TOVNTaskDetails& task);
  std::vector<Run>::iterator FindRun(int32_t taskId);
  // A run here has its process: its time limit starts, and it counts as started.
  void RunLaunched(Run& run, const TOVNTaskDetails& task);
  // Records where the task's run is and when it started, once its engine says.
  void NoteRunPlace(int32_t taskId, const TProcess& process);
  void ReadDocument(std::istream& in);
  TOVNTaskDetails& InsertTask(int32_t taskId);
  void NoteTaskChange() { ++task_change_mark_; }
  // Notes that `taskId` entered (added) or left the list.
  void NoteListEdit(int32_t taskId, bool added);
  void Fail(std::string_view error);

  TOVNMaxTaskId& task_counter_;
  TOVNLoggingManager* log_ = nullptr;
  std::shared_ptr<const NamingParts> naming_ = DefaultNaming();
  TOLinkedList<QueueTaskEntry> tasks_;
  // Ids of the tasks noted as changed (TOVNTaskDetails::MarkChanged).
  std::vector<int32_t> changed_tasks_;
  std::map<int32_t, bool> list_edits_;
  // Ids of entries a purge selected, until they are dropped (an id may have been unmarked).
  std::vector<int32_t> purged_ids_;
  uint32_t task_change_mark_;

  // In the order started.
  std::vector<Run> runs_;
  // Tokens of runs being prepared, by task id.
  std::map<int32_t, std::string> prepared_;

  TOVNEditList directory_;
  bool loaded_ = false;
  bool modified_ = false;
};

}  // namespace selvane
