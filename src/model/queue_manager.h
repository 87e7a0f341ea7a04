#pragma once
// TOVNQueueManager: the system-wide scheduler settings and the list of queues, which it owns.
// It allocates queue, task and run ids from three counters that only grow, creates queues,
// accepts new tasks after validating every field, registers launches and converts itself to
// and from its queue manager document. Not thread-safe.

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "common/linked_list.h"
#include "items/catalogue.h"
#include "model/queue_details.h"
#include "model/result_text.h"
#include "model/task_details.h"
#include "platform/process.h"

namespace selvane {

class TOVNLoggingManager;

// One entry of the queue list.
struct QueueEntry {
  std::unique_ptr<TOVNQueueDetails> queue;
  int32_t queueId = 0;
};

// Result codes of the queue manager.
inline constexpr int32_t kManagerResultStreamError = 20;
inline constexpr int32_t kManagerResultNoTaskFolder = 30;
inline constexpr int32_t kManagerResultNoPollInterval = 31;
inline constexpr int32_t kManagerResultDuplicateQueue = 32;
inline constexpr int32_t kManagerResultDuplicateTask = 33;
inline constexpr int32_t kManagerResultNoQueue = 90;
inline constexpr int32_t kManagerResultQueueLimit = 91;
inline constexpr int32_t kManagerResultTaskLimit = 92;
inline constexpr int32_t kManagerResultQueueDisabled = 93;
inline constexpr int32_t kManagerResultTaskCounter = 94;
inline constexpr int32_t kManagerResultTaskRefused = 95;
inline constexpr int32_t kManagerResultQueueCounter = 96;
inline constexpr int32_t kManagerResultQueueFull = 97;

class TOVNQueueManager : public TRecordResult {
 public:
  static constexpr int32_t kMaxQueues = 10;
  // The tasks one queue holds at most unless the daemon's MaxTasksPerQueue says otherwise:
  // what a queue is built for (listings, saves and scans stay quick).
  static constexpr int32_t kDefaultMaxTasksPerQueue = 1000000;
  static constexpr int32_t kMaxActiveTasks = 1000000000;

  // "*log" (whose category switches this manager stores) must outlive the manager.
  explicit TOVNQueueManager(TOVNLoggingManager& log);
  TOVNQueueManager(const TOVNQueueManager&) = delete;
  TOVNQueueManager& operator=(const TOVNQueueManager&) = delete;
  ~TOVNQueueManager();

  TOVNSystemPoll BaseScan;
  TOVNTCPPortNumber TCPPort;
  TOVNStartUpDelay StartDelay;
  TOVNDefQueuePoll DefaultPoll;
  TOVNMaxRunning MaxExecs;
  TOVNDefaultTaskFolder DefaultTaskFolder;
  TOVNMaxQueueId MaxQueueId;
  TOVNMaxTaskId MaxTaskId;
  TOVNMaxRunId MaxRunId;
  TOVNPurgeTasks PurgeTasks;
  TOVNPurgeTasksAuto PurgeTasksAuto;
  TOVNPurgeOnTaskEnd PurgeOnTaskEnd;
  TOVNPurgeTimeOfDay PurgeTimeOfDay;
  TOVNLastPurgeDate LastPurgeDate;
  TOVNPurgeArchive PurgeArchive;
  TOVNPurgeKeepBasis PurgeKeepBasis;
  TOVNPurgeKeepAbort PurgeKeepAbort;
  TOVNPurgeKeepCancel PurgeKeepCancel;
  TOVNPurgeKeepDone PurgeKeepDone;
  TOVNPurgeKeepFailed PurgeKeepFailed;
  TOVNFileVersionNumber Version;

  TOVNLoggingManager& Logging() const { return log_; }
  void SetNaming(const NamingParts& naming);
  // The tasks a queue may hold; an addition beyond them is refused with code 97. Tasks put
  // back from a document or made by repetition are not counted against it.
  void SetMaxTasksPerQueue(int32_t tasks) { max_tasks_per_queue_ = tasks; }
  int32_t MaxTasksPerQueue() const { return max_tasks_per_queue_; }
  const NamingParts& Naming() const { return naming_; }

  // Setters: validate, mark the manager modified on a change, store; true when valid.
  bool SetDefaultTaskFolder(std::string_view folder);
  bool SetDefaultPoll(int32_t seconds);
  bool SetStartDelay(int32_t seconds);
  bool SetBaseScan(int32_t seconds);
  bool SetMaxExecs(int32_t count);
  bool SetPurgeTimeOfDay(int32_t time);
  bool SetPurgeKeepAbort(int32_t keep);
  bool SetPurgeKeepCancel(int32_t keep);
  bool SetPurgeKeepDone(int32_t keep);
  bool SetPurgeKeepFailed(int32_t keep);

