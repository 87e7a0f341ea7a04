#pragma once
// Every event this system writes to its event log, each once: its category, number, severity and
// fixed text. Writers name an entry here instead of repeating its number, so that a number is
// decided in one place. Constants and lookups only; usable from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "crypto/store_key.h"
#include "model/log_format.h"

namespace selvane {

// How an event's message is made from its entry's text.
enum class EventText : uint8_t {
  kWhole,      // the text is the whole message
  kBeginning,  // the text begins the message; the writer adds the rest
  kWriters,    // the writer makes the whole message (an error's own text, or a text that opens
               // with something variable); the entry's text is empty
};

// One event. Intentionally copyable.
struct EventEntry {
  LogCategory category;
  int32_t number;
  LogSeverity severity;
  std::string_view text;
  EventText form = EventText::kWhole;

  // The message: the entry's text followed by `rest` (the variable part, or for kWriters the
  // whole message).
  std::string Message(std::string_view rest = {}) const {
    std::string message(text);
    message += rest;
    return message;
  }
};

namespace events {

using enum LogCategory;
using enum LogSeverity;
using enum EventText;

// The application object: activation, deactivation and its failures. The daemon and the
// Configuration Utility write the same numbers with texts of their own.
namespace activation {
inline constexpr EventEntry kServiceBegins{kCoreAudit, 1, kInformation,
                                           "Begin SelvaneScheduler Service Activation"};
inline constexpr EventEntry kUtilityBegins{kCoreAudit, 1, kInformation,
                                           "Begin Configuration Applet Execution"};
inline constexpr EventEntry kServiceActivated{kCoreAudit, 2, kSuccess,
                                              "SelvaneScheduler Activated Successfully"};
inline constexpr EventEntry kUtilityActivated{kCoreAudit, 2, kSuccess,
                                              "Configuration Applet Activated"};
inline constexpr EventEntry kServiceSuspended{kCoreAudit, 99, kInformation,
                                              "SelvaneScheduler Service Suspended"};
inline constexpr EventEntry kUtilityCompleted{kCoreAudit, 99, kInformation,
                                              "Configuration Applet Completed"};
inline constexpr EventEntry kCheckpointDeferred{kCoreAudit, 68, kWarning,
                                                "Store Checkpoint Deferred - ", kBeginning};
inline constexpr EventEntry kBackupFailed{kCoreAudit, 68, kWarning,
                                          "Failed Configuration Backup - ", kBeginning};
// After kBackupFailed: a backup was made again in the backup folder (the rest names it).
inline constexpr EventEntry kBackupsResumed{kCoreAudit, 68, kInformation,
                                            "Configuration Backups Made Again In ", kBeginning};
// The store file could not be replaced by a checkpoint: changes are refused until it can be.
inline constexpr EventEntry kStoreNotReplaced{
    kCoreAudit, 68, kFailure, "Store File Cannot Be Replaced - Changes Refused - ", kBeginning};
inline constexpr EventEntry kStoreReplacedAgain{kCoreAudit, 68, kInformation,
                                                "Store File Replaced Again - Changes Accepted"};
inline constexpr EventEntry kAccessRightsLoaded{kCoreAudit, 200, kInformation,
                                                "Access Rights Initialized"};
inline constexpr EventEntry kQueueManagerLoaded{kCoreAudit, 300, kInformation,
                                                "Queue Manager Initialized"};
inline constexpr EventEntry kQueuesLoaded{kCoreAudit, 400, kInformation,
                                          "Queue Manager Queues Initialized"};
inline constexpr EventEntry kBackupManagerLoaded{kCoreAudit, 500, kInformation,
                                                 "Backup Manager Initialized"};
inline constexpr EventEntry kFailed{kExceptions, 11, kFailure,
                                    "Failed SelvaneScheduler Initialization - ", kBeginning};
}  // namespace activation

// The daemon's host: start, stop, timers, connections and the files it finds open to others.
namespace service {
// The activation's failure, or the listener's.
inline constexpr EventEntry kStartFailed{kExceptions, 110, kFailure, {}, kWriters};
inline constexpr EventEntry kStopSaveFailed{kExceptions, 111, kFailure, {}, kWriters};
inline constexpr EventEntry kStartDelayExpired{kCoreAudit, 2, kSuccess,
                                               "Startup Delay Expired - Polling Begins"};
inline constexpr EventEntry kListening{kCoreAudit, 3, kInformation,
                                       "Listening For Remote Requests On ", kBeginning};
inline constexpr EventEntry kBaseScanChanged{kCoreAudit, 4, kInformation, "Base Scan Interval Now ",
                                             kBeginning};
inline constexpr EventEntry kAcceptFailing{kExceptions, 96, kWarning,
                                           "Unable To Accept Connections - ", kBeginning};
inline constexpr EventEntry kAcceptingAgain{kExceptions, 97, kInformation,
                                            "Accepting Connections Again - ", kBeginning};
inline constexpr EventEntry kStoreKeyShared{kSecurity, 98, kWarning, store_key::kSharedText,
                                            kBeginning};
inline constexpr EventEntry kRunKeyShared{
    kSecurity, 98, kWarning, "Run Token Key File Is Open To Other Users - ", kBeginning};
inline constexpr EventEntry kSettingsShared{kSecurity, 98, kWarning,
                                            "Settings File Is Open To Other Users - ", kBeginning};
inline constexpr EventEntry kTasksShareTheAccount{
    kSecurity, 98, kWarning,
    "Tasks Run As The Service's User And Can Read Its Store, Keys And Logs - Let Only Trusted "
    "Users Schedule Tasks, Or Set TaskUser"};
inline constexpr EventEntry kRunKeyUnavailable{kSecurity, 99, kWarning, {}, kWriters};
inline constexpr EventEntry kCertificateExpiring{kSecurity, 98, kWarning, {}, kWriters};
inline constexpr EventEntry kMetricsOpen{kSecurity, 98, kWarning,
                                         "Metrics Are Served To Every Address - ", kBeginning};
inline constexpr EventEntry kStopWithTasksRunning{
    kTaskAudit, 999, kWarning, "Stopping Service With At Least One Task Currently Executing"};
}  // namespace service

// The scan: launches, registrations, the cluster's outages and the scan's own failures.
namespace scan {
inline constexpr EventEntry kLaunched{kTaskAudit, 1, kSuccess, "Launched Task #", kBeginning};
inline constexpr EventEntry kLaunchFailed{kExceptions, 150, kFailure,
                                          "Failed Task Execute - rc = ", kBeginning};
inline constexpr EventEntry kRegistrationFailed{
    kExceptions, 151, kFailure, "Failed Executing Task Registration - ", kBeginning};
inline constexpr EventEntry kSaveFailed{kExceptions, 153, kFailure, "Failed Configuration Save - ",
                                        kBeginning};
// An error raised while saving.
inline constexpr EventEntry kSaveError{kExceptions, 153, kFailure, {}, kWriters};
inline constexpr EventEntry kClusterUnavailable{
    kExceptions, 154, kFailure, "Shared Queue Tasks Wait - Slurm Unavailable - ", kBeginning};
inline constexpr EventEntry kClusterBack{kExceptions, 155, kInformation,
                                         "Shared Queue Tasks Resume - Slurm Available Again"};
// An error raised by a scan step.
inline constexpr EventEntry kScanError{kExceptions, 197, kFailure, {}, kWriters};
}  // namespace scan

// The tasks' runs and their ends: completion, time limits, retries, repetition, purging.
namespace runs {
// Opens with the run status name: "Completed Task # 42 on Queue #1".
inline constexpr EventEntry kEnded{kTaskAudit, 1312, kSuccess, {}, kWriters};
// Written by the repetition and by the add-new request.
inline constexpr EventEntry kScheduled{kTaskAudit, 1311, kSuccess, "Scheduled Task # ", kBeginning};
inline constexpr EventEntry kChainEnded{kTaskAudit, 1314, kWarning, "Repeating Task # ",
                                        kBeginning};
inline constexpr EventEntry kTimeLimit{kTaskAudit, 1315, kWarning, "Task # ", kBeginning};
inline constexpr EventEntry kRetried{kTaskAudit, 1316, kInformation, "Task # ", kBeginning};
inline constexpr EventEntry kCancelledAfter{kTaskAudit, 1317, kWarning, "Task # ", kBeginning};
inline constexpr EventEntry kPurged{kTaskAudit, 1400, kInformation, "Task # ", kBeginning};
inline constexpr EventEntry kRunningOnLoad{kTaskAudit, 137, kWarning, "Task #", kBeginning};
// A run whose start was stored but which was never launched: the daemon stopped between the two.
inline constexpr EventEntry kNotLaunched{kTaskAudit, 1318, kWarning, "Task # ", kBeginning};
inline constexpr EventEntry kSemaphoreEraseFailed{
    kExceptions, 1999, kFailure, "Failed Task Semaphore Erase Exception - ", kBeginning};
}  // namespace runs

// Request handling: what arrives, who is refused, and what each kind of request did.
namespace requests {
inline constexpr EventEntry kInvalidContent{kSecurity, 93, kFailure,
                                            "Invalid HTTP Message Content"};
inline constexpr EventEntry kOversizedContent{kSecurity, 94, kFailure,
                                              "Oversized HTTP Message Content (", kBeginning};
inline constexpr EventEntry kPartialHeader{kExceptions, 95, kFailure,
                                           "Partial Read Of HTTP Message Header"};
inline constexpr EventEntry kInvalidHeader{kSecurity, 95, kFailure,
                                           "Invalid HTTP Message Header Format"};
// An error raised while a request was handled or answered.
inline constexpr EventEntry kError{kCoreAudit, 1999, kFailure, {}, kWriters};
// A change whose save failed: the refusal's status text and the cause.
inline constexpr EventEntry kChangeNotSaved{kExceptions, 1997, kFailure, {}, kWriters};

// The condensed events of refused and unauthenticated requests; each opens with its count.
inline constexpr EventEntry kCondensed{kSecurity, 1093, kFailure, {}, kWriters};
inline constexpr EventEntry kBudgetRefusals{kSecurity, 1094, kFailure, {}, kWriters};
inline constexpr EventEntry kBudgetSpent{kSecurity, 1095, kFailure, {}, kWriters};
inline constexpr EventEntry kLockoutRefusals{kSecurity, 1096, kFailure, {}, kWriters};
inline constexpr EventEntry kLockout{kSecurity, 1097, kFailure, {}, kWriters};

// A request of kind 1 to 5 (logon, synch, update, add new, purge) that failed after its sender
// was authenticated; the writer adds the status text and a closing quotation mark.
inline constexpr EventEntry kFailed[] = {
    {kExceptions, 1098, kFailure, "Logon Attempt Failed : Info = \"", kBeginning},
    {kExceptions, 1198, kFailure, "Synch Request Failed : Info = \"", kBeginning},
    {kExceptions, 1298, kFailure, "Update Request Failed : Info = \"", kBeginning},
    {kExceptions, 1398, kFailure, "Add New Request Failed : Info = \"", kBeginning},
    {kExceptions, 1498, kFailure, "Purge Request Failed : Info = \"", kBeginning},
};
// A request of kind 1 to 5 whose sender was not authenticated; completed as above.
inline constexpr EventEntry kRefused[] = {
    {kSecurity, 1099, kFailure, "Authentication Failed For Logon Attempt By User : Info = \"",
     kBeginning},
    {kSecurity, 1199, kFailure, "Authentication Failed For Synch Request From User : Info = \"",
     kBeginning},
    {kSecurity, 1299, kFailure, "Authentication Failed For Update Request From User : Info = \"",
     kBeginning},
    {kSecurity, 1399, kFailure, "Authentication Failed For AddNew Request From User : Info = \"",
     kBeginning},
    {kSecurity, 1499, kFailure, "Authentication Failed For Purge Request From User : Info = \"",
     kBeginning},
};

// The trace of each kind of request as it arrives.
inline constexpr EventEntry kLogonRequest{kHttpTrace, 1000, kInformation, "Logon Request"};
inline constexpr EventEntry kSynchRequest{kHttpTrace, 1100, kInformation, "Synch Request"};
inline constexpr EventEntry kUpdateRequest{kHttpTrace, 1200, kInformation, "Update Request"};
inline constexpr EventEntry kAddNewRequest{kHttpTrace, 1300, kInformation, "Add New Request"};
inline constexpr EventEntry kPurgeRequest{kHttpTrace, 1400, kInformation, "Manual Purge Request"};

inline constexpr EventEntry kLoggedOn{kUserAudit, 1000, kSuccess, "Successful Logon"};

// What a synch request answered. Numbers 8 and 9 each serve two targets.
inline constexpr EventEntry kQueueManagerSynched{kHttpTrace, 1, kSuccess,
                                                 "Queue Manager Synchronized"};
inline constexpr EventEntry kQueuesSynched{kHttpTrace, 2, kSuccess, "Queue Details Synchronized"};
inline constexpr EventEntry kQueueTasksSynched{kHttpTrace, 3, kSuccess, "Queue Tasks Synchronized"};
inline constexpr EventEntry kCommandListSynched{kHttpTrace, 4, kSuccess,
                                                "Queue Command List Synchronized"};
inline constexpr EventEntry kUsersSynched{kHttpTrace, 5, kSuccess, "User Rights Synchronized"};
inline constexpr EventEntry kTasksSynched{kHttpTrace, 6, kSuccess, "Task Details Synchronized"};
inline constexpr EventEntry kQueueTypesSynched{kHttpTrace, 7, kSuccess, "Queue Types Synchronized"};
inline constexpr EventEntry kClusterStateSynched{kHttpTrace, 8, kSuccess,
                                                 "Cluster State Synchronized"};
inline constexpr EventEntry kTaskPageSynched{kHttpTrace, 8, kSuccess,
                                             "Queue Task Page Synchronized"};
inline constexpr EventEntry kTaskControlSynched{kHttpTrace, 9, kSuccess,
                                                "Task Run Control Synchronized"};
inline constexpr EventEntry kTaskOutputSynched{kHttpTrace, 9, kSuccess, "Task Output Synchronized"};
inline constexpr EventEntry kWaitReasonsSynched{kHttpTrace, 10, kSuccess,
                                                "Task Wait Reasons Synchronized"};
inline constexpr EventEntry kTriggerTimesSynched{kHttpTrace, 11, kSuccess,
                                                 "Task Next Trigger Times Synchronized"};
inline constexpr EventEntry kOutputReadRefused{kUserAudit, 1191, kFailure,
                                               "Rejected Output Read For Task # ", kBeginning};

// Add-new and purge requests. A scheduled task is runs::kScheduled.
inline constexpr EventEntry kAddTaskRefused{kCoreAudit, 1391, kFailure,
                                            "Rejected Add New Task For Queue #", kBeginning};
inline constexpr EventEntry kQueueAdded{kCoreAudit, 1313, kSuccess, "Added Queue # ", kBeginning};
inline constexpr EventEntry kAddQueueRefused{kCoreAudit, 1393, kFailure, "Rejected Add Queue"};
inline constexpr EventEntry kUserAdded{kUserAudit, 1312, kSuccess, "Add User = ", kBeginning};
inline constexpr EventEntry kAddUserRefused{kUserAudit, 1392, kFailure,
                                            "Rejected Add User = ", kBeginning};
inline constexpr EventEntry kPurgeDone{kCoreAudit, 1400, kSuccess,
                                       "Successful Completed Task Purge"};
}  // namespace requests

// The Configuration Utility's own events.
namespace config_utility {
// The load failure text.
inline constexpr EventEntry kLoadFailed{kCoreAudit, 99, kFailure, {}, kWriters};
inline constexpr EventEntry kPasswordSet{kCoreAudit, 103, kInformation,
                                         "Configuration Applet Password Has Been Set."};
inline constexpr EventEntry kPasswordCleared{
    kCoreAudit, 125, kInformation,
    "Password has been cleared - save configuration changes to make permanent."};
// The lock's or the save's failure text.
inline constexpr EventEntry kSaveFailed{kExceptions, 199, kFailure, {}, kWriters};
inline constexpr EventEntry kQueueCreationFailed{kExceptions, 195, kFailure,
                                                 "Failed Queue Creation - ", kBeginning};
// The access rights' failure text.
inline constexpr EventEntry kClearRefused{kExceptions, 190, kFailure, {}, kWriters};
// The writer adds the name and kUserAddedEnd.
inline constexpr EventEntry kUserAdded{kUserAudit, 102, kSuccess, "New User = ", kBeginning};
inline constexpr std::string_view kUserAddedEnd = " Successfully Added";
inline constexpr EventEntry kUserAddFailed{kExceptions, 182, kFailure, "Failed User Add - ",
                                           kBeginning};
inline constexpr EventEntry kUserDeleted{kUserAudit, 109, kSuccess, "Deleted User = ", kBeginning};
inline constexpr EventEntry kUserReinstated{kUserAudit, 109, kSuccess,
                                            "Reinstated User = ", kBeginning};
}  // namespace config_utility

// Every entry above, for checks over the whole catalogue.
std::span<const EventEntry* const> AllEvents();

}  // namespace events

// The events of one setting that an update request changes: when the value the client saw is no
// longer current, when the setter refuses the new value, and when the value is changed. The
// update handler makes their messages from its own texts of the setting.
struct UpdateItemEvents {
  int32_t item;
  int32_t mismatch;
  int32_t unable;  // 0: the setting takes any value of its type
  int32_t changed;
};

enum class UpdateOutcome : uint8_t { kMismatch, kUnable, kChanged };

// The events of the settings of one kind of object, all of one category.
struct UpdateEvents {
  LogCategory category;
  std::span<const UpdateItemEvents> items;

