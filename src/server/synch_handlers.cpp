// The synchronization, add-new and purge requests of the request handler.

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "common/text_routines.h"
#include "items/ipv4_address.h"
#include "model/purging.h"
#include "platform/host_name.h"
#include "platform/run_output.h"
#include "protocol/protocol_format.h"
#include "server/request_handling.h"

namespace selvane {
namespace {

namespace status = request_status;
namespace f = protocol::format;
namespace code = protocol::format::reply_code;

constexpr int32_t kCategoryCoreAudit = 3;
constexpr int32_t kCategoryUserAudit = 4;
constexpr int32_t kCategoryTaskAudit = 5;
constexpr int32_t kCategoryHttpTrace = 7;
constexpr int32_t kSeveritySuccess = 10;
constexpr int32_t kSeverityNotice = 11;
constexpr int32_t kSeverityFailure = 19;

constexpr std::string_view kNoAddRight = "Inadequate User Access Rights - Add New Attempt Rejected";
constexpr std::string_view kNoUpdateRight =
    "Inadequate User Access Rights - update attempt rejected";
constexpr std::string_view kParagraph = "\r\n\n";
// Status texts, which hold 30 characters at most.
constexpr std::string_view kNoOutputRight = "Output Read Rejected";
constexpr std::string_view kNoSuchTaskText = "Task Not Found";
constexpr std::string_view kRunNotKeptText = "Run Output Not Kept";

// The reply limit holds a queue of 10,000 tasks whose nine texts all have their longest length
// (each with a length word of at most four bytes).
constexpr std::size_t kLongestTaskReply =
    f::nmb::kSize + f::strb::kSize + 9 * 4 + f::task_texts::kTitle + f::task_texts::kCommand +
    f::task_texts::kParameters + f::task_texts::kTriggerPath + f::task_texts::kWeekMask +
    f::task_texts::kMonthMask + f::task_texts::kSubmitUser + f::task_texts::kSubmitAddress +
    f::task_texts::kRunHost;
static_assert(kMaxSynchReply >= 10000 * kLongestTaskReply);

// The command files of a task folder: ordinary, not hidden, files whose extension is one of
// the executable kinds or a shortcut, in the order the folder lists them.
std::vector<std::string> CommandFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored)) continue;
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string extension = UpperText(name.substr(dot + 1));
    if (extension == "EXE" || extension == "BAT" || extension == "CMD" || extension == "COM" ||
        extension == "LNK") {
      names.push_back(CutText(name));
    }
  }
  return names;
}

// Purges by hand and keeps what it takes to put back each task it purged: the save drops the
// purged tasks from their queues, so they are put back from their documents.
void KeepPurgedTasks(TOVNQueueManager& manager, const TOVNLogContext& context, ChangeUndo& undo) {
  std::vector<std::pair<TOVNQueueDetails*, int32_t>> kept;
  for (int32_t q = 1; q <= manager.QueueCount(); ++q) {
    TOVNQueueDetails& queue = *manager.QueueAt(q);
    for (int32_t t = 0; t < queue.Tasks().Count(); ++t) {
      const QueueTaskEntry& entry = *queue.Tasks().DataAt(t);
      if (!entry.purged) kept.emplace_back(&queue, entry.taskId);
    }
  }
  ManualPurge(manager, context);
  for (const auto& [queue, id] : kept) {
    if (!queue->SelectTaskById(id) || !queue->SelectedTaskPurged()) continue;
    std::ostringstream document;
    queue->SelectedTask()->SaveToStream(document);
    const int32_t queueId = queue->QueueId.Value;
    undo.Add([&manager, queueId, taskId = id, text = document.str()] {
      if (!manager.SelectQueueById(queueId)) return;
      TOVNQueueDetails& owner = *manager.SelectedQueue();
      if (owner.SelectTaskById(taskId)) {
        owner.Tasks().CurrentData()->purged = false;
        owner.SetModified();
        return;
      }
      std::istringstream in(text);
      owner.RestoreTask(taskId, in);
    });
  }
}

}  // namespace

