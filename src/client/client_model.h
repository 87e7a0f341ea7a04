#pragma once
// ClientModel: a remote client's local copy of the service: its settings and facts, the queues
// with their tasks and command files, the users, and the rights of the logged-on user. Only
// the replies of the service (reply_parser.h) fill and refresh it; every item taken from a
// reply is committed, so its CommittedValue is the value last received and an update can send
// it beside a new Value. The model owns every entry; used from one thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/linked_list.h"
#include "items/catalogue.h"
#include "items/ipv4_address.h"
#include "items/password.h"
#include "items/rqm_items.h"
#include "items/scheduler_rights.h"
#include "model/access_rights.h"
#include "model/wait_reasons.h"

namespace selvane {

// One task of a queue, one item per task field.
struct ClientTask {
  TOVNTaskId TaskId;
  TOVNTaskTitle Title;
  TOVNTaskStatus Status;
  TOVNTaskCommand Command;
  TOVNTaskParams Params;
  TOVNTaskPriority Priority;
  TOVNTaskSchedDate SchedDate;
  TOVNTaskSchedTime SchedTime;
  TOVNTaskTrigDate TrigDate;
  TOVNTaskTrigTime TrigTime;
  TOVNTaskTrigPath TrigPath;
  TOVNTaskRepeating Repeating;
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
  // Run control, from the run-control synchronization (RequestTaskControl); none until then,
  // and none from a service that predates it.
  TOVNTaskTimeLimit TimeLimit;
  TOVNTaskRetries Retries;
  TOVNTaskRetryDelay RetryDelay;
  TOVNTaskAfter After;
  // Retries made so far, and when the pending one starts (the service's local date and time;
  // 0 when none is pending).
  int32_t Attempt = 0;
  int32_t RetryDate = 0;
  int32_t RetryTime = 0;
};

// Newest first: the key of a task is 100000000 minus its id, in eight zero-padded digits.
std::string TaskKeyText(int32_t taskId);

// One queue with its tasks and the command files of its task folder.
struct ClientQueue {
  TOVNQueueId QueueId;
  TOVNQueueStatus Status;
  TOVNQueueRunStatus RunStatus;
  TOVNQueueTitle Title;
  TOVNQueuePoll Poll;
  TOVNQueueTaskFolder TaskFolder;
  // Standard until the service says otherwise; a service without queue types runs every
  // queue as a Standard one.
  TOVNQueueType Type;
  TOVNFileVersionNumber Version;
  TOLinkedList<ClientTask> Tasks;
  // In the order the service listed them.
  std::vector<std::string> CommandFiles;
  // Grows whenever a reply adds or removes a task of this queue (TaskRows) or changes any
  // task (TaskValues, which also grows with TaskRows): a view compares them with the values
  // it last saw to know whether to rebuild its rows, repaint them, or do nothing.
  uint64_t TaskRows = 0;
  uint64_t TaskValues = 0;

  ClientTask* FindTask(int32_t taskId);
  // Empties the task list, as a view sees it (both counters grow).
  void ClearTasks();
};

// Whether the cluster that runs the Shared queues' tasks is out of reach, since when (the
// service's local packed date and time) and why.
struct ClientClusterState {
  bool Unreachable = false;
  int32_t SinceDate = 0;
  int32_t SinceTime = 0;
  std::string Cause;
};

// A window of one run's output, from the last output synchronization.
struct ClientRunOutput {
  // What was asked: the reply must answer this task, from this offset.
  int32_t QueueId = 0;
  int32_t TaskId = 0;
  int32_t Offset = 0;
  // What came: the run (0 when the task has no output kept), the kept runs, the output's size
  // when the reply was made, whether the run still writes, and the bytes from Offset.
  int32_t Run = 0;
  int32_t FirstRun = 0;
  int32_t LastRun = 0;
  int32_t Size = 0;
  bool Writing = false;
  std::string Data;
  bool Answered = false;
};

// The head of the last task page received.
struct ClientTaskPage {
  int32_t QueueId = 0;
  int32_t ChangeMark = 0;
  int32_t TaskCount = 0;
  int32_t Listed = 0;
  // Where the next page starts; 0 when this page reached the end.
  int32_t NextTask = 0;
  bool Answered = false;
};

// Why tasks of one queue wait, from the last wait reasons synchronization: by task id, each
// task's reasons in the order the service gives them (none: due at its next pass).
struct ClientWaitReasons {
  int32_t QueueId = 0;
  std::map<int32_t, std::vector<WaitReason>> Tasks;
};

// The next trigger times of one task, from the last such synchronization, and why the list
// stops (empty: the chain goes on).
struct ClientNextTriggers {
  int32_t QueueId = 0;
  int32_t TaskId = 0;
  NextTriggers Next;
  bool Answered = false;
};

// The key of a queue: its id in five zero-padded digits.
std::string QueueKeyText(int32_t queueId);

class ClientModel {
 public:
  ClientModel() = default;
  ClientModel(const ClientModel&) = delete;
  ClientModel& operator=(const ClientModel&) = delete;

