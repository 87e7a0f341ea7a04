#include "service/scan.h"

#include <set>
#include <utility>

#include "common/text_routines.h"
#include "model/batch_block.h"
#include "model/purging.h"
#include "platform/random_text.h"
#include "platform/run_output.h"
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

// Logs a scan failure (category Exceptions) and shows it when running interactively.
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

// Starts due tasks; false when the scan must end without saving.
bool StartDueTasks(ScanContext& context) {
  TOVNQueueManager& manager = context.manager;
  const int32_t count = manager.QueueCount();
  for (int32_t q = 1; q <= count; ++q) {
    TOVNQueueDetails& queue = *manager.QueueAt(q);
    const int32_t position =
        SelectDueTask(queue, manager.BaseScan.Value, TaskFolderOf(manager, queue));
    if (position == 0) continue;
    if (!queue.SelectTaskByIndex(position)) return false;
    if (manager.RunningCount >= manager.MaxExecs.Value) continue;
    int32_t error = 0;
    std::string runToken = RandomHexText(kRunTokenDigits);
    std::unique_ptr<TProcess> process = LaunchTask(context, queue, runToken, error);
    if (process == nullptr) {
      Failure(context, kEventLaunchFailed, "Failed Task Execute - rc = " + std::to_string(error));
      return false;
    }
    const TOVNTaskDetails& task = *queue.SelectedTask();
    const std::string launched =
        "Launched Task #" + std::to_string(task.TaskId.Value) + " - " + task.Command.Value.str();
    if (!manager.RegisterRun(q, position, std::move(process), std::move(runToken))) {
      Failure(context, kEventRegistrationFailed, "Failed Executing Task Registration");
      return false;
    }
    ++manager.RunningCount;
    context.log.WriteEvent(SystemLogContext(), kCategoryTaskAudit, launched, kEventLaunched,
                           kSeveritySuccess);
  }
  return true;
}

}  // namespace

void ScanQueues(ScanContext& context) {
  try {
    context.manager.UpdateRunningCount();
    AutoPurge(context.manager);
    if (!StartDueTasks(context)) return;
    if (!context.save()) Failure(context, kEventSaveFailed, "Failed Configuration Save");
  } catch (const std::exception& e) {
    Failure(context, kEventScanError, e.what());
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
  request.outputFile =
      NextRunOutputPath(task.Naming().dataFolder, queue.QueueId.Value, task.TaskId.Value);
  return context.launcher.Launch(request, error);
}

void RemoveOutputOfGoneTasks(TOVNQueueManager& manager, const std::string& dataFolder) {
  std::set<std::pair<int32_t, int32_t>> existing;
  for (int32_t q = 1; q <= manager.QueueCount(); ++q) {
    TOVNQueueDetails& queue = *manager.QueueAt(q);
    const TOLinkedList<QueueTaskEntry>& tasks = queue.Tasks();
    for (int32_t i = 0; i < tasks.Count(); ++i) {
      const QueueTaskEntry& entry = *tasks.DataAt(i);
      if (!entry.purged) existing.emplace(queue.QueueId.Value, entry.taskId);
    }
  }
  RemoveOutputExcept(dataFolder, existing);
}

}  // namespace selvane
