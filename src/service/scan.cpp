#include "service/scan.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "common/command_files.h"
#include "common/date_routines.h"
#include "common/error.h"
#include "common/text_routines.h"
#include "model/batch_block.h"
#include "model/prerequisites.h"
#include "model/purging.h"
#include "platform/random_text.h"
#include "platform/run_output.h"
#include "platform/shortcut.h"

namespace selvane {
namespace {

// `digits` random hexadecimal digits; a random source that cannot be read fails the scan step
// that needed them.
std::string RandomDigits(std::size_t digits) {
  std::error_code error;
  std::string text = RandomHexText(digits, error);
  if (error) throw SelvaneError(std::string(kRandomSourceFailedText));
  return text;
}

constexpr int32_t kNoPriorityBound = 99;

// Logs a scan failure and reports it beside the log.
void Failure(ScanContext& context, const EventEntry& event, const std::string& rest) {
  context.log.WriteEvent(SystemLogContext(), event, rest);
  if (context.report) context.report(event.Message(rest));
}

// The folder the queue's tasks run in: its own, else the default one.
std::string TaskFolderOf(const TOVNQueueManager& manager, const TOVNQueueDetails& queue) {
  return queue.TaskFolder.Value.empty() ? manager.DefaultTaskFolder.Value.str()
                                        : queue.TaskFolder.Value.str();
}

int64_t Hundredths(int32_t date, int32_t time) { return PackedHundredths(date, time); }

// A task's floor has passed (or it has none); a chain's next link waits for it, however due.
bool PastFloor(const TOVNTaskDetails& task, const PackedDateTime& now) {
  const PackedDateTime& floor = task.StartFloor;
  return floor.date == 0 || Hundredths(now.date, now.time) >= Hundredths(floor.date, floor.time);
}

// The predicates of the dispatch, one per condition, shared with WaitReasons so that the
// explanation and the dispatch cannot disagree.

// An entry whose task is Ready (a purged one is gone).
bool TaskReady(const QueueTaskEntry& entry) {
  return !entry.purged && entry.task->Status.Value == task_status::kReady;
}

// A retry waits for its time.
bool PastRetry(const TOVNTaskDetails& task, const PackedDateTime& now) {
  const RunControl& control = task.Control;
  return control.retryDate == 0 ||
         Hundredths(now.date, now.time) >= Hundredths(control.retryDate, control.retryTime);
}

// A task that may start now: Ready, due, past its floor and its retry time, and every task it
// waits for ended Completed.
bool Startable(const TOVNQueueManager& manager, const QueueTaskEntry& entry,
               std::string_view taskFolder, const PackedDateTime& now) {
  const TOVNTaskDetails& task = *entry.task;
  return TaskReady(entry) && PastFloor(task, now) && PastRetry(task, now) &&
         task.TriggerFileExists(taskFolder) && task.TriggerTimeCome(now) &&
         PrerequisitesMet(manager, task);
}

bool QueueReady(const TOVNQueueDetails& queue) {
  return queue.Status.Value == queue_status::kReady;
}

// A queue may start a task: it is Ready and runs none.
bool Idle(const TOVNQueueDetails& queue) { return !queue.IsRunning() && QueueReady(queue); }

// As many tasks of Standard queues run as "MaxExecs" allows.
bool AtMaxExecs(const TOVNQueueManager& manager) {
  return manager.RunningCount() >= manager.MaxExecs.Value;
}

// Whether `a` starts before `b` on one queue: a lower priority number, then a lower id.
bool StartsBefore(const TOVNTaskDetails& a, const TOVNTaskDetails& b) {
  return std::pair(a.Priority.Value, a.TaskId.Value) < std::pair(b.Priority.Value, b.TaskId.Value);
}

// Which task a queue offers: by its polling interval (a scan) or at once (an event).
int32_t Candidate(const TOVNQueueManager& manager, TOVNQueueDetails& queue, int32_t baseScanSeconds,
                  std::string_view taskFolder, bool interval) {
  if (interval) return SelectDueTask(manager, queue, baseScanSeconds, taskFolder);
  return Idle(queue) ? PickDueTask(manager, queue, taskFolder) : 0;
}

// The output file of the task's next run.
std::string NextOutputFile(const TOVNTaskDetails& task) {
  return NextRunOutputPath(task.Naming().dataFolder, task.QueueId.Value, task.TaskId.Value);
}

// The run token of a cluster run that writes `outputFile`: the same whenever it is made, so
// that a job followed after a restart keeps its token (see ClusterRunToken). Without a key (it
// could not be read or made) the token is random, and a restart forgets it.
std::string ClusterToken(const ScanContext& context, int32_t queueId, int32_t taskId,
                         const std::string& outputFile) {
  if (context.runKey.empty()) return RandomDigits(kRunTokenDigits);
  return ClusterRunToken(context.runKey, queueId, taskId, ParseRunOutputPath(outputFile).run);
}

bool SharedQueue(const ScanContext& context, const TOVNQueueDetails& queue) {
  return context.cluster != nullptr && queue.Shared();
}

// When the call that put the cluster out of reach was made (local time); now when it does not
// say.
PackedDateTime FailingSince(const ScanContext& context) {
  const int64_t since = context.cluster->FailingSince();
  return since != 0 ? PackedFromUnixTime(since) : NowPackedDateTime();
}

// Notes what the cluster's tools last said: a failure begins an outage (logged with its cause)
// unless one is under way, whose further causes are not logged again; an empty cause ends an
// outage (logged too).
void NoteClusterFailure(ScanContext& context, const std::string& cause) {
  ClusterOutage& outage = *context.clusterOutage;
  if (cause.empty()) {
    if (!outage.Down()) return;
    outage = {};
    context.log.WriteEvent(SystemLogContext(), events::scan::kClusterBack);
    return;
  }
  if (outage.Down()) return;
  outage.cause = cause;
  // The outage dates from the call that failed; the event is written when it is noticed.
  outage.since = FailingSince(context);
  Failure(context, events::scan::kClusterUnavailable,
          cause + " - First Failed Call At " + IsoDateTimeText(outage.since));
}

// Whether the cluster's tools are there and answer, with nothing noted.
bool ClusterUp(ScanContext& context) {
  return context.cluster->Available() && context.cluster->Failure().empty();
}

// Whether the cluster's tools are there. While they are not, its tasks wait; the cause is
// logged once. Tasks are still handed over while a tool fails: a submission that succeeds is
// what ends the outage.
bool ClusterReachable(ScanContext& context) {
  if (context.cluster->Available()) return true;
  NoteClusterFailure(context, context.cluster->Failure());
  return false;
}

// Whether the cluster has as many jobs out as its limit allows.
bool ClusterFull(const ScanContext& context) {
  return context.cluster->Outstanding() >= context.cluster->Settings().jobLimit;
}

std::string TaskOnQueue(const TOVNTaskDetails& task, const TOVNQueueDetails& queue) {
  return "Task # " + std::to_string(task.TaskId.Value) + " on Queue # " +
         std::to_string(queue.QueueId.Value);
}

void LogLaunched(ScanContext& context, const TOVNTaskDetails& task) {
  context.log.WriteEvent(SystemLogContext(), events::scan::kLaunched,
                         std::to_string(task.TaskId.Value) + " - " + task.Command.Value.str());
}

// Registers the runs of the jobs the cluster took, and of the strays' jobs it found. A task
// changed meanwhile (cancelled, held, removed, its queue no longer Ready) does not run: its
// job is cancelled. So a task whose job Slurm took runs once, however the daemon stopped. A
// submission the cluster did not take leaves its task waiting, and says why once.
void RegisterSubmitted(ScanContext& context) {
  TOVNQueueManager& manager = context.manager;
  for (SlurmSubmission& submission : context.cluster->TakeSubmitted()) {
    TOVNQueueDetails* queue = manager.FindQueue(submission.queueId);
    // The token prepared for the run is accepted only while the run comes about.
    if (queue != nullptr) queue->DropPreparedRun(submission.taskId);
    if (submission.job == nullptr) {
      if (!submission.refusal.empty()) NoteClusterFailure(context, submission.refusal);
      continue;
    }
    NoteClusterFailure(context, {});
    QueueTaskEntry* entry = queue != nullptr ? queue->FindEntry(submission.taskId) : nullptr;
    const bool stillDue = entry != nullptr && queue->Status.Value == queue_status::kReady &&
                          !entry->purged && entry->task->Status.Value == task_status::kReady;
    if (!stillDue) {
      // The submission is given up either way: a job the cluster would not cancel is left to it.
      std::error_code error;
      (void)submission.job->Terminate(1, error);
      continue;
    }
    TOVNTaskDetails& task = *entry->task;
    if (submission.adopted) {
      submission.runToken = ClusterToken(context, submission.queueId, submission.taskId,
                                         submission.request.outputFile);
    }
    if (!manager.RegisterRun(*queue, task, std::move(submission.job),
                             std::move(submission.runToken),
                             ParseRunOutputPath(submission.request.outputFile).run)) {
      Failure(context, events::scan::kRegistrationFailed, TaskOnQueue(task, *queue));
      continue;
    }
    LogLaunched(context, task);
  }
}

// The due Ready tasks of `queue`, lowest priority number first, then lowest id.
std::vector<int32_t> DueTasksInOrder(const TOVNQueueManager& manager, const TOVNQueueDetails& queue,
                                     std::string_view taskFolder) {
  std::vector<std::pair<int32_t, int32_t>> due;  // (priority, id)
  const PackedDateTime now = NowPackedDateTime();
  for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
    if (Startable(manager, entry, taskFolder, now)) {
      due.emplace_back(entry.task->Priority.Value, entry.task->TaskId.Value);
    }
  }
  std::sort(due.begin(), due.end());
  std::vector<int32_t> ids;
  for (const auto& [priority, id] : due) ids.push_back(id);
  return ids;
}

// Hands a Shared queue's due tasks to the cluster, as many as its job limit leaves room for.
void SubmitDueTasks(ScanContext& context, TOVNQueueDetails& queue, bool interval) {
  TOVNQueueManager& manager = context.manager;
  if (!QueueReady(queue)) return;
  if (interval) {
    queue.ElapsedSeconds += manager.BaseScan.Value;
    if (queue.ElapsedSeconds < queue.PollSeconds.Value) return;
    queue.ElapsedSeconds = 0;
  }
  if (!ClusterReachable(context) || ClusterFull(context)) return;
  const std::string folder = TaskFolderOf(manager, queue);
  for (const int32_t id : DueTasksInOrder(manager, queue, folder)) {
    if (context.cluster->Submitting(queue.QueueId.Value, id)) continue;
    if (ClusterFull(context)) return;
    const TOVNTaskDetails& task = *queue.FindTask(id);
    SlurmSubmission submission;
    submission.queueId = queue.QueueId.Value;
    submission.taskId = id;
    std::string outputFile = NextOutputFile(task);
    submission.runToken = ClusterToken(context, submission.queueId, id, outputFile);
    submission.request =
        BuildLaunchRequest(context, queue, task, submission.runToken, std::move(outputFile));
    // The job may call back with its token from its first line, before sbatch has answered.
    queue.PrepareRun(id, submission.runToken);
    context.cluster->Submit(std::move(submission));
  }
}

// A run begun by a pass: stored as started before its process is launched.
struct BegunRun {
  int32_t queueId = 0;
  TOVNQueueDetails::StartUndo undo;
  std::string runToken;
  std::string outputFile;
};

// Begins the runs of due tasks: each is marked started in memory, to be stored before its
// process is launched (LaunchBegunRuns), so that a run is never launched twice whatever instant
// the daemon dies. Shared queues hand theirs to the cluster, whose job name keeps them once.
std::vector<BegunRun> BeginDueRuns(ScanContext& context, bool interval) {
  TOVNQueueManager& manager = context.manager;
  std::vector<BegunRun> begun;
  for (TOVNQueueDetails& queue : manager.Queues()) {
    if (SharedQueue(context, queue)) {
      SubmitDueTasks(context, queue, interval);
      continue;
    }
    const int32_t id =
        Candidate(manager, queue, manager.BaseScan.Value, TaskFolderOf(manager, queue), interval);
    if (id == 0 || AtMaxExecs(manager)) continue;
    TOVNTaskDetails& task = *queue.FindTask(id);
    BegunRun run{.queueId = queue.QueueId.Value,
                 .undo = TOVNQueueDetails::UndoOfStart(task),
                 .runToken = RandomDigits(kRunTokenDigits),
                 .outputFile = NextOutputFile(task)};
    if (!manager.RegisterRun(queue, task, nullptr, run.runToken,
                             ParseRunOutputPath(run.outputFile).run)) {
      Failure(context, events::scan::kRegistrationFailed, TaskOnQueue(task, queue));
      continue;
    }
    begun.push_back(std::move(run));
  }
  return begun;
}

// Launches the runs whose starts are stored. A task that cannot be launched ends its run as
// failed; one queue's trouble never keeps the others from starting theirs. True when a launch
// failed, whose end is still to be stored.
bool LaunchBegunRuns(ScanContext& context, std::vector<BegunRun>& begun) {
  TOVNQueueManager& manager = context.manager;
  bool failures = false;
  for (BegunRun& run : begun) {
    TOVNQueueDetails* queue = manager.FindQueue(run.queueId);
    TOVNTaskDetails* task = queue != nullptr ? queue->FindTask(run.undo.taskId) : nullptr;
    if (task == nullptr) continue;
    std::error_code error;
    LaunchRequest request;
    std::unique_ptr<TProcess> process =
        LaunchTask(context, *queue, *task, run.runToken, run.outputFile, error, &request);
    const bool failed = process == nullptr;
    // Why it did not start goes where the task's user reads its runs, before the run ends: a
    // file that cannot be written leaves the event alone to tell.
    if (failed && !run.outputFile.empty()) {
      (void)WriteNotLaunchedOutput(
          run.outputFile, NotStartedLine(LaunchFailureText(request, error), std::time(nullptr)));
    }
    if (!manager.LaunchedRun(*queue, run.undo.taskId, std::move(process))) continue;
    if (failed) {
      failures = true;
      Failure(context, events::scan::kLaunchFailed,
              std::to_string(error.value()) + " (" + error.message() + ") - " +
                  TaskOnQueue(*task, *queue));
      continue;
    }
    LogLaunched(context, *task);
  }
  return failures;
}

// Forgets the runs begun by a pass whose save failed: their tasks wait as before, for a pass
// whose save succeeds.
void TakeBackBegunRuns(ScanContext& context, const std::vector<BegunRun>& begun) {
  for (const BegunRun& run : begun) {
    if (TOVNQueueDetails* queue = context.manager.FindQueue(run.queueId); queue != nullptr) {
      context.manager.TakeBackStart(*queue, run.undo);
    }
  }
}

// Saves what the scan changed; false when the save failed. What was done cannot be taken back,
// so a failed save leaves it in memory for the next scan to save again; each distinct cause is
// reported once.
bool SaveScanChanges(ScanContext& context) {
  std::string cause;
  if (context.save(cause)) {
    context.saveFailure.clear();
    return true;
  }
  if (cause == context.saveFailure) return false;
  context.saveFailure = cause;
  Failure(context, events::scan::kSaveFailed, cause);
  return false;
}

bool SaveScanChangesReporting(ScanContext& context) noexcept {
  try {
    return SaveScanChanges(context);
  } catch (const std::exception& e) {
    Failure(context, events::scan::kSaveError, e.what());
    return false;
  }
}

// One pass: complete the ended runs, purge when due (scans only), begin the runs of due tasks,
// save, and only then launch them; the ends of failed launches are saved after.
void Pass(ScanContext& context, bool interval) noexcept {
  std::vector<BegunRun> begun;
  try {
    // The queues' purge settings are the manager's as the scan begins, for the runs that end
    // in it too.
    RefreshPurgeSettings(context.manager);
    if (context.cluster != nullptr) {
      // Slurm is asked again (it answers later); then what came back since the last pass is
      // registered, the strays' jobs before their tasks could be offered again.
      context.cluster->Refresh();
      RegisterSubmitted(context);
      NoteClusterFailure(context, context.cluster->Failure());
    }
    context.manager.UpdateRunningCount();
    if (interval) AutoPurge(context.manager);
    // Before anything starts: no task waits for something that can no longer happen.
    CancelBlockedTasks(context.manager);
    begun = BeginDueRuns(context, interval);
    // Without an event loop the cluster answers at once.
    if (context.cluster != nullptr) RegisterSubmitted(context);
  } catch (const std::exception& e) {
    Failure(context, events::scan::kScanError, e.what());
  }
  if (!SaveScanChangesReporting(context)) {
    TakeBackBegunRuns(context, begun);
    return;
  }
  bool failures = false;
  try {
    failures = LaunchBegunRuns(context, begun);
  } catch (const std::exception& e) {
    Failure(context, events::scan::kScanError, e.what());
    failures = true;
  }
  if (failures) (void)SaveScanChangesReporting(context);
}

}  // namespace

