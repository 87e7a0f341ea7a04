#pragma once
// Makes a store the way the configuration utility makes one, for the timing and memory programs.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/selvane_scheduler.h"

namespace selvane::bench {

// A store of `tasks` tasks in `folder`, as many on each of the first `taskQueues` queues of
// the ten; `more` (when given) adds to it before it is saved.
inline void MakeStore(const std::string& folder, int32_t tasks,
                      int32_t taskQueues = TOVNQueueManager::kMaxQueues,
                      const std::function<bool(TOVNSelvaneScheduler&)>& more = {}) {
  const std::string taskFolder = folder + "/tasks";
  std::filesystem::create_directories(taskFolder);
  std::ofstream(taskFolder + "/run.bat") << "exit 0\n";
  TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder);
  cfg.Activate(true);
  TOVNQueueManager& manager = cfg.QueueManager();
  bool ok = manager.SetDefaultTaskFolder(taskFolder);
  for (int32_t q = 0; q < TOVNQueueManager::kMaxQueues; ++q) ok = ok && manager.AddQueue();
  for (int32_t i = 0; i < tasks && ok; ++i) {
    TaskSubmission s;
    s.queueId = i % taskQueues + 1;
    s.title = "Nightly job " + std::to_string(i);
    s.command = "run.bat";
    s.params = "--part " + std::to_string(i);
    s.subUser = "operator";
    s.subIPV4 = "192.168.1.20";
    ok = manager.AddTask(s);
  }
  if (ok && more) ok = more(cfg);
  if (!ok) throw SelvaneError(manager.ResultText());
  cfg.Save(true);
}

}  // namespace selvane::bench
