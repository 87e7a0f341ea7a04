/*
 * Checks every item class in the catalogue against a table of its expected cells: kind, caption,
 * required right, item id, limits, initial value, flags and set member names. A fake clock fixes
 * today, so date and time items start from known numbers. Make builds each row's item through the
 * common base, and KindOf names its kind. The main test then casts the item to the string,
 * integer, boolean or address branch to choose which cells to compare. The later tests probe
 * single rules: command file names, text edges, double quotes in access-rights texts, date limits
 * taken at construction, and id and version text.
 */
#include "items/catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "items/day_masks.h"
#include "items/ipv4_address.h"
#include "items/password.h"
#include "items/rqm_items.h"
#include "support/fake_clock.h"

namespace selvane {
namespace {

// Default-constructs a T behind the common base. Rows of different classes can then share one
// std::function type, and each call builds a fresh item, so no state carries from one row to the
// next.
template <typename T>
std::unique_ptr<TOVNConfigData> Make() {
  return std::make_unique<T>();
}

// The kind class an item derives from, most specific first.
std::string KindOf(const TOVNConfigData& item) {
  // The order of the casts decides the result, because a cast to a base succeeds for every object
  // derived from it. The boolean-based kinds must come before TOVNBooleanItem, and
  // TOVNLongDateItem before TOVNIntegerItem, or those items would be reported as the base. "?"
  // means no listed kind matched, and the kind expectation then fails.
  const auto* p = &item;
  if (dynamic_cast<const TOVNPathNameItem*>(p)) return "TOVNPathNameItem";
  if (dynamic_cast<const TOVNFolderNameItem*>(p)) return "TOVNFolderNameItem";
  if (dynamic_cast<const TOVNAscii7StringItem*>(p)) return "TOVNAscii7StringItem";
  if (dynamic_cast<const TOVNOnOffItem*>(p)) return "TOVNOnOffItem";
  if (dynamic_cast<const TOVNYesNoItem*>(p)) return "TOVNYesNoItem";
  if (dynamic_cast<const TOVNDeletedActiveItem*>(p)) return "TOVNDeletedActiveItem";
  if (dynamic_cast<const TOVNStandardGridItem*>(p)) return "TOVNStandardGridItem";
  if (dynamic_cast<const TOVNDayTaskItem*>(p)) return "TOVNDayTaskItem";
  if (dynamic_cast<const TOVNBusyIdleItem*>(p)) return "TOVNBusyIdleItem";
  if (dynamic_cast<const TOVNBooleanItem*>(p)) return "TOVNBooleanItem";
  if (dynamic_cast<const TOVNLongDateItem*>(p)) return "TOVNLongDateItem";
  if (dynamic_cast<const TOVNLongTimeItem*>(p)) return "TOVNLongTimeItem";
  if (dynamic_cast<const TOVNIntegerSetItem*>(p)) return "TOVNIntegerSetItem";
  if (dynamic_cast<const TOVNIntegerItem*>(p)) return "TOVNIntegerItem";
  if (dynamic_cast<const TOVNIPV4Address*>(p)) return "TOVNIPV4Address";
  return "?";
}

// One row per item class. For string items, min, max and emptyOrZero are MinLength, MaxLength and
// EmptyAllowed. For integer items they are MinValue, MaxValue and ZeroAllowed. They are not
// compared for boolean or address items, whose rows leave the trailing fields at these defaults.
struct Case {
  const char* name;
  std::function<std::unique_ptr<TOVNConfigData>()> make;
  const char* kind;
  const char* caption;
  const char* right;
  int32_t itemId;
  int64_t min;          // MinLength or MinValue
  int64_t max;          // MaxLength or MaxValue
  const char* initial;  // initial Value in decimal ("1"/"0" for booleans)
  // trim and blanks are compared only for TOVNAscii7StringItem rows, against TrimBeforeCheck and
  // SpacesAllowed.
  bool trim = false;
  bool blanks = true;
  bool emptyOrZero = false;  // EmptyAllowed or ZeroAllowed
  // Member names joined by commas from MinValue to MaxValue. Only integer-set rows compare them;
  // every other row leaves them empty.
  const char* members = "";
};

// The whole catalogue, with the clock at 13 December 2026, 12:00:00.00.
const Case kCatalogue[] = {
    {"TOVNQueueTitle", Make<TOVNQueueTitle>, "TOVNAscii7StringItem", "Queue Title", "Queue Config",
     52, 3, 30, "", true, true, false},
    {"TOVNTaskTitle", Make<TOVNTaskTitle>, "TOVNAscii7StringItem", "Task Title", "Task Config", 101,
     3, 30, "", true, true, false},
    {"TOVNTaskCommand", Make<TOVNTaskCommand>, "TOVNAscii7StringItem", "Task Command File Name",
     "Task Config", 104, 5, 255, "", true, true, false},
    {"TOVNTaskParams", Make<TOVNTaskParams>, "TOVNAscii7StringItem", "Task Command Line Parameters",
     "Task Config", 105, 0, 255, "", true, true, true},
    {"TOVNUserName", Make<TOVNUserName>, "TOVNAscii7StringItem", "User Name", "No Remote", 201, 3,
     16, "", false, false, false},
    {"TOVNUserTitle", Make<TOVNUserTitle>, "TOVNAscii7StringItem", "User Description",
     "User Rights", 202, 3, 30, "", true, true, false},
    {"TOVNTaskSubUser", Make<TOVNTaskSubUser>, "TOVNAscii7StringItem", "Task Submitter (User Name)",
     "No Remote", 118, 3, 16, "", false, false, true},
    {"TOVNTaskRunHost", Make<TOVNTaskRunHost>, "TOVNAscii7StringItem",
     "Task Executed On Computer Name", "No Remote", 124, 1, 255, "", true, false, true},
    {"TOVNAddrTitle", Make<TOVNAddrTitle>, "TOVNAscii7StringItem", "IP Address Description",
     "No Remote", 0, 3, 30, "", true, true, false},
    {"TOVNIPAddressMask", Make<TOVNIPAddressMask>, "TOVNAscii7StringItem", "IP Address Mask",
     "No Remote", 0, 7, 15, "", false, false, false},
    {"TOVNTaskTrigPath", Make<TOVNTaskTrigPath>, "TOVNPathNameItem", "Task Trigger Path",
     "Task Config", 111, 0, 255, "", false, true, true},
    {"TOVNBackupFolder", Make<TOVNBackupFolder>, "TOVNFolderNameItem", "Backup Destination Folder",
     "Core Config", 8, 0, 255, "", false, true, false},
    {"TOVNDefaultTaskFolder", Make<TOVNDefaultTaskFolder>, "TOVNFolderNameItem",
     "Default Queue Task Folder", "Core Config", 5, 0, 255, "", false, true, true},
    {"TOVNQueueTaskFolder", Make<TOVNQueueTaskFolder>, "TOVNFolderNameItem", "Queue Task Folder",
     "Queue Config", 53, 0, 255, "", false, true, true},
    {"TOVNIPSecurity", Make<TOVNIPSecurity>, "TOVNOnOffItem", "IP Address Access Rights Checking",
     "Core Config", 3, 0, 0, "0"},
    {"TOVNBackupOnStart", Make<TOVNBackupOnStart>, "TOVNOnOffItem",
     "Configuration Backup On Startup", "Core Config", 7, 0, 0, "1"},
    {"TOVNLogSecurity", Make<TOVNLogSecurity>, "TOVNOnOffItem", "Log User Authentication Failures",
     "Core Config", 9, 0, 0, "1"},
    {"TOVNLogExceptions", Make<TOVNLogExceptions>, "TOVNOnOffItem", "Log Program Exceptions",
     "Core Config", 10, 0, 0, "1"},
    {"TOVNLogCoreAudit", Make<TOVNLogCoreAudit>, "TOVNOnOffItem",
     "Log Modifications To Core Configuration", "Core Config", 11, 0, 0, "1"},
    {"TOVNLogUserAudit", Make<TOVNLogUserAudit>, "TOVNOnOffItem",
     "Log User Authentication Attempts", "Core Config", 12, 0, 0, "1"},
    {"TOVNLogTaskAudit", Make<TOVNLogTaskAudit>, "TOVNOnOffItem", "Log \"Significant\" Task Events",
     "Core Config", 13, 0, 0, "1"},
    {"TOVNLogHttpAudit", Make<TOVNLogHttpAudit>, "TOVNOnOffItem",
     "Log \"HTTP Modification\" Requests", "Core Config", 14, 0, 0, "0"},
    {"TOVNLogHttpTrace", Make<TOVNLogHttpTrace>, "TOVNOnOffItem", "Log All HTTP Request Headers",
     "Core Config", 15, 0, 0, "0"},
    {"TOVNLogBTSAudit", Make<TOVNLogBTSAudit>, "TOVNOnOffItem",
     "Log \"Batch Task Submissions\" Events", "Core Config", 16, 0, 0, "0"},
    {"TOVNPurgeTasks", Make<TOVNPurgeTasks>, "TOVNOnOffItem", "Completed Task Purging Status",
     "Core Config", 20, 0, 0, "1"},
    {"TOVNPurgeTasksAuto", Make<TOVNPurgeTasksAuto>, "TOVNOnOffItem",
     "Automatically Purge \"Completed\" Tasks", "Core Config", 21, 0, 0, "1"},
    {"TOVNPurgeOnTaskEnd", Make<TOVNPurgeOnTaskEnd>, "TOVNYesNoItem",
     "Completing Task Triggers Auto Purge", "Core Config", 22, 0, 0, "1"},
    {"TOVNPurgeArchive", Make<TOVNPurgeArchive>, "TOVNOnOffItem", "Archive Purged Tasks",
     "Core Config", 24, 0, 0, "0"},
    {"TOVNPurgeKeepBasis", Make<TOVNPurgeKeepBasis>, "TOVNDayTaskItem",
     "Protect Tasks From Purging Basis", "Core Config", 25, 0, 0, "0"},
    {"TOVNQueueType", Make<TOVNQueueType>, "TOVNStandardGridItem", "Queue Processing Type",
     "Queue Config", 56, 0, 0, "0"},
    {"TOVNTaskRepeat", Make<TOVNTaskRepeat>, "TOVNYesNoItem", "Task Repeats Automatically",
     "Task Config", 112, 0, 0, "0"},
    {"TOVNTaskRepBegin", Make<TOVNTaskRepBegin>, "TOVNYesNoItem",
     "Repeat Based On Original Trigger Date/Time", "Task Config", 113, 0, 0, "1"},
    {"TOVNForcePassword", Make<TOVNForcePassword>, "TOVNOnOffItem", "Force New Password At Logon",
     "User Rights", 204, 0, 0, "0"},
    {"TOVNUserDeleted", Make<TOVNUserDeleted>, "TOVNDeletedActiveItem", "Delete User",
     "User Rights", 205, 0, 0, "0"},
    {"TOVNSystemPoll", Make<TOVNSystemPoll>, "TOVNIntegerItem",
     "System Base Polling Interval (Seconds)", "Core Config", 1, 5, 86400, "60", false, false,
     false},
    {"TOVNMaxRunning", Make<TOVNMaxRunning>, "TOVNIntegerItem",
     "Maximum Concurrent Executing Tasks", "Core Config", 2, 1, 20, "1", false, false, false},
    {"TOVNDefQueuePoll", Make<TOVNDefQueuePoll>, "TOVNIntegerItem",
     "Default Queue Polling Interval (Seconds)", "Core Config", 4, 5, 86400, "60", false, false,
     false},
    {"TOVNBackupCycle", Make<TOVNBackupCycle>, "TOVNIntegerItem",
     "Files In Configuration Backup Cycle", "Core Config", 6, 3, 10, "3", false, false, false},
    {"TOVNStartUpDelay", Make<TOVNStartUpDelay>, "TOVNIntegerItem",
     "Delay Scheduling On Service Startup (Seconds)", "Core Config", 17, 1, 1800, "300", false,
     false, false},
    {"TOVNPurgeKeepAbort", Make<TOVNPurgeKeepAbort>, "TOVNIntegerItem",
     "Keep Aborted Task (Days or Tasks)", "Core Config", 26, 0, 999, "3", false, false, false},
    {"TOVNPurgeKeepCancel", Make<TOVNPurgeKeepCancel>, "TOVNIntegerItem",
     "Keep Cancelled Task (Days or Tasks)", "Core Config", 27, 0, 999, "3", false, false, false},
    {"TOVNPurgeKeepDone", Make<TOVNPurgeKeepDone>, "TOVNIntegerItem",
     "Keep Completed Task (Days or Tasks)", "Core Config", 28, 0, 999, "3", false, false, false},
    {"TOVNPurgeKeepFailed", Make<TOVNPurgeKeepFailed>, "TOVNIntegerItem",
     "Keep Failed Task (Days or Tasks)", "Core Config", 29, 0, 999, "3", false, false, false},
    {"TOVNQueueId", Make<TOVNQueueId>, "TOVNIntegerItem", "Queue Id Number", "No Remote", 50, 1,
     1000, "0", false, false, false},
    {"TOVNQueuePoll", Make<TOVNQueuePoll>, "TOVNIntegerItem", "Queue Polling Interval (Seconds)",
     "Queue Config", 54, 5, 86400, "60", false, false, false},
    {"TOVNTaskId", Make<TOVNTaskId>, "TOVNIntegerItem", "Task Id Number", "No Remote", 100, 1,
     1000000000, "0", false, false, false},
    {"TOVNTaskPriority", Make<TOVNTaskPriority>, "TOVNIntegerItem", "Task Scheduling Priority",
     "Task Config", 106, 1, 9, "5", false, false, false},
    {"TOVNTaskRepFreq", Make<TOVNTaskRepFreq>, "TOVNIntegerItem", "Task Repeat Frequency Interval",
     "Task Config", 115, 0, 3600, "0", false, false, false},
    {"TOVNOrigTaskId", Make<TOVNOrigTaskId>, "TOVNIntegerItem", "Original Task Id Number",
     "No Remote", 122, 1, 1000000000, "0", false, false, false},
    {"TOVNRunQueueId", Make<TOVNRunQueueId>, "TOVNIntegerItem", "Task Run Queue Id Number",
     "No Remote", 123, 1, 1000, "0", false, false, true},
    {"TOVNTaskRunId", Make<TOVNTaskRunId>, "TOVNIntegerItem", "Task Run Id Number", "No Remote",
     125, 1, 1000000000, "0", false, false, true},
    {"TOVNUserIdNumber", Make<TOVNUserIdNumber>, "TOVNIntegerItem", "User Id Number", "No Remote",
     200, 1, 10000, "0", false, false, false},
    {"TOVNFileVersionNumber", Make<TOVNFileVersionNumber>, "TOVNIntegerItem", "File Version Number",
     "No Remote", 0, 0, 2147483647, "0", false, false, false},
    {"TOVNMaxQueueId", Make<TOVNMaxQueueId>, "TOVNIntegerItem", "Max Queue Id Number Used",
     "No Remote", 0, 0, 20, "0", false, false, false},
    {"TOVNMaxRunId", Make<TOVNMaxRunId>, "TOVNIntegerItem", "Max Run Id Number Used", "No Remote",
     0, 0, 2147483647, "0", false, false, false},
    {"TOVNMaxTaskId", Make<TOVNMaxTaskId>, "TOVNIntegerItem", "Max Task Id Number Used",
     "No Remote", 0, 0, 2147483647, "0", false, false, false},
    {"TOVNMaxUserId", Make<TOVNMaxUserId>, "TOVNIntegerItem", "Max User Id Number Used",
     "No Remote", 0, 0, 10000, "0", false, false, false},
    {"TOVNTCPPortNumber", Make<TOVNTCPPortNumber>, "TOVNIntegerItem",
     "TCP Port For Remote Queue Manager Communications", "No Remote", 0, 1, 65535, "61762", false,
     false, false},
    {"TOVNLastPurgeDate", Make<TOVNLastPurgeDate>, "TOVNLongDateItem",
     "Last Completed Task Purge Date", "No Remote", 30, 20070101, 20361213, "0", false, false,
     true},
    {"TOVNTaskSchedDate", Make<TOVNTaskSchedDate>, "TOVNLongDateItem", "Task Scheduled Date",
     "No Remote", 107, 20070101, 20361213, "20261213", false, false, false},
    {"TOVNTaskTrigDate", Make<TOVNTaskTrigDate>, "TOVNLongDateItem", "Task Trigger Date",
     "Task Config", 109, 20070101, 20361213, "20261213", false, false, false},
    {"TOVNTaskSubDate", Make<TOVNTaskSubDate>, "TOVNLongDateItem", "Task Submitted Date",
     "No Remote", 120, 20070101, 20361213, "20261213", false, false, false},
    {"TOVNTaskRunBegDate", Make<TOVNTaskRunBegDate>, "TOVNLongDateItem", "Task Run Begin Date",
     "No Remote", 126, 20070101, 20361213, "0", false, false, true},
    {"TOVNTaskRunEndDate", Make<TOVNTaskRunEndDate>, "TOVNLongDateItem", "Task Run End Date",
     "No Remote", 128, 20070101, 20361213, "0", false, false, true},
    {"TOVNPurgeTimeOfDay", Make<TOVNPurgeTimeOfDay>, "TOVNLongTimeItem",
     "Auto Purge Scheduled Time Of Day", "Core Config", 23, 0, 23595999, "12000000", false, false,
     true},
    {"TOVNTaskSchedTime", Make<TOVNTaskSchedTime>, "TOVNLongTimeItem", "Task Scheduled Time",
     "No Remote", 108, 0, 23595999, "12000000", false, false, true},
    {"TOVNTaskTrigTime", Make<TOVNTaskTrigTime>, "TOVNLongTimeItem", "Task Trigger Time",
     "Task Config", 110, 0, 23595999, "12000000", false, false, true},
    {"TOVNTaskSubTime", Make<TOVNTaskSubTime>, "TOVNLongTimeItem", "Task Submitted Time",
     "No Remote", 121, 0, 23595999, "12000000", false, false, true},
    {"TOVNTaskRunBegTime", Make<TOVNTaskRunBegTime>, "TOVNLongTimeItem", "Task Run Begin Time",
     "No Remote", 127, 0, 23595999, "0", false, false, true},
    {"TOVNTaskRunEndTime", Make<TOVNTaskRunEndTime>, "TOVNLongTimeItem", "Task Run End Time",
     "No Remote", 129, 0, 23595999, "0", false, false, true},
    {"TOVNQueueStatus", Make<TOVNQueueStatus>, "TOVNIntegerSetItem", "Queue Status", "Queue Status",
     51, 0, 3, "0", false, false, false, "None,Ready,Held,Disabled"},
    {"TOVNTaskStatus", Make<TOVNTaskStatus>, "TOVNIntegerSetItem", "Task Status", "Task Status",
     103, 0, 6, "0", false, false, false, "None,Ready,Held,Running,Cancelled,Completed,Aborted"},
    {"TOVNTaskRepUnits", Make<TOVNTaskRepUnits>, "TOVNIntegerSetItem",
     "Task Repeat Frequency Units", "Task Config", 114, 0, 7, "0", false, false, false,
     "None,Years,Days,Hours,Minutes,Seconds,Monthly,Weekly"},
    {"TOVNTaskRunStatus", Make<TOVNTaskRunStatus>, "TOVNIntegerSetItem", "Task Execution Status",
     "No Remote", 130, 0, 7, "0", false, false, false,
     "None,Waiting,Running,Cancelled,Completed,Aborted,Failed,Unknown"},
    {"TOVNTaskClientTypes", Make<TOVNTaskClientTypes>, "TOVNIntegerSetItem",
     "Submitting Client Type", "No Remote", 131, 0, 1, "0", false, false, false, "RQM,BTS"},
    {"TOVNPassword", Make<TOVNPassword>, "TOVNAscii7StringItem", "Password", "No Remote", 0, 8, 16,
     "", false, true, true},
    {"TOVNPasswordHash", Make<TOVNPasswordHash>, "TOVNAscii7StringItem", "Password", "User Rights",
     203, 32, 32, "", false, true, true},
    {"TOVNTaskDayMask", Make<TOVNTaskDayMask>, "TOVNBooleanItem", "\"Repeat On Day\" Mask Item",
     "No Remote", 0, 0, 0, "0"},
    {"TOVNBusyIdleItem", Make<TOVNBusyIdleItem>, "TOVNBusyIdleItem", "", "No Remote", 0, 0, 0, "0"},
    {"TOVNQueueRunStatus", Make<TOVNQueueRunStatus>, "TOVNBusyIdleItem",
     "Queue Task Execution Status", "No Remote", 55, 0, 0, "0"},
    {"TOVNTaskRepeating", Make<TOVNTaskRepeating>, "TOVNYesNoItem", "Task Repeats Automatically",
     "Task Config", 112, 0, 0, "0"},
    {"TOVNIPV4Address", Make<TOVNIPV4Address>, "TOVNIPV4Address", "IP Address (V4)", "No Remote", 0,
     0, 0, ""},
    {"TOVNTaskSubIPV4", Make<TOVNTaskSubIPV4>, "TOVNIPV4Address", "Task Submitter IP Address",
     "No Remote", 0, 0, 0, ""},
};

// Joins GetMemberName for every value from MinValue to MaxValue inclusive, with commas and no
// spaces. For TOVNQueueStatus, 0..3 gives "None,Ready,Held,Disabled". A value with no name would
// show as an empty field between two commas.
std::string JoinMembers(const TOVNIntegerSetItem& set) {
  std::string joined;
  for (int32_t i = set.MinValue; i <= set.MaxValue; ++i) {
    if (!joined.empty()) joined += ',';
    joined += set.GetMemberName(i);
  }
  return joined;
}

TEST(CatalogueTest, EveryItemClassHasItsCells) {
  // Today is fixed at 20261213, 12:00. Date rows therefore start at 20261213 with MaxValue
  // 20261213 + 100000 = 20361213, and time rows that start at the current time read 12000000.
  testing::ScopedFakeClock clock(20261213, 12000000);
  for (const Case& c : kCatalogue) {
    // Every failure inside the loop is reported with the row's name.
    SCOPED_TRACE(c.name);
    // A fresh item per row; the unique_ptr frees it at the end of each pass.
    const std::unique_ptr<TOVNConfigData> item = c.make();
    EXPECT_EQ(KindOf(*item), c.kind);
    EXPECT_EQ(item->GetCaption(), c.caption);
    EXPECT_EQ(item->RequiredRight(), c.right);
    EXPECT_EQ(item->ItemId(), c.itemId);
    // The first cast that succeeds chooses the branch. String rows, which include the path and
    // folder rows, never reach the integer checks. An item that matches none of the four branches
    // is checked only for the common cells below.
    if (auto* text = dynamic_cast<TOVNStringItem*>(item.get())) {
      EXPECT_EQ(text->MinLength, c.min);
      EXPECT_EQ(text->MaxLength, c.max);
      EXPECT_EQ(text->EmptyAllowed, c.emptyOrZero);
      EXPECT_EQ(text->Value, c.initial);
      if (auto* ascii = dynamic_cast<TOVNAscii7StringItem*>(item.get())) {
        EXPECT_EQ(ascii->TrimBeforeCheck, c.trim);
        EXPECT_EQ(ascii->SpacesAllowed, c.blanks);
      }
      // Every string row also has "" as its initial value, so no string row is expected to start
      // modified.
      EXPECT_EQ(text->CommittedValue, "");
    } else if (auto* number = dynamic_cast<TOVNIntegerItem*>(item.get())) {
      EXPECT_EQ(number->MinValue, c.min);
      EXPECT_EQ(number->MaxValue, c.max);
      EXPECT_EQ(number->ZeroAllowed, c.emptyOrZero);
      // The initial column is compared as decimal text, so TOVNTCPPortNumber must start at 61762
      // and TOVNTaskSchedDate at 20261213.
      EXPECT_EQ(std::to_string(number->Value), c.initial);
      // Committed and default values start at 0 for every integer row. Any non-zero start
      // therefore leaves the item modified, for example TOVNSystemPoll at 60 against a committed
      // 0.
      EXPECT_EQ(number->CommittedValue, 0);
      EXPECT_EQ(number->DefaultValue, 0);
      if (auto* set = dynamic_cast<TOVNIntegerSetItem*>(number)) {
        EXPECT_EQ(JoinMembers(*set), c.members);
      }
    } else if (auto* flag = dynamic_cast<TOVNBooleanItem*>(item.get())) {
      // A boolean's Value is turned into "1" or "0" and compared against the same initial column.
      EXPECT_EQ(flag->Value ? "1" : "0", std::string(c.initial));
      EXPECT_FALSE(flag->CommittedValue);
    } else if (auto* address = dynamic_cast<TOVNIPV4Address*>(item.get())) {
      // For address items only the committed value is checked, against a value-initialised Octets.
      EXPECT_EQ(address->CommittedValue, Octets{});
    }
    // A non-zero initial value leaves a new item modified; the repetition rule also counts its
    // owned "based on the original trigger" item, which starts at Yes.
    const bool initialSet = std::string(c.initial) != "" && std::string(c.initial) != "0";
    // TOVNMaxRunning starts at "1", so it is expected to be modified. TOVNQueueId starts at "0",
    // so it is not.
    EXPECT_EQ(item->IsModified(), initialSet || std::string(c.name) == "TOVNTaskRepeating");
    // Every row must have help text, except TOVNBusyIdleItem, which is allowed an empty one.
    EXPECT_FALSE(item->GetHelpText().empty() && std::string(c.name) != "TOVNBusyIdleItem")
        << "no help text";
  }
}

// Going by the expectations, the extension check ignores case and takes bat, cmd, exe, com and
// lnk. Only the last extension counts: "run.txt.bat" passes and "run.bat.txt" fails. Any slash or
// backslash refuses the name. Length is counted after trimming against MinLength 5, so "r.bat", at
// exactly five characters, passes.
TEST(CatalogueTest, CommandFileRule) {
  TOVNTaskCommand command;
  struct Case {
    const char* candidate;
    bool valid;
  };
  const Case cases[] = {
      {"run.bat", true},      {"RUN.CMD", true},       {"tool.ExE", true},
      {"prog.com", true},     {"link.lnk", true},      {"my job.bat", true},
      {"  run.bat  ", true},  // trimmed before the check
      {"run.txt", false},     {"runbat", false},       {"r.bat", true},
      {".bat", false},  // four characters
      {"run.bat.txt", false}, {"run.txt.bat", true},   {"../run.bat", false},
      {"sub/run.bat", false}, {"/bin/run.bat", false}, {"sub\\run.bat", false},
      {"...bat", false},  // ".." before the extension
      {"x..bat", true},       {"run.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate);
    EXPECT_EQ(command.IsValidValue(c.candidate), c.valid);
  }
}

// The user name allows 3..16 characters with no blanks and no empty value. The submitter has the
// same limits but allows empty. The run host is trimmed before the check and refuses blanks, so
// "buildhost " loses its trailing blank and passes, while "build host" keeps an inner blank and
// fails.
TEST(CatalogueTest, TextItemEdges) {
  TOVNUserName user;
  TOVNTaskSubUser submitter;
  TOVNTaskRunHost host;
  EXPECT_FALSE(user.IsValidValue("ann smith"));
  EXPECT_FALSE(user.IsValidValue(std::string(17, 'a')));
  EXPECT_TRUE(submitter.IsValidValue(""));
  EXPECT_FALSE(user.IsValidValue(""));
  EXPECT_TRUE(host.IsValidValue("buildhost "));
  EXPECT_FALSE(host.IsValidValue("build host"));
}

// Names and titles that the access rights document writes without entity coding refuse a
// double quote; every other character keeps its 7-bit rule.
TEST(CatalogueTest, AccessRightsNamesAndTitlesRefuseADoubleQuote) {
  // This test needs a different item class per row, so this Case carries a factory; inside the
  // test it hides the table's Case.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TOVNConfigData>()> make;
    const char* candidate;
    bool valid;
  };
  const Case cases[] = {
      {"user name", Make<TOVNUserName>, "ann\"smith", false},
      {"user name, quote at the end", Make<TOVNUserName>, "annsmith\"", false},
      {"user name, other signs", Make<TOVNUserName>, "a&b<c>'d", true},
      {"user title", Make<TOVNUserTitle>, "The \"boss\"", false},
      {"user title, lone quote", Make<TOVNUserTitle>, "\"Ann", false},
      {"user title, other signs", Make<TOVNUserTitle>, "Ann & <Bob> 'x'", true},
      {"user title, padded", Make<TOVNUserTitle>, "  Ann  ", true},
      {"mask title", Make<TOVNAddrTitle>, "Office \"A\"", false},
      {"mask title, other signs", Make<TOVNAddrTitle>, "Office <A> & B", true},
      {"mask title, too short", Make<TOVNAddrTitle>, "ab", false},
      // Free texts that documents entity-code keep accepting a double quote.
      {"queue title", Make<TOVNQueueTitle>, "The \"big\" queue", true},
      {"task title", Make<TOVNTaskTitle>, "The \"nightly\" run", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = c.make();
    auto* text = dynamic_cast<TOVNStringItem*>(item.get());
    ASSERT_NE(text, nullptr);
    // IsValidValue judges a candidate without storing it. The next two lines store the candidate
    // and ask IsValid, so both paths must agree on every row.
    EXPECT_EQ(text->IsValidValue(c.candidate), c.valid);
    text->Value = c.candidate;
    // The padded title trims to "Ann", three characters, which meets MinLength 3. "ab" has two
    // characters and is refused on length alone.
    EXPECT_EQ(text->IsValid(), c.valid);
  }
}

// The date limit is taken from the clock when the item is built. Moving the clock to 20300101
// afterwards leaves trigger's limit at 20361213 and its value at 20261213.
TEST(CatalogueTest, DateLimitsAreFixedAtConstruction) {
  testing::ScopedFakeClock clock(20261213, 12000000);
  TOVNTaskTrigDate trigger;
  clock.Set(20300101, 0);
  EXPECT_EQ(trigger.MaxValue, 20361213);
  EXPECT_EQ(trigger.Value, 20261213);
  // 20061231 is one day below the fixed minimum of 20070101, and 20361214 is one day past the
  // limit set at construction.
  EXPECT_FALSE(trigger.IsValidValue(20061231));
  EXPECT_FALSE(trigger.IsValidValue(20361214));
  TOVNTaskTrigDate later;
  // Built after the clock moved, so its limit is 20300101 + 100000 = 20400101.
  EXPECT_EQ(later.MaxValue, 20400101);
}

TEST(CatalogueTest, QueueIdKeyAndVersionNumbers) {
  TOVNQueueId queue;
  queue.Value = 7;
  // IdKeyText pads the value to five digits: 7 gives "00007", and 1000 gives "01000".
  EXPECT_EQ(queue.IdKeyText(), "00007");
  queue.Value = 1000;
  EXPECT_EQ(queue.IdKeyText(), "01000");

  TOVNFileVersionNumber version;
  // NextVersionText raises Value by one and returns it as text. From 0 the first call gives "1"
  // and leaves Value at 1; the next call gives "2".
  EXPECT_EQ(version.NextVersionText(), "1");
  EXPECT_EQ(version.Value, 1);
  EXPECT_EQ(version.NextVersionText(), "2");
}

}  // namespace
}  // namespace selvane