void ScanQueues(ScanContext& context) noexcept { Pass(context, true); }

void TakeClusterRuns(ScanContext& context) noexcept {
  try {
    RegisterSubmitted(context);
  } catch (const std::exception& e) {
    Failure(context, events::scan::kScanError, e.what());
  }
}

void DispatchNow(ScanContext& context) noexcept { Pass(context, false); }

std::optional<std::chrono::milliseconds> UntilNextTrigger(TOVNQueueManager& manager) {
  const PackedDateTime now = NowPackedDateTime();
  const int64_t current = Hundredths(now.date, now.time);
  std::optional<int64_t> earliest;
  for (const TOVNQueueDetails& queue : std::as_const(manager).Queues()) {
    if (!QueueReady(queue)) continue;
    for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
      const TOVNTaskDetails& task = *entry.task;
      if (!TaskReady(entry)) continue;
      const int64_t due = std::max({Hundredths(task.TrigDate.Value, task.TrigTime.Value),
                                    Hundredths(task.StartFloor.date, task.StartFloor.time),
                                    Hundredths(task.Control.retryDate, task.Control.retryTime)});
      if (due > current && (!earliest || due < *earliest)) earliest = due;
    }
  }
  if (!earliest) return std::nullopt;
  return std::chrono::milliseconds((*earliest - current) * 10);
}