bool TRequestHandler::HandleSynch(RequestState& state, protocol::BlockReader& request,
                                  protocol::BlockWriter& reply) {
  state.SetStatus(status::kSynchFailed, "Invalid Synch Request");
  LogEvent(state.log, kCategoryHttpTrace, "Synch Request", 1100, kSeverityNotice);
  protocol::NMB block;
  if (!request.Read(block) || block.IsTerminator()) return false;
  // Each target is asked for each object once at most, and for the tasks of one queue only
  // (each such target rebuilds the task list that the task targets answer from), so the work of
  // one request is bounded by one queue's tasks, and the reply by kMaxSynchReply.
  std::set<std::pair<uint16_t, int32_t>> asked;
  while (!block.IsTerminator()) {
    if (block.kind != f::kind::kSynch) return false;
    protocol::SRM srm;
    protocol::SORM output;
    const bool isOutput = block.target == f::target::kSyncRunOutput;
    // also "NMB Length Error"
    if (isOutput ? !request.Read(block, output) : !request.Read(block, srm)) return false;
    // One output window per request at most.
    const int32_t object =
        block.target == f::target::kSyncQueueTasks || isOutput ? 0 : srm.object_number;
    if (!asked.emplace(block.target, object).second) {
      state.SetStatus(status::kSynchFailed, kRepeatedTargetText);
      return false;
    }
    if (isOutput ? !SendRunOutput(state, output, reply)
                 : !SynchTarget(state, block.target, srm, reply)) {
      return false;
    }
    if (reply.Body().size() > kMaxSynchReply) {
      reply = protocol::BlockWriter();
      state.SetStatus(status::kSynchFailed, kReplyTooLargeText);
      return false;
    }
    if (!request.Read(block)) return false;
  }
  reply.Write(protocol::kTerminator);
  state.SetStatus(status::kSuccess, "Synchronize Successful");
  return true;
}

