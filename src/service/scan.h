#pragma once
// The scan: the scheduler's heartbeat. One scan finishes the runs whose processes have ended,
// runs the daily automatic purge when it is due, starts at most one due task per queue (in
// ascending queue id) while fewer than "MaxExecs" run, and saves what changed. The caller
// holds the request lock for the whole scan; nothing here waits on a process.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "crypto/blowfish_envelope.h"
#include "model/access_rights.h"
#include "model/logging_manager.h"
#include "model/queue_manager.h"
#include "platform/launcher.h"

namespace selvane {

// What a scan works with. Everything referred to must outlive the scan.
struct ScanContext {
  TOVNQueueManager& manager;
  TOVNAccessRights& rights;
  TOVNLoggingManager& log;
  TLauncher& launcher;
  const BlowfishKey& storeKey;
  // Saves what changed; false when the save failed.
  std::function<bool()> save;
  // Shows a failure to a person when the daemon runs interactively; may be empty.
  std::function<void(const std::string&)> report;
};

// One complete scan.
void ScanQueues(ScanContext& context);

// The list position of the task to start on `queue`, whose tasks run in `taskFolder`, or 0.
// Advances the queue's elapsed counter by the base scan seconds unless the queue is busy or not
// Ready.
int32_t SelectDueTask(TOVNQueueDetails& queue, int32_t baseScanSeconds,
                      std::string_view taskFolder);

// Starts the queue's selected task, whose batch block carries `runToken`; nullptr with the
// launcher's error code on failure.
std::unique_ptr<TProcess> LaunchTask(ScanContext& context, TOVNQueueDetails& queue,
                                     std::string_view runToken, int32_t& error);

// Removes the kept output of tasks that are gone from every queue (purged or deleted).
void RemoveOutputOfGoneTasks(TOVNQueueManager& manager, const std::string& dataFolder);

}  // namespace selvane