int32_t SelectDueTask(const TOVNQueueManager& manager, TOVNQueueDetails& queue,
                      int32_t baseScanSeconds, std::string_view taskFolder) {
  if (!Idle(queue)) return 0;
  queue.ElapsedSeconds += baseScanSeconds;
  if (queue.ElapsedSeconds < queue.PollSeconds.Value) return 0;
  queue.ElapsedSeconds = 0;
  return PickDueTask(manager, queue, taskFolder);
}

int32_t PickDueTask(const TOVNQueueManager& manager, const TOVNQueueDetails& queue,
                    std::string_view taskFolder) {
  int32_t bound = kNoPriorityBound;
  int32_t chosen = 0;
  const PackedDateTime now = NowPackedDateTime();
  for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
    // The due test (a clock reading, perhaps a file lookup) only for a task that would win.
    if (entry.task->Priority.Value < bound && Startable(manager, entry, taskFolder, now)) {
      bound = entry.task->Priority.Value;
      chosen = entry.task->TaskId.Value;
    }
  }
  return chosen;
}

std::optional<std::chrono::milliseconds> UntilNextTimeLimit(const TOVNQueueManager& manager) {
  std::optional<int64_t> earliest;
  for (const TOVNQueueDetails& queue : manager.Queues()) {
    const std::optional<int64_t> at = queue.NextRunDeadline();
    if (at && (!earliest || *at < *earliest)) earliest = at;
  }
  if (!earliest) return std::nullopt;
  return std::chrono::milliseconds(std::max<int64_t>(*earliest - SteadyMilliseconds(), 0));
}

