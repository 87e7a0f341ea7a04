#include "service/scan.h"

#include <cstring>

#include "common/text_routines.h"
#include "model/batch_block.h"
#include "model/purging.h"
#include "platform/random_text.h"
#include "platform/shortcut.h"

namespace selvane {
namespace {

constexpr int32_t kCategoryExceptions = 2;
constexpr int32_t kCategoryTaskAudit = 5;
constexpr int32_t kEventLaunched = 1;
constexpr int32_t kEventLaunchFailed = 150;
constexpr int32_t kEventRegistrationFailed = 151;
constexpr int32_t kEventSaveFailed = 153;
constexpr int32_t kEventScanError = 197;
constexpr int32_t kSeveritySuccess = 10;
constexpr int32_t kSeverityFailure = 19;

constexpr int32_t kNoPriorityBound = 99;

// Logs a scan failure (category Exceptions) and reports it beside the log.
void Failure(ScanContext& context, int32_t event, const std::string& message) {
  context.log.WriteEvent(SystemLogContext(), kCategoryExceptions, message, event, kSeverityFailure);
  if (context.report) context.report(message);
}

bool IsShortcut(std::string_view command) {
  const auto dot = command.rfind('.');
  return dot != std::string_view::npos && UpperText(command.substr(dot)) == ".LNK";
}

// The folder the queue's tasks run in: its own, else the default one.
std::string TaskFolderOf(const TOVNQueueManager& manager, const TOVNQueueDetails& queue) {
  return queue.TaskFolder.Value.empty() ? manager.DefaultTaskFolder.Value.str()
                                        : queue.TaskFolder.Value.str();
}

// Starts due tasks. A task that cannot be launched ends its run as failed; one queue's
// trouble never keeps the others from starting theirs.
void StartDueTasks(ScanContext& context) {
  TOVNQueueManager& manager = context.manager;
  const int32_t count = manager.QueueCount();
  for (int32_t q = 1; q <= count; ++q) {
    TOVNQueueDetails& queue = *manager.QueueAt(q);
    const int32_t position =
        SelectDueTask(queue, manager.BaseScan.Value, TaskFolderOf(manager, queue));
    if (position == 0 || !queue.SelectTaskByIndex(position)) continue;
    if (manager.RunningCount >= manager.MaxExecs.Value) continue;
    const TOVNTaskDetails& task = *queue.SelectedTask();
    const std::string which = "Task # " + std::to_string(task.TaskId.Value) + " on Queue # " +
                              std::to_string(queue.QueueId.Value);
    const std::string launched =
        "Launched Task #" + std::to_string(task.TaskId.Value) + " - " + task.Command.Value.str();
    int32_t error = 0;
    std::string runToken = RandomHexText(kRunTokenDigits);
    std::unique_ptr<TProcess> process = LaunchTask(context, queue, runToken, error);
    const bool failed = process == nullptr;
    if (!manager.RegisterRun(q, position, std::move(process), std::move(runToken))) {
      Failure(context, kEventRegistrationFailed, "Failed Executing Task Registration - " + which);
      continue;
    }
    if (failed) {
      Failure(context, kEventLaunchFailed,
              "Failed Task Execute - rc = " + std::to_string(error) + " (" + std::strerror(error) +
                  ") - " + which);
      queue.EndFailedLaunch();
      continue;
    }
    ++manager.RunningCount;
    context.log.WriteEvent(SystemLogContext(), kCategoryTaskAudit, launched, kEventLaunched,
                           kSeveritySuccess);
  }
}

// Saves what the scan changed. It cannot be taken back, so a failed save leaves it in memory
// for the next scan to save again; each distinct cause is reported once.
void SaveScanChanges(ScanContext& context) {
  std::string cause;
  if (context.save(cause)) {
    context.saveFailure.clear();
    return;
  }
  if (cause == context.saveFailure) return;
  context.saveFailure = cause;
  Failure(context, kEventSaveFailed, "Failed Configuration Save - " + cause);
}

}  // namespace

void ScanQueues(ScanContext& context) noexcept {
  try {
    // The queues' purge settings are the manager's as the scan begins, for the runs that end
    // in it too.
    RefreshPurgeSettings(context.manager);
    context.manager.UpdateRunningCount();
    AutoPurge(context.manager);
    StartDueTasks(context);
  } catch (const std::exception& e) {
    Failure(context, kEventScanError, e.what());
  }
  try {
    SaveScanChanges(context);
  } catch (const std::exception& e) {
    Failure(context, kEventSaveFailed, e.what());
  }
}

int32_t SelectDueTask(TOVNQueueDetails& queue, int32_t baseScanSeconds,
                      std::string_view taskFolder) {
  if (queue.IsRunning() || queue.Status.Value != queue_status::kReady) return 0;
  queue.ElapsedSeconds += baseScanSeconds;
  if (queue.ElapsedSeconds < queue.PollSeconds.Value) return 0;
  queue.ElapsedSeconds = 0;
  int32_t bound = kNoPriorityBound;
  int32_t chosen = 0;
  const TOLinkedList<QueueTaskEntry>& tasks = queue.Tasks();
  for (int32_t i = 0; i < tasks.Count(); ++i) {
    const QueueTaskEntry& entry = *tasks.DataAt(i);
    const TOVNTaskDetails& task = *entry.task;
    if (entry.purged || task.Status.Value != task_status::kReady || !task.IsDue(taskFolder))
      continue;
    if (task.Priority.Value < bound) {
      bound = task.Priority.Value;
      chosen = i + 1;
    }
  }
  return chosen;
}

std::unique_ptr<TProcess> LaunchTask(ScanContext& context, TOVNQueueDetails& queue,
                                     std::string_view runToken, int32_t& error) {
  TOVNTaskDetails& task = *queue.SelectedTask();
  const std::string folder = TaskFolderOf(context.manager, queue);
  LaunchRequest request;
  request.environment = {
      {"SelvaneSchedTIdn", std::to_string(task.TaskId.Value)},
      {"TaskFailedPath", task.FailSemaphorePath()},
      {"TaskBatchBlock", BuildBatchBlock(queue.QueueId.Value, task.TaskId.Value, task.SubUser.Value,
                                         runToken, context.rights, context.storeKey)},
      // The batch task submission utility finds the store key in the daemon's data folder.
      {"SELVANE_DATA_DIR", task.Naming().dataFolder}};
  const std::string commandFile = JoinPath(folder, task.Command.Value);
  if (IsShortcut(task.Command.Value)) {
    const Shortcut shortcut = ResolveShortcut(commandFile);
    request.file = shortcut.target;
    request.parameters = shortcut.arguments;
    request.startFolder = shortcut.workingFolder;
  } else {
    request.file = commandFile;
    request.parameters = task.Params.Value;
    request.startFolder = folder;
  }
  return context.launcher.Launch(request, error);
}

}  // namespace selvane
