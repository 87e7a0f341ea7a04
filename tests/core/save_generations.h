#pragma once
// Numbered configurations for the interrupted-save test. Generation n is reached from
// generation n-1 by one save that touches every kind of document in the store: the access
// rights (a user's title), the queue manager (the task id counter), queues (a title, task
// lists), a task that is edited, one that is added, one that is purged, and the backup manager
// (its cycle). Each of them carries n, so a store that mixes documents of two saves is told
// apart from a whole configuration. Shared by the test and its saving child process.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "core/selvane_scheduler.h"

namespace selvane::testing {

inline constexpr int32_t kGenerationQueues = 3;
// Tasks added by the newest generations that stay; older ones are purged.
inline constexpr int32_t kGenerationsKept = 4;
// Generation n sets the backup cycle to 3 + n % 8 (the cycle's whole range).
inline int32_t GenerationBackupCycle(int32_t n) { return 3 + n % 8; }
inline constexpr std::string_view kGenerationUser = "ann";
inline constexpr std::string_view kGenerationPrefix = "Generation ";

inline std::string GenerationTitle(int32_t n) {
  return std::string(kGenerationPrefix) + std::to_string(n);
}

// The submission of the task that generation n adds (it gets task id n + 1).
inline TaskSubmission GenerationTask(int32_t n) {
  TaskSubmission s;
  s.queueId = n % kGenerationQueues + 1;
  s.title = GenerationTitle(n);
  s.command = "run.bat";
  s.subUser = kGenerationUser;
  s.subIPV4 = "127.0.0.1";
  return s;
}

// Generation 0 in a new store: the queues, the marker task (id 1) on queue 1 and a user, all
// titled "Generation 0". `taskFolder` must hold "run.bat".
inline void MakeGenerationZero(const std::string& dataFolder, const std::string& taskFolder) {
  TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, dataFolder);
  cfg.Activate(true);
  TOVNQueueManager& manager = cfg.QueueManager();
  bool ok = manager.SetDefaultTaskFolder(taskFolder);
  for (int32_t q = 0; q < kGenerationQueues; ++q) ok = ok && manager.AddQueue();
  TaskSubmission marker = GenerationTask(0);
  marker.queueId = 1;
  ok = ok && manager.AddTask(marker) && manager.QueueAt(1)->SetTitle(GenerationTitle(0));
  if (!ok) throw SelvaneError("Cannot make generation 0: " + manager.ResultText());
  cfg.AccessRights().AddUser(kGenerationUser, GenerationTitle(0), UserProfile::kAdministrator,
                             false, false, "password1");
  cfg.Save(true);
}

// Turns generation n-1 (as activated) into generation n; Save then stores it.
inline void ApplyGeneration(TOVNSelvaneScheduler& scheduler, int32_t n) {
  TOVNQueueManager& manager = scheduler.QueueManager();
  TOVNQueueDetails& first = *manager.QueueAt(1);
  TOVNAccessRights& rights = scheduler.AccessRights();
  const std::string title = GenerationTitle(n);
  if (!first.SelectTaskById(1) || !first.SelectedTask()->SetTitle(title) ||
      !first.SetTitle(title) || !rights.FindUser(kGenerationUser) ||
      !rights.CurrentUser()->SetUserTitle(title) || !manager.AddTask(GenerationTask(n)) ||
      !scheduler.Backup().SetCycle(GenerationBackupCycle(n))) {
    throw SelvaneError("Cannot make generation " + std::to_string(n));
  }
  const int32_t old = n - kGenerationsKept;
  if (old >= 1) {
    TOVNQueueDetails& queue = *manager.QueueAt(old % kGenerationQueues + 1);
    if (!queue.SelectTaskById(old + 1)) throw SelvaneError("Task to purge not found");
    queue.MarkPurged(*queue.Tasks().CurrentData());
  }
}

// The generation an activated configuration carries, after checking that every part of it
// carries the same one. Throws SelvaneError saying what disagrees.
inline int32_t CheckGeneration(TOVNSelvaneScheduler& scheduler) {
  TOVNQueueManager& manager = scheduler.QueueManager();
  if (manager.QueueCount() != kGenerationQueues) throw SelvaneError("Wrong queue count");
  TOVNQueueDetails& first = *manager.QueueAt(1);
  if (!first.SelectTaskById(1)) throw SelvaneError("Marker task missing");
  const std::string marker = first.SelectedTask()->Title.Value.str();
  if (!marker.starts_with(kGenerationPrefix)) throw SelvaneError("Marker title " + marker);
  const int32_t n = std::stoi(marker.substr(kGenerationPrefix.size()));
  const std::string title = GenerationTitle(n);
  auto expect = [n](bool same, const std::string& what) {
    if (!same) throw SelvaneError(what + " is not of generation " + std::to_string(n));
  };
  expect(first.Title.Value == title, "Queue 1 title " + first.Title.Value.str());
  TOVNAccessRights& rights = scheduler.AccessRights();
  expect(rights.FindUser(kGenerationUser) && rights.CurrentUser()->UserTitle.Value == title,
         "The user's title");
  expect(manager.MaxTaskId.Value == n + 1,
         "Task id counter " + std::to_string(manager.MaxTaskId.Value));
  expect(n == 0 || scheduler.Backup().Cycle.Value == GenerationBackupCycle(n),
         "Backup cycle " + std::to_string(scheduler.Backup().Cycle.Value));

  // (queue id, task id, title) of every task.
  using Row = std::tuple<int32_t, int32_t, std::string>;
  std::set<Row> expected{{1, 1, title}};
  for (int32_t k = std::max(1, n - kGenerationsKept + 1); k <= n; ++k) {
    expected.emplace(k % kGenerationQueues + 1, k + 1, GenerationTitle(k));
  }
  std::set<Row> found;
  for (int32_t q = 1; q <= manager.QueueCount(); ++q) {
    const TOLinkedList<QueueTaskEntry>& tasks = manager.QueueAt(q)->Tasks();
    for (int32_t t = 0; t < tasks.Count(); ++t) {
      const TOVNTaskDetails& task = *tasks.DataAt(t)->task;
      found.emplace(q, task.TaskId.Value, task.Title.Value.str());
    }
  }
  expect(found == expected, "The task list");
  return n;
}

}  // namespace selvane::testing