  bool NextQueueId();
  bool NextTaskId();

  // Creates the next queue (Held, default polling interval and task folder); codes 30, 31,
  // 32, 91 and 96. A queue whose settings are refused is removed again.
  bool AddQueue();
  // The id of the queue AddQueue last added (it is also the selected queue then).
  int32_t AddedQueueId() const { return added_queue_id_; }
  // Takes a queue without a running task off the list; false when there is no such queue.
  bool RemoveQueue(int32_t id);
  // Validates every field of `submission` and adds the task to its queue; codes 33 and 90 to
  // 95, or false with a "... Not Accepted" result text. The new task id is in the submission
  // afterwards (AddedTaskId).
  bool AddTask(TaskSubmission submission);
  int32_t AddedTaskId() const { return added_task_id_; }
  // Allocates a run id and registers the run of `task`, one of `queue`'s tasks, with that
  // queue (one of this manager's). A run of a Standard queue is counted in RunningCount().
  // Without a process the run is begun, to be launched once its start is stored (LaunchedRun)
  // or taken back (TakeBackStart); `outputRun` is the number of its output file. False when the
  // run ids are used up.
  bool RegisterRun(TOVNQueueDetails& queue, TOVNTaskDetails& task,
                   std::unique_ptr<TProcess> process, std::string runToken = {},
                   int32_t outputRun = 0);
  // Gives the begun run of `taskId` on `queue` its process; null: its launch failed and the run
  // ends as failed. False when the task has no begun run.
  bool LaunchedRun(TOVNQueueDetails& queue, int32_t taskId, std::unique_ptr<TProcess> process);
  // Undoes a begun run whose start could not be stored.
  void TakeBackStart(TOVNQueueDetails& queue, const TOVNQueueDetails::StartUndo& undo);

  // The queue with this id, found without changing the selected queue; nullptr when there is
  // none.
  TOVNQueueDetails* FindQueue(int32_t id);
  const TOVNQueueDetails* FindQueue(int32_t id) const;
  bool SelectQueueByIndex(int32_t position);
  bool SelectQueueById(int32_t id);
  TOVNQueueDetails* SelectedQueue();
  int32_t SelectedIndex() const { return queues_.CurrentNumber(); }
  int32_t QueueCount() const { return queues_.Count(); }
  // The queues in id order, for a range-for that leaves the selected queue alone.
  auto Queues() {
    return queues_.Values([](QueueEntry& entry) -> TOVNQueueDetails& { return *entry.queue; });
  }
  auto Queues() const {
    return queues_.Values(
        [](const QueueEntry& entry) -> const TOVNQueueDetails& { return *entry.queue; });
  }
  // The queue at 1-based `position` in id order, nullptr outside the list.
  TOVNQueueDetails* QueueAt(int32_t position);
  const TOVNQueueDetails* QueueAt(int32_t position) const;
  std::string QueueDocumentName();

  void UpdateRunningCount();
  // Tasks of Standard queues currently running, as counted by UpdateRunningCount and
  // RegisterRun.
  int32_t RunningCount() const { return running_count_; }
  bool IsModified() const;
  // Whether a queue's task list gained or lost tasks since it was last stored.
  bool AnyTaskListEdits() const;
  bool AnyQueueModified() const;
  void SetModified() { modified_ = true; }
  QueuePurgeSettings PurgeSettings() const;

  // `directory`, when given, receives an entry per setting read or written.
  bool LoadFromStream(std::istream& in, TOVNEditList* directory = nullptr);
  bool SaveToStream(std::ostream& out, TOVNEditList* directory = nullptr);
  bool SetResult(int32_t code);

 private:
  template <typename Item, typename Value>
  bool Store(Item& item, const Value& value);
  std::unique_ptr<TOVNQueueDetails> NewQueue();
  // The message of the first field of `s` that the checks of a new task refuse; empty when
  // every field is accepted.
  std::string_view RefusedField(const TaskSubmission& s);
  void ReadDocument(std::istream& in, TOVNEditList* directory);

  TOVNLoggingManager& log_;
  NamingParts naming_;
  int32_t max_tasks_per_queue_ = kDefaultMaxTasksPerQueue;
  TOLinkedList<QueueEntry> queues_;
  // Its items validate the fields of submitted tasks.
  TOVNTaskDetails template_;
  int32_t added_task_id_ = 0;
  int32_t added_queue_id_ = 0;
  int32_t running_count_ = 0;
  bool modified_ = false;
};

}  // namespace selvane
