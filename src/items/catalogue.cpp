#include "items/catalogue.h"

#include "common/date_routines.h"
#include "common/text_routines.h"
#include "items/help_texts.h"

namespace selvane {
namespace {

constexpr std::string_view kQueueStatusMembers[] = {"None", "Ready", "Held", "Disabled"};
constexpr std::string_view kTaskStatusMembers[] = {"None",      "Ready",     "Held",   "Running",
                                                   "Cancelled", "Completed", "Aborted"};
constexpr std::string_view kTaskRepUnitsMembers[] = {"None",    "Years",   "Days",    "Hours",
                                                     "Minutes", "Seconds", "Monthly", "Weekly"};
constexpr std::string_view kTaskRunStatusMembers[] = {
    "None", "Waiting", "Running", "Cancelled", "Completed", "Aborted", "Failed", "Unknown"};
constexpr std::string_view kTaskClientTypesMembers[] = {"RQM", "BTS"};

constexpr std::string_view kCommandExtensions[] = {".CMD", ".BAT", ".EXE", ".COM", ".LNK"};

// The 7-bit rule of the item, then no double quote anywhere in the text.
bool IsValidUnquoted(const TOVNAscii7StringItem& item, std::string_view candidate) {
  return item.TOVNAscii7StringItem::IsValidValue(candidate) &&
         candidate.find('"') == std::string_view::npos;
}

}  // namespace

TOVNQueueTitle::TOVNQueueTitle()
    : TOVNAscii7StringItem({"Queue Title", help_text::TOVNQueueTitle, "Queue Config", 52}) {
  MinLength = 3;
  MaxLength = 30;
  TrimBeforeCheck = true;
}

TOVNTaskTitle::TOVNTaskTitle()
    : TOVNAscii7StringItem({"Task Title", help_text::TOVNTaskTitle, "Task Config", 101}) {
  MinLength = 3;
  MaxLength = 30;
  TrimBeforeCheck = true;
}

TOVNTaskCommand::TOVNTaskCommand()
    : TOVNAscii7StringItem(
          {"Task Command File Name", help_text::TOVNTaskCommand, "Task Config", 104}) {
  MinLength = 5;
  TrimBeforeCheck = true;
}

TOVNTaskParams::TOVNTaskParams()
    : TOVNAscii7StringItem(
          {"Task Command Line Parameters", help_text::TOVNTaskParams, "Task Config", 105}) {
  TrimBeforeCheck = true;
  EmptyAllowed = true;
}

TOVNUserName::TOVNUserName()
    : TOVNAscii7StringItem({"User Name", help_text::TOVNUserName, "No Remote", 201}) {
  MinLength = 3;
  MaxLength = 16;
  SpacesAllowed = false;
}

TOVNUserTitle::TOVNUserTitle()
    : TOVNAscii7StringItem({"User Description", help_text::TOVNUserTitle, "User Rights", 202}) {
  MinLength = 3;
  MaxLength = 30;
  TrimBeforeCheck = true;
}

TOVNTaskSubUser::TOVNTaskSubUser()
    : TOVNAscii7StringItem(
          {"Task Submitter (User Name)", help_text::TOVNTaskSubUser, "No Remote", 118}) {
  MinLength = 3;
  MaxLength = 16;
  SpacesAllowed = false;
  EmptyAllowed = true;
}

TOVNTaskRunHost::TOVNTaskRunHost()
    : TOVNAscii7StringItem(
          {"Task Executed On Computer Name", help_text::TOVNTaskRunHost, "No Remote", 124}) {
  MinLength = 1;
  TrimBeforeCheck = true;
  SpacesAllowed = false;
  EmptyAllowed = true;
}

TOVNAddrTitle::TOVNAddrTitle()
    : TOVNAscii7StringItem({"IP Address Description", help_text::TOVNAddrTitle}) {
  MinLength = 3;
  MaxLength = 30;
  TrimBeforeCheck = true;
}

TOVNIPAddressMask::TOVNIPAddressMask()
    : TOVNAscii7StringItem({"IP Address Mask", help_text::TOVNIPAddressMask}) {
  MinLength = 7;
  MaxLength = 15;
  SpacesAllowed = false;
}

TOVNTaskTrigPath::TOVNTaskTrigPath()
    : TOVNPathNameItem({"Task Trigger Path", help_text::TOVNTaskTrigPath, "Task Config", 111}) {
  EmptyAllowed = true;
  MustExist = false;
}

TOVNBackupFolder::TOVNBackupFolder()
    : TOVNFolderNameItem(
          {"Backup Destination Folder", help_text::TOVNBackupFolder, "Core Config", 8}) {}

TOVNDefaultTaskFolder::TOVNDefaultTaskFolder()
    : TOVNFolderNameItem(
          {"Default Queue Task Folder", help_text::TOVNDefaultTaskFolder, "Core Config", 5}) {
  EmptyAllowed = true;
}

TOVNQueueTaskFolder::TOVNQueueTaskFolder()
    : TOVNFolderNameItem(
          {"Queue Task Folder", help_text::TOVNQueueTaskFolder, "Queue Config", 53}) {
  EmptyAllowed = true;
}

TOVNIPSecurity::TOVNIPSecurity()
    : TOVNOnOffItem(
          {"IP Address Access Rights Checking", help_text::TOVNIPSecurity, "Core Config", 3}) {}

TOVNBackupOnStart::TOVNBackupOnStart()
    : TOVNOnOffItem(
          {"Configuration Backup On Startup", help_text::TOVNBackupOnStart, "Core Config", 7}) {
  Value = true;
}

TOVNLogSecurity::TOVNLogSecurity()
    : TOVNOnOffItem(
          {"Log User Authentication Failures", help_text::TOVNLogSecurity, "Core Config", 9}) {
  Value = true;
}

TOVNLogExceptions::TOVNLogExceptions()
    : TOVNOnOffItem({"Log Program Exceptions", help_text::TOVNLogExceptions, "Core Config", 10}) {
  Value = true;
}

TOVNLogCoreAudit::TOVNLogCoreAudit()
    : TOVNOnOffItem({"Log Modifications To Core Configuration", help_text::TOVNLogCoreAudit,
                     "Core Config", 11}) {
  Value = true;
}

TOVNLogUserAudit::TOVNLogUserAudit()
    : TOVNOnOffItem(
          {"Log User Authentication Attempts", help_text::TOVNLogUserAudit, "Core Config", 12}) {
  Value = true;
}

TOVNLogTaskAudit::TOVNLogTaskAudit()
    : TOVNOnOffItem(
          {"Log \"Significant\" Task Events", help_text::TOVNLogTaskAudit, "Core Config", 13}) {
  Value = true;
}

TOVNLogHttpAudit::TOVNLogHttpAudit()
    : TOVNOnOffItem(
          {"Log \"HTTP Modification\" Requests", help_text::TOVNLogHttpAudit, "Core Config", 14}) {}

TOVNLogHttpTrace::TOVNLogHttpTrace()
    : TOVNOnOffItem(
          {"Log All HTTP Request Headers", help_text::TOVNLogHttpTrace, "Core Config", 15}) {}

TOVNLogBTSAudit::TOVNLogBTSAudit()
    : TOVNOnOffItem({"Log \"Batch Task Submissions\" Events", help_text::TOVNLogBTSAudit,
                     "Core Config", 16}) {}

TOVNPurgeTasks::TOVNPurgeTasks()
    : TOVNOnOffItem(
          {"Completed Task Purging Status", help_text::TOVNPurgeTasks, "Core Config", 20}) {
  Value = true;
}

TOVNPurgeTasksAuto::TOVNPurgeTasksAuto()
    : TOVNOnOffItem({"Automatically Purge \"Completed\" Tasks", help_text::TOVNPurgeTasksAuto,
                     "Core Config", 21}) {
  Value = true;
}

TOVNPurgeOnTaskEnd::TOVNPurgeOnTaskEnd()
    : TOVNYesNoItem({"Completing Task Triggers Auto Purge", help_text::TOVNPurgeOnTaskEnd,
                     "Core Config", 22}) {
  Value = true;
}

TOVNPurgeArchive::TOVNPurgeArchive()
    : TOVNOnOffItem({"Archive Purged Tasks", help_text::TOVNPurgeArchive, "Core Config", 24}) {}

TOVNPurgeKeepBasis::TOVNPurgeKeepBasis()
    : TOVNDayTaskItem(
          {"Protect Tasks From Purging Basis", help_text::TOVNPurgeKeepBasis, "Core Config", 25}) {}

TOVNQueueType::TOVNQueueType()
    : TOVNStandardGridItem({"Queue Processing Type", help_text::TOVNQueueType, "No Remote", 56}) {}

TOVNTaskRepeat::TOVNTaskRepeat()
    : TOVNYesNoItem({"Task Repeats Automatically", help_text::TOVNTaskRepeat, "Task Config", 112}) {
}

TOVNTaskRepBegin::TOVNTaskRepBegin()
    : TOVNYesNoItem({"Repeat Based On Original Trigger Date/Time", help_text::TOVNTaskRepBegin,
                     "Task Config", 113}) {
  Value = true;
}

TOVNForcePassword::TOVNForcePassword()
    : TOVNOnOffItem(
          {"Force New Password At Logon", help_text::TOVNForcePassword, "User Rights", 204}) {}

TOVNUserDeleted::TOVNUserDeleted()
    : TOVNDeletedActiveItem({"Delete User", help_text::TOVNUserDeleted, "User Rights", 205}) {}

TOVNSystemPoll::TOVNSystemPoll()
    : TOVNIntegerItem(
          {"System Base Polling Interval (Seconds)", help_text::TOVNSystemPoll, "Core Config", 1}) {
  Value = 60;
  MinValue = 5;
  MaxValue = 86400;
}

TOVNMaxRunning::TOVNMaxRunning()
    : TOVNIntegerItem(
          {"Maximum Concurrent Executing Tasks", help_text::TOVNMaxRunning, "Core Config", 2}) {
  Value = 1;
  MinValue = 1;
  MaxValue = 20;
}

TOVNDefQueuePoll::TOVNDefQueuePoll()
    : TOVNIntegerItem({"Default Queue Polling Interval (Seconds)", help_text::TOVNDefQueuePoll,
                       "Core Config", 4}) {
  Value = 60;
  MinValue = 5;
  MaxValue = 86400;
}

TOVNBackupCycle::TOVNBackupCycle()
    : TOVNIntegerItem(
          {"Files In Configuration Backup Cycle", help_text::TOVNBackupCycle, "Core Config", 6}) {
  Value = 3;
  MinValue = 3;
  MaxValue = 10;
}

TOVNStartUpDelay::TOVNStartUpDelay()
    : TOVNIntegerItem({"Delay Scheduling On Service Startup (Seconds)", help_text::TOVNStartUpDelay,
                       "Core Config", 17}) {
  Value = 300;
  MinValue = 1;
  MaxValue = 1800;
}

TOVNPurgeKeepAbort::TOVNPurgeKeepAbort()
    : TOVNIntegerItem(
          {"Keep Aborted Task (Days or Tasks)", help_text::TOVNPurgeKeepAbort, "Core Config", 26}) {
  Value = 3;
  MinValue = 0;
  MaxValue = 999;
}

TOVNPurgeKeepCancel::TOVNPurgeKeepCancel()
    : TOVNIntegerItem({"Keep Cancelled Task (Days or Tasks)", help_text::TOVNPurgeKeepCancel,
                       "Core Config", 27}) {
  Value = 3;
  MinValue = 0;
  MaxValue = 999;
}

TOVNPurgeKeepDone::TOVNPurgeKeepDone()
    : TOVNIntegerItem({"Keep Completed Task (Days or Tasks)", help_text::TOVNPurgeKeepDone,
                       "Core Config", 28}) {
  Value = 3;
  MinValue = 0;
  MaxValue = 999;
}

TOVNPurgeKeepFailed::TOVNPurgeKeepFailed()
    : TOVNIntegerItem(
          {"Keep Failed Task (Days or Tasks)", help_text::TOVNPurgeKeepFailed, "Core Config", 29}) {
  Value = 3;
  MinValue = 0;
  MaxValue = 999;
}

TOVNQueueId::TOVNQueueId()
    : TOVNIntegerItem({"Queue Id Number", help_text::TOVNQueueId, "No Remote", 50}) {
  MinValue = 1;
  MaxValue = 1000;
}

TOVNQueuePoll::TOVNQueuePoll()
    : TOVNIntegerItem(
          {"Queue Polling Interval (Seconds)", help_text::TOVNQueuePoll, "Queue Config", 54}) {
  Value = 60;
  MinValue = 5;
  MaxValue = 86400;
}

TOVNTaskId::TOVNTaskId()
    : TOVNIntegerItem({"Task Id Number", help_text::TOVNTaskId, "No Remote", 100}) {
  MinValue = 1;
  MaxValue = 1000000000;
}

TOVNTaskPriority::TOVNTaskPriority()
    : TOVNIntegerItem(
          {"Task Scheduling Priority", help_text::TOVNTaskPriority, "Task Config", 106}) {
  Value = 5;
  MinValue = 1;
  MaxValue = 9;
}

TOVNTaskRepFreq::TOVNTaskRepFreq()
    : TOVNIntegerItem(
          {"Task Repeat Frequency Interval", help_text::TOVNTaskRepFreq, "Task Config", 115}) {
  MinValue = 0;
  MaxValue = 3600;
}

TOVNOrigTaskId::TOVNOrigTaskId()
    : TOVNIntegerItem({"Original Task Id Number", help_text::TOVNOrigTaskId, "No Remote", 122}) {
  MinValue = 1;
  MaxValue = 1000000000;
}

TOVNRunQueueId::TOVNRunQueueId()
    : TOVNIntegerItem({"Task Run Queue Id Number", help_text::TOVNRunQueueId, "No Remote", 123}) {
  MinValue = 1;
  MaxValue = 1000;
  ZeroAllowed = true;
}

TOVNTaskRunId::TOVNTaskRunId()
    : TOVNIntegerItem({"Task Run Id Number", help_text::TOVNTaskRunId, "No Remote", 125}) {
  MinValue = 1;
  MaxValue = 1000000000;
  ZeroAllowed = true;
}

TOVNUserIdNumber::TOVNUserIdNumber()
    : TOVNIntegerItem({"User Id Number", help_text::TOVNUserIdNumber, "No Remote", 200}) {
  MinValue = 1;
  MaxValue = 10000;
}

TOVNFileVersionNumber::TOVNFileVersionNumber()
    : TOVNIntegerItem({"File Version Number", help_text::TOVNFileVersionNumber}) {
  MinValue = 0;
  MaxValue = 2147483647;
}

TOVNMaxQueueId::TOVNMaxQueueId()
    : TOVNIntegerItem({"Max Queue Id Number Used", help_text::TOVNMaxQueueId}) {
  MinValue = 0;
  MaxValue = 20;
}

TOVNMaxRunId::TOVNMaxRunId()
    : TOVNIntegerItem({"Max Run Id Number Used", help_text::TOVNMaxRunId}) {
  MinValue = 0;
  MaxValue = 2147483647;
}

TOVNMaxTaskId::TOVNMaxTaskId()
    : TOVNIntegerItem({"Max Task Id Number Used", help_text::TOVNMaxTaskId}) {
  MinValue = 0;
  MaxValue = 2147483647;
}

TOVNMaxUserId::TOVNMaxUserId()
    : TOVNIntegerItem({"Max User Id Number Used", help_text::TOVNMaxUserId}) {
  MinValue = 0;
  MaxValue = 10000;
}

TOVNTCPPortNumber::TOVNTCPPortNumber()
    : TOVNIntegerItem(
          {"TCP Port For Remote Queue Manager Communications", help_text::TOVNTCPPortNumber}) {
  Value = 61762;
  MinValue = 1;
  MaxValue = 65535;
}

TOVNLastPurgeDate::TOVNLastPurgeDate()
    : TOVNLongDateItem(
          {"Last Completed Task Purge Date", help_text::TOVNLastPurgeDate, "No Remote", 30}) {
  const int32_t today = TodayPacked();
  MinValue = 20070101;
  MaxValue = today + 100000;
  ZeroAllowed = true;
}

TOVNTaskSchedDate::TOVNTaskSchedDate()
    : TOVNLongDateItem({"Task Scheduled Date", help_text::TOVNTaskSchedDate, "No Remote", 107}) {
  const int32_t today = TodayPacked();
  Value = today;
  MinValue = 20070101;
  MaxValue = today + 100000;
}

TOVNTaskTrigDate::TOVNTaskTrigDate()
    : TOVNLongDateItem({"Task Trigger Date", help_text::TOVNTaskTrigDate, "Task Config", 109}) {
  const int32_t today = TodayPacked();
  Value = today;
  MinValue = 20070101;
  MaxValue = today + 100000;
}

TOVNTaskSubDate::TOVNTaskSubDate()
    : TOVNLongDateItem({"Task Submitted Date", help_text::TOVNTaskSubDate, "No Remote", 120}) {
  const int32_t today = TodayPacked();
  Value = today;
  MinValue = 20070101;
  MaxValue = today + 100000;
}

TOVNTaskRunBegDate::TOVNTaskRunBegDate()
    : TOVNLongDateItem({"Task Run Begin Date", help_text::TOVNTaskRunBegDate, "No Remote", 126}) {
  const int32_t today = TodayPacked();
  MinValue = 20070101;
  MaxValue = today + 100000;
  ZeroAllowed = true;
}

TOVNTaskRunEndDate::TOVNTaskRunEndDate()
    : TOVNLongDateItem({"Task Run End Date", help_text::TOVNTaskRunEndDate, "No Remote", 128}) {
  const int32_t today = TodayPacked();
  MinValue = 20070101;
  MaxValue = today + 100000;
  ZeroAllowed = true;
}

TOVNPurgeTimeOfDay::TOVNPurgeTimeOfDay()
    : TOVNLongTimeItem(
          {"Auto Purge Scheduled Time Of Day", help_text::TOVNPurgeTimeOfDay, "Core Config", 23}) {
  Value = NowPacked();
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

TOVNTaskSchedTime::TOVNTaskSchedTime()
    : TOVNLongTimeItem({"Task Scheduled Time", help_text::TOVNTaskSchedTime, "No Remote", 108}) {
  Value = NowPacked();
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

TOVNTaskTrigTime::TOVNTaskTrigTime()
    : TOVNLongTimeItem({"Task Trigger Time", help_text::TOVNTaskTrigTime, "Task Config", 110}) {
  Value = NowPacked();
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

TOVNTaskSubTime::TOVNTaskSubTime()
    : TOVNLongTimeItem({"Task Submitted Time", help_text::TOVNTaskSubTime, "No Remote", 121}) {
  Value = NowPacked();
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

TOVNTaskRunBegTime::TOVNTaskRunBegTime()
    : TOVNLongTimeItem({"Task Run Begin Time", help_text::TOVNTaskRunBegTime, "No Remote", 127}) {
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

TOVNTaskRunEndTime::TOVNTaskRunEndTime()
    : TOVNLongTimeItem({"Task Run End Time", help_text::TOVNTaskRunEndTime, "No Remote", 129}) {
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

TOVNQueueStatus::TOVNQueueStatus()
    : TOVNIntegerSetItem({"Queue Status", help_text::TOVNQueueStatus, "Queue Status", 51},
                         kQueueStatusMembers) {}

TOVNTaskStatus::TOVNTaskStatus()
    : TOVNIntegerSetItem({"Task Status", help_text::TOVNTaskStatus, "Task Status", 103},
                         kTaskStatusMembers) {}

TOVNTaskRepUnits::TOVNTaskRepUnits()
    : TOVNIntegerSetItem(
          {"Task Repeat Frequency Units", help_text::TOVNTaskRepUnits, "Task Config", 114},
          kTaskRepUnitsMembers) {}

TOVNTaskRunStatus::TOVNTaskRunStatus()
    : TOVNIntegerSetItem({"Task Execution Status", help_text::TOVNTaskRunStatus, "No Remote", 130},
                         kTaskRunStatusMembers) {}

TOVNTaskClientTypes::TOVNTaskClientTypes()
    : TOVNIntegerSetItem(
          {"Submitting Client Type", help_text::TOVNTaskClientTypes, "No Remote", 131},
          kTaskClientTypesMembers) {}

bool TOVNTaskCommand::IsValidValue(std::string_view candidate) const {
  if (!TOVNAscii7StringItem::IsValidValue(candidate)) return false;
  const std::string name = TrimBlanks(candidate);
  if (name.find_first_of("/\\") != std::string::npos) return false;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view stem = std::string_view(name).substr(0, dot);
  if (stem.empty() || stem == "." || stem == "..") return false;
  const std::string extension = UpperText(std::string_view(name).substr(dot));
  for (std::string_view allowed : kCommandExtensions) {
    if (extension == allowed) return true;
  }
  return false;
}

bool TOVNUserName::IsValidValue(std::string_view candidate) const {
  return IsValidUnquoted(*this, candidate);
}

bool TOVNUserTitle::IsValidValue(std::string_view candidate) const {
  return IsValidUnquoted(*this, candidate);
}

bool TOVNAddrTitle::IsValidValue(std::string_view candidate) const {
  return IsValidUnquoted(*this, candidate);
}

std::string TOVNQueueId::IdKeyText() const { return IntToTextZeroPadded(5, Value); }

std::string TOVNFileVersionNumber::NextVersionText() {
  ++Value;
  return std::to_string(Value);
}

}  // namespace selvane