  // The row of `item`; nullptr when the object has no such setting.
  const UpdateItemEvents* Find(int32_t item) const;
  // The event of `item` for `outcome` (number 0 when there is no such setting); the writer
  // makes the message.
  EventEntry Event(int32_t item, UpdateOutcome outcome) const;
};

namespace events::update {
inline constexpr UpdateItemEvents kSystemItems[] = {
    {1, 1280, 1290, 1210},  {2, 1281, 1291, 1211},  {3, 1282, 1292, 1212},  {4, 1283, 1293, 1213},
    {5, 1284, 1294, 1214},  {6, 1285, 1295, 1215},  {7, 1286, 1296, 1216},  {8, 1287, 1297, 1217},
    {9, 1288, 0, 1218},     {10, 1288, 0, 1218},    {11, 1288, 0, 1218},    {12, 1288, 0, 1218},
    {13, 1288, 0, 1218},    {14, 1288, 0, 1218},    {15, 1288, 0, 1218},    {16, 1288, 0, 1218},
    {17, 1283, 1293, 1213}, {20, 1289, 0, 1219},    {21, 1289, 0, 1219},    {22, 1289, 0, 1219},
    {23, 1289, 1299, 1219}, {24, 1289, 0, 1219},    {25, 1289, 0, 1219},    {26, 1289, 1299, 1219},
    {27, 1289, 1299, 1219}, {28, 1289, 1299, 1219}, {29, 1289, 1299, 1219},
};
inline constexpr UpdateItemEvents kQueueItems[] = {
    {51, 1250, 1255, 1225}, {52, 1251, 1256, 1226}, {53, 1252, 1257, 1227},
    {54, 1253, 1258, 1228}, {56, 1254, 1259, 1229},
};
// The own-password target writes these too.
inline constexpr UpdateItemEvents kUserItems[] = {
    {202, 1260, 1270, 1220}, {203, 1261, 1271, 1221}, {204, 1262, 1272, 1222},
    {205, 1263, 1273, 1223}, {206, 1264, 1274, 1224}, {207, 1264, 1274, 1224},
    {208, 1264, 1274, 1224}, {209, 1264, 1274, 1224}, {200, 1264, 1274, 1224},
    {211, 1264, 1274, 1224}, {212, 1264, 1274, 1224}, {213, 1264, 1274, 1224},
    {214, 1264, 1274, 1224}, {215, 1267, 1274, 1224}, {216, 1264, 1274, 1224},
};
// Item 103, the status, also tells of cancels and aborts.
inline constexpr UpdateItemEvents kTaskItems[] = {
    {101, 1281, 1291, 1211}, {103, 1280, 1290, 1210}, {104, 1282, 1292, 1212},
    {105, 1283, 1293, 1213}, {106, 1284, 1294, 1214}, {109, 1285, 1295, 1215},
    {110, 1286, 1296, 1216}, {111, 1287, 1297, 1217}, {112, 1288, 1298, 1218},
    {140, 1230, 1234, 1240}, {141, 1231, 1235, 1241}, {142, 1232, 1236, 1242},
    {143, 1233, 1237, 1243},
};

inline constexpr UpdateEvents kSystem{kCoreAudit, kSystemItems};
inline constexpr UpdateEvents kQueue{kCoreAudit, kQueueItems};
inline constexpr UpdateEvents kUser{kUserAudit, kUserItems};
inline constexpr UpdateEvents kTask{kTaskAudit, kTaskItems};

// The four tables, for checks over the whole catalogue.
std::span<const UpdateEvents* const> AllUpdateEvents();
}  // namespace events::update

}  // namespace selvane