void EnforceTimeLimits(TOVNQueueManager& manager) {
  const int64_t now = SteadyMilliseconds();
  for (TOVNQueueDetails& queue : manager.Queues()) queue.EnforceTimeLimits(now);
}

std::vector<WaitReason> WaitReasons(ScanContext& context, const TOVNQueueDetails& queue,
                                    const QueueTaskEntry& entry,
                                    const PackedDateTime& pollingBegins) {
  namespace k = wait_kind;
  const TOVNTaskDetails& task = *entry.task;
  const TOVNQueueManager& manager = context.manager;
  const bool shared = SharedQueue(context, queue);
  const PackedDateTime now = NowPackedDateTime();
  const int32_t queueId = queue.QueueId.Value;
  const int32_t status = task.Status.Value;
  std::vector<WaitReason> reasons;
  // A task that is not waiting at all says only that.
  if (entry.purged || (status != task_status::kReady && status != task_status::kHeld &&
                       status != task_status::kRunning)) {
    reasons.push_back({.kind = k::kTaskEnded, .number = status});
    return reasons;
  }
  if (status == task_status::kRunning) {
    const SlurmJobState* job =
        shared && !task.RunJobId.empty() ? context.cluster->Job(task.RunJobId) : nullptr;
    if (job != nullptr && job->Pending()) {
      reasons.push_back({.kind = k::kSlurmPending, .text = job->jobId, .detail = job->reason});
    } else {
      reasons.push_back({.kind = k::kTaskRunning});
    }
    return reasons;
  }
  // The host: no pass runs before the start-up delay ends.
  if (pollingBegins.date != 0) {
    reasons.push_back({.kind = k::kStartUpDelay, .until = pollingBegins});
  }
  // The queue, as the dispatch looks at it first.
  if (!QueueReady(queue)) {
    const bool held = queue.Status.Value == queue_status::kHeld;
    reasons.push_back({.kind = held ? k::kQueueHeld : k::kQueueDisabled, .number = queueId});
  }
  if (shared) {
    // Out of reach also while a tool hangs, before any pass has noticed: what is out then
    // says nothing of the job limit.
    if (!ClusterUp(context)) {
      const ClusterOutage* outage = context.clusterOutage;
      reasons.push_back(
          {.kind = k::kClusterUnreachable,
           .since = outage != nullptr && outage->Down() ? outage->since : FailingSince(context),
           .text = context.cluster->Failure()});
    } else if (ClusterFull(context)) {
      reasons.push_back({.kind = k::kJobLimit,
                         .number = context.cluster->Outstanding(),
                         .limit = context.cluster->Settings().jobLimit});
    }
  } else if (queue.IsRunning()) {
    for (const QueueTaskEntry& other : queue.Tasks().Values()) {
      if (!other.purged && other.task->Status.Value == task_status::kRunning) {
        reasons.push_back({.kind = k::kQueueBusy, .number = other.taskId});
      }
    }
  }
  // The task itself: the conditions of Startable, each on its own.
  if (!TaskReady(entry)) reasons.push_back({.kind = k::kTaskHeld});
  if (!PastFloor(task, now)) {
    reasons.push_back({.kind = k::kChainInterval, .until = task.StartFloor});
  }
  const std::string folder = TaskFolderOf(manager, queue);
  if (!task.TriggerFileExists(folder)) {
    reasons.push_back({.kind = k::kTriggerFile, .text = task.TriggerFilePath(folder)});
  }
  if (!task.TriggerTimeCome(now)) {
    reasons.push_back(
        {.kind = k::kTriggerTime, .until = {task.TrigDate.Value, task.TrigTime.Value}});
  }
  // Run control: a retry's delay, then each task it waits for that has not ended Completed.
  if (!PastRetry(task, now)) {
    reasons.push_back({.kind = k::kRetryDelay,
                       .number = task.Control.attempt,
                       .limit = task.Control.retries,
                       .until = {task.Control.retryDate, task.Control.retryTime}});
  }
  for (const TaskRef& ref : task.Control.after) {
    if (PrerequisitePending(manager, ref)) {
      reasons.push_back({.kind = k::kPrerequisite, .number = ref.queueId, .limit = ref.taskId});
    }
  }
  if (shared) {
    if (context.cluster->Submitting(queueId, task.TaskId.Value)) {
      reasons.push_back({.kind = k::kSubmitting});
    }
    return reasons;
  }
  // The task the queue would start instead, and then the limit on runs.
  if (const int32_t first = PickDueTask(manager, queue, folder);
      first != 0 && first != task.TaskId.Value) {
    const TOVNTaskDetails& ahead = *queue.FindTask(first);
    if (StartsBefore(ahead, task)) {
      reasons.push_back({.kind = k::kTaskAhead, .number = first, .limit = ahead.Priority.Value});
    }
  }
  if (AtMaxExecs(manager)) {
    reasons.push_back(
        {.kind = k::kMaxExecs, .number = manager.RunningCount(), .limit = manager.MaxExecs.Value});
  }
  return reasons;
}

