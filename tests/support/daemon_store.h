#pragma once
// A data folder prepared for a daemon, the way an administrator's configuration session leaves
// it: a task folder with command files, queues, users and tasks, saved and closed.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/selvane_scheduler.h"

namespace selvane::testing {

struct StoreUser {
  std::string name;
  std::string title;
  UserProfile profile = UserProfile::kAdministrator;
  std::string password;
  bool forceNewPassword = false;
};

// What the store holds. A setting of -1 keeps the store's default.
struct StorePlan {
  // The default task folder, made when missing; none when empty.
  std::string taskFolder;
  // Files written into the task folder: name, text.
  std::vector<std::pair<std::string, std::string>> commandFiles;
  int32_t startDelay = -1;
  int32_t baseScan = -1;
  int32_t maxExecs = -1;
  // Queues added, each with this status, poll interval and type.
  int queues = 1;
  int32_t queueStatus = queue_status::kReady;
  int32_t pollSeconds = -1;
  bool sharedQueues = false;
  std::vector<StoreUser> users = {{"ann", "Ann Admin", UserProfile::kAdministrator, "password1"}};
  std::vector<TaskSubmission> tasks;
  // Anything else, last before the store is saved.
  std::function<void(TOVNSelvaneScheduler&)> more;
};

// Makes the store of `plan` in `data`: empty when made, else what was refused. The
// configuration's own failures (it cannot be opened or saved) are thrown.
inline std::string MakeDaemonStore(const std::string& data, const StorePlan& plan) {
  if (!plan.taskFolder.empty()) std::filesystem::create_directories(plan.taskFolder);
  for (const auto& [name, text] : plan.commandFiles) {
    std::ofstream(plan.taskFolder + "/" + name) << text;
  }
  TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, data);
  cfg.Activate(true);
  TOVNQueueManager& manager = cfg.QueueManager();
  if (!plan.taskFolder.empty() && !manager.SetDefaultTaskFolder(plan.taskFolder)) {
    return "task folder: " + manager.ResultText();
  }
  if (plan.startDelay >= 0 && !manager.SetStartDelay(plan.startDelay)) return "start-up delay";
  if (plan.baseScan >= 0 && !manager.SetBaseScan(plan.baseScan)) return "scan interval";
  if (plan.maxExecs >= 0 && !manager.SetMaxExecs(plan.maxExecs)) return "concurrent tasks";
  for (int i = 0; i < plan.queues; ++i) {
    if (!manager.AddQueue()) return "queue: " + manager.ResultText();
    TOVNQueueDetails& queue = *manager.SelectedQueue();
    queue.SetStatus(plan.queueStatus);
    if (plan.pollSeconds >= 0 && !queue.SetPollSeconds(plan.pollSeconds)) return "poll interval";
    if (plan.sharedQueues && !queue.SetQueueType(true)) return "queue type";
  }
  for (const StoreUser& user : plan.users) {
    if (!cfg.AccessRights().AddUser(user.name, user.title, user.profile, user.forceNewPassword,
                                    false, user.password)) {
      return "user " + user.name;
    }
  }
  for (const TaskSubmission& task : plan.tasks) {
    if (!manager.AddTask(task)) return "task " + task.title + ": " + manager.ResultText();
  }
  if (plan.more) plan.more(cfg);
  cfg.Save(true);
  return {};
}

}  // namespace selvane::testing