bool TRequestHandler::SynchTarget(RequestState& state, uint16_t target, const protocol::SRM& srm,
                                  protocol::BlockWriter& reply) {
  TOVNQueueManager& manager = app_.QueueManager();
  const int32_t object = srm.object_number;
  const int32_t version = srm.version;
  auto log = [&](int32_t event, const char* text) {
    LogEvent(state.log, kCategoryHttpTrace, text, event, kSeveritySuccess);
    return true;
  };
  // A queue record, sent in full or as unchanged.
  auto sendQueue = [&](QueueSnapshot& record, uint16_t changedCode, uint16_t unchangedCode) {
    record.sent = true;
    if (object != 0 && record.block.version == version) {
      reply.Write(unchangedCode, protocol::SARB{object, version});
      return true;
    }
    return reply.Write(changedCode, record.block);
  };
  // Users see password hashes only when they may maintain users. A client may keep records
  // with blank hashes from before its user gained that right, under the same versions, so such
  // a requester always gets full records.
  const bool seesHashes = state.user.HasRight(right_name::kRightsUser);
  auto sendUser = [&](UserSnapshot& record) {
    record.sent = true;
    if (object != 0 && record.block.version == version && !seesHashes) {
      reply.Write(code::kUserUnchanged, protocol::SARB{object, version});
      return true;
    }
    protocol::SURB block = record.block;
    if (!seesHashes) block.texts.password_hash.clear();
    return reply.Write(block);
  };
  auto sendTask = [&](TaskSnapshot& record) {
    record.sent = true;
    if (object != 0 && record.block.version == version) {
      reply.Write(code::kTaskUnchanged, protocol::SARB{object, version});
      return true;
    }
    return reply.Write(record.block);
  };

  switch (target) {
    case f::target::kSyncQueueManager: {
      if (object != 0) return false;
      RebuildQueueSnapshot(manager, queue_snapshot_);
      RebuildUserSnapshot(app_.AccessRights(), user_snapshot_);
      if (version == manager.Version.Value) {
        reply.Write(code::kQueueManagerUnchanged, protocol::SARB{0, version});
      } else {
        protocol::SQMRB block;
        block.system_poll = manager.BaseScan.Value;
        block.default_queue_poll = manager.DefaultPoll.Value;
        block.start_up_delay = manager.StartDelay.Value;
        block.queue_count = manager.QueueCount();
        block.max_queues = TOVNQueueManager::kMaxQueues;
        block.max_tasks_per_queue = TOVNQueueManager::kMaxActiveTasks;
        block.max_running = manager.MaxExecs.Value;
        block.max_users = app_.AccessRights().MaxUsers;
        block.ip_security = app_.AccessRights().IPSecurity.Value;
        TOVNLoggingManager& log = app_.Log();
        block.log_security = log.LogSecurity.Value;
        block.log_exceptions = log.LogExceptions.Value;
        block.log_core_audit = log.LogCoreAudit.Value;
        block.log_user_audit = log.LogUserAudit.Value;
        block.log_task_audit = log.LogTaskAudit.Value;
        block.log_http_audit = log.LogHttpAudit.Value;
        block.log_http_trace = log.LogHttpTrace.Value;
        block.log_bts_audit = log.LogBTSAudit.Value;
        block.purge_tasks = manager.PurgeTasks.Value;
        block.purge_tasks_auto = manager.PurgeTasksAuto.Value;
        block.purge_on_task_end = manager.PurgeOnTaskEnd.Value;
        block.purge_time_of_day = manager.PurgeTimeOfDay.Value;
        block.last_purge_date = manager.LastPurgeDate.Value;
        block.purge_archive = manager.PurgeArchive.Value;
        block.purge_keep_basis = manager.PurgeKeepBasis.Value;
        block.purge_keep_abort = manager.PurgeKeepAbort.Value;
        block.purge_keep_cancel = manager.PurgeKeepCancel.Value;
        block.purge_keep_done = manager.PurgeKeepDone.Value;
        block.purge_keep_failed = manager.PurgeKeepFailed.Value;
        block.backup_on_start = app_.Backup().OnStart.Value;
        block.backup_cycle = app_.Backup().Cycle.Value;
        block.version = manager.Version.Value;
        block.texts.computer_name = ComputerName();
        block.texts.default_task_folder = manager.DefaultTaskFolder.Value.str();
        block.texts.backup_folder = app_.Backup().Folder.Value.str();
        if (!reply.Write(block)) return false;
      }
      return log(1, "Queue Manager Synchronized");
    }
    case f::target::kSyncQueue: {
      if (object != 0) {
        if (!queue_snapshot_.FindKey(QueueSnapshotKey(object))) return false;
        QueueSnapshot& record = *queue_snapshot_.CurrentData();
        const uint16_t unchanged =
            record.block.busy ? code::kQueueUnchangedBusy : code::kQueueUnchangedIdle;
        if (!sendQueue(record, code::kQueue, unchanged)) return false;
      } else {
        for (int32_t i = 0; i < queue_snapshot_.Count(); ++i) {
          QueueSnapshot& record = *queue_snapshot_.DataAt(i);
          if (!record.sent && !sendQueue(record, code::kQueue, code::kQueue)) return false;
        }
      }
      return log(2, "Queue Details Synchronized");
    }
    case f::target::kSyncQueueTasks: {
      if (object == 0) return false;
      RebuildQueueSnapshot(manager, queue_snapshot_);
      if (!RebuildTaskSnapshot(manager, object, task_snapshot_)) return false;
      if (!queue_snapshot_.FindKey(QueueSnapshotKey(object))) return false;
      if (!sendQueue(*queue_snapshot_.CurrentData(), code::kQueueOfTasks,
                     code::kQueueOfTasksUnchanged)) {
        return false;
      }
      return log(3, "Queue Tasks Synchronized");
    }
    case f::target::kSyncTask: {
      if (object != 0) {
        TaskSnapshot* record = task_snapshot_.FindKey(TaskSnapshotKey(object))
                                   ? task_snapshot_.CurrentData()
                                   : nullptr;
        if (record != nullptr) record->sent = true;
        if (record == nullptr || record->purged) {
          reply.Write(code::kTaskNotListed, protocol::SARB{object, 0});
        } else if (!sendTask(*record)) {
          return false;
        }
      } else {
        for (int32_t i = 0; i < task_snapshot_.Count(); ++i) {
          TaskSnapshot& record = *task_snapshot_.DataAt(i);
          if (!record.sent && !record.purged && !sendTask(record)) return false;
        }
      }
      return log(6, "Task Details Synchronized");
    }
    case f::target::kSyncCommandList: {
      if (object == 0) return false;
      RebuildQueueSnapshot(manager, queue_snapshot_);
      if (!queue_snapshot_.FindKey(QueueSnapshotKey(object))) return false;
      std::string folder = queue_snapshot_.CurrentData()->block.texts.task_folder;
      if (folder.empty()) folder = manager.DefaultTaskFolder.Value.str();
      for (const std::string& name : CommandFiles(folder)) {
        if (!reply.Write(protocol::SCLRB{object, {name}})) return false;
      }
      return log(4, "Queue Command List Synchronized");
    }
    case f::target::kSyncUser: {
      if (object != 0) {
        if (!user_snapshot_.FindKey(QueueSnapshotKey(object))) return false;
        if (!sendUser(*user_snapshot_.CurrentData())) return false;
      } else {
        for (int32_t i = 0; i < user_snapshot_.Count(); ++i) {
          UserSnapshot& record = *user_snapshot_.DataAt(i);
          if (!record.sent && !sendUser(record)) return false;
        }
      }
      return log(5, "User Rights Synchronized");
    }
    default:
      return false;  // "Invalid Synch Request Target"
  }
}

