// The update request of the request handler: single settings changed by compare-and-set. Every
// setting is one row of the tables below, and UpdateSetting runs a row.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/date_routines.h"
#include "common/text_routines.h"
#include "items/repeat_rule.h"
#include "items/rqm_items.h"
#include "items/run_control.h"
#include "items/scheduler_rights.h"
#include "model/prerequisites.h"
#include "protocol/protocol_format.h"
#include "server/request_events.h"
#include "server/request_handling.h"

namespace selvane {
namespace {

namespace status = request_status;
namespace f = protocol::format;
namespace code = protocol::format::reply_code;
using namespace request_events;

using Value = std::variant<int32_t, bool, std::string>;

// Selects which value block ReadValues reads and how SameValue compares the seen value with the
// current one: kInteger and kFlag read their own blocks, while kText and kRule both read the
// string block, and only kRule compares by parsed fields instead of by exact text.
enum class Block { kInteger, kFlag, kText, kRule };
// Selects how Rendered turns the replaced value and the new value into text for the change event;
// kNone keeps both values out of the event text, as the password row does.
enum class Render {
  kNumber,
  kOnOff,
  kBasis,
  kTime,
  kDate,
  kText,
  kQueueStatus,
  kQueueType,
  kDuration,
  kNone
};

// What an update acts on: the system settings, a queue, a user, or a task of a queue.
struct Target {
  // The scheduler whose queue manager, access rights, backup settings and log every getter and
  // setter reaches; the reference is bound in the UpdateTarget constructor and is never reseated.
  TOVNSelvaneScheduler& app;
  // Set by ResolveUpdateTarget for queue and task targets and left null otherwise; the queue and
  // task rows dereference it without a null check, so they must only run after a successful
  // resolve.
  TOVNQueueDetails* queue = nullptr;
  // Set only for the user and own-password targets; the user rows dereference it without checking.
  TOVNUserRights* user = nullptr;
  // Set only for the task target, after its queue is found; UpdateSetting also uses a null task
  // with a non-null queue to tell a queue row from a task row.
  TOVNTaskDetails* task = nullptr;
  std::string_view peer = {};  // the requesting client's address
  std::string refusal = {};    // why a setter refused, when it says more than its unable text
};

// One updatable setting: its item number matched against the request, the right the acting user
// must hold, its value block and rendering, the mismatch, unable and changed texts, and the getter
// and setter that act on a Target.
struct Member {
  // Within each table every item number appears once, so UpdateSetting's search finds at most one
  // row.
  int32_t item;
  std::string_view right;
  Block block;
  Render render;
  // Sent as the refusal and logged when the current value differs from the value the client says
  // it last saw.
  std::string_view mismatch;
  std::string_view unable;  // empty: the value is stored directly and never refused
  // Start of the change event text; UpdateSetting appends the rendered old and new values in
  // quotes unless the row's render is kNone.
  std::string_view changed;
  // Returns the current value in the alternative that matches the row's block: int32_t for
  // kInteger, bool for kFlag, and std::string for kText and kRule.
  Value (*get)(Target&);
  // Returns false to refuse the change; it may first fill Target::refusal with a reason, which
  // UpdateSetting appends to the unable text.
  bool (*set)(Target&, const Value&);
  // Puts the value a change replaced back when the change is taken back; nullptr: `set` does.
  bool (*restore)(Target&, const Value&) = nullptr;
};

// std::get throws std::bad_variant_access on the wrong alternative, so each row's block, getter
// and setter must all agree on which alternative the value holds.
int32_t Int(const Value& v) { return std::get<int32_t>(v); }
bool Flag(const Value& v) { return std::get<bool>(v); }
const std::string& Text(const Value& v) { return std::get<std::string>(v); }

// Shorthand used by the row lambdas so each row reaches the queue manager or the log through the
// Target alone.
TOVNQueueManager& Manager(Target& t) { return t.app.QueueManager(); }
TOVNLoggingManager& Log(Target& t) { return t.app.Log(); }

// Rows that store an on/off option directly.
#define SELVANE_DIRECT_FLAG(expression)                                                  \
  [](Target& t) -> Value { return (expression).Value; }, [](Target& t, const Value& v) { \
    (expression).Value = Flag(v);                                                        \
    return true;                                                                         \
  }

// Rows for system-wide settings, each requiring the core configuration right; the target carries
// no queue, user or task. Rows with an empty unable text store their flag through
// SELVANE_DIRECT_FLAG, whose setter always returns true.
const Member kSystemMembers[] = {
    {1, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "System Base Polling Interval - Current Value Mismatch - Update Rejected",
     "Unable to Reset System Base Polling Interval - Update Rejected",
     "System Base Polling Interval Changed From",
     [](Target& t) -> Value { return Manager(t).BaseScan.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetBaseScan(Int(v)); }},
    {2, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "System Maximum Concurrent Tasks - Current Value Mismatch - Update Rejected",
     "Unable to Reset System Maximum Concurrent Tasks - Update Rejected",
     "System Maximum Concurrent Tasks Changed From",
     [](Target& t) -> Value { return Manager(t).MaxExecs.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetMaxExecs(Int(v)); }},
    {3, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "System IP Address Security Option - Current Value Mismatch - Update Rejected",
     "Unable to Reset IP Security Option - Update Rejected",
     "System IP Address Security Option Changed From",
     [](Target& t) -> Value { return t.app.AccessRights().IPSecurity.Value; },
     [](Target& t, const Value& v) {
       // Switching the checks on must not lock out the very address that could switch them off
       // again: some mask must admit it with the right to maintain users.
       TOVNAccessRights& rights = t.app.AccessRights();
       // The lockout check runs only when switching from off to on; switching off, or sending on
       // while already on, goes straight to SetIPSecurity.
       if (Flag(v) && !rights.IPSecurity.Value) {
         // Matches the requesting client's address, set by HandleUpdate before any setter runs; a
         // null result means no mask covers that address.
         const TOVNAddressRights* mask = rights.MatchAddress(t.peer);
         if (mask == nullptr || !mask->AddressRights.HasRight(right_name::kRightsUser)) {
           // UpdateSetting adds this after the row's unable text, separated by a paragraph break,
           // and sends the combined text in the refusal.
           t.refusal = "No IP Address Mask Admits Your Address With The \"User Rights\" Right";
           return false;
         }
       }
       // The result of SetIPSecurity is not checked: once the lockout check passes, the row
       // reports success.
       rights.SetIPSecurity(Flag(v));
       return true;
     }},
    {4, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "System Default Queue Polling Interval - Current Value Mismatch - Update Rejected",
     "Unable to Reset Default Queue Polling Interval - Update Rejected",
     "System Default Queue Polling Interval Changed From",
     [](Target& t) -> Value { return Manager(t).DefaultPoll.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetDefaultPoll(Int(v)); }},
    {5, right_name::kCoreConfig, Block::kText, Render::kText,
     "System Default Queue \"Exe\" Folder - Current Value Mismatch - Update Rejected",
     "Unable to Reset Default Queue \"Exe\" Folder - Update Rejected",
     "Default Queue Exe Folder Changed From",
     [](Target& t) -> Value { return Manager(t).DefaultTaskFolder.Value.str(); },
     [](Target& t, const Value& v) { return Manager(t).SetDefaultTaskFolder(Text(v)); }},
    {6, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "Configuration Backup File Cycle - Current Value Mismatch - Update Rejected",
     "Unable to Reset Configuration Backup File Cycle - Update Rejected",
     "Configuration Backup File Cycle Changed From",
     [](Target& t) -> Value { return t.app.Backup().Cycle.Value; },
     [](Target& t, const Value& v) {
       // The && short-circuit means SetCycle is only called with a value that IsValidValue has
       // already accepted.
       return t.app.Backup().Cycle.IsValidValue(Int(v)) && t.app.Backup().SetCycle(Int(v));
     }},
    {7, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Configuration Backup On Startup Option - Current Value Mismatch - Update Rejected",
     "Unable to Reset Configuration Backup On Startup Option - Update Rejected",
     "Configuration Backup On Startup Option Changed From",
     [](Target& t) -> Value { return t.app.Backup().OnStart.Value; },
     [](Target& t, const Value& v) { return t.app.Backup().SetOnStart(Flag(v)); }},
    {8, right_name::kCoreConfig, Block::kText, Render::kText,
     "Configuration Backup Folder - Current Value Mismatch - Update Rejected",
     "Unable to Reset Configuration Backup Folder - Update Rejected",
     "Configuration Backup Folder Changed From",
     [](Target& t) -> Value { return t.app.Backup().Folder.Value.str(); },
     [](Target& t, const Value& v) {
       // As with the cycle row, SetFolder only sees a folder text that IsValidValue has accepted.
       return t.app.Backup().Folder.IsValidValue(Text(v)) && t.app.Backup().SetFolder(Text(v));
     }},
    {9, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Security Event Logging Option - Current Value Mismatch - Update Rejected", "",
     "Security Event Logging Option Changed From", SELVANE_DIRECT_FLAG(Log(t).LogSecurity)},
    {10, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Program Exception Event Logging Option - Current Value Mismatch - Update Rejected", "",
     "Program Exception Event Logging Option Changed From",
     SELVANE_DIRECT_FLAG(Log(t).LogExceptions)},
    {11, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Core Configuration Event Logging Option - Current Value Mismatch - Update Rejected", "",
     "Core Configuration Event Logging Option Changed From",
     SELVANE_DIRECT_FLAG(Log(t).LogCoreAudit)},
    {12, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "User Logon Event Logging Option - Current Value Mismatch - Update Rejected", "",
     "User Logon Event Logging Option Changed From", SELVANE_DIRECT_FLAG(Log(t).LogUserAudit)},
    {13, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Task \"Significant Change\" Event Logging Option - Current Value Mismatch - Update "
     "Rejected",
     "", "Task \"Significant Change\" Event Logging Option Changed From",
     SELVANE_DIRECT_FLAG(Log(t).LogTaskAudit)},
    {14, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Http Update Request Event Logging Option - Current Value Mismatch - Update Rejected", "",
     "Http Update Request Event Logging Option Changed From",
     SELVANE_DIRECT_FLAG(Log(t).LogHttpAudit)},
    {15, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Http Message Trace Logging Option - Current Value Mismatch - Update Rejected", "",
     "Http Message Tracec Logging Option Changed From", SELVANE_DIRECT_FLAG(Log(t).LogHttpTrace)},
    {16, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Batch Task Submission Event Logging Option - Current Value Mismatch - Update Rejected", "",
     "Batch Task Submission Event Logging Option Changed From",
     SELVANE_DIRECT_FLAG(Log(t).LogBTSAudit)},
    {17, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "System Startup Delay Interval - Current Value Mismatch - Update Rejected",
     "Unable to Reset System Startup Delay Interval - Update Rejected",
     "System Startup Delay Interval Interval Changed From",
     [](Target& t) -> Value { return Manager(t).StartDelay.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetStartDelay(Int(v)); }},
    {20, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Purge Completed Tasks Option - Current Value Mismatch - Update Rejected", "",
     "Purge Completed Tasks Option Changed From", SELVANE_DIRECT_FLAG(Manager(t).PurgeTasks)},
    {21, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Purge Completed Tasks Automatically Option - Current Value Mismatch - Update Rejected", "",
     "Purge Completed Tasks Automatically Option Changed From",
     SELVANE_DIRECT_FLAG(Manager(t).PurgeTasksAuto)},
    {22, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Auto Purge At End Of Each Task Execution Option - Current Value Mismatch - Update "
     "Rejected",
     "", "Auto PUrge At End Of Each Task Execution Option Changed From",
     SELVANE_DIRECT_FLAG(Manager(t).PurgeOnTaskEnd)},
    {23, right_name::kCoreConfig, Block::kInteger, Render::kTime,
     "Auto Purge Time Of Day - Current Value Mismatch - Update Rejected",
     "Unable to Reset Auto Purge Time Of Day - Update Rejected",
     "Auto Purge Time Of Date Changed From",
     [](Target& t) -> Value { return Manager(t).PurgeTimeOfDay.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetPurgeTimeOfDay(Int(v)); }},
    {24, right_name::kCoreConfig, Block::kFlag, Render::kOnOff,
     "Archive Purged Tasks Option - Current Value Mismatch - Update Rejected", "",
     "Archive Purged Tasks Option Changed From", SELVANE_DIRECT_FLAG(Manager(t).PurgeArchive)},
    {25, right_name::kCoreConfig, Block::kFlag, Render::kBasis,
     "Protect Completed Tasks Basis Option - Current Value Mismatch - Update Rejected", "",
     "Protect Completed Tasks Basis Option Changed From",
     SELVANE_DIRECT_FLAG(Manager(t).PurgeKeepBasis)},
    {26, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "Aborted Task Purge Protect - Current Value Mismatch - Update Rejected",
     "Unable to Reset Aborted Task Purge Protect - Update Rejected",
     "Aborted Task Purge Protect Value Changed From",
     [](Target& t) -> Value { return Manager(t).PurgeKeepAbort.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetPurgeKeepAbort(Int(v)); }},
    {27, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "Cancelled Task Purge Protect - Current Value Mismatch - Update Rejected",
     "Unable to Reset Cancelled Task Purge Protect - Update Rejected",
     "Cancelled Task Purge Protect Value Changed From",
     [](Target& t) -> Value { return Manager(t).PurgeKeepCancel.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetPurgeKeepCancel(Int(v)); }},
    {28, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "Completed Task Purge Protect - Current Value Mismatch - Update Rejected",
     "Unable to Reset Completed Task Purge Protect - Update Rejected",
     "Completed Task Purge Protect Value Changed From",
     [](Target& t) -> Value { return Manager(t).PurgeKeepDone.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetPurgeKeepDone(Int(v)); }},
    {29, right_name::kCoreConfig, Block::kInteger, Render::kNumber,
     "Failed Task Purge Protect - Current Value Mismatch - Update Rejected",
     "Unable to Reset Failed Task Purge Protect - Update Rejected",
     "Failed Task Purge Protect Value Changed From",
     [](Target& t) -> Value { return Manager(t).PurgeKeepFailed.Value; },
     [](Target& t, const Value& v) { return Manager(t).SetPurgeKeepFailed(Int(v)); }},
};

// Rows for one queue; target.queue is set and target.task is null. The status row needs the queue
// status right, and the other rows need the queue configuration right.
const Member kQueueMembers[] = {
    {51, right_name::kQueueStatus, Block::kInteger, Render::kQueueStatus,
     "Queue Status - Current Value Mismatch - Update Rejected",
     "Unable to Reset Queue Status - Update Rejected", "Queue Status Changed From",
     [](Target& t) -> Value { return t.queue->Status.Value; },
     [](Target& t, const Value& v) { return t.queue->SetStatus(Int(v)); }},
    {52, right_name::kQueueConfig, Block::kText, Render::kText,
     "Queue Title - Current Value Mismatch - Update Rejected",
     "Unable to Reset Queue Title - Update Rejected", "Queue Title Changed From",
     [](Target& t) -> Value { return t.queue->Title.Value.str(); },
     [](Target& t, const Value& v) { return t.queue->SetTitle(Text(v)); }},
    {53, right_name::kQueueConfig, Block::kText, Render::kText,
     "Queue Task Folder - Current Value Mismatch - Update Rejected",
     "Unable to Reset Queue Task Folder - Update Rejected", "Queue Exe Folder Changed From",
     [](Target& t) -> Value { return t.queue->TaskFolder.Value.str(); },
     [](Target& t, const Value& v) { return t.queue->SetTaskFolder(Text(v)); }},
    {54, right_name::kQueueConfig, Block::kInteger, Render::kNumber,
     "Queue Polling Interval - Current Value Mismatch - Update Rejected",
     "Unable to Reset Queue Polling Interval - Update Rejected", "Queue Polling Frequency From",
     [](Target& t) -> Value { return t.queue->PollSeconds.Value; },
     [](Target& t, const Value& v) { return t.queue->SetPollSeconds(Int(v)); }},
    // Refused while the queue runs a task: a run stays with the engine that started it.
    {56, right_name::kQueueConfig, Block::kFlag, Render::kQueueType,
     "Queue Processing Type - Current Value Mismatch - Update Rejected",
     "Unable to Reset Queue Processing Type - Update Rejected",
     "Queue Processing Type Changed From", [](Target& t) -> Value { return t.queue->Type.Value; },
     [](Target& t, const Value& v) { return t.queue->SetQueueType(Flag(v)); }},
};

// A user's right of a slot, read and set by its name.
#define SELVANE_USER_RIGHT(name)                                             \
  [](Target& t) -> Value { return t.user->UserRights.HasRight(name); },      \
      [](Target& t, const Value& v) {                                        \
        if (!t.user->UserRights.SetRightByName(name, Flag(v))) return false; \
        t.user->Modified = true;                                             \
        return true;                                                         \
      }

// Rows for one user, all requiring the user rights right. For the own-password target
// UpdateSetting replaces that check with a check that the acting user is the target user, and only
// item 203 is allowed there.
const Member kUserMembers[] = {
    {202, right_name::kRightsUser, Block::kText, Render::kText,
     "User Title - Current Value Mismatch - Update Rejected",
     "Unable to Reset User Title - Update Rejected", "User Title Changed From",
     [](Target& t) -> Value { return t.user->UserTitle.Value.str(); },
     [](Target& t, const Value& v) { return t.user->SetUserTitle(Text(v)); }},
    {203, right_name::kRightsUser, Block::kText, Render::kNone,
     "User Password - Current Value Mismatch - Update Rejected",
     "Unable to Reset User Password - Update Rejected", "User Password Has Been Changed",
     [](Target& t) -> Value { return t.user->PasswordHash.Value.str(); },
     [](Target& t, const Value& v) {
       // The getter returns the stored hash, so the client's seen value must equal the current
       // hash. An empty new hash is refused before SetPasswordHash is called, and kNone keeps both
       // hashes out of the change event.
       if (Text(v).empty() || !t.user->SetPasswordHash(Text(v))) return false;
       // A successful password change clears the force-new-password flag; the result of that call
       // is not checked.
       t.user->SetForceNewPassword(false);
       return true;
     }},
    {204, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Force New Password\" Status - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"Force New Password\" Status - Update Rejected",
     "Force New Password Changed From",
     [](Target& t) -> Value { return t.user->ForceNewPassword.Value; },
     [](Target& t, const Value& v) { return t.user->SetForceNewPassword(Flag(v)); }},
    {205, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User Deleted Status - Current Value Mismatch - Update Rejected",
     "Unable to Reset User Deleted Status - Update Rejected", "User Deleted Status Changed From",
     [](Target& t) -> Value { return t.user->Deleted.Value; },
     [](Target& t, const Value& v) { return t.user->SetDeleted(Flag(v)); }},
    {206, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Core Configuration\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"Core Configuration\" Access Right - Update Rejected",
     "User Core Config Update Right Changed From", SELVANE_USER_RIGHT(right_name::kCoreConfig)},
    {207, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"User Rights\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"User Rights\" Access Right - Update Rejected",
     "User \"User Rights Update\" Right Changed From", SELVANE_USER_RIGHT(right_name::kRightsUser)},
    {208, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"IP Address Rights\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"IP Address Rights\" Access Right - Update Rejected",
     "User IP Address Rights Update Right Changed From",
     SELVANE_USER_RIGHT(right_name::kRightsIPAddress)},
    {209, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Queue Configuration\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"Queue Configuration\" Access Right - Update Rejected",
     "User Queue Config Update Right Changed From", SELVANE_USER_RIGHT(right_name::kQueueConfig)},
    {200, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Queue Operational Status\" Access Right - Current Value Mismatch - Update "
     "Rejected",
     "Unable to Reset User \"Queue Operational Status\" Access Right - Update Rejected",
     "User Queue Status Update Right Changed From", SELVANE_USER_RIGHT(right_name::kQueueStatus)},
    {211, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Task Configuration\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"Task Configuration\" Access Right - Update Rejected",
     "User Task Config Update Right Changed From", SELVANE_USER_RIGHT(right_name::kTaskConfig)},
    {212, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Schedule New Task\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"Schedule New Task\" Access Right - Update Rejected",
     "User Task Schedule Right Changed From", SELVANE_USER_RIGHT(right_name::kTaskSchedule)},
    {213, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Task Status\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"Task Status\" Access Right - Update Rejected",
     "User Task Status Update Right Changed From", SELVANE_USER_RIGHT(right_name::kTaskStatus)},
    {214, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Cancel Scheduled Task\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"Cancel Scheduled Task\" Access Right - Update Rejected",
     "User Task Cancel Right Changed From", SELVANE_USER_RIGHT(right_name::kTaskCancel)},
    {215, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Abort Executing Task\" Access Right - Current Value Mismatch - Update Rejected",
     "Unable to Reset User \"Abort Executing Task\" Access Right - Update Rejected",
     "User Task Abort Right Changed From", SELVANE_USER_RIGHT(right_name::kTaskAbort)},
    {216, right_name::kRightsUser, Block::kFlag, Render::kOnOff,
     "User \"Manual Completed Task Purge\" Access Right - Current Value Mismatch - Update "
     "Rejected",
     "Unable to Reset User \"Manual Completed Task Purge\" Access Right - Update Rejected",
     "User Purge Tasks Right Changed From", SELVANE_USER_RIGHT(right_name::kPurgeTasks)},
};

// A repeating rule text whose units are a number.
// A rule text of an update, its units a number.
bool ParseRule(std::string_view text, RepeatRule& rule) {
  // Parses the rule text into its fields, then converts the units text with ParseInt32; if either
  // step fails the result is false and the remaining fields are not copied.
  RepeatRuleFields fields;
  if (!ParseRepeatRule(text, fields) || !ParseInt32(fields.units, rule.units)) return false;
  rule.repeat = fields.repeat;
  rule.fromBegin = fields.fromBegin;
  rule.frequency = fields.frequency;
  // The masks are moved rather than copied because `fields` is local and is not used again.
  rule.weekMask = std::move(fields.weekMask);
  rule.monthMask = std::move(fields.monthMask);
  return true;
}

// Rows for one task of a queue; both target.queue and target.task are set, and every row requires
// the task configuration right.
const Member kTaskMembers[] = {
    {101, right_name::kTaskConfig, Block::kText, Render::kText,
     "Task Title - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Title - Update Rejected", "Task Title Changed From",
     [](Target& t) -> Value { return t.task->Title.Value.str(); },
     [](Target& t, const Value& v) { return t.task->SetTitle(Text(v)); }},
    {104, right_name::kTaskConfig, Block::kText, Render::kText,
     "Task Command Name - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Command Name - Update Rejected", "Task Command File Changed From",
     [](Target& t) -> Value { return t.task->Command.Value.str(); },
     [](Target& t, const Value& v) { return t.task->SetCommand(Text(v)); }},
    {105, right_name::kTaskConfig, Block::kText, Render::kText,
     "Task Parameters - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Parameters - Update Rejected", "Task Parameters Changed From",
     [](Target& t) -> Value { return t.task->Params.Value.str(); },
     [](Target& t, const Value& v) { return t.task->SetParams(Text(v)); }},
    {106, right_name::kTaskConfig, Block::kInteger, Render::kNumber,
     "Task Priority - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Priority - Update Rejected", "Task Priority Changed From",
     [](Target& t) -> Value { return t.task->Priority.Value; },
     [](Target& t, const Value& v) { return t.task->SetPriority(Int(v)); }},
    {109, right_name::kTaskConfig, Block::kInteger, Render::kDate,
     "Task Trigger Date - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Trigger Date - Update Rejected", "Task Trigger Date Changed From",
     [](Target& t) -> Value { return t.task->TrigDate.Value; },
     [](Target& t, const Value& v) { return t.task->SetTrigDate(Int(v)); }},
    {110, right_name::kTaskConfig, Block::kInteger, Render::kTime,
     "Task Trigger Time - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Trigger Time - Update Rejected", "Task Trigger Time Changed From",
     [](Target& t) -> Value { return t.task->TrigTime.Value; },
     [](Target& t, const Value& v) { return t.task->SetTrigTime(Int(v)); }},
    {111, right_name::kTaskConfig, Block::kText, Render::kText,
     "Task Trigger Path - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Trigger Path - Update Rejected", "Task Trigger Path Changed From",
     [](Target& t) -> Value { return t.task->TrigPath.Value.str(); },
     [](Target& t, const Value& v) { return t.task->SetTrigPath(Text(v)); }},
    {112, right_name::kTaskConfig, Block::kRule, Render::kText,
     "Task Repeating Status - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Repeating Status - Update Rejected",
     "Task Repeating Status Changed From",
     [](Target& t) -> Value { return RepeatRuleText(t.task->CurrentRepeatRule()); },
     [](Target& t, const Value& v) {
       // A rule that cannot be followed is refused with its reason.
       RepeatRule rule;
       // Refused either when the text does not parse or when SetRepeat rejects the rule; in the
       // latter case SetRepeat may have filled t.refusal with the reason.
       return ParseRule(Text(v), rule) && t.task->SetRepeat(rule, &t.refusal);
     },
     // The replaced rule goes back even when it cannot be followed: it came from the store.
     [](Target& t, const Value& v) {
       RepeatRule rule;
       // Goes through RestoreRepeat instead of SetRepeat, so it skips whatever checks SetRepeat
       // applies.
       return ParseRule(Text(v), rule) && t.task->RestoreRepeat(rule);
     }},
    {140, right_name::kTaskConfig, Block::kInteger, Render::kDuration,
     "Task Time Limit - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Time Limit - Update Rejected", "Task Time Limit Changed From",
     [](Target& t) -> Value { return t.task->Control.timeLimit; },
     [](Target& t, const Value& v) { return t.task->SetTimeLimit(Int(v)); }},
    {141, right_name::kTaskConfig, Block::kInteger, Render::kNumber,
     "Task Retries - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Retries - Update Rejected", "Task Retries Changed From",
     [](Target& t) -> Value { return t.task->Control.retries; },
     [](Target& t, const Value& v) { return t.task->SetRetries(Int(v)); }},
    {142, right_name::kTaskConfig, Block::kInteger, Render::kDuration,
     "Task Retry Delay - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Retry Delay - Update Rejected", "Task Retry Delay Changed From",
     [](Target& t) -> Value { return t.task->Control.retryDelay; },
     [](Target& t, const Value& v) { return t.task->SetRetryDelay(Int(v)); }},
    {143, right_name::kTaskConfig, Block::kText, Render::kText,
     "Task Waits For - Current Value Mismatch - Update Rejected",
     "Unable to Reset Task Waits For - Update Rejected", "Task Waits For Changed From",
     [](Target& t) -> Value { return AfterText(t.task->Control.after); },
     [](Target& t, const Value& v) {
       // A list that names the task itself, a task that does not exist, or makes a cycle is
       // refused with its reason.
       std::vector<TaskRef> after;
       if (!ParseAfterText(Text(v), after, &t.refusal)) return false;
       // AfterFault returns an empty string when the list is acceptable; the task itself is
       // identified by its queue id and task id. Assigning the result replaces anything
       // ParseAfterText wrote, so refusal ends up empty exactly when the list passed the check.
       t.refusal = AfterFault(Manager(t), {t.queue->QueueId.Value, t.task->TaskId.Value}, after);
       // SetAfter is reached only when AfterFault reported no fault.
       return t.refusal.empty() && t.task->SetAfter(after);
     },
     // The replaced list goes back as it was, whatever became of the tasks it names.
     [](Target& t, const Value& v) {
       std::vector<TaskRef> after;
       // ParseAfterText is called without a refusal pointer and AfterFault is skipped, so the
       // stored list is restored even if the tasks it names have changed since.
       return ParseAfterText(Text(v), after) && t.task->SetAfter(after);
     }},
};

#undef SELVANE_DIRECT_FLAG
#undef SELVANE_USER_RIGHT

// Formats a value for the change event. For example, kNumber with 30 gives "30", kOnOff with true
// gives "On", and kQueueType with false gives "Standard".
std::string Rendered(Render render, const Value& value) {
  switch (render) {
    case Render::kNumber:
      return std::to_string(Int(value));
    case Render::kOnOff:
      return Flag(value) ? "On" : "Off";
    // The basis item is on for "Day".
    case Render::kBasis:
      return Flag(value) ? "Day" : "Task";
    case Render::kTime:
      return FormatPackedTime(Int(value));
    case Render::kDate:
      return FormatPackedDate(Int(value), false);
    case Render::kQueueType:
      return Flag(value) ? "Shared" : "Standard";
    case Render::kDuration:
      return DurationText(Int(value));
    case Render::kQueueStatus: {
      // A local status item used only to look up the display name of the status number.
      TOVNQueueStatus names;
      return names.GetMemberName(Int(value));
    }
    default:
      // Handles kText values and any other render not listed above; UpdateSetting never calls
      // Rendered with kNone.
      return Text(value);
  }
}

// Two values are the same setting value; a rule compares by its six fields.
bool SameValue(Block block, const Value& current, const Value& seen) {
  // For non-rule blocks, variant equality requires the same alternative and the same value. For
  // rules, both texts are parsed, and a text that fails to parse on either side counts as
  // different, which leads to a mismatch refusal.
  if (block != Block::kRule) return current == seen;
  RepeatRule a;
  RepeatRule b;
  return ParseRule(Text(current), a) && ParseRule(Text(seen), b) && a == b;
}

// Reads the value block of `kind`: the value the client last saw and the one it wants.
bool ReadValues(protocol::BlockReader& request, Block kind, Value& seen, Value& wanted) {
  // Reads one block of the given type and copies its old value into `seen` and its new value into
  // `wanted`; the alternative each variant takes follows the types of the block's fields.
  const auto take = [&](auto block) {
    if (!request.Read(block)) return false;
    seen = block.old_value;
    wanted = block.new_value;
    return true;
  };
  switch (kind) {
    case Block::kInteger:
      return take(protocol::URIV{});
    case Block::kFlag:
      return take(protocol::URBV{});
    // kText and kRule both travel as the string block; the rule text is only parsed later, by
    // SameValue and by the row's setter.
    default:
      return take(protocol::URSV{});
  }
}

}  // namespace

// One update block: what it acts on, how its events are logged and its answer codes.
struct TRequestHandler::UpdateTarget {
  // Only binds the scheduler; ResolveUpdateTarget fills the members, codes, events, prefix and
  // object afterwards.
  explicit UpdateTarget(TOVNSelvaneScheduler& app) : target{app} {}

