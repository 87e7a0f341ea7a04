// The synchronization request of the request handler: the snapshots of the queue manager, the
// queues, one queue's tasks, its command files and the users, the queues' types, the reach of
// the Shared queues' cluster, and windows of run output.

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "common/short_text.h"
#include "common/text_routines.h"
#include "model/repetition.h"
#include "platform/command_folder.h"
#include "platform/host_name.h"
#include "platform/run_output.h"
#include "protocol/protocol_format.h"
#include "server/request_events.h"
#include "server/request_handling.h"

namespace selvane {
namespace {

namespace status = request_status;
namespace f = protocol::format;
namespace code = protocol::format::reply_code;
using namespace request_events;

// Status texts, which hold 30 characters at most.
constexpr std::string_view kNoOutputRight = "Output Read Rejected";
// Used when the task named by a wait reasons, next triggers or run output request cannot be found.
constexpr std::string_view kNoSuchTaskText = "Task Not Found";
constexpr std::string_view kRunNotKeptText = "Run Output Not Kept";

// The reply limit holds a queue of 10,000 tasks whose nine texts all have their longest length
// (each with a length word of at most four bytes).
constexpr std::size_t kLongestTaskReply =
    f::nmb::kSize + f::strb::kSize + 9 * 4 + f::task_texts::kTitle + f::task_texts::kCommand +
    f::task_texts::kParameters + f::task_texts::kTriggerPath + f::task_texts::kWeekMask +
    f::task_texts::kMonthMask + f::task_texts::kSubmitUser + f::task_texts::kSubmitAddress +
    f::task_texts::kRunHost;
// If a change to the format sizes makes the worst-case 10,000-task queue exceed the reply cap, the
// build fails here.
static_assert(kMaxSynchReply >= 10000 * kLongestTaskReply);
// So does a task page of the most tasks a page lists.
static_assert(kMaxSynchReply >=
              f::nmb::kSize + f::stprb::kSize + f::stpm::kMaxPageTasks * kLongestTaskReply);

// A snapshot record in full, or as unchanged when the client asked for it by number with the
// version it holds. Marks the record sent.
template <typename Record>
bool SendRecord(Record& record, const protocol::SRM& srm, uint16_t unchangedCode,
                protocol::BlockWriter& reply, auto write) {
  // The record is marked sent before the version test, so an unchanged answer also counts as sent
  // and a later listing in the same snapshot skips it.
  record.sent = true;
  // Only a request by number can get the unchanged answer; a listing (object 0) always gets full
  // records. Example: the SRM has object 12 and version 7, and the record is at version 7, so the
  // reply is SARB{12, 7} under unchangedCode.
  if (srm.object_number != 0 && record.block.version == srm.version) {
    reply.Write(unchangedCode, protocol::SARB{srm.object_number, srm.version});
    return true;
  }
  return write();
}

// The caller picks both codes: a listing passes kQueue twice, a request by number passes the busy
// or idle unchanged code, and the queue tasks target passes its own pair.
bool SendQueue(QueueSnapshot& record, const protocol::SRM& srm, uint16_t changedCode,
               uint16_t unchangedCode, protocol::BlockWriter& reply) {
  return SendRecord(record, srm, unchangedCode, reply,
                    [&] { return reply.Write(changedCode, record.block); });
}

bool SendTask(TaskSnapshot& record, const protocol::SRM& srm, protocol::BlockWriter& reply) {
  return SendRecord(record, srm, code::kTaskUnchanged, reply,
                    [&] { return reply.Write(record.block); });
}

// Users see password hashes only when they may maintain users. A client may keep records with
// blank hashes from before its user gained that right, under the same versions, so such a
// requester always gets full records.
bool SendUser(UserSnapshot& record, const protocol::SRM& srm, bool seesHashes,
              protocol::BlockWriter& reply) {
  // The block is copied, so clearing the hash never touches the snapshot record that later
  // requesters with the right read from.
  const auto full = [&] {
    protocol::SURB block = record.block;
    if (!seesHashes) block.texts.password_hash.clear();
    return reply.Write(block);
  };
  // SendRecord is skipped on this path, so the record is marked sent here itself.
  if (seesHashes) {
    record.sent = true;
    return full();
  }
  return SendRecord(record, srm, code::kUserUnchanged, reply, full);
}

// The queue manager's settings as the synchronization sends them.
protocol::SQMRB QueueManagerBlock(TOVNSelvaneScheduler& app) {
  TOVNQueueManager& manager = app.QueueManager();
  protocol::SQMRB block;
  block.system_poll = manager.BaseScan.Value;
  block.default_queue_poll = manager.DefaultPoll.Value;
  block.start_up_delay = manager.StartDelay.Value;
  block.queue_count = manager.QueueCount();
  block.max_queues = TOVNQueueManager::kMaxQueues;
  block.max_tasks_per_queue = manager.MaxTasksPerQueue();
  block.max_running = manager.MaxExecs.Value;
  block.max_users = app.AccessRights().MaxUsers;
  block.ip_security = app.AccessRights().IPSecurity.Value;
  TOVNLoggingManager& log = app.Log();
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
  block.backup_on_start = app.Backup().OnStart.Value;
  block.backup_cycle = app.Backup().Cycle.Value;
  block.version = manager.Version.Value;
  block.texts.computer_name = ComputerName();
  block.texts.default_task_folder = manager.DefaultTaskFolder.Value.str();
  block.texts.backup_folder = app.Backup().Folder.Value.str();
  return block;
}

}  // namespace

// StartRequest sets kSynchFailed with the invalid request text first. Any later return of false
// keeps that status unless a step set its own.
bool TRequestHandler::HandleSynch(RequestState& state, protocol::BlockReader& request,
                                  protocol::BlockWriter& reply) {
  protocol::NMB block;
  if (!StartRequest(state,
                    {status::kSynchFailed, protocol::text::kInvalidSynchRequest,
                     events::requests::kSynchRequest},
                    request, block)) {
    return false;
  }
  // Each target is asked for each object once at most, and for the tasks of one queue only
  // (each such target rebuilds the task list that the task targets answer from), so the work of
  // one request is bounded by one queue's tasks, and the reply by kMaxSynchReply.
  std::set<std::pair<uint16_t, int32_t>> asked;
  // Each pass handles one block and then reads the next header at the bottom of the loop, until
  // the terminator.
  while (!block.IsTerminator()) {
    // A block of any other kind fails the whole request.
    if (block.kind != f::kind::kSynch) return false;
    protocol::SRM srm;
    protocol::SORM output;
    protocol::STPM page;
    protocol::SWRM waits;
    protocol::SNTM triggers;
    // The four special targets have body structures of their own. Every other target reads an SRM.
    const bool isOutput = block.target == f::target::kSyncRunOutput;
    const bool isPage = block.target == f::target::kSyncTaskPage;
    const bool isWaits = block.target == f::target::kSyncWaitReasons;
    const bool isTriggers = block.target == f::target::kSyncNextTriggers;
    // also "NMB Length Error"
    const bool read = isOutput     ? request.Read(block, output)
                      : isPage     ? request.Read(block, page)
                      : isWaits    ? request.Read(block, waits)
                      : isTriggers ? request.Read(block, triggers)
                                   : request.Read(block, srm);
    if (!read) return false;
    // One output window, one task page, one explanation and one list of trigger times per
    // request at most.
    const bool once = isOutput || isPage || isWaits || isTriggers;
    // Queue tasks and the four single-use targets are keyed with object 0, so a second one
    // collides whatever it names. Other targets are keyed by object number. Example: queue targets
    // for objects 3 and 4 both pass, but queue tasks for queues 3 and then 4 collide on (target,
    // 0).
    const int32_t object =
        block.target == f::target::kSyncQueueTasks || once ? 0 : srm.object_number;
    if (!asked.emplace(block.target, object).second) {
      state.SetStatus(status::kSynchFailed, kRepeatedTargetText);
      return false;
    }
    bool answered = false;
    if (isOutput) {
      answered = SendRunOutput(state, output, reply);
    } else if (isPage) {
      answered = SynchTaskPage(page, reply);
      if (answered) {
        LogEvent(state.log, events::requests::kTaskPageSynched);
      }
    } else if (isWaits) {
      answered = SynchWaitReasons(state, waits, reply);
    } else if (isTriggers) {
      answered = SynchNextTriggers(state, triggers, reply);
    } else {
      answered = SynchTarget(state, block.target, srm, reply);
    }
    if (!answered) return false;
    // Checked after every target. The reply is replaced by an empty writer, so nothing of a
    // refused reply is sent.
    if (reply.Body().size() > kMaxSynchReply) {
      reply = protocol::BlockWriter();
      state.SetStatus(status::kSynchFailed, kReplyTooLargeText);
      return false;
    }
    // The room is asked again after each target, since the host's pending replies can change it.
    if (reply_room_ && reply.Body().size() > reply_room_()) {
      reply = protocol::BlockWriter();
      state.SetStatus(status::kSynchFailed, kRepliesPendingText);
      return false;
    }
    // A header that cannot be read fails the request, and no terminator is written.
    if (!request.Read(block)) return false;
  }
  reply.Write(protocol::kTerminator);
  state.SetStatus(status::kSuccess, "Synchronize Successful");
  return true;
}

bool TRequestHandler::SynchTarget(RequestState& state, uint16_t target, const protocol::SRM& srm,
                                  protocol::BlockWriter& reply) {
  namespace e = events::requests;
  // Because of the &&, the target's event is logged only when its handler succeeded.
  const auto synched = [&](const EventEntry& event) {
    LogEvent(state.log, event);
    return true;
  };
  switch (target) {
    case f::target::kSyncQueueManager:
      return SynchQueueManager(srm, reply) && synched(e::kQueueManagerSynched);
    case f::target::kSyncQueue:
      return SynchQueues(srm, reply) && synched(e::kQueuesSynched);
    case f::target::kSyncQueueTasks:
      return SynchQueueTasks(srm, reply) && synched(e::kQueueTasksSynched);
    case f::target::kSyncTask:
      return SynchTasks(srm, reply) && synched(e::kTasksSynched);
    case f::target::kSyncCommandList:
      return SynchCommandList(srm, reply) && synched(e::kCommandListSynched);
    case f::target::kSyncUser: {
      // The right to maintain users decides whether password hashes are sent.
      const bool seesHashes = state.user.HasRight(right_name::kRightsUser);
      return SynchUsers(srm, seesHashes, reply) && synched(e::kUsersSynched);
    }
    case f::target::kSyncQueueTypes:
      return SynchQueueTypes(srm, reply) && synched(e::kQueueTypesSynched);
    case f::target::kSyncClusterState:
      return SynchClusterState(srm, reply) && synched(e::kClusterStateSynched);
    case f::target::kSyncTaskControl:
      return SynchTaskControl(srm, reply) && synched(e::kTaskControlSynched);
    default:
      return false;  // "Invalid Synch Request Target"
  }
}

bool TRequestHandler::SynchQueueManager(const protocol::SRM& srm, protocol::BlockWriter& reply) {
  // This target rebuilds the queue and user snapshots and clears their sent flags. Queue and user
  // targets later in the same request then answer from fresh lists; without it they answer from
  // whatever an earlier request left.
  if (srm.object_number != 0) return false;
  TOVNQueueManager& manager = app_.QueueManager();
  RebuildQueueSnapshot(manager, queue_snapshot_);
  RebuildUserSnapshot(app_.AccessRights(), user_snapshot_);
  // The unchanged answer is given when the client's version equals the manager's own.
  if (srm.version == manager.Version.Value) {
    reply.Write(code::kQueueManagerUnchanged, protocol::SARB{0, srm.version});
    return true;
  }
  return reply.Write(QueueManagerBlock(app_));
}

bool TRequestHandler::SynchQueues(const protocol::SRM& srm, protocol::BlockWriter& reply) {
  // A request by number looks only in the current snapshot; a number missing from it fails the
  // request.
  if (srm.object_number != 0) {
    QueueSnapshot* record = queue_snapshot_.Find(QueueSnapshotKey(srm.object_number));
    if (record == nullptr) return false;
    const uint16_t unchanged =
        record->block.busy ? code::kQueueUnchangedBusy : code::kQueueUnchangedIdle;
    return SendQueue(*record, srm, code::kQueue, unchanged, reply);
  }
  // Only records not yet sent are listed, so queues already answered by number in this snapshot
  // are skipped.
  for (int32_t i = 0; i < queue_snapshot_.Count(); ++i) {
    QueueSnapshot& record = *queue_snapshot_.DataAt(i);
    if (!record.sent && !SendQueue(record, srm, code::kQueue, code::kQueue, reply)) return false;
  }
  return true;
}

// Needs a queue number. It rebuilds both the queue and the task snapshots, so the queues' sent
// flags start over too.
bool TRequestHandler::SynchQueueTasks(const protocol::SRM& srm, protocol::BlockWriter& reply) {
  const int32_t object = srm.object_number;
  if (object == 0) return false;
  TOVNQueueManager& manager = app_.QueueManager();
  RebuildQueueSnapshot(manager, queue_snapshot_);
  if (!RebuildTaskSnapshot(manager, object, task_snapshot_)) return false;
  QueueSnapshot* record = queue_snapshot_.Find(QueueSnapshotKey(object));
  if (record == nullptr) return false;
  return SendQueue(*record, srm, code::kQueueOfTasks, code::kQueueOfTasksUnchanged, reply);
}

bool TRequestHandler::SynchTasks(const protocol::SRM& srm, protocol::BlockWriter& reply) {
  const int32_t object = srm.object_number;
  if (object != 0) {
    // The record is marked sent even when purged, so a later listing will not send it. A missing
    // or purged task is answered as not listed with version 0, and the request goes on.
    TaskSnapshot* record = task_snapshot_.Find(TaskSnapshotKey(object));
    if (record != nullptr) record->sent = true;
    if (record == nullptr || record->purged) {
      reply.Write(code::kTaskNotListed, protocol::SARB{object, 0});
      return true;
    }
    return SendTask(*record, srm, reply);
  }
  // A reply past what it may hold is refused by the caller: it is not built any further, so
  // that a refused listing costs no more than the room left.
  const std::size_t limit = ReplyLimit();
  // The check runs before each task, so building stops on the first task after the body passes the
  // limit. HandleSynch then refuses the reply. Example: with a limit of 1000 bytes, a body at 1005
  // after one task ends the loop.
  for (int32_t i = 0; i < task_snapshot_.Count() && reply.Body().size() <= limit; ++i) {
    TaskSnapshot& record = *task_snapshot_.DataAt(i);
    if (!record.sent && !record.purged && !SendTask(record, srm, reply)) return false;
  }
  return true;
}

std::size_t TRequestHandler::ReplyLimit() const {
  // Whichever is smaller, the cap or the room the host reports; without a room callback, the cap
  // alone.
  return reply_room_ ? std::min(kMaxSynchReply, reply_room_()) : kMaxSynchReply;
}

bool TRequestHandler::SynchCommandList(const protocol::SRM& srm, protocol::BlockWriter& reply) {
  const int32_t object = srm.object_number;
  if (object == 0) return false;
  TOVNQueueManager& manager = app_.QueueManager();
  RebuildQueueSnapshot(manager, queue_snapshot_);
  const QueueSnapshot* record = queue_snapshot_.Find(QueueSnapshotKey(object));
  if (record == nullptr) return false;
  // A queue without its own task folder lists the manager's default folder.
  std::string folder = record->block.texts.task_folder;
  if (folder.empty()) folder = manager.DefaultTaskFolder.Value.str();
  // A folder that cannot be read lists no command file, as an empty one does.
  std::error_code unreadable;
  // With the error_code overload, a failure to read the folder yields no names instead of
  // throwing, and the code is not checked.
  for (const std::string& name : ListCommandFiles(folder, unreadable)) {
    if (!reply.Write(protocol::SCLRB{object, {CutText(name)}})) return false;
  }
  return true;
}

bool TRequestHandler::SynchUsers(const protocol::SRM& srm, bool seesHashes,
                                 protocol::BlockWriter& reply) {
  if (srm.object_number != 0) {
    // Users are looked up with the same key form RebuildUserSnapshot inserted them under.
    UserSnapshot* record = user_snapshot_.Find(QueueSnapshotKey(srm.object_number));
    if (record == nullptr) return false;
    return SendUser(*record, srm, seesHashes, reply);
  }
  for (int32_t i = 0; i < user_snapshot_.Count(); ++i) {
    UserSnapshot& record = *user_snapshot_.DataAt(i);
    if (!record.sent && !SendUser(record, srm, seesHashes, reply)) return false;
  }
  return true;
}

// Read from the queues themselves, so that the answer holds whether or not a queue list was
// asked for before it in the same request.
bool TRequestHandler::SynchTaskControl(const protocol::SRM& srm, protocol::BlockWriter& reply) {
  // Here object_number names the queue, and srm.version is read as a task id.
  const TOVNQueueDetails* queue = std::as_const(app_.QueueManager()).FindQueue(srm.object_number);
  if (queue == nullptr) return false;
  const auto send = [&](const TOVNTaskDetails& task) {
    const RunControl& c = task.Control;
    return reply.Write(protocol::STCRB{queue->QueueId.Value, task.TaskId.Value, c.timeLimit,
                                       c.retries, c.retryDelay, c.attempt, c.retryDate, c.retryTime,
                                       AfterText(c.after)});
  };
  // One task (a task gone is not answered), or every task of the queue that has run control.
  if (srm.version != 0) {
    const QueueTaskEntry* entry = queue->Tasks().Find(IdKey(srm.version));
    // A missing or purged task writes nothing and still succeeds.
    return entry == nullptr || entry->purged || send(*entry->task);
  }
  for (const QueueTaskEntry& entry : queue->Tasks().Values()) {
    // Tasks whose run control is empty are left out of the listing.
    if (entry.purged || entry.task->Control.Empty()) continue;
    if (!send(*entry.task)) return false;
    // Beyond what a reply may hold the request is refused (HandleSynch): stop building it.
    if (reply.Body().size() > kMaxSynchReply) return true;
  }
  return true;
}

bool TRequestHandler::SynchQueueTypes(const protocol::SRM& srm, protocol::BlockWriter& reply) {
  if (srm.object_number != 0) return false;
  for (const TOVNQueueDetails& queue : std::as_const(app_.QueueManager()).Queues()) {
    // Write results are not checked here, and there is no size cut; HandleSynch checks the total
    // afterwards.
    reply.Write(protocol::SQTRB{queue.QueueId.Value, queue.Type.Value});
  }
  return true;
}

bool TRequestHandler::SynchTaskPage(const protocol::STPM& page, protocol::BlockWriter& reply) {
  namespace stpm = f::stpm;
  // Refused: a negative from_task, max_tasks outside 1..kMaxPageTasks, or a status outside
  // kNone..kAborted unless it is kAnyStatus.
  if (page.from_task < 0 || page.max_tasks < 1 || page.max_tasks > stpm::kMaxPageTasks ||
      (page.status != stpm::kAnyStatus &&
       (page.status < task_status::kNone || page.status > task_status::kAborted))) {
    return false;
  }
  TOVNQueueManager& manager = app_.QueueManager();
  const TOVNQueueDetails* found = manager.FindQueue(page.queue_number);
  if (found == nullptr) return false;
  const TOVNQueueDetails& queue = *found;
  const TOLinkedList<QueueTaskEntry>& tasks = queue.Tasks();
  const int32_t count = tasks.Count();
  // The list is in id order: the page starts at the first task at or beyond from_task in its
  // direction.
  int32_t at = 0;
  if (page.from_task != 0) {
    // LowerBound gives the first index whose id is at or above from_task. When descending and
    // from_task itself is absent, the page steps back to the largest id below it. Example: with
    // ids 10, 20 and 30 and from_task 25, an ascending page starts at 30 and a descending one at
    // 20.
    at = tasks.LowerBound(IdKey(page.from_task));
    if (page.descending && (at == count || tasks.DataAt(at)->taskId != page.from_task)) --at;
  } else if (page.descending) {
    at = count - 1;
  }
  const int32_t step = page.descending ? -1 : 1;
  std::vector<protocol::STRB> listed;
  // Stops at either end of the list, after kMaxPageScan entries looked at (skipped purged and
  // filtered ones count too), or once max_tasks are listed.
  for (int32_t scanned = 0; at >= 0 && at < count && scanned < stpm::kMaxPageScan &&
                            static_cast<int32_t>(listed.size()) < page.max_tasks;
       at += step, ++scanned) {
    const QueueTaskEntry& entry = *tasks.DataAt(at);
    if (entry.purged) continue;
    if (page.status != stpm::kAnyStatus && entry.task->Status.Value != page.status) continue;
    listed.push_back(TaskBlock(*entry.task));
  }
  protocol::STPRB head;
  head.queue_number = page.queue_number;
  head.change_mark = queue.TaskChangeMark();
  head.task_count = count;
  head.listed = static_cast<int32_t>(listed.size());
  // The increment runs before the loop test, so this is the entry after the last one examined, the
  // from_task of the next page; it is 0 once the list is exhausted. task_count includes purged
  // entries.
  head.next_task = at >= 0 && at < count ? tasks.DataAt(at)->taskId : 0;
  // The header precedes the listed tasks; its Write result is not checked.
  reply.Write(head);
  for (const protocol::STRB& task : listed) {
    if (!reply.Write(task)) return false;
  }
  return true;
}

namespace {

// A task the wait reasons target explains when its whole queue is asked for.
bool Waiting(const QueueTaskEntry& entry) {
  // Only unpurged Ready or Held tasks are explained when a whole queue is asked for.
  const int32_t status = entry.task->Status.Value;
  return !entry.purged && (status == task_status::kReady || status == task_status::kHeld);
}

void WriteWaitReasons(int32_t queueId, int32_t taskId, const std::vector<WaitReason>& reasons,
                      protocol::BlockWriter& reply) {
  // When the source gives no reason, one block built from a default WaitReason is written, so
  // every explained task gets at least one block.
  const std::vector<WaitReason> due(1);
  for (const WaitReason& reason : reasons.empty() ? due : reasons) {
    reply.Write(protocol::SWRB{queueId, taskId, reason.kind, reason.number, reason.limit,
                               reason.until.date, reason.until.time, reason.since.date,
                               reason.since.time, CutText(reason.text), CutText(reason.detail)});
  }
}

}  // namespace

bool TRequestHandler::SynchWaitReasons(RequestState& state, const protocol::SWRM& request,
                                       protocol::BlockWriter& reply) {
  // Refused when the host set no source, or when the task number is negative.
  if (!wait_reasons_ || request.task_number < 0) return false;
  const TOVNQueueManager& manager = app_.QueueManager();
  const TOVNQueueDetails* queue = manager.FindQueue(request.queue_number);
  if (queue == nullptr) return false;
  const int32_t queueId = queue->QueueId.Value;
  // A task number of 0 asks for the whole queue.
  if (request.task_number != 0) {
    const QueueTaskEntry* entry = queue->Tasks().Find(IdKey(request.task_number));
    if (entry == nullptr || entry->purged) {
      state.SetStatus(status::kSynchFailed, kNoSuchTaskText);
      return false;
    }
    WriteWaitReasons(queueId, entry->taskId, wait_reasons_(*queue, *entry), reply);
  } else {
    // A reply past what it may hold is refused by the caller: it is not built any further.
    const std::size_t limit = ReplyLimit();
    for (const QueueTaskEntry& entry : queue->Tasks().Values()) {
      // Checked before each task, so at most one task's blocks go past the limit before
      // HandleSynch refuses the reply.
      if (reply.Body().size() > limit) break;
      if (Waiting(entry))
        WriteWaitReasons(queueId, entry.taskId, wait_reasons_(*queue, entry), reply);
    }
  }
  LogEvent(state.log, events::requests::kWaitReasonsSynched);
  return true;
}

bool TRequestHandler::SynchNextTriggers(RequestState& state, const protocol::SNTM& request,
                                        protocol::BlockWriter& reply) {
  // The count must lie in 1..kMaxCount.
  if (request.count < 1 || request.count > f::sntm::kMaxCount) return false;
  const TOVNQueueDetails* queue =
      std::as_const(app_.QueueManager()).FindQueue(request.queue_number);
  if (queue == nullptr) return false;
  const QueueTaskEntry* entry = queue->Tasks().Find(IdKey(request.task_number));
  if (entry == nullptr || entry->purged) {
    state.SetStatus(status::kSynchFailed, kNoSuchTaskText);
    return false;
  }
  // The trigger times are computed from now.
  const NextTriggers next = NextTriggerTimes(*entry->task, request.count, NowPackedDateTime());
  for (const PackedDateTime& time : next.times) {
    reply.Write(protocol::SNTRB{request.queue_number, request.task_number, time.date, time.time});
  }
  // One block is written per time, then a closing block with date and time 0 that carries the end
  // text.
  reply.Write(protocol::SNTRB{request.queue_number, request.task_number, 0, 0, CutText(next.end)});
  LogEvent(state.log, events::requests::kTriggerTimesSynched);
  return true;
}

bool TRequestHandler::SynchClusterState(const protocol::SRM& srm, protocol::BlockWriter& reply) {
  if (srm.object_number != 0) return false;
  // Without a source, a default SCSRB is sent. Its cause is cut to fit either way.
  protocol::SCSRB state = cluster_state_ ? cluster_state_() : protocol::SCSRB{};
  state.cause = CutText(state.cause);
  reply.Write(state);
  return true;
}

bool TRequestHandler::SendRunOutput(RequestState& state, const protocol::SORM& request,
                                    protocol::BlockWriter& reply) {
  TOVNQueueManager& manager = app_.QueueManager();
  const int32_t queueId = request.queue_number;
  const int32_t taskId = request.task_number;
  // A negative offset or run number is refused before any lookup.
  if (request.offset < 0 || request.run_number < 0) return false;
  const TOVNQueueDetails* queue = manager.FindQueue(queueId);
  const TOVNTaskDetails* found = queue != nullptr ? queue->FindTask(taskId) : nullptr;
  if (found == nullptr) {
    state.SetStatus(status::kSynchFailed, kNoSuchTaskText);
    return false;
  }
  const TOVNTaskDetails& task = *found;
  // The submitter is compared with the acting user's name without regard to case.
  const bool submitter =
      UpperText(task.SubUser.Value.str()) == UpperText(state.user.User()->UserName.Value.str());
  const int32_t mode = state.header.logon_mode;
  // Batch and monitor logons are refused even when they submitted the task. Other logons need to
  // be the submitter or hold Task Status.
  if (mode == logon_mode::kBatch || mode == logon_mode::kMonitor ||
      !(submitter || state.user.HasRight(right_name::kTaskStatus))) {
    LogEvent(state.log, events::requests::kOutputReadRefused, std::to_string(taskId));
    state.SetStatus(status::kSynchFailed, kNoOutputRight);
    return false;
  }
  const std::vector<int32_t> runs = KeptRuns(app_.DataFolder(), queueId, taskId);
  protocol::SORB block;
  block.queue_number = queueId;
  block.task_number = taskId;
  block.offset = request.offset;
  // The binary search below relies on KeptRuns listing runs in ascending order, so front and back
  // are the oldest and newest kept runs.
  block.first_run = runs.empty() ? 0 : runs.front();
  block.last_run = runs.empty() ? 0 : runs.back();
  // Run 0 asks for the newest kept run. With no runs kept it stays 0, and one empty block is sent.
  block.run_number = request.run_number == 0 ? block.last_run : request.run_number;
  std::string data;
  if (block.run_number != 0) {
    if (!std::binary_search(runs.begin(), runs.end(), block.run_number)) {
      state.SetStatus(status::kSynchFailed, kRunNotKeptText);
      return false;
    }
    const std::string path = RunOutputPath(app_.DataFolder(), queueId, taskId, block.run_number);
    block.writing = RunStillWriting(path);
    // A run file that cannot be read (removed meanwhile) is sent as empty output.
    std::error_code unread;
    (void)ReadRunOutput(path, request.offset, f::kOutputPerReply, data, block.size, unread);
  }
  // The window in pieces of whole blocks; an empty window is one block without bytes.
  std::size_t taken = 0;
  // The do-while writes one block even for empty data. Each block takes up to kOutputPerBlock
  // bytes, split into kOutputTexts pieces of up to kMaxTextLength; `from` is clamped to `part`, so
  // trailing pieces are empty. Example: a part 2.5 texts long gives two full pieces, one half
  // piece, and empty ones after.
  do {
    const std::size_t part = std::min(data.size() - taken, f::kOutputPerBlock);
    for (std::size_t i = 0; i < f::kOutputTexts; ++i) {
      const std::size_t from = std::min(part, i * f::kMaxTextLength);
      block.pieces[i] = data.substr(taken + from, std::min(part - from, f::kMaxTextLength));
    }
    if (!reply.Write(block)) return false;
    // The offset moves forward, so each block tells where its own bytes start in the run file.
    block.offset += static_cast<int32_t>(part);
    taken += part;
  } while (taken < data.size());
  LogEvent(state.log, events::requests::kTaskOutputSynched);
  return true;
}

}  // namespace selvane
