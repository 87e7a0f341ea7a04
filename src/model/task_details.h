#pragma once
// TOVNTaskDetails: one scheduled task: what to run, when, whether and how to repeat it, who
// submitted it and what happened on its last run. Its queue owns it; it owns its items and
// converts itself to and from its task document. Not thread-safe.

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_routines.h"
#include "items/catalogue.h"
#include "items/day_masks.h"
#include "items/ipv4_address.h"
#include "items/repeat_rule.h"
#include "items/run_control.h"
#include "model/result_text.h"

namespace selvane {

class TOVNLoggingManager;

// Parts of the document names and the data folder, handed down from the queue manager to its
// queues and their tasks. Intentionally copyable.
struct NamingParts {
  std::string queuePrefix = "Q";
  std::string queueExtension = "QCF";
  std::string taskPrefix = "T";
  std::string taskExtension = "TCF";
  std::string dataFolder;
  // Where runs leave their fail semaphores; empty: the data folder.
  std::string failFolder;
  // The secret the names of fail semaphores are made with; empty: a random one of this process.
  std::string semaphoreKey;
};

// The extension of fail semaphores.
inline constexpr std::string_view kSemaphoreExtension = "Abt";

// Entries one semaphore's removal may take; a run that leaves more leaves the rest.
inline constexpr int32_t kSemaphoreRemovalEntries = 10000;

// Removes whatever is at `path` (a file, a link itself, a folder with what it holds), giving
// up after `budget` entries; false when something is left. Never follows a link.
bool RemoveFromSemaphoreFolder(const std::string& path, int32_t& budget);

// The name of the document of task `taskId` (empty for id 0).
std::string TaskDocumentName(const NamingParts& naming, int32_t taskId);

// The naming parts a record has before its owner hands down its own.
const std::shared_ptr<const NamingParts>& DefaultNaming();

// The longest cluster job id a task document holds ("123" or an array job's "123_4").
inline constexpr std::size_t kMaxJobIdLength = 32;

// Result codes of the task record.
inline constexpr int32_t kTaskResultStreamError = 20;

class TOVNTaskDetails : public TRecordResult {
 public:
  TOVNTaskDetails() = default;
  TOVNTaskDetails(const TOVNTaskDetails&) = delete;
  TOVNTaskDetails& operator=(const TOVNTaskDetails&) = delete;

  TOVNQueueId QueueId;
  TOVNTaskId TaskId;
  TOVNTaskTitle Title;
  TOVNTaskCommand Command;
  TOVNTaskParams Params;
  TOVNTaskPriority Priority;
  TOVNTaskStatus Status;
  TOVNTaskSchedDate SchedDate;
  TOVNTaskSchedTime SchedTime;
  TOVNTaskTrigDate TrigDate;
  TOVNTaskTrigTime TrigTime;
  TOVNTaskTrigPath TrigPath;
  TOVNTaskRepeat Repeat;
  TOVNTaskRepUnits RepUnits;
  TOVNTaskWeekMask WeekMask;
  TOVNTaskMonthMask MonthMask;
  TOVNTaskRepFreq RepFreq;
  TOVNTaskRepBegin RepBegin;
  TOVNTaskSubUser SubUser;
  TOVNTaskSubIPV4 SubIPV4;
  TOVNTaskSubDate SubDate;
  TOVNTaskSubTime SubTime;
  TOVNRunQueueId RunQueueId;
  TOVNOrigTaskId OrigTaskId;
  TOVNTaskRunId RunId;
  TOVNTaskRunHost RunHost;
  TOVNTaskRunBegDate RunBegDate;
  TOVNTaskRunBegTime RunBegTime;
  TOVNTaskRunEndDate RunEndDate;
  TOVNTaskRunEndTime RunEndTime;
  TOVNTaskRunStatus RunStatus;
  TOVNTaskClientTypes ClientType;
  TOVNFileVersionNumber Version;
  // The cluster job of the last run; empty when it ran here. A task still Running with a job
  // id is read as Running: its job outlives the daemon that submitted it.
  std::string RunJobId;
  // The number of the output file of the run under way here (0: none, or a cluster job). Stored
  // while the task is Running, so that after a restart a run that was launched (its output
  // file exists) can be told from one whose start was stored but never launched.
  int32_t RunOutput = 0;
  // The output file number of the run under way or last started, local or cluster (0: not
  // known), which names its fail semaphore. Not stored: taken from RunOutput on load, and from
  // the kept output of a cluster job the daemon follows again.
  int32_t SemaphoreRun = 0;
  // Time limit, retries and the tasks it waits for, with the retry under way. Stored only when
  // something is set; change the settings through the setters below.
  RunControl Control;
  // For a repeating chain's next link: the moment before which it does not start, however due
  // its trigger time (see RescheduleTask). Not stored; date 0: none.
  PackedDateTime StartFloor;

  // "*log" must outlive this task; nullptr: nothing is logged.
  void SetLogging(TOVNLoggingManager* log) { log_ = log; }
  TOVNLoggingManager* Logging() const { return log_; }
  // The queue's naming parts, shared by all its tasks.
  void SetNaming(std::shared_ptr<const NamingParts> naming) { naming_ = std::move(naming); }
  const NamingParts& Naming() const { return *naming_; }

