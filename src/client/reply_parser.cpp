/*
 * Reads one deciphered reply through a BlockReader and applies it to the session, the local model
 * and the request result. Parse checks the response header against the expected sequence and
 * records the service's status, then picks a reader by the header's request kind. Helper checks
 * report a problem through Refuse, which only keeps the message; Parse then adds the reply kind's
 * prefix and records it through Fail as a client failure. In a synchronization, current_queue_ is
 * set by queue-of-tasks, task-page and unchanged-queue blocks and is used by the task blocks that
 * follow, so a queue's block must come before its tasks.
 */
#include "client/reply_parser.h"

#include <string>
#include <variant>

#include "client/client_texts.h"
#include "common/text_routines.h"
#include "protocol/block_reader.h"
#include "protocol/message_blocks.h"
#include "protocol/protocol_texts.h"

namespace selvane {
namespace {

namespace format = protocol::format;
namespace code = protocol::format::reply_code;
using protocol::BlockReader;
using protocol::NMB;
using protocol::ReplyBlock;

// Gives an item the value received and commits it.
template <typename Item, typename Value>
void Take(Item& item, const Value& value) {
  // The value is set first so that Commit acts on the received value.
  item.Value = value;
  item.Commit();
}

// An empty address stands for "not recorded"; any other text must be a dotted address.
bool TakeAddress(TOVNIPV4Address& item, std::string_view text) {
  // An empty text clears both the octets and the mask text before committing; a text that
  // SetFromText refuses returns false without reaching Commit.
  if (text.empty()) {
    item.Value = Octets{};
    item.MaskText.Value = text;
  } else if (!item.SetFromText(text)) {
    return false;
  }
  item.Commit();
  return true;
}

// One parser is built for each reply, so message_ and current_queue_ start empty every time.
class ReplyParser {
 public:
  ReplyParser(std::string_view plain, ClientSession& session, ClientModel& model,
              TRequestResult& result)
      : reader_(plain), session_(session), model_(model), result_(result) {}

  bool Parse(const ReplyExpectation& expectation, int32_t& newNumber);

 private:
  // Sets result code 999 with `message`; always false.
  bool Fail(std::string_view message);
  // The parser's own message, for the reply kind's prefix.
  bool Refuse(std::string_view message);

  bool ParseLogon();
  bool ParseSynch(bool emptyAllowed);
  bool ParseUpdate();
  bool ParseAddNew(int32_t& newNumber);
  bool ParsePurge();
  // Reads the first block header, which must be of the reply's own kind.
  bool ReadFirstHeader(uint16_t kind, NMB& header);
  bool ReadBlock(const NMB& header, ReplyBlock& block);

  bool ApplySynch(uint16_t reply, const ReplyBlock& block);
  void ApplyQueueManager(const protocol::SQMRB& block);
  ClientQueue& ApplyQueue(const protocol::SQRB& block, ClientQueue* queue);
  bool ApplyTask(const protocol::STRB& block);
  bool ApplyUser(const protocol::SURB& block);
  bool ApplyRunOutput(const protocol::SORB& block);
  ClientQueue* KnownQueue(int32_t queueId);

