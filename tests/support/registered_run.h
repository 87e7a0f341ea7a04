#pragma once
// Registers a run the way the scan does, naming the queue and the task by id, for tests that
// start runs without a scan. For test targets that link the model library.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "model/queue_manager.h"
#include "platform/process.h"

namespace selvane::testing {

// False when the queue or the task is missing, or when the manager refuses the run.
inline bool RegisterRunOf(TOVNQueueManager& manager, int32_t queueId, int32_t taskId,
                          std::unique_ptr<TProcess> process, std::string runToken = {}) {
  TOVNQueueDetails* queue = manager.FindQueue(queueId);
  TOVNTaskDetails* task = queue != nullptr ? queue->FindTask(taskId) : nullptr;
  return task != nullptr &&
         manager.RegisterRun(*queue, *task, std::move(process), std::move(runToken));
}

}  // namespace selvane::testing