bool TRequestHandler::SendRunOutput(RequestState& state, const protocol::SORM& request,
                                    protocol::BlockWriter& reply) {
  TOVNQueueManager& manager = app_.QueueManager();
  const int32_t queueId = request.queue_number;
  const int32_t taskId = request.task_number;
  if (request.offset < 0 || request.run_number < 0) return false;
  if (!manager.SelectQueueById(queueId) || !manager.SelectedQueue()->SelectTaskById(taskId)) {
    state.SetStatus(status::kSynchFailed, kNoSuchTaskText);
    return false;
  }
  const TOVNTaskDetails& task = *manager.SelectedQueue()->SelectedTask();
  const bool submitter =
      UpperText(task.SubUser.Value.str()) == UpperText(state.user.User()->UserName.Value.str());
  const int32_t mode = state.header.logon_mode;
  if (mode == logon_mode::kBatch || mode == logon_mode::kMonitor ||
      !(submitter || state.user.HasRight(right_name::kTaskStatus))) {
    LogEvent(state.log, kCategoryUserAudit,
             "Rejected Output Read For Task # " + std::to_string(taskId), 1191, kSeverityFailure);
    state.SetStatus(status::kSynchFailed, kNoOutputRight);
    return false;
  }
  const std::vector<int32_t> runs = KeptRuns(app_.DataFolder(), queueId, taskId);
  protocol::SORB block;
  block.queue_number = queueId;
  block.task_number = taskId;
  block.offset = request.offset;
  block.first_run = runs.empty() ? 0 : runs.front();
  block.last_run = runs.empty() ? 0 : runs.back();
  block.run_number = request.run_number == 0 ? block.last_run : request.run_number;
  std::string data;
  if (block.run_number != 0) {
    if (!std::binary_search(runs.begin(), runs.end(), block.run_number)) {
      state.SetStatus(status::kSynchFailed, kRunNotKeptText);
      return false;
    }
    const std::string path = RunOutputPath(app_.DataFolder(), queueId, taskId, block.run_number);
    block.writing = RunStillWriting(path);
    ReadRunOutput(path, request.offset, f::kOutputPerReply, data, block.size);
  }
  // The window in pieces of whole blocks; an empty window is one block without bytes.
  std::size_t taken = 0;
  do {
    const std::size_t part = std::min(data.size() - taken, f::kOutputPerBlock);
    for (std::size_t i = 0; i < f::kOutputTexts; ++i) {
      const std::size_t from = std::min(part, i * f::kMaxTextLength);
      block.pieces[i] = data.substr(taken + from, std::min(part - from, f::kMaxTextLength));
    }
    if (!reply.Write(block)) return false;
    block.offset += static_cast<int32_t>(part);
    taken += part;
  } while (taken < data.size());
  LogEvent(state.log, kCategoryHttpTrace, "Task Output Synchronized", 9, kSeveritySuccess);
  return true;
}