  // Service settings.
  TOVNSystemPoll SystemPoll;
  TOVNDefQueuePoll DefQueuePoll;
  TOVNStartUpDelay StartUpDelay;
  TOVNMaxRunning MaxRunning;
  TOVNIPSecurity IPSecurity;
  TOVNBackupOnStart BackupOnStart;
  TOVNBackupCycle BackupCycle;
  TOVNDefaultTaskFolder DefaultTaskFolder;
  TOVNBackupFolder BackupFolder;
  TOVNLogSecurity LogSecurity;
  TOVNLogExceptions LogExceptions;
  TOVNLogCoreAudit LogCoreAudit;
  TOVNLogUserAudit LogUserAudit;
  TOVNLogTaskAudit LogTaskAudit;
  TOVNLogHttpAudit LogHttpAudit;
  TOVNLogBTSAudit LogBTSAudit;
  TOVNLogHttpTrace LogHttpTrace;
  TOVNPurgeTasks PurgeTasks;
  TOVNPurgeTasksAuto PurgeTasksAuto;
  TOVNPurgeArchive PurgeArchive;
  TOVNPurgeOnTaskEnd PurgeOnTaskEnd;
  TOVNPurgeKeepBasis PurgeKeepBasis;
  TOVNPurgeTimeOfDay PurgeTimeOfDay;
  TOVNPurgeKeepAbort PurgeKeepAbort;
  TOVNPurgeKeepCancel PurgeKeepCancel;
  TOVNPurgeKeepDone PurgeKeepDone;
  TOVNPurgeKeepFailed PurgeKeepFailed;
  TOVNLastPurgeDate LastPurgeDate;

  // Service facts from the same reply. The system version is sent back with every queue list
  // and user list synchronization.
  int32_t SystemVersion = 0;
  std::string SystemName;
  int32_t QueueCount = 0;
  int32_t MaxQueues = 0;
  int32_t MaxTasksPerQueue = 0;
  int32_t MaxUsers = 0;
  // Whether the service answers the queue types target; assumed at each logon until a queue
  // list synchronization finds the service refusing it.
  bool QueueTypesKnown = true;
  // Whether the service answers task pages; assumed at each logon until a paged listing finds
  // the service refusing them.
  bool TaskPagesKnown = true;
  // Whether the service reports the reach of its cluster; assumed at each logon until a queue
  // list synchronization finds the service refusing it.
  bool ClusterStateKnown = true;
  // Whether the service answers the run-control target; assumed at each logon until a
  // run-control synchronization finds the service refusing it.
  bool TaskControlKnown = true;
  // Whether the service explains why tasks wait and lists next trigger times; assumed at each
  // logon until the service refuses to.
  bool WaitReasonsKnown = true;
  // The reach of the Shared queues' cluster as the service last reported it with the queue
  // list; in reach until it says otherwise.
  ClientClusterState Cluster;

  // Keyed by QueueKeyText.
  TOLinkedList<ClientQueue> Queues;
  // Keyed by the upper-cased user name.
  TOLinkedList<TOVNUserRights> Users;
  // The rights of the logged-on user, from the logon reply.
  TOVNSchedulerRights Rights;
  ClientRunOutput RunOutput;
  ClientTaskPage TaskPage;
  ClientWaitReasons WaitReasons;
  ClientNextTriggers NextRuns;

  // Grow whenever the queue list (a queue added, changed or emptied) or the user list changes,
  // and with each new logon; views compare them with the values they last saw.
  uint64_t QueueListGeneration = 0;
  uint64_t UserListGeneration = 0;
  // Grows with each new logon, which frees every queue, task and user: a view that holds
  // pointers into the lists must drop them when it changes.
  uint64_t LogonGeneration = 0;

  // Validate what a user types at logon.
  TOVNUserName UserName;
  TOVNPassword Password;

  // The queue with this id, or nullptr.
  ClientQueue* FindQueue(int32_t queueId);
  // The user with this name (any case), or nullptr.
  TOVNUserRights* FindUser(std::string_view name);
  // Whether the logged-on user holds the right of that name.
  bool HasRight(std::string_view name) const { return Rights.HasRight(name); }

  // A new logon: the queue and user lists are emptied (both generations grow), the system
  // version forgotten so that the next synchronization brings the service settings of the new
  // session, and queue types and task pages asked for again.
  void ClearForLogon();
};

}  // namespace selvane