  BlockReader reader_;
  ClientSession& session_;
  ClientModel& model_;
  TRequestResult& result_;
  // The latest refusal text; Parse reads it only after a reader returns false.
  std::string message_;
  // The queue that later task and task-not-listed blocks belong to; it stays null until a block
  // names one.
  ClientQueue* current_queue_ = nullptr;
};

// kClientFailure is the 999 code; the service's own code is not kept.
bool ReplyParser::Fail(std::string_view message) {
  result_.Set(TRequestResult::kClientFailure, message);
  return false;
}

// Leaves result_ untouched, so Parse can still add the reply kind's prefix.
bool ReplyParser::Refuse(std::string_view message) {
  message_ = message;
  return false;
}

bool ReplyParser::Parse(const ReplyExpectation& expectation, int32_t& newNumber) {
  protocol::ResponseHeader header;
  if (!reader_.Read(header)) return Fail(reader_.Error());
  // The header is checked against the sequence the request was sent with; any fault text stops
  // parsing before the status is used.
  const std::string_view fault =
      protocol::ResponseHeaderFault(header, static_cast<int32_t>(expectation.Sequence));
  if (!fault.empty()) {
    return Fail(std::string(client_text::kInvalidResponseHeaderPrefix) + std::string(fault));
  }
  // The service's status is recorded first, so a status other than OK returns false with the
  // service's code and text rather than a client failure.
  result_.Set(header.status_code, header.status_text);
  if (header.status_code != format::response::kStatusOK) return false;

  bool parsed = false;
  std::string_view prefix;
  switch (header.request_kind) {
    case format::kind::kLogon:
      parsed = ParseLogon();
      prefix = client_text::kInvalidLogonResponse;
      break;
    case format::kind::kSynch:
      parsed = ParseSynch(expectation.EmptySynchAllowed);
      prefix = client_text::kInvalidSynchResponse;
      break;
    case format::kind::kUpdate:
      parsed = ParseUpdate();
      prefix = client_text::kInvalidUpdateResponse;
      break;
    case format::kind::kAddNew:
      parsed = ParseAddNew(newNumber);
      prefix = client_text::kInvalidAddNewResponse;
      break;
    case format::kind::kPurge:
      parsed = ParsePurge();
      prefix = client_text::kInvalidPurgeResponse;
      break;
    default:
      return Fail(client_text::kInvalidResponseHeaderRequest);
  }
  // For example, a synchronization refused with kUnknownQueue ends as code 999 with
  // kInvalidSynchResponse followed by that message.
  if (parsed) return true;
  return Fail(std::string(prefix) + message_);
}

bool ReplyParser::ReadFirstHeader(uint16_t kind, NMB& header) {
  if (!reader_.Read(header)) return Refuse(reader_.Error());
  // A header of any other kind, including an early terminator, is reported as a premature end of
  // data.
  if (header.kind != kind) return Refuse(protocol::text::kPrematureEndOfData);
  return true;
}

bool ReplyParser::ReadBlock(const NMB& header, ReplyBlock& block) {
  // Refuse always returns false, so the expression is false exactly when the block could not be
  // read.
  return reader_.ReadReplyBlock(header, block) || Refuse(reader_.Error());
}

// The first header is read but its kind is not compared; the logon block that follows must name
// the session's user, compared without regard to case.
bool ReplyParser::ParseLogon() {
  NMB header;
  protocol::LRB block;
  if (!reader_.Read(header)) return Refuse(reader_.Error());
  if (!reader_.Read(header, block)) return Refuse(reader_.Error());
  if (UpperText(block.user_name) != UpperText(session_.UserName)) {
    return Refuse(client_text::kInvalidLogonUser);
  }
  // The session takes the service's spelling of the name; if the rights text is then refused,
  // these session fields have already been updated.
  session_.UserName = block.user_name;
  session_.UserIdNumber = block.user_number;
  session_.ForceNewPassword = block.force_new_password;
  session_.UserDescription = block.user_title;
  if (!model_.Rights.SetFromText(block.rights_text)) {
    return Refuse(client_text::kUnableToApplyRights);
  }
  return true;
}

bool ReplyParser::ParseSynch(bool emptyAllowed) {
  NMB header;
  if (!reader_.Read(header)) return Refuse(reader_.Error());
  // An empty reply is accepted only when the caller allowed it; otherwise the first header must be
  // a synchronization header.
  if (header.IsTerminator() && emptyAllowed) return true;
  if (header.kind != format::kind::kSynch) return Refuse(protocol::text::kPrematureEndOfData);
  while (!header.IsTerminator()) {
    if (header.kind != format::kind::kSynch) return Refuse(protocol::text::kPrematureEndOfData);
    ReplyBlock block;
    // Each block is applied before the next header is read, so a failure leaves every earlier
    // block applied.
    if (!ReadBlock(header, block) || !ApplySynch(header.target, block)) return false;
    if (!reader_.Read(header)) return Refuse(reader_.Error());
  }
  return true;
}

// The blocks of one window answer the task asked for, describe the same run and follow each
// other without a gap; together they carry no more than one reply may.
bool ReplyParser::ApplyRunOutput(const protocol::SORB& block) {
  // On the first block (Answered false) any run values are accepted and become the ones that later
  // blocks must repeat.
  ClientRunOutput& output = model_.RunOutput;
  std::size_t bytes = 0;
  for (const std::string& piece : block.pieces) bytes += piece.size();
  const bool sameRun =
      !output.Answered || (block.run_number == output.Run && block.first_run == output.FirstRun &&
                           block.last_run == output.LastRun && block.size == output.Size &&
                           block.writing == output.Writing);
  // Computed in 64 bits so the sum cannot overflow; with Offset 1000 and 500 bytes already held,
  // the next block must start at 1500.
  const int64_t expectedOffset = int64_t{output.Offset} + static_cast<int64_t>(output.Data.size());
  if (block.queue_number != output.QueueId || block.task_number != output.TaskId || !sameRun ||
      block.offset != expectedOffset || block.run_number < 0 || block.first_run < 0 ||
      block.first_run > block.last_run || block.size < 0 ||
      (block.run_number != 0 &&
       (block.run_number < block.first_run || block.run_number > block.last_run)) ||
      output.Data.size() + bytes > format::kOutputPerReply) {
    return Refuse(client_text::kInvalidRunOutput);
  }
  // Nothing is stored unless every check passed, so a refused block leaves the earlier output
  // intact.
  output.Run = block.run_number;
  output.FirstRun = block.first_run;
  output.LastRun = block.last_run;
  output.Size = block.size;
  output.Writing = block.writing;
  output.Answered = true;
  for (const std::string& piece : block.pieces) output.Data += piece;
  return true;
}

ClientQueue* ReplyParser::KnownQueue(int32_t queueId) {
  ClientQueue* queue = model_.FindQueue(queueId);
  // The refusal message is set here, so callers only need to return false on null.
  if (queue == nullptr) Refuse(client_text::kUnknownQueue);
  return queue;
}

// The reply code selects the block's alternative; std::get throws std::bad_variant_access if the
// block holds a different one.
bool ReplyParser::ApplySynch(uint16_t reply, const ReplyBlock& block) {
  switch (reply) {
    case code::kQueueManager:
      ApplyQueueManager(std::get<protocol::SQMRB>(block));
      return true;
    case code::kQueue: {
      const auto& queue = std::get<protocol::SQRB>(block);
      // An unknown queue is inserted; this block does not change the current queue.
      ApplyQueue(queue, model_.FindQueue(queue.queue_number));
      return true;
    }
    case code::kQueueOfTasks: {
      const auto& queue = std::get<protocol::SQRB>(block);
      // Unlike kQueue, the queue must already be known, and it becomes current for the task blocks
      // that follow.
      ClientQueue* known = KnownQueue(queue.queue_number);
      if (known == nullptr) return false;
      current_queue_ = &ApplyQueue(queue, known);
      return true;
    }
    case code::kTask:
      return ApplyTask(std::get<protocol::STRB>(block));
    case code::kCommandFile: {
      const auto& file = std::get<protocol::SCLRB>(block);
      ClientQueue* queue = KnownQueue(file.queue_number);
      if (queue == nullptr) return false;
      // File names are appended in the order received, without any check for duplicates.
      queue->CommandFiles.push_back(file.texts.file_name);
      return true;
    }
    case code::kUser:
      return ApplyUser(std::get<protocol::SURB>(block));
    case code::kRunOutput:
      return ApplyRunOutput(std::get<protocol::SORB>(block));
    case code::kQueueType: {
      const auto& type = std::get<protocol::SQTRB>(block);
      ClientQueue* queue = KnownQueue(type.queue_number);
      if (queue == nullptr) return false;
      // The generation advances only when the shared flag changes; the comparison must come before
      // Take overwrites it.
      if (queue->Type.Value != type.shared) ++model_.QueueListGeneration;
      Take(queue->Type, type.shared);
      return true;
    }
    case code::kTaskControl: {
      const auto& control = std::get<protocol::STCRB>(block);
      ClientQueue* queue = KnownQueue(control.queue_number);
      if (queue == nullptr) return false;
      // A task the local list does not hold (a paged listing holds some) is skipped.
      ClientTask* task = queue->FindTask(control.task_number);
      if (task == nullptr) return true;
      Take(task->TimeLimit, control.time_limit);
      Take(task->Retries, control.retries);
      Take(task->RetryDelay, control.retry_delay);
      Take(task->After, control.after);
      // These three fields are assigned directly, without a commit.
      task->Attempt = control.attempt;
      task->RetryDate = control.retry_date;
      task->RetryTime = control.retry_time;
      ++queue->TaskValues;
      return true;
    }
    case code::kClusterState: {
      const auto& state = std::get<protocol::SCSRB>(block);
      // The whole cluster state is replaced by the block's values.
      model_.Cluster = {state.unreachable, state.since_date, state.since_time, state.cause};
      return true;
    }
    case code::kWaitReason: {
      const auto& wait = std::get<protocol::SWRB>(block);
      ClientWaitReasons& waits = model_.WaitReasons;
      if (wait.queue_number != waits.QueueId) return Refuse(client_text::kInvalidWaitReasons);
      // operator[] creates an entry even for a task whose only reason is kDue, so such a task
      // appears with an empty list.
      std::vector<WaitReason>& reasons = waits.Tasks[wait.task_number];
      if (wait.kind != wait_kind::kDue) {
        reasons.push_back({wait.kind,
                           wait.number,
                           wait.limit,
                           {wait.until_date, wait.until_time},
                           {wait.since_date, wait.since_time},
                           wait.text,
                           wait.detail});
      }
      return true;
    }
    case code::kNextTrigger: {
      const auto& next = std::get<protocol::SNTRB>(block);
      ClientNextTriggers& runs = model_.NextRuns;
      if (next.queue_number != runs.QueueId || next.task_number != runs.TaskId || runs.Answered) {
        return Refuse(client_text::kInvalidNextTriggers);
      }
      // A date of 0 closes the list and records its end; after that, any further trigger for the
      // window is refused.
      if (next.date == 0) {
        runs.Next.end = next.end;
        runs.Answered = true;
      } else {
        runs.Next.times.push_back({next.date, next.time});
      }
      return true;
    }
    case code::kTaskPage: {
      const auto& page = std::get<protocol::STPRB>(block);
      // The page's queue becomes current for the task blocks that follow; the final true marks the
      // page as answered.
      current_queue_ = KnownQueue(page.queue_number);
      if (current_queue_ == nullptr) return false;
      model_.TaskPage = {page.queue_number, page.change_mark, page.task_count,
                         page.listed,       page.next_task,   true};
      return true;
    }
    case code::kQueueOfTasksUnchanged:
      // An unchanged queue of tasks still becomes current, so its following task blocks and
      // not-listed blocks apply to it.
      current_queue_ = KnownQueue(std::get<protocol::SARB>(block).object_number);
      return current_queue_ != nullptr;
    case code::kQueueUnchangedIdle:
    case code::kQueueUnchangedBusy: {
      ClientQueue* queue = KnownQueue(std::get<protocol::SARB>(block).object_number);
      if (queue == nullptr) return false;
      // For kQueueUnchangedBusy, busy is true; a queue that was idle flips and raises the queue
      // list generation.
      const bool busy = reply == code::kQueueUnchangedBusy;
      if (queue->RunStatus.Value != busy) ++model_.QueueListGeneration;
      Take(queue->RunStatus, busy);
      return true;
    }
    case code::kQueueManagerUnchanged:
    case code::kTaskUnchanged:
    case code::kUnchangedSpare:
    case code::kUserUnchanged:
      // These blocks confirm that nothing changed, so nothing is applied.
      return true;
    case code::kTaskNotListed: {
      if (current_queue_ == nullptr) return Refuse(client_text::kNoCurrentQueue);
      const int32_t taskId = std::get<protocol::SARB>(block).object_number;
      // Only a task that the local list holds can be dropped; the drop raises both counters.
      if (current_queue_->FindTask(taskId) == nullptr) return Refuse(client_text::kUnknownTask);
      current_queue_->Tasks.DeleteCurrent();
      ++current_queue_->TaskRows;
      ++current_queue_->TaskValues;
      return true;
    }
    default:
      // Any reply code not handled above refuses the block.
      return Refuse(protocol::text::kInvalidNMBRequestTarget);
  }
}

// Settings the window edits go through Take; the version, the name and the limits are assigned
// plainly.
void ReplyParser::ApplyQueueManager(const protocol::SQMRB& block) {
  ClientModel& m = model_;
  Take(m.SystemPoll, block.system_poll);
  Take(m.DefQueuePoll, block.default_queue_poll);
  Take(m.StartUpDelay, block.start_up_delay);
  Take(m.MaxRunning, block.max_running);
  Take(m.IPSecurity, block.ip_security);
  Take(m.LogSecurity, block.log_security);
  Take(m.LogExceptions, block.log_exceptions);
  Take(m.LogCoreAudit, block.log_core_audit);
  Take(m.LogUserAudit, block.log_user_audit);
  Take(m.LogTaskAudit, block.log_task_audit);
  Take(m.LogHttpAudit, block.log_http_audit);
  Take(m.LogHttpTrace, block.log_http_trace);
  Take(m.LogBTSAudit, block.log_bts_audit);
  Take(m.PurgeTasks, block.purge_tasks);
  Take(m.PurgeTasksAuto, block.purge_tasks_auto);
  Take(m.PurgeOnTaskEnd, block.purge_on_task_end);
  Take(m.PurgeTimeOfDay, block.purge_time_of_day);
  Take(m.LastPurgeDate, block.last_purge_date);
  Take(m.PurgeArchive, block.purge_archive);
  Take(m.PurgeKeepBasis, block.purge_keep_basis);
  Take(m.PurgeKeepAbort, block.purge_keep_abort);
  Take(m.PurgeKeepCancel, block.purge_keep_cancel);
  Take(m.PurgeKeepDone, block.purge_keep_done);
  Take(m.PurgeKeepFailed, block.purge_keep_failed);
  Take(m.BackupOnStart, block.backup_on_start);
  Take(m.BackupCycle, block.backup_cycle);
  Take(m.DefaultTaskFolder, block.texts.default_task_folder);
  Take(m.BackupFolder, block.texts.backup_folder);
  m.SystemVersion = block.version;
  m.SystemName = block.texts.computer_name;
  m.QueueCount = block.queue_count;
  m.MaxQueues = block.max_queues;
  m.MaxTasksPerQueue = block.max_tasks_per_queue;
  m.MaxUsers = block.max_users;
}

ClientQueue& ReplyParser::ApplyQueue(const protocol::SQRB& block, ClientQueue* queue) {
  if (queue == nullptr) {
    // A new queue is keyed by QueueKeyText of its number and given its id before the other fields.
    queue = &model_.Queues.InsertListItem(QueueKeyText(block.queue_number));
    Take(queue->QueueId, block.queue_number);
  }
  Take(queue->Title, block.texts.title);
  Take(queue->Poll, block.poll_interval);
  Take(queue->Status, block.status);
  Take(queue->TaskFolder, block.texts.task_folder);
  Take(queue->RunStatus, block.busy);
  Take(queue->Version, block.version);
  // The generation advances on every queue block, whether or not a value changed.
  ++model_.QueueListGeneration;
  return *queue;
}

bool ReplyParser::ApplyTask(const protocol::STRB& block) {
  // A task block needs a queue block before it in the same reply.
  if (current_queue_ == nullptr) return Refuse(client_text::kNoCurrentQueue);
  ClientTask* task = current_queue_->FindTask(block.task_number);
  if (task == nullptr) {
    task = &current_queue_->Tasks.InsertListItem(TaskKeyText(block.task_number));
    Take(task->TaskId, block.task_number);
    // TaskRows grows only for an inserted task, while TaskValues grows for every task block.
    ++current_queue_->TaskRows;
  }
  ++current_queue_->TaskValues;
  const protocol::STVB& texts = block.texts;
  // The address and both masks are checked before the other fields; a refusal leaves an inserted
  // task and its raised counters in place.
  if (!TakeAddress(task->SubIPV4, texts.submit_address)) {
    return Refuse(client_text::kInvalidSubmitAddress);
  }
  TOVNTaskRepeating& repeating = task->Repeating;
  if (!repeating.WeekMask.SetFromText(texts.week_mask)) {
    return Refuse(client_text::kInvalidWeekMask);
  }
  if (!repeating.MonthMask.SetFromText(texts.month_mask)) {
    return Refuse(client_text::kInvalidMonthMask);
  }
  // The repeat settings are set one by one and then committed together once.
  repeating.Value = block.repeating;
  repeating.RepBegin.Value = block.repeat_from_start;
  repeating.RepFreq.Value = block.repeat_frequency;
  repeating.RepUnits.Value = block.repeat_units;
  repeating.Commit();
  Take(task->Title, texts.title);
  Take(task->Status, block.status);
  Take(task->Command, texts.command);
  Take(task->Params, texts.parameters);
  Take(task->Priority, block.priority);
  Take(task->SchedDate, block.scheduled_date);
  Take(task->SchedTime, block.scheduled_time);
  Take(task->TrigDate, block.trigger_date);
  Take(task->TrigTime, block.trigger_time);
  Take(task->TrigPath, texts.trigger_path);
  Take(task->SubUser, texts.submit_user);
  Take(task->SubDate, block.submit_date);
  Take(task->SubTime, block.submit_time);
  Take(task->RunQueueId, block.run_queue_number);
  Take(task->OrigTaskId, block.orig_task_number);
  Take(task->RunId, block.run_number);
  Take(task->RunHost, texts.run_host);
  Take(task->RunBegDate, block.run_begin_date);
  Take(task->RunBegTime, block.run_begin_time);
  Take(task->RunEndDate, block.run_end_date);
  Take(task->RunEndTime, block.run_end_time);
  Take(task->RunStatus, block.run_status);
  Take(task->ClientType, block.client_type);
  Take(task->Version, block.version);
  return true;
}

bool ReplyParser::ApplyUser(const protocol::SURB& block) {
  const protocol::SUVB& texts = block.texts;
  TOVNUserRights* user = model_.FindUser(texts.user_name);
  // A new user is keyed by the upper-cased name, which matches the case-blind lookup.
  if (user == nullptr) user = &model_.Users.InsertListItem(UpperText(texts.user_name));
  // The generation and the plain fields are updated before the rights text is checked, so a
  // refused rights text leaves them applied.
  ++model_.UserListGeneration;
  Take(user->UserId, block.user_number);
  Take(user->UserName, texts.user_name);
  Take(user->Deleted, block.deleted);
  Take(user->UserTitle, texts.user_title);
  Take(user->PasswordHash, texts.password_hash);
  Take(user->ForceNewPassword, block.force_new_password);
  Take(user->Version, block.version);
  if (!user->UserRights.SetFromText(texts.rights_text)) {
    return Refuse(client_text::kInvalidUserRights);
  }
  // The rows of the rights window refer to the user's own items: built once per user.
  if (user->EditItems.Count() == 0) user->BuildEditItems();
  return true;
}

bool ReplyParser::ParseUpdate() {
  NMB header;
  ReplyBlock block;
  if (!ReadFirstHeader(format::kind::kUpdate, header) || !ReadBlock(header, block)) return false;
  // A refusal still counts as a reply read whole: the result holds the item number and the reason,
  // and the function returns true.
  if (const auto* rejected = std::get_if<protocol::URRB>(&block)) {
    result_.Set(rejected->item_number, rejected->reason);
    return true;
  }
  if (std::holds_alternative<protocol::UARB>(block)) {
    result_.Set(0, client_text::kUpdateSuccessful);
    return true;
  }
  return Refuse(protocol::text::kInvalidNMBRequestTarget);
}

bool ReplyParser::ParseAddNew(int32_t& newNumber) {
  NMB header;
  ReplyBlock block;
  // Parsing succeeds whichever outcome the block tells; the outcome goes to result_.
  if (!ReadFirstHeader(format::kind::kAddNew, header) || !ReadBlock(header, block)) return false;
  if (const auto* rejected = std::get_if<protocol::ANRRB>(&block)) {
    // A refused task names its queue as parent; a refused queue or user has parent 0, which
    // would read as success, so its reply code (131 or 132) is the result code instead.
    const int32_t code =
        rejected->parent_number != 0 ? rejected->parent_number : int32_t{header.target};
    result_.Set(code, rejected->reason);
    return true;
  }
  if (const auto* added = std::get_if<protocol::ANARB>(&block)) {
    // newNumber changes only here, when the service reports an addition.
    newNumber = added->new_number;
    result_.Set(0, client_text::kAddNewSuccessful);
    return true;
  }
  return Refuse(protocol::text::kInvalidNMBRequestTarget);
}

bool ReplyParser::ParsePurge() {
  NMB header;
  ReplyBlock block;
  if (!ReadFirstHeader(format::kind::kPurge, header) || !ReadBlock(header, block)) return false;
  // The block is read to check that it is well formed, but only the header's reply code decides
  // success.
  if (header.target != code::kPurgeDone) return Refuse(protocol::text::kInvalidNMBRequestTarget);
  return true;
}

}  // namespace

bool ParseReplyStream(std::string_view plain, const ReplyExpectation& expectation,
                      ClientSession& session, ClientModel& model, TRequestResult& result,
                      int32_t& newNumber) {
  // A parser is built for each call, so there is no state carried over from a previous reply.
  return ReplyParser(plain, session, model, result).Parse(expectation, newNumber);
}

}  // namespace selvane