bool TRequestHandler::HandleAddNew(RequestState& state, protocol::BlockReader& request,
                                   protocol::BlockWriter& reply) {
  state.SetStatus(status::kAddNewFailed, "Invalid Add New Request");
  LogEvent(state.log, kCategoryHttpTrace, "Add New Request", 1300, kSeverityNotice);
  protocol::NMB block;
  if (!request.Read(block) || block.IsTerminator()) return false;
  while (!block.IsTerminator()) {
    if (block.kind != f::kind::kAddNew) return false;
    // A running task's batch token adds tasks and nothing else.
    if (state.header.logon_mode == logon_mode::kBatch && block.target != f::target::kAddTask) {
      return false;
    }
    bool added = false;
    if (block.target == f::target::kAddTask) {
      protocol::ATRB task;
      added = request.Read(block, task) && AddTask(state, task, reply);
    } else if (block.target == f::target::kAddQueue) {
      added = block.length == 0 && AddQueue(state, reply);
    } else if (block.target == f::target::kAddUser) {
      protocol::AURB user;
      added = request.Read(block, user) && AddUser(state, user, reply);
    }
    if (!added) return false;  // also "NMB Length Error", "Invalid Add New Request Target"
    if (!request.Read(block)) return false;
  }
  reply.Write(protocol::kTerminator);
  state.SetStatus(status::kSuccess, "Add New Operation Successful");
  return true;
}

bool TRequestHandler::AddTask(RequestState& state, const protocol::ATRB& block,
                              protocol::BlockWriter& reply) {
  const int32_t queue = block.queue_number;
  const bool otherQueue =
      state.header.logon_mode == logon_mode::kBatch && queue != state.header.queue_number;
  if (otherQueue || !state.user.HasRight(right_name::kTaskSchedule)) {
    (void)reply.Write(code::kAddTaskRejected, protocol::ANRRB{queue, std::string(kNoAddRight)});
    return false;
  }
  TaskSubmission s;
  s.queueId = queue;
  s.title = block.texts.title;
  s.command = block.texts.command;
  s.params = block.texts.parameters;
  s.status = block.status;
  s.priority = block.priority;
  s.trigDate = block.trigger_date;
  s.trigTime = block.trigger_time;
  s.trigPath = block.texts.trigger_path;
  s.repeat = block.repeating;
  s.repUnits = block.repeat_units;
  s.repFreq = block.repeat_frequency;
  s.repBegin = block.repeat_from_start;
  s.weekMask = block.texts.week_mask;
  s.monthMask = block.texts.month_mask;
  // The submitter is who sent the request, from where: the task's runs add tasks in this user's
  // name, so a client must not be able to name someone else.
  s.subUser = state.user.User()->UserName.Value.str();
  // The task keeps an IPv4 address: a client reached over IPv6 alone is recorded as the
  // unspecified address, and its own address is in the events of the request.
  s.subIPV4 =
      TOVNIPV4Address().Parse(state.log.RemoteAddress, false) ? state.log.RemoteAddress : "0.0.0.0";
  s.clientType = block.client_type;
  TOVNQueueManager& manager = app_.QueueManager();
  const std::string queueText = IntToTextBlankPadded(2, queue);
  if (!manager.AddTask(s)) {
    const std::string result = manager.ResultText();
    LogEvent(state.log, kCategoryCoreAudit,
             "Rejected Add New Task For Queue #" + queueText + result, 1391, kSeverityFailure);
    return reply.Write(code::kAddTaskRejected,
                       protocol::ANRRB{queue, CutText("Unable to Add Task To Queue - Request "
                                                      "Rejected" +
                                                      std::string(kParagraph) + result)});
  }
  const int32_t id = manager.AddedTaskId();
  state.undo.Add([&manager, queue, id] {
    if (manager.SelectQueueById(queue)) manager.SelectedQueue()->RemoveTask(id);
  });
  reply.Write(code::kTaskAdded, protocol::ANARB{queue, id});
  LogEvent(state.log, kCategoryTaskAudit,
           "Scheduled Task # " + std::to_string(id) + " onto Queue #" + queueText, 1311,
           kSeveritySuccess);
  return true;
}