std::unique_ptr<TProcess> LaunchTask(ScanContext& context, const TOVNQueueDetails& queue,
                                     const TOVNTaskDetails& task, std::string_view runToken,
                                     std::string outputFile, std::error_code& error,
                                     LaunchRequest* asked) {
  LaunchRequest request = BuildLaunchRequest(context, queue, task, runToken, std::move(outputFile));
  std::unique_ptr<TProcess> process = context.launcher.Launch(request, error);
  if (asked != nullptr) *asked = std::move(request);
  return process;
}

LaunchRequest BuildLaunchRequest(ScanContext& context, const TOVNQueueDetails& queue,
                                 const TOVNTaskDetails& task, std::string_view runToken,
                                 std::string outputFile) {
  const std::string folder = TaskFolderOf(context.manager, queue);
  // The block is enciphered under a key of the run's own, handed to it beside the block: what
  // the task is given opens nothing else (the store key stays with the daemon).
  const std::string batchKey = RandomDigits(kBatchKeyDigits);
  // The run's own semaphore, cleared of anything an earlier run of the same number left.
  const std::string semaphore = task.FailSemaphorePath(ParseRunOutputPath(outputFile).run);
  if (int32_t budget = kSemaphoreRemovalEntries; !semaphore.empty()) {
    (void)RemoveFromSemaphoreFolder(semaphore, budget);
  }
  LaunchRequest request;
  request.environment = {
      {"SelvaneSchedTIdn", std::to_string(task.TaskId.Value)},
      {"TaskFailedPath", semaphore},
      {std::string(kBatchBlockVariable),
       BuildBatchBlock(queue.QueueId.Value, task.TaskId.Value, task.SubUser.Value, runToken,
                       context.rights, BlowfishKey(batchKey))},
      {std::string(kBatchKeyVariable), batchKey}};
  const std::string commandFile = JoinPath(folder, task.Command.Value);
  if (CommandFileKind(task.Command.Value) == CommandKind::kShortcut) {
    const Shortcut shortcut = ResolveShortcut(commandFile);
    request.file = shortcut.target;
    request.parameters = shortcut.arguments;
    request.startFolder = shortcut.workingFolder;
  } else {
    request.file = commandFile;
    request.parameters = task.Params.Value;
    request.startFolder = folder;
  }
  request.runName = SlurmJobName(queue.QueueId.Value, task.TaskId.Value);
  request.timeLimit = task.Control.timeLimit;
  request.outputFile = std::move(outputFile);
  return request;
}

