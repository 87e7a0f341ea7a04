#pragma once
// Why a task has not started: the reasons the daemon's dispatch finds (see WaitReasons in
// service/scan.h), as they travel to the clients, and their texts. Plain values; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "common/date_routines.h"

namespace selvane {

// The kinds of reason, in the order the dispatch meets them. The numbers travel on the wire:
// never renumber one; a client shows a kind it does not know by its number.
namespace wait_kind {
// No reason: the task is due and starts at the next pass (on the wire only; the daemon's list
// is then empty).
inline constexpr int32_t kDue = 0;
// The service is suspended (a client learns it from the service's refusal).
inline constexpr int32_t kServiceSuspended = 1;
// The start-up delay runs until `until`.
inline constexpr int32_t kStartUpDelay = 2;
// Queue `number` is Held.
inline constexpr int32_t kQueueHeld = 3;
// Queue `number` is Disabled.
inline constexpr int32_t kQueueDisabled = 4;
// The task is Held.
inline constexpr int32_t kTaskHeld = 5;
// The task is running (not waiting at all).
inline constexpr int32_t kTaskRunning = 6;
// The task has ended with status `number` (Cancelled, Completed, Aborted); it never starts
// again.
inline constexpr int32_t kTaskEnded = 7;
// A repeating chain's next link waits until `until`, its queue's polling interval after the
// previous run's end.
inline constexpr int32_t kChainInterval = 8;
// The trigger file `text` does not exist.
inline constexpr int32_t kTriggerFile = 9;
// The trigger time `until` has not come.
inline constexpr int32_t kTriggerTime = 10;
// The queue runs task `number`.
inline constexpr int32_t kQueueBusy = 11;
// Task `number`, of priority `limit`, starts first.
inline constexpr int32_t kTaskAhead = 12;
// `number` tasks run, "MaxExecs" being `limit`.
inline constexpr int32_t kMaxExecs = 13;
// The cluster is out of reach since `since` (date 0: found now), because of `text`.
inline constexpr int32_t kClusterUnreachable = 14;
// `number` jobs are out in the cluster, its job limit being `limit`.
inline constexpr int32_t kJobLimit = 15;
// The task is being handed to the cluster.
inline constexpr int32_t kSubmitting = 16;
// Slurm keeps job `text` pending for its own reason `detail`.
inline constexpr int32_t kSlurmPending = 17;
// Run control. A failed run's retry waits `until` its time (retries made `number`, of at most
// `limit`).
inline constexpr int32_t kRetryDelay = 30;
// The task waits for task `limit` of queue `number` to end Completed.
inline constexpr int32_t kPrerequisite = 31;
}  // namespace wait_kind

struct WaitReason {
  int32_t kind = wait_kind::kDue;
  int32_t number = 0;      // a queue or task id, a count: see the kind
  int32_t limit = 0;       // a priority or a limit: see the kind
  PackedDateTime until{};  // when the reason ends by itself; date 0: only an event ends it
  PackedDateTime since{};  // when the reason began, where it is known; else date 0
  std::string text{};      // a path, a job id, a cause: see the kind
  std::string detail{};    // Slurm's own reason code
  friend bool operator==(const WaitReason&, const WaitReason&) = default;
};

// "2024-01-31 14:05:00"; "-" for date 0.
std::string IsoDateTimeText(const PackedDateTime& moment);
// The reason in a few words, for a column: "Queue held", "Trigger time ahead".
std::string ShortWaitText(const WaitReason& reason);
// The reason whole, with its facts and when it ends by itself.
std::string WaitText(const WaitReason& reason);
// The short texts joined by ", "; "Due" for none.
std::string ShortWaitSummary(const std::vector<WaitReason>& reasons);

// The next trigger times of a repeating task, and why the list stops where it does.
struct NextTriggers {
  std::vector<PackedDateTime> times;
  std::string end{};  // empty: the chain goes on past the last time listed
};

}  // namespace selvane