  // Answers with the target's reject code and a URRB naming the object and the item, with the
  // reason passed through CutText; the result of the write is ignored.
  void Refuse(protocol::BlockWriter& reply, std::string_view reason) const {
    (void)reply.Write(reject, protocol::URRB{object, urm.item_number, CutText(reason)});
  }

  // The item number, and the first and second numbers that name the object, as read from the NMB
  // block.
  protocol::URM urm;
  Target target;
  std::span<const Member> members;
  const UpdateEvents* events = nullptr;  // of the target's settings
  std::string prefix;                    // of every event's text
  // The reply codes for a refusal and for an applied change; both are chosen per target by
  // ResolveUpdateTarget.
  uint16_t reject = 0;
  uint16_t accept = 0;
  int32_t object = 0;  // the number the answer names
  // True for the own-password target, where UpdateSetting compares the target user with the acting
  // user instead of checking a right.
  bool ownPassword = false;
};

// Runs one update block per NMB: reads its URM, records the peer address, resolves the target,
// then dispatches. Item 103 on a task target goes to UpdateTaskStatus; every other item is looked
// up in the resolved row table. A false result is left to HandleChanges, together with the
// invalid-request status it was given.
bool TRequestHandler::HandleUpdate(RequestState& state, protocol::BlockReader& request,
                                   protocol::BlockWriter& reply) {
  return HandleChanges(
      state, {status::kUpdateFailed, "Invalid Update Request", events::requests::kUpdateRequest},
      f::kind::kUpdate, "Update Operation Successful", request, reply,
      [&](const protocol::NMB& block) {
        UpdateTarget update(app_);
        if (!request.Read(block, update.urm)) return false;  // also "NMB Length Error"
        // Must be set before any setter runs, because the IP security row checks this address.
        update.target.peer = state.log.RemoteAddress;
        if (!ResolveUpdateTarget(block.target, update)) return false;
        return block.target == f::target::kUpdateTask && update.urm.item_number == 103
                   ? UpdateTaskStatus(state, update, request, reply)
                   : UpdateSetting(state, update, request, reply);
      });
}

// Fills the row table, event set, event prefix, reply codes and object number for the target. For
// example, a queue target with first_number 7 and second_number 0 gives the queue rows, the prefix
// "Queue # 7 : " and object 7; an unknown object or an unused number that is not zero gives false.
bool TRequestHandler::ResolveUpdateTarget(uint16_t target, UpdateTarget& update) {
  TOVNQueueManager& manager = app_.QueueManager();
  TOVNAccessRights& rights = app_.AccessRights();
  const protocol::URM& urm = update.urm;
  update.object = urm.first_number;
  switch (target) {
    case f::target::kUpdateSystem:
      // The system target names no object, so both numbers must be zero.
      if (urm.first_number != 0 || urm.second_number != 0) return false;
      update.members = kSystemMembers;
      update.events = &events::update::kSystem;
      update.reject = code::kSystemRejected;
      update.accept = code::kSystemApplied;
      return true;
    case f::target::kUpdateQueue:
      // The lookup runs first, and then either a non-zero second number or a missing queue rejects
      // the request.
      update.target.queue = manager.FindQueue(urm.first_number);
      if (urm.second_number != 0 || update.target.queue == nullptr) return false;
      update.members = kQueueMembers;
      update.events = &events::update::kQueue;
      update.prefix = "Queue # " + std::to_string(urm.first_number) + " : ";
      update.reject = code::kQueueRejected;
      update.accept = code::kQueueApplied;
      return true;
    case f::target::kUpdateUser:
    case f::target::kUpdateOwnPassword:
      update.target.user = rights.UserById(urm.first_number);
      if (urm.second_number != 0 || update.target.user == nullptr) return false;
      // The own-password target changes the password hash of the acting user only.
      update.ownPassword = target == f::target::kUpdateOwnPassword;
      // The own-password target only accepts item 203, the password row, so it cannot reach the
      // other user settings.
      if (update.ownPassword && urm.item_number != 203) return false;
      update.members = kUserMembers;
      update.events = &events::update::kUser;
      // The prefix names the user by login name, unlike the number-based queue and task prefixes.
      update.prefix = "User = " + update.target.user->UserName.Value.str() + " : ";
      update.reject = code::kUserRejected;
      update.accept = code::kUserApplied;
      return true;
    case f::target::kUpdateTask:
      update.target.queue = manager.FindQueue(urm.first_number);
      if (update.target.queue == nullptr) return false;
      update.target.task = update.target.queue->FindTask(urm.second_number);
      if (update.target.task == nullptr) return false;
      update.members = kTaskMembers;
      update.events = &events::update::kTask;
      update.prefix = "Task # " + std::to_string(urm.second_number) + " : ";
      update.reject = code::kTaskRejected;
      update.accept = code::kTaskApplied;
      // Replaces the queue number set above, so replies and the task-status handlers name the task
      // number.
      update.object = urm.second_number;
      return true;
    default:
      return false;  // "Invalid Update Request Target"
  }
}

// Logs to the request's main log at once, choosing the event from the item number and the outcome
// and putting the target's prefix before the text.
void TRequestHandler::LogUpdate(const RequestState& state, const UpdateTarget& update,
                                UpdateOutcome outcome, const std::string& text) {
  LogEvent(state.log, update.events->Event(update.urm.item_number, outcome), update.prefix + text);
}

// Like LogUpdate, but writes to the request's change log; it is used only for changes that the
// request's undo list can take back.
void TRequestHandler::LogChange(RequestState& state, const UpdateTarget& update,
                                const std::string& text) {
  LogEvent(state.ChangeLog(), update.events->Event(update.urm.item_number, UpdateOutcome::kChanged),
           update.prefix + text);
}

// Handles a change of task status. The required right depends on the wanted status: cancelled
// needs the cancel right, aborted needs the abort right, and any other status needs the task
// status right.
bool TRequestHandler::UpdateTaskStatus(RequestState& state, UpdateTarget& update,
                                       protocol::BlockReader& request,
                                       protocol::BlockWriter& reply) {
  // Cancel and abort need their own rights and go through the queue.
  Value seen;
  Value wanted;
  if (!ReadValues(request, Block::kInteger, seen, wanted)) return false;
  const int32_t next = Int(wanted);
  const std::string_view right = next == task_status::kCancelled ? right_name::kTaskCancel
                                 : next == task_status::kAborted ? right_name::kTaskAbort
                                                                 : right_name::kTaskStatus;
  // A missing right answers with a refusal and returns false, whereas a mismatch or a failed
  // change returns true after its refusal.
  if (!state.user.HasRight(right)) {
    update.Refuse(reply, kNoUpdateRight);
    return false;
  }
  TOVNTaskDetails& task = *update.target.task;
  // The before-abort callback, when set, runs with the queue id and task number before the seen
  // status is compared, so it also runs for an abort that is then refused as a mismatch.
  if (next == task_status::kAborted && before_abort_) {
    before_abort_(update.target.queue->QueueId.Value, update.object);
  }
  const int32_t current = task.Status.Value;
  // Only the status itself is compared; run status and run end date and time are not part of the
  // check.
  if (current != Int(seen)) {
    const std::string text = "Task Status - Current Value Mismatch - Update Rejected";
    update.Refuse(reply, text);
    LogUpdate(state, update, UpdateOutcome::kMismatch, text);
    return true;
  }
  std::string done;
  std::string refused;
  // An abort cannot be taken back: its process has ended.
  if (next != task_status::kAborted) {
    // These four items are saved before the change so the undo list can put them back; an abort
    // skips this because it cannot be taken back.
    for (TOVNConfigData* item : std::initializer_list<TOVNConfigData*>{
             &task.Status, &task.RunStatus, &task.RunEndDate, &task.RunEndTime}) {
      state.undo.Keep(*item);
    }
    // A cancel drops a pending retry.
    state.undo.Add([&task, control = task.Control] { task.RestoreControl(control); });
  }
  if (next == task_status::kCancelled) {
    done = "Task Cancelled";
    refused = "Unable to Cancel Task - Update Rejected";
    // A failed cancel clears `done`, which sends the refused text below; the same is done for a
    // failed abort.
    if (!update.target.queue->CancelTask(update.object)) done.clear();
  } else if (next == task_status::kAborted) {
    done = "Task Aborted";
    refused = "Unable to Abort Task - Update Rejected";
    if (!update.target.queue->AbortTask(update.object)) done.clear();
  } else {
    refused = "Unable to Reset Task Status - Update Rejected";
    // The event names both statuses by their member names, taken from the status item.
    if (task.SetStatus(next)) {
      done = "Task Status Changed From \"" + task.Status.GetMemberName(current) + "\" to \"" +
             task.Status.GetMemberName(next) + "\"";
    }
  }
  if (done.empty()) {
    update.Refuse(reply, refused);
    LogUpdate(state, update, UpdateOutcome::kUnable, refused);
  } else {
    // The result of the write is not checked.
    reply.Write(update.accept, protocol::UARB{update.object, update.urm.item_number});
    // An abort is told at once: it is not taken back, its process has ended.
    if (next == task_status::kAborted) {
      LogUpdate(state, update, UpdateOutcome::kChanged, done);
    } else {
      LogChange(state, update, done);
    }
  }
  return true;
}

// Applies one setting change in a fixed order: find the row, read the value block, check the
// right, compare the current value with the seen one, call the setter, then register an undo and
// log the change. The values are read before the right check, so the value block is consumed even
// when the request is refused.
bool TRequestHandler::UpdateSetting(RequestState& state, UpdateTarget& update,
                                    protocol::BlockReader& request, protocol::BlockWriter& reply) {
  const Member* member = nullptr;
  // The loop does not stop at a match, so the last matching row is kept; with unique item numbers
  // this is the only match.
  for (const Member& row : update.members) {
    if (row.item == update.urm.item_number) member = &row;
  }
  // An item number that is not in the target's table makes the whole block invalid.
  if (member == nullptr) return false;
  Value seen;
  Value wanted;
  if (!ReadValues(request, member->block, seen, wanted)) return false;
  Target& target = update.target;
  const bool allowed =
      update.ownPassword ? target.user == state.user.User() : state.user.HasRight(member->right);
  if (!allowed) {
    update.Refuse(reply, kNoUpdateRight);
    return false;
  }
  // Read before the setter runs: this is both the value the undo puts back and the old value shown
  // in the change event.
  const Value current = member->get(target);
  if (!SameValue(member->block, current, seen)) {
    update.Refuse(reply, member->mismatch);
    LogUpdate(state, update, UpdateOutcome::kMismatch, std::string(member->mismatch));
  } else if (!member->set(target, wanted)) {
    std::string text(member->unable);
    // Only the queue task folder row, item 53 with a queue and no task, adds the queue's result
    // text to the refusal.
    if (target.queue != nullptr && target.task == nullptr && member->item == 53) {
      text += std::string(kParagraph) + target.queue->ResultText();
    }
    // Adds the reason a setter left in the target, such as an IP lockout, a rule the task refuses,
    // or a fault in the waits-for list.
    if (!target.refusal.empty()) text += std::string(kParagraph) + target.refusal;
    update.Refuse(reply, text);
    LogUpdate(state, update, UpdateOutcome::kUnable, text);
  } else {
    // The undo keeps a pointer into the static row table, its own copy of the target and the
    // replaced value; it calls the row's restore when it has one and its setter otherwise, and
    // ignores the result.
    state.undo.Add([member, target, current]() mutable {
      (member->restore != nullptr ? member->restore : member->set)(target, current);
    });
    reply.Write(update.accept, protocol::UARB{update.object, update.urm.item_number});
    std::string text(member->changed);
    // The password row uses kNone, so its event is only the changed text, with no values.
    if (member->render != Render::kNone) {
      text += " \"" + Rendered(member->render, current) + "\" to \"" +
              Rendered(member->render, wanted) + "\"";
    }
    LogChange(state, update, text);
  }
  // A mismatch or a failed setter still returns true, because the reply already carries the
  // refusal for this item.
  return true;
}

}  // namespace selvane