std::set<std::string> FollowClusterRuns(TOVNQueueManager& manager, TSlurmLauncher& cluster,
                                        const std::string& dataFolder, std::string_view runKey) {
  std::set<std::string> followed;
  // Output still written for a task of a Shared queue that is not Running with a job: the
  // daemon may have stopped between sbatch and the save. Its job is sought before the task
  // is submitted again.
  for (const std::string& path : UnfinishedRunOutput(dataFolder)) {
    const RunOutputName name = ParseRunOutputPath(path);
    const TOVNQueueDetails* queue = manager.FindQueue(name.queueId);
    const TOVNTaskDetails* task = queue != nullptr ? queue->FindTask(name.taskId) : nullptr;
    const bool followedJob =
        task != nullptr && task->Status.Value == task_status::kRunning && !task->RunJobId.empty();
    if (queue == nullptr || !queue->Shared() || followedJob) continue;
    cluster.ExpectStray(name.queueId, name.taskId, path);
    followed.insert(path);
  }
  for (TOVNQueueDetails& queue : manager.Queues()) {
    for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
      const TOVNTaskDetails& task = *entry.task;
      if (entry.purged || task.Status.Value != task_status::kRunning || task.RunJobId.empty()) {
        continue;
      }
      const std::vector<int32_t> runs = KeptRuns(dataFolder, queue.QueueId.Value, entry.taskId);
      const std::string output =
          runs.empty() ? std::string()
                       : RunOutputPath(dataFolder, queue.QueueId.Value, entry.taskId, runs.back());
      std::string runToken =
          runs.empty() || runKey.empty()
              ? std::string()
              : ClusterRunToken(runKey, queue.QueueId.Value, entry.taskId, runs.back());
      if (queue.ResumeRun(entry.taskId,
                          cluster.Follow(task.RunJobId, output, task.Control.timeLimit),
                          std::move(runToken), runs.empty() ? 0 : runs.back()) &&
          !output.empty()) {
        followed.insert(output);
      }
    }
  }
  return followed;
}