  // Setters: each validates the value with its item and is refused unless the task is Ready
  // or Held; a changed value sets the modified flag.
  // Only Ready and Held can be exchanged: both the current and the new status must be one.
  bool SetStatus(int32_t status);
  bool SetTitle(std::string_view title);
  bool SetCommand(std::string_view command);
  bool SetParams(std::string_view params);
  bool SetPriority(int32_t priority);
  bool SetTrigDate(int32_t date);
  bool SetTrigTime(int32_t time);
  bool SetTrigPath(std::string_view path);
  // The whole repetition rule. Both mask texts are checked before anything changes, and a rule
  // that cannot be followed (see RepeatRuleFault) is refused, with its reason in "*fault" when
  // one is given.
  bool SetRepeat(const RepeatRule& rule, std::string* fault = nullptr);
  // The same rule given field by field.
  bool SetRepeat(bool repeat, bool fromBegin, int32_t units, int32_t frequency,
                 std::string_view weekMask, std::string_view monthMask,
                 std::string* fault = nullptr);
  // The task's whole repetition rule as it stands.
  RepeatRule CurrentRepeatRule() const;
  // Run control (see RunControl for the bounds). SetAfter takes a list that is well formed and
  // does not name the task itself; whether the tasks it names exist, and whether it makes a
  // cycle, is the queue manager's check (TOVNQueueManager::AfterFault).
  bool SetTimeLimit(int32_t seconds);
  bool SetRetries(int32_t retries);
  bool SetRetryDelay(int32_t seconds);
  bool SetAfter(const std::vector<TaskRef>& after);
  // Puts back run-control settings (and retry state) a change is taking back.
  void RestoreControl(const RunControl& control);
  // A retry is pending: the task waits for its retry time.
  bool RetryPending() const { return Control.retryDate != 0; }

  // Puts back a rule the task held before a change that is being taken back, as SetRepeat but
  // without refusing a rule that cannot be followed: a task read from a store may hold one.
  bool RestoreRepeat(const RepeatRule& rule);
  // Why the task's own repetition rule cannot be followed; empty when it can or it does not
  // repeat. A task read from a store may hold such a rule.
  std::string_view RepeatFault() const;

  // Whether the task may start now: its trigger file (if any) exists and its trigger date and
  // time have come. A relative trigger path is taken inside `taskFolder`, the folder the task
  // runs in.
  bool IsDue(std::string_view taskFolder) const;
  // The parts of IsDue: the trigger file's path (empty without one), whether it exists (true
  // without one), and whether the trigger date and time have come at `now`.
  std::string TriggerFilePath(std::string_view taskFolder) const;
  bool TriggerFileExists(std::string_view taskFolder) const;
  bool TriggerTimeCome(const PackedDateTime& now) const;
  bool IsModified() const;
  // Tells the owning queue, once until it takes the note, that this task changed: a save
  // writes only the tasks so noted. The setters and the queue's own changes note it; a change
  // made directly on an item must call it too.
  void MarkChanged();
  // The owning queue's list of noted task ids; nullptr: the task has no queue.
  void SetChangeList(std::vector<int32_t>* changed) { change_list_ = changed; }
  void ClearChangeMark() { change_marked_ = false; }
  bool IsReadyOrHeld() const;
  bool Loaded() const { return loaded_; }
  bool WasRunningOnLoad() const { return was_running_on_load_; }

  // "T" + the task id in at least 8 digits + ".TCF"; empty for task id 0.
  std::string DocumentName() const;
  // What a failing run creates: in the fail folder (or the data folder), "<task id>.<secret>.Abt"
  // where the secret is a keyed digest of the queue, the task and the run's output file number,
  // so that no other run can know or plant it, and the daemon can make it again after a
  // restart. Empty when `outputRun` is 0 or no key can be had.
  std::string FailSemaphorePath(int32_t outputRun) const;
  // The semaphore of SemaphoreRun.
  std::string FailSemaphorePath() const { return FailSemaphorePath(SemaphoreRun); }
  // Deletes whatever is at the fail semaphore's path (a file, FIFO, link or folder); returns
  // whether anything was there. A deletion error is logged and still answers true.
  bool ClearFailSemaphore();

  bool LoadFromStream(std::istream& in);
  bool SaveToStream(std::ostream& out);

  // Sets the result code and text ("(" + code + ") " + message); true for code 0.
  bool SetResult(int32_t code);

 private:
  bool CanEdit() const { return IsReadyOrHeld(); }
  template <typename Item, typename Value>
  bool Store(Item& item, const Value& value);
  // SetRepeat, which with `checkRule` also refuses a rule that cannot be followed.
  bool StoreRepeat(bool checkRule, const RepeatRule& rule, std::string* fault);
  void ReadDocument(std::istream& in);
  // One attribute of the root, of the element kSections[section] names, and of the RunControl
  // element; false when it is unknown or refused (out of bounds for run control).
  bool ReadRootAttribute(const std::string& name, const std::string& value);
  bool ReadSectionAttribute(std::size_t section, const std::string& name, const std::string& value);
  bool ReadControlAttribute(const std::string& name, const std::string& value);
  void ApplyRunningOnLoad();
  void CommitAll();
  // Every item but the two masks.
  std::array<TOVNConfigData*, 31> Items();

  TOVNLoggingManager* log_ = nullptr;
  std::shared_ptr<const NamingParts> naming_ = DefaultNaming();
  bool loaded_ = false;
  bool modified_ = false;
  bool was_running_on_load_ = false;
  std::string committed_job_id_;
  RunControl committed_control_;
  std::vector<int32_t>* change_list_ = nullptr;
  bool change_marked_ = false;
};

}  // namespace selvane
