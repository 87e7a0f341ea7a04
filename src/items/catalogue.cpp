/*
 * Defines the constructors of the catalogue's configuration items. Each one binds a static
 * ItemInfo (caption, help text, remote right group, item id and, for set items, member names) to
 * its base kind, then sets limits and an initial Value. A few string items add their own
 * IsValidValue: each first runs the base kind's check and only then applies an extra rule, namely
 * no double quote, a parsable wait list, or a plain command file name. Date and time items take
 * their bounds or starting values from the clock at construction. Two methods give a queue's
 * padded key text and advance a record's write version.
 */
#include "items/catalogue.h"

#include <vector>

#include "common/command_files.h"
#include "common/date_routines.h"
#include "common/text_routines.h"
#include "items/help_texts.h"
#include "items/run_control.h"

namespace selvane {
namespace {

// Position in each array is the member index. The constants in catalogue.h index these lists
// (queue_status::kDisabled is 3, the fourth name here), so the order of names and the constants
// must stay in step.
constexpr std::string_view kQueueStatusMembers[] = {"None", "Ready", "Held", "Disabled"};
constexpr std::string_view kTaskStatusMembers[] = {"None",      "Ready",     "Held",   "Running",
                                                   "Cancelled", "Completed", "Aborted"};
constexpr std::string_view kTaskRepUnitsMembers[] = {"None",    "Years",   "Days",    "Hours",
                                                     "Minutes", "Seconds", "Monthly", "Weekly"};
constexpr std::string_view kTaskRunStatusMembers[] = {
    "None", "Waiting", "Running", "Cancelled", "Completed", "Aborted", "Failed", "Unknown"};
// Unlike the other lists this one has no "None" entry, so index 0 names a real client type,
// client_type::kRQM.
constexpr std::string_view kTaskClientTypesMembers[] = {"RQM", "BTS"};

// The 7-bit rule of the item, then no double quote anywhere in the text.
bool IsValidUnquoted(const TOVNAscii7StringItem& item, std::string_view candidate) {
  // The call is qualified so it runs the base class's check directly. An unqualified IsValidValue
  // would dispatch back to the override that called this helper, such as
  // TOVNUserName::IsValidValue, and recurse without end. The && skips the quote search once the
  // base rule has failed.
  return item.TOVNAscii7StringItem::IsValidValue(candidate) &&
         candidate.find('"') == std::string_view::npos;
}

}  // namespace

// TOVNQueueTitle, TOVNTaskTitle, TOVNUserTitle and TOVNAddrTitle all use 3 to 30 characters with
// TrimBeforeCheck; each sets its own copy, so changing one leaves the others as they are.
constexpr ItemInfo kQueueTitleInfo{"Queue Title", help_text::TOVNQueueTitle, "Queue Config", 52};
TOVNQueueTitle::TOVNQueueTitle() : TOVNAscii7StringItem(kQueueTitleInfo) {
  MinLength = 3;
  MaxLength = 30;
  TrimBeforeCheck = true;
}

constexpr ItemInfo kTaskTitleInfo{"Task Title", help_text::TOVNTaskTitle, "Task Config", 101};
TOVNTaskTitle::TOVNTaskTitle() : TOVNAscii7StringItem(kTaskTitleInfo) {
  MinLength = 3;
  MaxLength = 30;
  TrimBeforeCheck = true;
}

constexpr ItemInfo kTaskCommandInfo{"Task Command File Name", help_text::TOVNTaskCommand,
                                    "Task Config", 104};
// MinLength 5 and no MaxLength: a five-character name such as "x.cmd" is the shortest the length
// rule admits, and the extension rule in IsValidValue below still applies.
TOVNTaskCommand::TOVNTaskCommand() : TOVNAscii7StringItem(kTaskCommandInfo) {
  MinLength = 5;
  TrimBeforeCheck = true;
}

constexpr ItemInfo kTaskParamsInfo{"Task Command Line Parameters", help_text::TOVNTaskParams,
                                   "Task Config", 105};
// No length limits are set here, so only the base defaults bound the text, and EmptyAllowed lets
// the parameters be blank.
TOVNTaskParams::TOVNTaskParams() : TOVNAscii7StringItem(kTaskParamsInfo) {
  TrimBeforeCheck = true;
  EmptyAllowed = true;
}

constexpr ItemInfo kTaskAfterInfo{"Task Waits For", help_text::TOVNTaskAfter, "Task Config", 143};
TOVNTaskAfter::TOVNTaskAfter() : TOVNAscii7StringItem(kTaskAfterInfo) {
  EmptyAllowed = true;
  // The limit is the same kMaxAfterTextLength constant that run_control.h defines, so a text
  // longer than that is refused by the length rule before ParseAfterText is reached.
  MaxLength = static_cast<int32_t>(kMaxAfterTextLength);
}

// The vector only receives ParseAfterText's output and is dropped on return; the call is made for
// its success result. Because of &&, the parser never runs on text the base check refused.
bool TOVNTaskAfter::IsValidValue(std::string_view candidate) const {
  std::vector<TaskRef> after;
  return TOVNAscii7StringItem::IsValidValue(candidate) && ParseAfterText(candidate, after);
}

constexpr ItemInfo kUserNameInfo{"User Name", help_text::TOVNUserName, "No Remote", 201};
// Between 3 and 16 characters with no spaces; IsValidValue below also refuses a double quote.
TOVNUserName::TOVNUserName() : TOVNAscii7StringItem(kUserNameInfo) {
  MinLength = 3;
  MaxLength = 16;
  SpacesAllowed = false;
}

constexpr ItemInfo kUserTitleInfo{"User Description", help_text::TOVNUserTitle, "User Rights", 202};
// Same title limits as the queue and task titles; IsValidValue below adds the double-quote rule.
TOVNUserTitle::TOVNUserTitle() : TOVNAscii7StringItem(kUserTitleInfo) {
  MinLength = 3;
  MaxLength = 30;
  TrimBeforeCheck = true;
}

constexpr ItemInfo kTaskSubUserInfo{"Task Submitter (User Name)", help_text::TOVNTaskSubUser,
                                    "No Remote", 118};
// Same length and space limits as TOVNUserName, with EmptyAllowed added.
TOVNTaskSubUser::TOVNTaskSubUser() : TOVNAscii7StringItem(kTaskSubUserInfo) {
  MinLength = 3;
  MaxLength = 16;
  SpacesAllowed = false;
  EmptyAllowed = true;
}

constexpr ItemInfo kTaskRunHostInfo{"Task Executed On Computer Name", help_text::TOVNTaskRunHost,
                                    "No Remote", 124};
TOVNTaskRunHost::TOVNTaskRunHost() : TOVNAscii7StringItem(kTaskRunHostInfo) {
  // MinLength 1 together with EmptyAllowed; no upper bound is set and spaces are refused.
  MinLength = 1;
  TrimBeforeCheck = true;
  SpacesAllowed = false;
  EmptyAllowed = true;
}

constexpr ItemInfo kAddrTitleInfo{"IP Address Description", help_text::TOVNAddrTitle};
TOVNAddrTitle::TOVNAddrTitle() : TOVNAscii7StringItem(kAddrTitleInfo) {
  MinLength = 3;
  MaxLength = 30;
  TrimBeforeCheck = true;
}

constexpr ItemInfo kIPAddressMaskInfo{"IP Address Mask", help_text::TOVNIPAddressMask};
TOVNIPAddressMask::TOVNIPAddressMask() : TOVNAscii7StringItem(kIPAddressMaskInfo) {
  // Between 7 and 15 characters without spaces; this class adds no check of its own on the form of
  // the text.
  MinLength = 7;
  MaxLength = 15;
  SpacesAllowed = false;
}

constexpr ItemInfo kTaskTrigPathInfo{"Task Trigger Path", help_text::TOVNTaskTrigPath,
                                     "Task Config", 111};
TOVNTaskTrigPath::TOVNTaskTrigPath() : TOVNPathNameItem(kTaskTrigPathInfo) {
  // With MustExist false the path is accepted whether or not it exists, and EmptyAllowed lets it
  // be blank.
  EmptyAllowed = true;
  MustExist = false;
}

constexpr ItemInfo kBackupFolderInfo{"Backup Destination Folder", help_text::TOVNBackupFolder,
                                     "Core Config", 8};
// Sets nothing of its own, so, unlike the two task folder items below, EmptyAllowed stays at the
// TOVNFolderNameItem default.
TOVNBackupFolder::TOVNBackupFolder() : TOVNFolderNameItem(kBackupFolderInfo) {}

constexpr ItemInfo kDefaultTaskFolderInfo{"Default Queue Task Folder",
                                          help_text::TOVNDefaultTaskFolder, "Core Config", 5};
TOVNDefaultTaskFolder::TOVNDefaultTaskFolder() : TOVNFolderNameItem(kDefaultTaskFolderInfo) {
  EmptyAllowed = true;
}

constexpr ItemInfo kQueueTaskFolderInfo{"Queue Task Folder", help_text::TOVNQueueTaskFolder,
                                        "Queue Config", 53};
TOVNQueueTaskFolder::TOVNQueueTaskFolder() : TOVNFolderNameItem(kQueueTaskFolderInfo) {
  EmptyAllowed = true;
}

constexpr ItemInfo kIPSecurityInfo{"IP Address Access Rights Checking", help_text::TOVNIPSecurity,
                                   "Core Config", 3};
// TOVNIPSecurity, TOVNLogHttpAudit, TOVNLogHttpTrace, TOVNLogBTSAudit, TOVNPurgeArchive,
// TOVNTaskRepeat and TOVNForcePassword leave Value at the base default; every other on/off and
// yes/no item in this file sets Value = true.
TOVNIPSecurity::TOVNIPSecurity() : TOVNOnOffItem(kIPSecurityInfo) {}

constexpr ItemInfo kBackupOnStartInfo{"Configuration Backup On Startup",
                                      help_text::TOVNBackupOnStart, "Core Config", 7};
TOVNBackupOnStart::TOVNBackupOnStart() : TOVNOnOffItem(kBackupOnStartInfo) { Value = true; }

constexpr ItemInfo kLogSecurityInfo{"Log User Authentication Failures", help_text::TOVNLogSecurity,
                                    "Core Config", 9};
TOVNLogSecurity::TOVNLogSecurity() : TOVNOnOffItem(kLogSecurityInfo) { Value = true; }

constexpr ItemInfo kLogExceptionsInfo{"Log Program Exceptions", help_text::TOVNLogExceptions,
                                      "Core Config", 10};
TOVNLogExceptions::TOVNLogExceptions() : TOVNOnOffItem(kLogExceptionsInfo) { Value = true; }

constexpr ItemInfo kLogCoreAuditInfo{"Log Modifications To Core Configuration",
                                     help_text::TOVNLogCoreAudit, "Core Config", 11};
TOVNLogCoreAudit::TOVNLogCoreAudit() : TOVNOnOffItem(kLogCoreAuditInfo) { Value = true; }

constexpr ItemInfo kLogUserAuditInfo{"Log User Authentication Attempts",
                                     help_text::TOVNLogUserAudit, "Core Config", 12};
TOVNLogUserAudit::TOVNLogUserAudit() : TOVNOnOffItem(kLogUserAuditInfo) { Value = true; }

constexpr ItemInfo kLogTaskAuditInfo{"Log \"Significant\" Task Events", help_text::TOVNLogTaskAudit,
                                     "Core Config", 13};
TOVNLogTaskAudit::TOVNLogTaskAudit() : TOVNOnOffItem(kLogTaskAuditInfo) { Value = true; }

constexpr ItemInfo kLogHttpAuditInfo{"Log \"HTTP Modification\" Requests",
                                     help_text::TOVNLogHttpAudit, "Core Config", 14};
TOVNLogHttpAudit::TOVNLogHttpAudit() : TOVNOnOffItem(kLogHttpAuditInfo) {}

constexpr ItemInfo kLogHttpTraceInfo{"Log All HTTP Request Headers", help_text::TOVNLogHttpTrace,
                                     "Core Config", 15};
TOVNLogHttpTrace::TOVNLogHttpTrace() : TOVNOnOffItem(kLogHttpTraceInfo) {}

constexpr ItemInfo kLogBTSAuditInfo{"Log \"Batch Task Submissions\" Events",
                                    help_text::TOVNLogBTSAudit, "Core Config", 16};
TOVNLogBTSAudit::TOVNLogBTSAudit() : TOVNOnOffItem(kLogBTSAuditInfo) {}

constexpr ItemInfo kPurgeTasksInfo{"Completed Task Purging Status", help_text::TOVNPurgeTasks,
                                   "Core Config", 20};
TOVNPurgeTasks::TOVNPurgeTasks() : TOVNOnOffItem(kPurgeTasksInfo) { Value = true; }

constexpr ItemInfo kPurgeTasksAutoInfo{"Automatically Purge \"Completed\" Tasks",
                                       help_text::TOVNPurgeTasksAuto, "Core Config", 21};
TOVNPurgeTasksAuto::TOVNPurgeTasksAuto() : TOVNOnOffItem(kPurgeTasksAutoInfo) { Value = true; }

constexpr ItemInfo kPurgeOnTaskEndInfo{"Completing Task Triggers Auto Purge",
                                       help_text::TOVNPurgeOnTaskEnd, "Core Config", 22};
// A yes/no item among the purge on/off items; like TOVNPurgeTasks and TOVNPurgeTasksAuto it starts
// at true.
TOVNPurgeOnTaskEnd::TOVNPurgeOnTaskEnd() : TOVNYesNoItem(kPurgeOnTaskEndInfo) { Value = true; }

constexpr ItemInfo kPurgeArchiveInfo{"Archive Purged Tasks", help_text::TOVNPurgeArchive,
                                     "Core Config", 24};
TOVNPurgeArchive::TOVNPurgeArchive() : TOVNOnOffItem(kPurgeArchiveInfo) {}

constexpr ItemInfo kPurgeKeepBasisInfo{"Protect Tasks From Purging Basis",
                                       help_text::TOVNPurgeKeepBasis, "Core Config", 25};
// No limits or initial value are set here; everything comes from TOVNDayTaskItem.
TOVNPurgeKeepBasis::TOVNPurgeKeepBasis() : TOVNDayTaskItem(kPurgeKeepBasisInfo) {}

// Switched remotely like the queue's other settings.
constexpr ItemInfo kQueueTypeInfo{"Queue Processing Type", help_text::TOVNQueueType, "Queue Config",
                                  56};
TOVNQueueType::TOVNQueueType() : TOVNStandardGridItem(kQueueTypeInfo) {}

constexpr ItemInfo kTaskRepeatInfo{"Task Repeats Automatically", help_text::TOVNTaskRepeat,
                                   "Task Config", 112};
TOVNTaskRepeat::TOVNTaskRepeat() : TOVNYesNoItem(kTaskRepeatInfo) {}

constexpr ItemInfo kTaskRepBeginInfo{"Repeat Based On Original Trigger Date/Time",
                                     help_text::TOVNTaskRepBegin, "Task Config", 113};
TOVNTaskRepBegin::TOVNTaskRepBegin() : TOVNYesNoItem(kTaskRepBeginInfo) { Value = true; }

constexpr ItemInfo kForcePasswordInfo{"Force New Password At Logon", help_text::TOVNForcePassword,
                                      "User Rights", 204};
TOVNForcePassword::TOVNForcePassword() : TOVNOnOffItem(kForcePasswordInfo) {}

constexpr ItemInfo kUserDeletedInfo{"Delete User", help_text::TOVNUserDeleted, "User Rights", 205};
TOVNUserDeleted::TOVNUserDeleted() : TOVNDeletedActiveItem(kUserDeletedInfo) {}

constexpr ItemInfo kSystemPollInfo{"System Base Polling Interval (Seconds)",
                                   help_text::TOVNSystemPoll, "Core Config", 1};
// Value 60 within 5 to 86400 seconds, where the upper bound is one day (24 × 3600);
// TOVNDefQueuePoll and TOVNQueuePoll use the same three numbers.
TOVNSystemPoll::TOVNSystemPoll() : TOVNIntegerItem(kSystemPollInfo) {
  Value = 60;
  MinValue = 5;
  MaxValue = 86400;
}

constexpr ItemInfo kMaxRunningInfo{"Maximum Concurrent Executing Tasks", help_text::TOVNMaxRunning,
                                   "Core Config", 2};
// The initial Value equals MinValue, so the default is the lowest count the range allows, out of
// at most 20.
TOVNMaxRunning::TOVNMaxRunning() : TOVNIntegerItem(kMaxRunningInfo) {
  Value = 1;
  MinValue = 1;
  MaxValue = 20;
}

constexpr ItemInfo kDefQueuePollInfo{"Default Queue Polling Interval (Seconds)",
                                     help_text::TOVNDefQueuePoll, "Core Config", 4};
TOVNDefQueuePoll::TOVNDefQueuePoll() : TOVNIntegerItem(kDefQueuePollInfo) {
  Value = 60;
  MinValue = 5;
  MaxValue = 86400;
}

constexpr ItemInfo kBackupCycleInfo{"Files In Configuration Backup Cycle",
                                    help_text::TOVNBackupCycle, "Core Config", 6};
// The initial Value 3 equals MinValue, so the default is the smallest cycle allowed.
TOVNBackupCycle::TOVNBackupCycle() : TOVNIntegerItem(kBackupCycleInfo) {
  Value = 3;
  MinValue = 3;
  MaxValue = 10;
}

constexpr ItemInfo kStartUpDelayInfo{"Delay Scheduling On Service Startup (Seconds)",
                                     help_text::TOVNStartUpDelay, "Core Config", 17};
// The default is 300 s (five minutes); the range runs from 1 s to 1800 s (thirty minutes).
TOVNStartUpDelay::TOVNStartUpDelay() : TOVNIntegerItem(kStartUpDelayInfo) {
  Value = 300;
  MinValue = 1;
  MaxValue = 1800;
}

constexpr ItemInfo kPurgeKeepAbortInfo{"Keep Aborted Task (Days or Tasks)",
                                       help_text::TOVNPurgeKeepAbort, "Core Config", 26};
// The four Keep items share an initial value of 3 within 0 to 999. Since 0 lies inside the range,
// no ZeroAllowed is needed.
TOVNPurgeKeepAbort::TOVNPurgeKeepAbort() : TOVNIntegerItem(kPurgeKeepAbortInfo) {
  Value = 3;
  MinValue = 0;
  MaxValue = 999;
}

constexpr ItemInfo kPurgeKeepCancelInfo{"Keep Cancelled Task (Days or Tasks)",
                                        help_text::TOVNPurgeKeepCancel, "Core Config", 27};
TOVNPurgeKeepCancel::TOVNPurgeKeepCancel() : TOVNIntegerItem(kPurgeKeepCancelInfo) {
  Value = 3;
  MinValue = 0;
  MaxValue = 999;
}

constexpr ItemInfo kPurgeKeepDoneInfo{"Keep Completed Task (Days or Tasks)",
                                      help_text::TOVNPurgeKeepDone, "Core Config", 28};
TOVNPurgeKeepDone::TOVNPurgeKeepDone() : TOVNIntegerItem(kPurgeKeepDoneInfo) {
  Value = 3;
  MinValue = 0;
  MaxValue = 999;
}

constexpr ItemInfo kPurgeKeepFailedInfo{"Keep Failed Task (Days or Tasks)",
                                        help_text::TOVNPurgeKeepFailed, "Core Config", 29};
TOVNPurgeKeepFailed::TOVNPurgeKeepFailed() : TOVNIntegerItem(kPurgeKeepFailedInfo) {
  Value = 3;
  MinValue = 0;
  MaxValue = 999;
}

constexpr ItemInfo kQueueIdInfo{"Queue Id Number", help_text::TOVNQueueId, "No Remote", 50};
// No initial Value is set; the range 1 to 1000 always fits the five digits of IdKeyText below.
TOVNQueueId::TOVNQueueId() : TOVNIntegerItem(kQueueIdInfo) {
  MinValue = 1;
  MaxValue = 1000;
}

constexpr ItemInfo kQueuePollInfo{"Queue Polling Interval (Seconds)", help_text::TOVNQueuePoll,
                                  "Queue Config", 54};
TOVNQueuePoll::TOVNQueuePoll() : TOVNIntegerItem(kQueuePollInfo) {
  Value = 60;
  MinValue = 5;
  MaxValue = 86400;
}

constexpr ItemInfo kTaskIdInfo{"Task Id Number", help_text::TOVNTaskId, "No Remote", 100};
// Task, original task and run ids share the upper bound 1000000000, while TOVNMaxRunId and
// TOVNMaxTaskId go up to 2147483647.
TOVNTaskId::TOVNTaskId() : TOVNIntegerItem(kTaskIdInfo) {
  MinValue = 1;
  MaxValue = 1000000000;
}

constexpr ItemInfo kTaskPriorityInfo{"Task Scheduling Priority", help_text::TOVNTaskPriority,
                                     "Task Config", 106};
TOVNTaskPriority::TOVNTaskPriority() : TOVNIntegerItem(kTaskPriorityInfo) {
  // Priority starts at 5, the middle of 1 to 9.
  Value = 5;
  MinValue = 1;
  MaxValue = 9;
}

constexpr ItemInfo kTaskTimeLimitInfo{"Task Time Limit (Seconds)", help_text::TOVNTaskTimeLimit,
                                      "Task Config", 140};
// The upper bounds of the three run control items come from constants in items/run_control.h, so
// these limits follow any change made there.
TOVNTaskTimeLimit::TOVNTaskTimeLimit() : TOVNIntegerItem(kTaskTimeLimitInfo) {
  MinValue = 0;
  MaxValue = kMaxTimeLimitSeconds;
}

constexpr ItemInfo kTaskRetriesInfo{"Task Retries", help_text::TOVNTaskRetries, "Task Config", 141};
TOVNTaskRetries::TOVNTaskRetries() : TOVNIntegerItem(kTaskRetriesInfo) {
  MinValue = 0;
  MaxValue = kMaxRetries;
}

constexpr ItemInfo kTaskRetryDelayInfo{"Task Retry Delay (Seconds)", help_text::TOVNTaskRetryDelay,
                                       "Task Config", 142};
TOVNTaskRetryDelay::TOVNTaskRetryDelay() : TOVNIntegerItem(kTaskRetryDelayInfo) {
  MinValue = 0;
  MaxValue = kMaxRetryDelaySeconds;
}

constexpr ItemInfo kTaskRepFreqInfo{"Task Repeat Frequency Interval", help_text::TOVNTaskRepFreq,
                                    "Task Config", 115};
// 0 to 3600 with no initial Value; the number carries no unit itself, and the unit names are
// listed by the separate TOVNTaskRepUnits item.
TOVNTaskRepFreq::TOVNTaskRepFreq() : TOVNIntegerItem(kTaskRepFreqInfo) {
  MinValue = 0;
  MaxValue = 3600;
}

constexpr ItemInfo kOrigTaskIdInfo{"Original Task Id Number", help_text::TOVNOrigTaskId,
                                   "No Remote", 122};
TOVNOrigTaskId::TOVNOrigTaskId() : TOVNIntegerItem(kOrigTaskIdInfo) {
  MinValue = 1;
  MaxValue = 1000000000;
}

constexpr ItemInfo kRunQueueIdInfo{"Task Run Queue Id Number", help_text::TOVNRunQueueId,
                                   "No Remote", 123};
TOVNRunQueueId::TOVNRunQueueId() : TOVNIntegerItem(kRunQueueIdInfo) {
  MinValue = 1;
  MaxValue = 1000;
  // ZeroAllowed lets 0 through besides 1 to 1000; TOVNQueueId does not set it.
  ZeroAllowed = true;
}

constexpr ItemInfo kTaskRunIdInfo{"Task Run Id Number", help_text::TOVNTaskRunId, "No Remote", 125};
TOVNTaskRunId::TOVNTaskRunId() : TOVNIntegerItem(kTaskRunIdInfo) {
  MinValue = 1;
  MaxValue = 1000000000;
  // Like TOVNRunQueueId, ZeroAllowed is set in addition to MinValue 1.
  ZeroAllowed = true;
}

constexpr ItemInfo kUserIdNumberInfo{"User Id Number", help_text::TOVNUserIdNumber, "No Remote",
                                     200};
// 1 to 10000, the same upper bound that TOVNMaxUserId uses.
TOVNUserIdNumber::TOVNUserIdNumber() : TOVNIntegerItem(kUserIdNumberInfo) {
  MinValue = 1;
  MaxValue = 10000;
}

constexpr ItemInfo kFileVersionNumberInfo{"File Version Number", help_text::TOVNFileVersionNumber};
// The whole non-negative int32_t range: 2147483647 is the largest int32_t, and NextVersionText
// wraps past it to 1.
TOVNFileVersionNumber::TOVNFileVersionNumber() : TOVNIntegerItem(kFileVersionNumberInfo) {
  MinValue = 0;
  MaxValue = 2147483647;
}

constexpr ItemInfo kMaxQueueIdInfo{"Max Queue Id Number Used", help_text::TOVNMaxQueueId};
TOVNMaxQueueId::TOVNMaxQueueId() : TOVNIntegerItem(kMaxQueueIdInfo) {
  MinValue = 0;
  MaxValue = 20;
}

constexpr ItemInfo kMaxRunIdInfo{"Max Run Id Number Used", help_text::TOVNMaxRunId};
TOVNMaxRunId::TOVNMaxRunId() : TOVNIntegerItem(kMaxRunIdInfo) {
  // MinValue 0 keeps 0 inside the range, so these counters need no ZeroAllowed.
  MinValue = 0;
  MaxValue = 2147483647;
}

constexpr ItemInfo kMaxTaskIdInfo{"Max Task Id Number Used", help_text::TOVNMaxTaskId};
TOVNMaxTaskId::TOVNMaxTaskId() : TOVNIntegerItem(kMaxTaskIdInfo) {
  MinValue = 0;
  MaxValue = 2147483647;
}

constexpr ItemInfo kMaxUserIdInfo{"Max User Id Number Used", help_text::TOVNMaxUserId};
TOVNMaxUserId::TOVNMaxUserId() : TOVNIntegerItem(kMaxUserIdInfo) {
  MinValue = 0;
  MaxValue = 10000;
}

constexpr ItemInfo kTCPPortNumberInfo{"TCP Port For Remote Queue Manager Communications",
                                      help_text::TOVNTCPPortNumber};
TOVNTCPPortNumber::TOVNTCPPortNumber() : TOVNIntegerItem(kTCPPortNumberInfo) {
  // The initial port is 61762, inside the full TCP port range 1 to 65535; 0 is outside the range,
  // and ZeroAllowed is not set.
  Value = 61762;
  MinValue = 1;
  MaxValue = 65535;
}

constexpr ItemInfo kLastPurgeDateInfo{"Last Completed Task Purge Date",
                                      help_text::TOVNLastPurgeDate, "No Remote", 30};
TOVNLastPurgeDate::TOVNLastPurgeDate() : TOVNLongDateItem(kLastPurgeDateInfo) {
  // MaxValue follows the clock at construction, so two items built on different days get different
  // upper bounds, while MinValue is fixed. No Value is set here, but ZeroAllowed admits 0.
  const int32_t today = TodayPacked();
  MinValue = 20070101;
  MaxValue = today + 100000;
  ZeroAllowed = true;
}

constexpr ItemInfo kTaskSchedDateInfo{"Task Scheduled Date", help_text::TOVNTaskSchedDate,
                                      "No Remote", 107};
TOVNTaskSchedDate::TOVNTaskSchedDate() : TOVNLongDateItem(kTaskSchedDateInfo) {
  // today is read once and used for both Value and MaxValue, so the initial value lies 100000
  // below the bound it is checked against.
  const int32_t today = TodayPacked();
  Value = today;
  MinValue = 20070101;
  MaxValue = today + 100000;
}

constexpr ItemInfo kTaskTrigDateInfo{"Task Trigger Date", help_text::TOVNTaskTrigDate,
                                     "Task Config", 109};
// Same clock reading for Value and MaxValue as TOVNTaskSchedDate.
TOVNTaskTrigDate::TOVNTaskTrigDate() : TOVNLongDateItem(kTaskTrigDateInfo) {
  const int32_t today = TodayPacked();
  Value = today;
  MinValue = 20070101;
  MaxValue = today + 100000;
}

constexpr ItemInfo kTaskSubDateInfo{"Task Submitted Date", help_text::TOVNTaskSubDate, "No Remote",
                                    120};
TOVNTaskSubDate::TOVNTaskSubDate() : TOVNLongDateItem(kTaskSubDateInfo) {
  const int32_t today = TodayPacked();
  Value = today;
  MinValue = 20070101;
  MaxValue = today + 100000;
}

constexpr ItemInfo kTaskRunBegDateInfo{"Task Run Begin Date", help_text::TOVNTaskRunBegDate,
                                       "No Remote", 126};
TOVNTaskRunBegDate::TOVNTaskRunBegDate() : TOVNLongDateItem(kTaskRunBegDateInfo) {
  // Like TOVNLastPurgeDate, this item sets no Value, and ZeroAllowed admits 0.
  const int32_t today = TodayPacked();
  MinValue = 20070101;
  MaxValue = today + 100000;
  ZeroAllowed = true;
}

constexpr ItemInfo kTaskRunEndDateInfo{"Task Run End Date", help_text::TOVNTaskRunEndDate,
                                       "No Remote", 128};
TOVNTaskRunEndDate::TOVNTaskRunEndDate() : TOVNLongDateItem(kTaskRunEndDateInfo) {
  const int32_t today = TodayPacked();
  MinValue = 20070101;
  MaxValue = today + 100000;
  ZeroAllowed = true;
}

constexpr ItemInfo kPurgeTimeOfDayInfo{"Auto Purge Scheduled Time Of Day",
                                       help_text::TOVNPurgeTimeOfDay, "Core Config", 23};
TOVNPurgeTimeOfDay::TOVNPurgeTimeOfDay() : TOVNLongTimeItem(kPurgeTimeOfDayInfo) {
  // NowPacked is read at construction, so the initial time is the moment the item was built.
  // MinValue 0, MaxValue 23595999 and ZeroAllowed are shared by every time item below.
  Value = NowPacked();
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

constexpr ItemInfo kTaskSchedTimeInfo{"Task Scheduled Time", help_text::TOVNTaskSchedTime,
                                      "No Remote", 108};
TOVNTaskSchedTime::TOVNTaskSchedTime() : TOVNLongTimeItem(kTaskSchedTimeInfo) {
  Value = NowPacked();
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

constexpr ItemInfo kTaskTrigTimeInfo{"Task Trigger Time", help_text::TOVNTaskTrigTime,
                                     "Task Config", 110};
TOVNTaskTrigTime::TOVNTaskTrigTime() : TOVNLongTimeItem(kTaskTrigTimeInfo) {
  Value = NowPacked();
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

constexpr ItemInfo kTaskSubTimeInfo{"Task Submitted Time", help_text::TOVNTaskSubTime, "No Remote",
                                    121};
TOVNTaskSubTime::TOVNTaskSubTime() : TOVNLongTimeItem(kTaskSubTimeInfo) {
  Value = NowPacked();
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

constexpr ItemInfo kTaskRunBegTimeInfo{"Task Run Begin Time", help_text::TOVNTaskRunBegTime,
                                       "No Remote", 127};
// Only the run begin and end times start without a clock reading; the other four time items take
// NowPacked.
TOVNTaskRunBegTime::TOVNTaskRunBegTime() : TOVNLongTimeItem(kTaskRunBegTimeInfo) {
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

constexpr ItemInfo kTaskRunEndTimeInfo{"Task Run End Time", help_text::TOVNTaskRunEndTime,
                                       "No Remote", 129};
TOVNTaskRunEndTime::TOVNTaskRunEndTime() : TOVNLongTimeItem(kTaskRunEndTimeInfo) {
  MinValue = 0;
  MaxValue = 23595999;
  ZeroAllowed = true;
}

// Only the integer set items pass a fifth ItemInfo field, their member names; these constructors
// add nothing else.
constexpr ItemInfo kQueueStatusInfo{"Queue Status", help_text::TOVNQueueStatus, "Queue Status", 51,
                                    kQueueStatusMembers};
TOVNQueueStatus::TOVNQueueStatus() : TOVNIntegerSetItem(kQueueStatusInfo) {}

constexpr ItemInfo kTaskStatusInfo{"Task Status", help_text::TOVNTaskStatus, "Task Status", 103,
                                   kTaskStatusMembers};
TOVNTaskStatus::TOVNTaskStatus() : TOVNIntegerSetItem(kTaskStatusInfo) {}

constexpr ItemInfo kTaskRepUnitsInfo{"Task Repeat Frequency Units", help_text::TOVNTaskRepUnits,
                                     "Task Config", 114, kTaskRepUnitsMembers};
TOVNTaskRepUnits::TOVNTaskRepUnits() : TOVNIntegerSetItem(kTaskRepUnitsInfo) {}

constexpr ItemInfo kTaskRunStatusInfo{"Task Execution Status", help_text::TOVNTaskRunStatus,
                                      "No Remote", 130, kTaskRunStatusMembers};
TOVNTaskRunStatus::TOVNTaskRunStatus() : TOVNIntegerSetItem(kTaskRunStatusInfo) {}

constexpr ItemInfo kTaskClientTypesInfo{"Submitting Client Type", help_text::TOVNTaskClientTypes,
                                        "No Remote", 131, kTaskClientTypesMembers};
TOVNTaskClientTypes::TOVNTaskClientTypes() : TOVNIntegerSetItem(kTaskClientTypesInfo) {}

bool TOVNTaskCommand::IsValidValue(std::string_view candidate) const {
  // The base check runs first, so the length and 7-bit rules apply before any name parsing.
  if (!TOVNAscii7StringItem::IsValidValue(candidate)) return false;
  // The later checks look at TrimBlanks's result rather than at candidate itself.
  const std::string name = TrimBlanks(candidate);
  // Any "/" or "\" anywhere refuses the name, as in "sub\run.bat" or "../run.bat".
  if (name.find_first_of("/\\") != std::string::npos) return false;
  // rfind finds the last dot: in "a.b.cmd" dot is 3 and the stem is "a.b". A name with no dot is
  // refused.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view stem = std::string_view(name).substr(0, dot);
  // Refuses ".bat" (empty stem), "..bat" (stem ".") and "...bat" (stem "..").
  if (stem.empty() || stem == "." || stem == "..") return false;
  // The extension decision is left to CommandFileKind on the whole trimmed name; kNone means it
  // recognised no command kind.
  return CommandFileKind(name) != CommandKind::kNone;
}

// All three double-quote overrides go through IsValidUnquoted, so the rule is the same for each of
// them.
bool TOVNUserName::IsValidValue(std::string_view candidate) const {
  return IsValidUnquoted(*this, candidate);
}

bool TOVNUserTitle::IsValidValue(std::string_view candidate) const {
  return IsValidUnquoted(*this, candidate);
}

bool TOVNAddrTitle::IsValidValue(std::string_view candidate) const {
  return IsValidUnquoted(*this, candidate);
}

// Value 42 gives "00042", and 1000, the largest value TOVNQueueId allows, gives "01000".
std::string TOVNQueueId::IdKeyText() const { return IntToTextZeroPadded(5, Value); }

// Value is compared with MaxValue before adding, so Value + 1 is computed only below 2147483647: 5
// becomes 6, 2147483647 becomes 1, and a starting 0 also becomes 1. Value itself changes, so each
// call advances the count once.
std::string TOVNFileVersionNumber::NextVersionText() {
  // Versions are only compared for equality, so the count starts again rather than overflow.
  Value = Value >= MaxValue ? 1 : Value + 1;
  return std::to_string(Value);
}

}  // namespace selvane
