#pragma once
// The catalogue of concrete configuration items: one class per setting or record field, each
// with its caption, help text, remote right, item id, limits and initial value. Items start
// with their initial Value and a CommittedValue of their kind's zero, so an item with a
// non-zero initial value reports itself modified until committed. Date and time items read
// the process clock when constructed. Not thread-safe; owned by records.
// The password, IPv4, day mask and right items live in their own headers.

#include <string>
#include <string_view>

#include "items/config_data.h"

namespace selvane {

// Member indexes of the integer-set items.
namespace queue_status {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kReady = 1;
inline constexpr int32_t kHeld = 2;
inline constexpr int32_t kDisabled = 3;
}  // namespace queue_status

namespace task_status {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kReady = 1;
inline constexpr int32_t kHeld = 2;
inline constexpr int32_t kRunning = 3;
inline constexpr int32_t kCancelled = 4;
inline constexpr int32_t kCompleted = 5;
inline constexpr int32_t kAborted = 6;
}  // namespace task_status

namespace run_status {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kWaiting = 1;
inline constexpr int32_t kRunning = 2;
inline constexpr int32_t kCancelled = 3;
inline constexpr int32_t kCompleted = 4;
inline constexpr int32_t kAborted = 5;
inline constexpr int32_t kFailed = 6;
inline constexpr int32_t kUnknown = 7;
}  // namespace run_status

namespace repeat_units {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kYears = 1;
inline constexpr int32_t kDays = 2;
inline constexpr int32_t kHours = 3;
inline constexpr int32_t kMinutes = 4;
inline constexpr int32_t kSeconds = 5;
inline constexpr int32_t kMonthly = 6;
inline constexpr int32_t kWeekly = 7;
}  // namespace repeat_units

namespace client_type {
inline constexpr int32_t kRQM = 0;
inline constexpr int32_t kBTS = 1;
}  // namespace client_type

class TOVNQueueTitle : public TOVNAscii7StringItem {
 public:
  TOVNQueueTitle();
};

class TOVNTaskTitle : public TOVNAscii7StringItem {
 public:
  TOVNTaskTitle();
};

// A command file name: a plain file name (no folder part, not "." or "..") whose extension,
// upper-cased, is one of the executable kinds or ".LNK", so that a command always names a file
// inside its queue's task folder.
class TOVNTaskCommand : public TOVNAscii7StringItem {
 public:
  TOVNTaskCommand();
  bool IsValidValue(std::string_view candidate) const override;
};

class TOVNTaskParams : public TOVNAscii7StringItem {
 public:
  TOVNTaskParams();
};

// User names and user and address mask titles are written into the access rights document
// without entity coding, so these items refuse a double quote, which would end the attribute
// early; every other text is kept exactly as given.
class TOVNUserName : public TOVNAscii7StringItem {
 public:
  TOVNUserName();
  bool IsValidValue(std::string_view candidate) const override;
};

class TOVNUserTitle : public TOVNAscii7StringItem {
 public:
  TOVNUserTitle();
  bool IsValidValue(std::string_view candidate) const override;
};

// The tasks a task waits for, as "queue:task" pairs separated by commas ("1:42,2:7").
class TOVNTaskAfter : public TOVNAscii7StringItem {
 public:
  TOVNTaskAfter();
  bool IsValidValue(std::string_view candidate) const override;
};

class TOVNTaskSubUser : public TOVNAscii7StringItem {
 public:
  TOVNTaskSubUser();
};

class TOVNTaskRunHost : public TOVNAscii7StringItem {
 public:
  TOVNTaskRunHost();
};

// Refuses a double quote, as TOVNUserTitle does.
class TOVNAddrTitle : public TOVNAscii7StringItem {
 public:
  TOVNAddrTitle();
  bool IsValidValue(std::string_view candidate) const override;
};

class TOVNIPAddressMask : public TOVNAscii7StringItem {
 public:
  TOVNIPAddressMask();
};

class TOVNTaskTrigPath : public TOVNPathNameItem {
 public:
  TOVNTaskTrigPath();
};

class TOVNBackupFolder : public TOVNFolderNameItem {
 public:
  TOVNBackupFolder();
};

class TOVNDefaultTaskFolder : public TOVNFolderNameItem {
 public:
  TOVNDefaultTaskFolder();
};

class TOVNQueueTaskFolder : public TOVNFolderNameItem {
 public:
  TOVNQueueTaskFolder();
};

class TOVNIPSecurity : public TOVNOnOffItem {
 public:
  TOVNIPSecurity();
};

class TOVNBackupOnStart : public TOVNOnOffItem {
 public:
  TOVNBackupOnStart();
};

class TOVNLogSecurity : public TOVNOnOffItem {
 public:
  TOVNLogSecurity();
};

class TOVNLogExceptions : public TOVNOnOffItem {
 public:
  TOVNLogExceptions();
};

class TOVNLogCoreAudit : public TOVNOnOffItem {
 public:
  TOVNLogCoreAudit();
};

class TOVNLogUserAudit : public TOVNOnOffItem {
 public:
  TOVNLogUserAudit();
};

class TOVNLogTaskAudit : public TOVNOnOffItem {
 public:
  TOVNLogTaskAudit();
};

class TOVNLogHttpAudit : public TOVNOnOffItem {
 public:
  TOVNLogHttpAudit();
};

class TOVNLogHttpTrace : public TOVNOnOffItem {
 public:
  TOVNLogHttpTrace();
};

class TOVNLogBTSAudit : public TOVNOnOffItem {
 public:
  TOVNLogBTSAudit();
};

class TOVNPurgeTasks : public TOVNOnOffItem {
 public:
  TOVNPurgeTasks();
};

class TOVNPurgeTasksAuto : public TOVNOnOffItem {
 public:
  TOVNPurgeTasksAuto();
};

class TOVNPurgeOnTaskEnd : public TOVNYesNoItem {
 public:
  TOVNPurgeOnTaskEnd();
};

class TOVNPurgeArchive : public TOVNOnOffItem {
 public:
  TOVNPurgeArchive();
};

class TOVNPurgeKeepBasis : public TOVNDayTaskItem {
 public:
  TOVNPurgeKeepBasis();
};

class TOVNQueueType : public TOVNStandardGridItem {
 public:
  TOVNQueueType();
};

class TOVNTaskRepeat : public TOVNYesNoItem {
 public:
  TOVNTaskRepeat();
};

class TOVNTaskRepBegin : public TOVNYesNoItem {
 public:
  TOVNTaskRepBegin();
};

class TOVNForcePassword : public TOVNOnOffItem {
 public:
  TOVNForcePassword();
};

class TOVNUserDeleted : public TOVNDeletedActiveItem {
 public:
  TOVNUserDeleted();
};

class TOVNSystemPoll : public TOVNIntegerItem {
 public:
  TOVNSystemPoll();
};

class TOVNMaxRunning : public TOVNIntegerItem {
 public:
  TOVNMaxRunning();
};

class TOVNDefQueuePoll : public TOVNIntegerItem {
 public:
  TOVNDefQueuePoll();
};

class TOVNBackupCycle : public TOVNIntegerItem {
 public:
  TOVNBackupCycle();
};

class TOVNStartUpDelay : public TOVNIntegerItem {
 public:
  TOVNStartUpDelay();
};

class TOVNPurgeKeepAbort : public TOVNIntegerItem {
 public:
  TOVNPurgeKeepAbort();
};

class TOVNPurgeKeepCancel : public TOVNIntegerItem {
 public:
  TOVNPurgeKeepCancel();
};

class TOVNPurgeKeepDone : public TOVNIntegerItem {
 public:
  TOVNPurgeKeepDone();
};

class TOVNPurgeKeepFailed : public TOVNIntegerItem {
 public:
  TOVNPurgeKeepFailed();
};

class TOVNQueueId : public TOVNIntegerItem {
 public:
  TOVNQueueId();
  // The value as five digits, padded on the left with "0": the key of queues in the
  // synchronization snapshots and in the remote queue manager's queue list.
  std::string IdKeyText() const;
};

class TOVNQueuePoll : public TOVNIntegerItem {
 public:
  TOVNQueuePoll();
};

class TOVNTaskId : public TOVNIntegerItem {
 public:
  TOVNTaskId();
};

class TOVNTaskPriority : public TOVNIntegerItem {
 public:
  TOVNTaskPriority();
};

class TOVNTaskRepFreq : public TOVNIntegerItem {
 public:
  TOVNTaskRepFreq();
};

// Run control of a task (items/run_control.h): seconds a run may last (0: no limit), retries
// of a failed run, seconds before the first retry.
class TOVNTaskTimeLimit : public TOVNIntegerItem {
 public:
  TOVNTaskTimeLimit();
};

class TOVNTaskRetries : public TOVNIntegerItem {
 public:
  TOVNTaskRetries();
};

class TOVNTaskRetryDelay : public TOVNIntegerItem {
 public:
  TOVNTaskRetryDelay();
};

class TOVNOrigTaskId : public TOVNIntegerItem {
 public:
  TOVNOrigTaskId();
};

class TOVNRunQueueId : public TOVNIntegerItem {
 public:
  TOVNRunQueueId();
};

class TOVNTaskRunId : public TOVNIntegerItem {
 public:
  TOVNTaskRunId();
};

class TOVNUserIdNumber : public TOVNIntegerItem {
 public:
  TOVNUserIdNumber();
};

// Counts the writes of a record: writers take the version attribute from NextVersionText.
class TOVNFileVersionNumber : public TOVNIntegerItem {
 public:
  TOVNFileVersionNumber();
  // Adds 1 to Value (after the largest value, 1 again) and returns the new value in decimal.
  std::string NextVersionText();
};

class TOVNMaxQueueId : public TOVNIntegerItem {
 public:
  TOVNMaxQueueId();
};

class TOVNMaxRunId : public TOVNIntegerItem {
 public:
  TOVNMaxRunId();
};

class TOVNMaxTaskId : public TOVNIntegerItem {
 public:
  TOVNMaxTaskId();
};

class TOVNMaxUserId : public TOVNIntegerItem {
 public:
  TOVNMaxUserId();
};

class TOVNTCPPortNumber : public TOVNIntegerItem {
 public:
  TOVNTCPPortNumber();
};

class TOVNLastPurgeDate : public TOVNLongDateItem {
 public:
  TOVNLastPurgeDate();
};

class TOVNTaskSchedDate : public TOVNLongDateItem {
 public:
  TOVNTaskSchedDate();
};

class TOVNTaskTrigDate : public TOVNLongDateItem {
 public:
  TOVNTaskTrigDate();
};

class TOVNTaskSubDate : public TOVNLongDateItem {
 public:
  TOVNTaskSubDate();
};

class TOVNTaskRunBegDate : public TOVNLongDateItem {
 public:
  TOVNTaskRunBegDate();
};

class TOVNTaskRunEndDate : public TOVNLongDateItem {
 public:
  TOVNTaskRunEndDate();
};

class TOVNPurgeTimeOfDay : public TOVNLongTimeItem {
 public:
  TOVNPurgeTimeOfDay();
};

class TOVNTaskSchedTime : public TOVNLongTimeItem {
 public:
  TOVNTaskSchedTime();
};

class TOVNTaskTrigTime : public TOVNLongTimeItem {
 public:
  TOVNTaskTrigTime();
};

class TOVNTaskSubTime : public TOVNLongTimeItem {
 public:
  TOVNTaskSubTime();
};

class TOVNTaskRunBegTime : public TOVNLongTimeItem {
 public:
  TOVNTaskRunBegTime();
};

class TOVNTaskRunEndTime : public TOVNLongTimeItem {
 public:
  TOVNTaskRunEndTime();
};

class TOVNQueueStatus : public TOVNIntegerSetItem {
 public:
  TOVNQueueStatus();
};

class TOVNTaskStatus : public TOVNIntegerSetItem {
 public:
  TOVNTaskStatus();
};

class TOVNTaskRepUnits : public TOVNIntegerSetItem {
 public:
  TOVNTaskRepUnits();
};

class TOVNTaskRunStatus : public TOVNIntegerSetItem {
 public:
  TOVNTaskRunStatus();
};

class TOVNTaskClientTypes : public TOVNIntegerSetItem {
 public:
  TOVNTaskClientTypes();
};

}  // namespace selvane