int32_t SweepFailSemaphores(const TOVNQueueManager& manager, const std::string& folder,
                            bool ownFolder, const std::set<std::string>& followed) {
  namespace fs = std::filesystem;
  std::set<std::string> kept;
  for (const std::string& output : followed) {
    const RunOutputName name = ParseRunOutputPath(output);
    const TOVNQueueDetails* queue = manager.FindQueue(name.queueId);
    const TOVNTaskDetails* task = queue != nullptr ? queue->FindTask(name.taskId) : nullptr;
    if (task != nullptr) kept.insert(fs::path(task->FailSemaphorePath(name.run)).filename());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSweepSeconds);
  int32_t budget = kSweepEntries;
  int32_t removed = 0;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    if (budget <= 0 || std::chrono::steady_clock::now() >= deadline) break;
    const std::string name = entries->path().filename().string();
    if (kept.count(name) != 0) continue;
    if (!ownFolder && !UpperText(name).ends_with("." + UpperText(kSemaphoreExtension))) continue;
    const int32_t before = budget;
    if (RemoveFromSemaphoreFolder(entries->path().string(), budget)) ++removed;
    if (budget == before) --budget;  // a name that could not even be looked at still costs
  }
  return removed;
}

void ReportUnlaunchedRuns(TOVNQueueManager& manager, const std::string& dataFolder,
                          TOVNLoggingManager& log) {
  const int64_t now = std::time(nullptr);
  for (const TOVNQueueDetails& queue : std::as_const(manager).Queues()) {
    for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
      const TOVNTaskDetails& task = *entry.task;
      if (entry.purged || !task.WasRunningOnLoad() || task.RunOutput == 0) continue;
      const std::string path =
          RunOutputPath(dataFolder, queue.QueueId.Value, entry.taskId, task.RunOutput);
      // A file that is there says the run was launched; one that cannot be made leaves the
      // event alone to tell.
      const std::error_code error = WriteNotLaunchedOutput(path, NotLaunchedLine(now));
      if (error == std::errc::file_exists) continue;
      log.WriteEvent(SystemLogContext(), events::runs::kNotLaunched,
                     std::to_string(entry.taskId) + " on Queue #" +
                         std::to_string(queue.QueueId.Value) +
                         " Was Not Started: The Scheduler Stopped Before Its Start Could Be "
                         "Confirmed");
    }
  }
}

void RemoveOutputOfGoneTasks(TOVNQueueManager& manager, const std::string& dataFolder) {
  const TOVNQueueManager& queues = manager;
  // A file that cannot go stays, unindexed until the next activation, which tries again.
  (void)RemoveOutputExcept(dataFolder, [&queues](int32_t queueId, int32_t taskId) {
    const TOVNQueueDetails* queue = queues.FindQueue(queueId);
    const QueueTaskEntry* entry = queue != nullptr ? queue->Tasks().Find(IdKey(taskId)) : nullptr;
    return entry != nullptr && !entry->purged;
  });
}

}  // namespace selvane