bool TRequestHandler::AddQueue(RequestState& state, protocol::BlockWriter& reply) {
  if (!state.user.HasRight(right_name::kCoreConfig)) {
    (void)reply.Write(code::kAddQueueRejected, protocol::ANRRB{0, std::string(kNoAddRight)});
    return false;
  }
  TOVNQueueManager& manager = app_.QueueManager();
  if (!manager.AddQueue()) {
    LogEvent(state.log, kCategoryCoreAudit, "Rejected Add Queue", 1393, kSeverityFailure);
    return reply.Write(code::kAddQueueRejected,
                       protocol::ANRRB{0, CutText("Unable to Add Queue - Request Rejected" +
                                                  std::string(kParagraph) + manager.ResultText())});
  }
  const int32_t id = manager.SelectedQueue()->QueueId.Value;
  state.undo.Add([&manager, id] { manager.RemoveQueue(id); });
  reply.Write(code::kQueueAdded, protocol::ANARB{0, id});
  LogEvent(state.log, kCategoryCoreAudit, "Added Queue # " + std::to_string(id), 1313,
           kSeveritySuccess);
  return true;
}

bool TRequestHandler::AddUser(RequestState& state, const protocol::AURB& block,
                              protocol::BlockWriter& reply) {
  if (!state.user.HasRight(right_name::kRightsUser)) {
    (void)reply.Write(code::kAddUserRejected, protocol::ANRRB{0, std::string(kNoAddRight)});
    return false;
  }
  TOVNAccessRights& rights = app_.AccessRights();
  const std::string& name = block.texts.user_name;
  std::string refusal;
  try {
    rights.AddUser(name, block.texts.user_title, block.profile_letter, block.force_new_password,
                   true, block.texts.password_hash);
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  if (!refusal.empty()) {
    LogEvent(state.log, kCategoryUserAudit, "Rejected Add User = " + name, 1392, kSeverityFailure);
    return reply.Write(code::kAddUserRejected,
                       protocol::ANRRB{0, CutText("Unable to Add User - Request Rejected" +
                                                  std::string(kParagraph) + refusal)});
  }
  state.undo.Add([&rights, name] { rights.RemoveUser(name); });
  reply.Write(code::kUserAdded, protocol::ANARB{0, rights.CurrentUser()->UserId.Value});
  LogEvent(state.log, kCategoryUserAudit, "Add User = " + name, 1312, kSeveritySuccess);
  return true;
}

bool TRequestHandler::HandlePurge(RequestState& state, protocol::BlockReader& request,
                                  protocol::BlockWriter& reply) {
  state.SetStatus(status::kPurgeFailed, "Invalid Purge Request");
  LogEvent(state.log, kCategoryHttpTrace, "Manual Purge Request", 1400, kSeverityNotice);
  protocol::NMB block;
  if (!request.Read(block) || !block.IsTerminator()) return false;
  if (!state.user.HasRight(right_name::kPurgeTasks)) {
    (void)reply.Write(code::kPurgeRefused, protocol::URRB{0, 0, std::string(kNoUpdateRight)});
    return false;
  }
  KeepPurgedTasks(app_.QueueManager(), state.log, state.undo);
  reply.Write(protocol::NMB{f::kind::kPurge, code::kPurgeDone, 0});
  reply.Write(protocol::kTerminator);
  LogEvent(state.log, kCategoryCoreAudit, "Successful Completed Task Purge", 1400,
           kSeveritySuccess);
  state.SetStatus(status::kSuccess, "Purge Operation Successful");
  return true;
}

}  // namespace selvane
