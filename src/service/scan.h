#pragma once
// The scan: the scheduler's heartbeat. One scan finishes the runs whose processes have ended,
// runs the daily automatic purge when it is due, starts at most one due task per queue (in
// ascending queue id) while fewer than "MaxExecs" run, and saves what changed. The tasks of
// Shared queues go to the cluster instead, as many at once as its own job limit allows and
// outside "MaxExecs"; they come back as runs at a later pass (the cluster's tools run off the
// loop). While the cluster cannot take them they wait; one event says why when it goes out of
// reach and one when it is back. Between scans,
// an event (a run ended, a task was added or changed, a trigger time came) dispatches at once
// with the same completion and selection, without waiting for the queues' polling intervals.
// Neither throws: a failure is logged and reported, and what was changed is still saved. Both
// run on the daemon's event loop; nothing here waits on a process.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/slurm_engine.h"
#include "common/date_routines.h"
#include "crypto/blowfish_envelope.h"
#include "model/access_rights.h"
#include "model/logging_manager.h"
#include "model/queue_manager.h"
#include "model/wait_reasons.h"
#include "platform/launcher.h"

namespace selvane {

// Whether the cluster is out of reach, as the scans found it. It outlives one scan, so that an
// outage is reported once when it begins and once when it ends, whatever its causes meanwhile.
struct ClusterOutage {
  std::string cause;       // why the cluster was first found out of reach; empty while it works
  PackedDateTime since{};  // when that was (local time)
  bool Down() const { return !cause.empty(); }
};

// What a scan works with. Everything referred to must outlive the scan.
struct ScanContext {
  TOVNQueueManager& manager;
  TOVNAccessRights& rights;
  TOVNLoggingManager& log;
  TLauncher& launcher;
  // Saves what changed; false with the cause when the save failed.
  std::function<bool(std::string& cause)> save;
  // Shows a failure beside the log (standard error); may be empty.
  std::function<void(const std::string&)> report;
  // The cause of the last failed save, empty after a save succeeded. It outlives one scan, so
  // that a failure that lasts is reported once, not at every scan.
  std::string& saveFailure;
  // Runs the tasks of Shared queues; nullptr: every queue runs its tasks here.
  TSlurmLauncher* cluster = nullptr;
  // The cluster's outage, if any. Needed with `cluster`.
  ClusterOutage* clusterOutage = nullptr;
  // The daemon's run-token key, from which the tokens of cluster runs are made (see
  // ClusterRunToken). Needed with `cluster`.
  std::string_view runKey = {};
};

// One complete scan.
void ScanQueues(ScanContext& context) noexcept;

// Dispatch on an event: completes the runs that ended and starts, on every Ready queue
// without a running task, its due task while fewer than "MaxExecs" run, then saves. Polling
// intervals and the daily purge are the scans' business.
void DispatchNow(ScanContext& context) noexcept;

// Registers the runs of the jobs the cluster took since the last pass, without starting
// anything; for a stop or pause, after TSlurmLauncher::Settle.
void TakeClusterRuns(ScanContext& context) noexcept;

// The time until the earliest trigger date and time (or retry time) still ahead among the Ready
// tasks of Ready queues; none when there is none.
std::optional<std::chrono::milliseconds> UntilNextTrigger(TOVNQueueManager& manager);

// The time until the earliest time limit (or its grace) of a run under way passes; none when no
// run has one.
std::optional<std::chrono::milliseconds> UntilNextTimeLimit(const TOVNQueueManager& manager);
// Stops the runs past their time limits, and kills those that outlived the grace after that.
// Their ends are then found as any run's.
void EnforceTimeLimits(TOVNQueueManager& manager);

// The id of the task of `queue` (one of `manager`'s) to start, whose tasks run in `taskFolder`,
// or 0. Advances the queue's elapsed counter by the base scan seconds unless the queue is busy
// or not Ready.
int32_t SelectDueTask(const TOVNQueueManager& manager, TOVNQueueDetails& queue,
                      int32_t baseScanSeconds, std::string_view taskFolder);

// The due Ready task of `queue`, whose tasks run in `taskFolder`, that it would start (lowest
// priority number, then lowest id), or 0. A task waits for its retry time and for the tasks it
// waits for (`manager`'s) to end Completed.
int32_t PickDueTask(const TOVNQueueManager& manager, const TOVNQueueDetails& queue,
                    std::string_view taskFolder);

// Why the task of `entry`, one of `queue`'s, has not started: every condition that holds it
// now, in the order the dispatch checks them, each with its facts and, where it ends by
// itself, when. Empty when the task is due and starts at the next pass. Ended tasks and
// running ones give one reason saying so (for a Shared queue's task whose job Slurm keeps
// pending, Slurm's reason). `pollingBegins`: when the start-up delay ends while it runs; date
// 0 once polling has begun. Changes nothing of the queues and tasks (for a Shared queue the
// cluster's tools are looked for, as a pass does).
std::vector<WaitReason> WaitReasons(ScanContext& context, const TOVNQueueDetails& queue,
                                    const QueueTaskEntry& entry,
                                    const PackedDateTime& pollingBegins);

// Starts `task` of `queue` here with the context's launcher: its environment, command and
// folder as BuildLaunchRequest gives them, the batch block carrying `runToken`, its output to
// `outputFile`. The process, or nullptr with the launcher's error code; `asked`, when given,
// receives the request (to say what could not be started).
std::unique_ptr<TProcess> LaunchTask(ScanContext& context, const TOVNQueueDetails& queue,
                                     const TOVNTaskDetails& task, std::string_view runToken,
                                     std::string outputFile, std::error_code& error,
                                     LaunchRequest* asked = nullptr);

// What starting `task` of `queue` asks of an engine: its command, folder and environment, the
// batch block carrying `runToken`, its output going to `outputFile`.
LaunchRequest BuildLaunchRequest(ScanContext& context, const TOVNQueueDetails& queue,
                                 const TOVNTaskDetails& task, std::string_view runToken,
                                 std::string outputFile);

// Follows on, in `cluster`, the jobs of tasks still Running from an earlier daemon, notes as
// strays the runs of Shared queues whose output is still written without such a job, and
// returns the output files of both (each followed task's newest).
// Each followed run keeps the token it was started with, made again from `runKey`.
std::set<std::string> FollowClusterRuns(TOVNQueueManager& manager, TSlurmLauncher& cluster,
                                        const std::string& dataFolder, std::string_view runKey);

// Empties the fail semaphore folder `folder` of everything but the semaphores of the runs
// whose output files `followed` names (the jobs followed on from an earlier daemon): no run
// but those can still fail through one, and whatever else is there was left by a run that
// ended or planted by a task. In the data folder itself (`ownFolder` false) only semaphore
// names are taken. Bounded: it stops after kSweepEntries entries or kSweepSeconds and leaves
// the rest, which no run ever reads, to the next start. Returns how many names it removed.
inline constexpr int32_t kSweepEntries = 100000;
inline constexpr int64_t kSweepSeconds = 5;
int32_t SweepFailSemaphores(const TOVNQueueManager& manager, const std::string& folder,
                            bool ownFolder, const std::set<std::string>& followed);

// Removes the kept output of tasks that are gone from every queue (purged or deleted); the
// cost follows the tasks with kept output, from the index, with no folder listed.
// At activation: the runs an earlier daemon stored as started but stopped before launching
// (their output file was never made). Each gets an output file whose end line says so, and an
// event; like every run found Running at load, they ended Unknown and are never started again
// by themselves.
void ReportUnlaunchedRuns(TOVNQueueManager& manager, const std::string& dataFolder,
                          TOVNLoggingManager& log);

void RemoveOutputOfGoneTasks(TOVNQueueManager& manager, const std::string& dataFolder);

}  // namespace selvane
