/*
 * Sends the client's requests to the service and folds the replies into the client model and the
 * session. Each request is a header block, the request's own blocks and a terminator. It is
 * enciphered, posted, deciphered, and parsed by ParseReplyStream. Exchange wraps Run so that every
 * failure ends with a nonzero code and a text. Requests for newer targets detect an older service
 * by a Synch-failed or Update-failed refusal. Then they clear one of the model's Known flags or
 * change the refusal's text, and some fall back to an older request.
 */
#include "client/client_connection.h"

#include <algorithm>
#include <utility>

#include "client/client_texts.h"
#include "client/http_post.h"
#include "client/reply_parser.h"
#include "common/date_routines.h"
#include "items/rqm_items.h"
#include "platform/host_name.h"
#include "protocol/message_envelope.h"
#include "protocol/protocol_texts.h"

namespace selvane {
namespace {

namespace format = protocol::format;
namespace kind = protocol::format::kind;
namespace header_target = protocol::format::header_target;
namespace target = protocol::format::target;
using protocol::BlockWriter;
using protocol::SRM;

// The host text of every request; the service does not use it.
constexpr std::string_view kHostText = "LocalHost";

// The value block of an update, chosen by the item's class; false with `error` for a class
// that none carries, false with the writer's error for a text too long for its field.
bool WriteUpdateValue(BlockWriter& writer, const TOVNConfigData& item, std::string& error) {
  // Every branch sends an old value and a new value. For text, integer and boolean items these are
  // the committed value and the current value. For a repeat rule, both are texts from
  // RepeatUpdateText.
  if (const auto* rule = dynamic_cast<const TOVNTaskRepeating*>(&item)) {
    protocol::URRV values;
    values.old_value = rule->RepeatUpdateText(true);
    values.new_value = rule->RepeatUpdateText(false);
    return writer.Write(values);
  }
  if (const auto* text = dynamic_cast<const TOVNStringItem*>(&item)) {
    return writer.Write(protocol::URSV{text->CommittedValue, text->Value});
  }
  if (const auto* number = dynamic_cast<const TOVNIntegerItem*>(&item)) {
    writer.Write(protocol::URIV{number->CommittedValue, number->Value});
    return true;
  }
  if (const auto* flag = dynamic_cast<const TOVNBooleanItem*>(&item)) {
    writer.Write(protocol::URBV{flag->CommittedValue, flag->Value});
    return true;
  }
  error = client_text::kItemNotUpdatable;
  return false;
}

}  // namespace

// An empty poster falls back to PostRequestStream, so a caller can inject its own poster while the
// default posts the request stream.
ClientConnection::ClientConnection(ClientModel& model, RequestPoster poster)
    : model_(model), poster_(poster ? std::move(poster) : RequestPoster(PostRequestStream)) {}

protocol::MH ClientConnection::Header(uint16_t requestKind, uint16_t requestTarget) const {
  protocol::MH header;
  // Both sequence fields carry the session's number, which Run has already advanced for this
  // request.
  header.sequence = header.sequence_copy = static_cast<int32_t>(session_.SequenceNumber);
  header.user_name = session_.UserName;
  header.password_hash = session_.PasswordHash;
  header.host_text = kHostText;
  // The service does not use the computer name; a long host name is cut to its field.
  header.computer_name = ComputerName().substr(0, format::mh::kComputerName.capacity);
  header.logon_mode = session_.LogonMode;
  header.queue_number = session_.BatchQueueNumber;
  header.task_number = session_.BatchTaskNumber;
  // The date and time are taken from one reading of the clock, so the two fields agree.
  const PackedDateTime now = NowPackedDateTime();
  header.client_date = now.date;
  header.client_time = now.time;
  header.request_kind = requestKind;
  header.request_target = requestTarget;
  return header;
}

bool ClientConnection::Exchange(uint16_t requestKind, uint16_t requestTarget,
                                const BlockSource& blocks, const ReplyExpectation& expectation,
                                TRequestResult& result, int32_t& newNumber) {
  // Clearing first stops a code left by an earlier request from surviving into this one.
  result.Clear();
  if (Run(requestKind, requestTarget, blocks, expectation, result, newNumber)) return true;
  // A failure that left the code at 0 becomes a client failure. It keeps any text already set, or
  // else names an unparseable reply, so every false return carries a nonzero code.
  if (result.Code == 0) {
    result.Set(TRequestResult::kClientFailure,
               result.Text.empty() ? client_text::kUnableToParseResponse : result.Text.view());
  }
  return false;
}

bool ClientConnection::Run(uint16_t requestKind, uint16_t requestTarget, const BlockSource& blocks,
                           ReplyExpectation expectation, TRequestResult& result,
                           int32_t& newNumber) {
  const auto fail = [&result](std::string_view message) {
    result.Set(TRequestResult::kClientFailure, message);
    return false;
  };
  // The sequence number is advanced before anything is written, so even a request that fails to
  // write or post uses up a number. The expectation gets the same number so the parser can match
  // the reply to this request.
  ++session_.SequenceNumber;
  expectation.Sequence = session_.SequenceNumber;
  BlockWriter writer;
  if (!writer.Write(Header(requestKind, requestTarget))) return fail(writer.Error());
  std::string error;
  // The block source's own error wins. An empty error means the writer refused a block, so the
  // writer's error is reported.
  if (!blocks(writer, error)) return fail(error.empty() ? writer.Error() : error);
  writer.Write(protocol::kTerminator);

  // After posting, `stream` is deciphered as the reply, so the poster must leave the reply in the
  // same string.
  std::string stream = protocol::EncipherMessage(writer.Body());
  if (!poster_(session_.ServiceUrl, stream, error)) return fail(error);
  const DecipherResult reply = protocol::DecipherMessage(stream);
  if (!reply.ok) {
    return fail(std::string(protocol::text::kInvalidResponseHeader) +
                std::string(client_text::kDetailBreak) + std::string(reply.error));
  }
  // Parsing writes into both the session and the model, and gives newNumber its value for add
  // requests.
  return ParseReplyStream(reply.plain, expectation, session_, model_, result, newNumber);
}

bool ClientConnection::Synch(const BlockSource& blocks, TRequestResult& result, bool emptyAllowed) {
  int32_t unused = 0;
  // Sequence 0 here is a placeholder; Run overwrites it with the real sequence number.
  return Exchange(kind::kSynch, header_target::kSynch, blocks, ReplyExpectation{0, emptyAllowed},
                  result, unused);
}

bool ClientConnection::RequestLogon(TRequestResult& result) {
  int32_t unused = 0;
  const bool ok = Exchange(
      kind::kLogon, header_target::kLogon, [](BlockWriter&, std::string&) { return true; }, {},
      result, unused);
  // Only a successful logon clears the start-up host text and the model, so a failed logon leaves
  // the earlier data in place.
  if (ok) {
    session_.StartUpHostText.clear();
    model_.ClearForLogon();
  }
  return ok;
}

bool ClientConnection::RequestQueueListSync(TRequestResult& result) {
  // list returns a block source. withTypes adds the queue-types target after the queue list.
  const auto list = [this](bool withTypes) {
    return [this, withTypes](BlockWriter& writer, std::string&) {
      // The system version goes first. Next comes each queue known here with the version held for
      // it, and a 0,0 row ends the queue list.
      writer.Write(target::kSyncQueueManager, SRM{0, model_.SystemVersion});
      for (int32_t i = 0; i < model_.Queues.Count(); ++i) {
        const ClientQueue& queue = *model_.Queues.DataAt(i);
        writer.Write(target::kSyncQueue, SRM{queue.QueueId.Value, queue.Version.Value});
      }
      writer.Write(target::kSyncQueue, SRM{0, 0});
      if (withTypes) writer.Write(target::kSyncQueueTypes, SRM{0, 0});
      return true;
    };
  };
  // When queue types are already known to be unsupported, only the plain list is asked for.
  if (!model_.QueueTypesKnown) return Synch(list(false), result);
  if (Synch(list(true), result)) return true;
  // Only a Synch-failed refusal points to an older service; any other failure is returned as it
  // is.
  if (result.Code != format::response::kStatusSynchFailed) return false;
  // A service that predates queue types refuses their target and with it the whole request,
  // which then changed nothing here. Asked again without it, the list comes; every queue is
  // Standard (as such a service runs it) until the next logon, also one that a service replaced
  // since had reported Shared.
  if (!Synch(list(false), result)) return false;
  model_.QueueTypesKnown = false;
  for (int32_t i = 0; i < model_.Queues.Count(); ++i) {
    TOVNQueueType& type = model_.Queues.DataAt(i)->Type;
    type.Value = false;
    // Commit makes Standard the committed value as well, so the item does not show as a pending
    // change.
    type.Commit();
  }
  // The generation is bumped so that anything comparing generations sees the queue list as
  // changed.
  ++model_.QueueListGeneration;
  return true;
}

bool ClientConnection::RequestClusterState(TRequestResult& result) {
  // When cluster state is known to be unsupported, nothing is asked and the call counts as a
  // success.
  if (!model_.ClusterStateKnown) return true;
  if (Synch(
          [](BlockWriter& writer, std::string&) {
            writer.Write(target::kSyncClusterState, SRM{0, 0});
            return true;
          },
          result)) {
    return true;
  }
  if (result.Code != format::response::kStatusSynchFailed) return false;
  // A Synch-failed refusal marks cluster state as unsupported and empties it. It still returns
  // true, so callers carry on without cluster state.
  model_.ClusterStateKnown = false;
  model_.Cluster = {};
  return true;
}

bool ClientConnection::SynchNewTarget(const BlockSource& blocks, std::string_view unsupported,
                                      TRequestResult& result, bool emptyAllowed) {
  if (Synch(blocks, result, emptyAllowed)) return true;
  // An older service refuses an unknown target with the text of any refused request; a busy
  // one or a task it does not have are told by their own texts.
  if (result.Code == format::response::kStatusSynchFailed &&
      result.Text.view() == protocol::text::kInvalidSynchRequest) {
    // The refusal keeps its code and takes the caller's text. WaitReasonsKnown is cleared for
    // either caller, the wait reasons and the next triggers.
    result.Set(result.Code, unsupported);
    model_.WaitReasonsKnown = false;
  }
  return false;
}

bool ClientConnection::RequestWaitReasons(int32_t queueId, int32_t taskId, TRequestResult& result) {
  if (model_.FindQueue(queueId) == nullptr) {
    result.Set(TRequestResult::kClientFailure, client_text::kUnknownQueue);
    return false;
  }
  // The wait reasons are reset to this queue before asking, so a failed request leaves an empty
  // list rather than another queue's list.
  model_.WaitReasons = ClientWaitReasons{queueId, {}};
  return SynchNewTarget(
      [queueId, taskId](BlockWriter& writer, std::string&) {
        writer.Write(protocol::SWRM{queueId, taskId});
        return true;
      },
      client_text::kNoWaitReasons, result, taskId == 0);
}

bool ClientConnection::RequestNextTriggers(int32_t queueId, int32_t taskId, int32_t count,
                                           TRequestResult& result) {
  if (model_.FindQueue(queueId) == nullptr) {
    result.Set(TRequestResult::kClientFailure, client_text::kUnknownQueue);
    return false;
  }
  // Answered starts false, so a reply that parses but carries no next triggers is caught below.
  model_.NextRuns = ClientNextTriggers{queueId, taskId, {}, false};
  const bool ok = SynchNewTarget(
      [queueId, taskId, count](BlockWriter& writer, std::string&) {
        writer.Write(protocol::SNTM{queueId, taskId, count});
        return true;
      },
      client_text::kNoNextTriggers, result);
  // A reply that succeeds but never answered the request is turned into a client failure naming
  // invalid next triggers.
  if (ok && !model_.NextRuns.Answered) {
    result.Set(TRequestResult::kClientFailure, std::string(client_text::kInvalidSynchResponse) +
                                                   std::string(client_text::kInvalidNextTriggers));
    return false;
  }
  return ok;
}

bool ClientConnection::RequestQueueSync(int32_t queueId, TRequestResult& result) {
  const ClientQueue* queue = model_.FindQueue(queueId);
  if (queue == nullptr) {
    result.Set(TRequestResult::kClientFailure, client_text::kUnknownQueue);
    return false;
  }
  return Synch(
      [queue](BlockWriter& writer, std::string&) {
        // Each task known here is listed with its version, and a 0,0 row ends the task list.
        writer.Write(target::kSyncQueueTasks, SRM{queue->QueueId.Value, queue->Version.Value});
        for (int32_t i = 0; i < queue->Tasks.Count(); ++i) {
          const ClientTask& task = *queue->Tasks.DataAt(i);
          writer.Write(target::kSyncTask, SRM{task.TaskId.Value, task.Version.Value});
        }
        writer.Write(target::kSyncTask, SRM{0, 0});
        return true;
      },
      result);
}

bool ClientConnection::ListTaskPages(ClientQueue& queue, const TaskListing& listing, bool& changed,
                                     bool& refused, TRequestResult& result,
                                     const std::function<void(ClientQueue&)>& onPage) {
  // The queue is emptied first and each page appends to it. This lets each page's Listed count be
  // checked against how much Tasks grew.
  queue.ClearTasks();
  changed = false;
  refused = false;
  // The page size is clamped to 1..kMaxPageTasks; for example, 0 or a negative size becomes 1.
  const int32_t pageSize = std::clamp(listing.PageSize, 1, format::stpm::kMaxPageTasks);
  protocol::STPM request{queue.QueueId.Value, listing.From, pageSize, true, listing.Status};
  int32_t listed = 0;
  int32_t mark = 0;
  for (bool first = true;; first = false) {
    // With a limit, each page asks only for what is still missing. For example, limit 250 with
    // pages of 100 asks for 100, 100, then 50.
    if (listing.Limit > 0) request.max_tasks = std::min(pageSize, listing.Limit - listed);
    // TaskPage is reset before each page, so Answered shows whether this reply carried a page.
    model_.TaskPage = ClientTaskPage{};
    const int32_t before = queue.Tasks.Count();
    const bool ok = Synch(
        [&request](BlockWriter& writer, std::string&) {
          writer.Write(request);
          return true;
        },
        result);
    if (!ok) {
      // A busy service refuses with the same status: that is a failure to show, not an older
      // service.
      refused = first && result.Code == format::response::kStatusSynchFailed &&
                result.Text.view() != protocol::text::kRepliesPending;
      return false;
    }
    const ClientTaskPage& page = model_.TaskPage;
    // A page answers the queue asked for, lists no more than asked and moves on.
    if (!page.Answered || page.QueueId != request.queue_number || page.Listed < 0 ||
        page.Listed != queue.Tasks.Count() - before || page.Listed > request.max_tasks ||
        page.NextTask < 0 ||
        (page.NextTask != 0 && request.from_task != 0 && page.NextTask >= request.from_task)) {
      result.Set(TRequestResult::kClientFailure, std::string(client_text::kInvalidSynchResponse) +
                                                     std::string(client_text::kInvalidTaskPage));
      return false;
    }
    // The first page's change mark is the reference. A different mark on a later page means the
    // queue changed during the listing.
    if (first) mark = page.ChangeMark;
    if (page.ChangeMark != mark) changed = true;
    listed += page.Listed;
    if (onPage) onPage(queue);
    // NextTask 0 ends the listing, as does reaching the limit.
    if (page.NextTask == 0 || (listing.Limit > 0 && listed >= listing.Limit)) return true;
    request.from_task = page.NextTask;
  }
}

bool ClientConnection::RequestQueueTaskPages(int32_t queueId, const TaskListing& listing,
                                             bool& changed, TRequestResult& result,
                                             const std::function<void(ClientQueue&)>& onPage) {
  ClientQueue* queue = model_.FindQueue(queueId);
  if (queue == nullptr) {
    result.Set(TRequestResult::kClientFailure, client_text::kUnknownQueue);
    return false;
  }
  changed = false;
  // A negative starting task is refused as an unknown task before any request is sent.
  if (listing.From < 0) {
    result.Set(TRequestResult::kClientFailure, client_text::kUnknownTask);
    return false;
  }
  if (model_.TaskPagesKnown) {
    bool refused = false;
    // The listing is repeated up to kListingPasses times while the change mark keeps moving. The
    // first pass without a change returns at once.
    for (int32_t pass = 0; pass < kListingPasses; ++pass) {
      if (!ListTaskPages(*queue, listing, changed, refused, result, onPage)) {
        // A failure that is not an older-service refusal is returned. A refusal leaves the loop
        // and falls through to the whole-queue sync.
        if (!refused) return false;
        break;
      }
      if (!changed) return true;
    }
    // Still changing after the last pass: the listing stands as that pass saw it.
    if (!refused) return true;
  }
  // A service that predates task pages refuses their target and with it the whole request,
  // which then changed nothing there. Its tasks come whole (as far as its reply limit allows)
  // and the listing is cut here, newest first as the list holds them.
  queue->ClearTasks();
  if (!RequestQueueSync(queueId, result)) return false;
  // TaskPagesKnown is cleared only once the fallback has succeeded.
  model_.TaskPagesKnown = false;
  changed = false;
  int32_t kept = 0;
  // n advances only when a task is kept, because after DeleteCurrent the next task is read at the
  // same number.
  for (int32_t n = 1; n <= queue->Tasks.Count();) {
    queue->Tasks.SelectNumber(n);
    const ClientTask& task = *queue->Tasks.CurrentData();
    const bool wanted =
        (listing.From == 0 || task.TaskId.Value <= listing.From) &&
        (listing.Status == format::stpm::kAnyStatus || task.Status.Value == listing.Status) &&
        (listing.Limit <= 0 || kept < listing.Limit);
    if (wanted) {
      ++kept;
      ++n;
    } else {
      queue->Tasks.DeleteCurrent();
    }
  }
  // In the fallback, onPage runs once, with the whole cut list.
  if (onPage) onPage(*queue);
  return true;
}

bool ClientConnection::RequestUserListSync(TRequestResult& result) {
  return Synch(
      [this](BlockWriter& writer, std::string&) {
        // The system version goes first, then each user known here with its version, and a 0,0 row
        // ends the user list.
        writer.Write(target::kSyncQueueManager, SRM{0, model_.SystemVersion});
        for (int32_t i = 0; i < model_.Users.Count(); ++i) {
          const TOVNUserRights& user = *model_.Users.DataAt(i);
          writer.Write(target::kSyncUser, SRM{user.UserId.Value, user.Version.Value});
        }
        writer.Write(target::kSyncUser, SRM{0, 0});
        return true;
      },
      result);
}

bool ClientConnection::RequestCommandFileList(int32_t queueId, TRequestResult& result) {
  ClientQueue* queue = model_.FindQueue(queueId);
  if (queue == nullptr) {
    result.Set(TRequestResult::kClientFailure, client_text::kUnknownQueue);
    return false;
  }
  // Each reply lists the whole folder, so the list is replaced rather than appended to.
  queue->CommandFiles.clear();
  return Synch(
      [queueId](BlockWriter& writer, std::string&) {
        writer.Write(target::kSyncCommandList, SRM{queueId, 0});
        return true;
      },
      result, true);
}

bool ClientConnection::RequestRunOutput(int32_t queueId, int32_t taskId, int32_t run,
                                        int32_t offset, TRequestResult& result) {
  // RunOutput is reset and given the queue, task and offset before asking, so whatever the reply
  // fills in sits in a record that names what was asked.
  model_.RunOutput = ClientRunOutput{};
  model_.RunOutput.QueueId = queueId;
  model_.RunOutput.TaskId = taskId;
  model_.RunOutput.Offset = offset;
  return Synch(
      [&](BlockWriter& writer, std::string&) {
        writer.Write(protocol::SORM{queueId, taskId, run, offset});
        return true;
      },
      result);
}

bool ClientConnection::RequestItemUpdate(const TOVNConfigData& item, uint16_t updateTarget,
                                         int32_t key1, int32_t key2, TRequestResult& result) {
  int32_t unused = 0;
  const bool ok = Exchange(
      kind::kUpdate, header_target::kUpdate,
      [&](BlockWriter& writer, std::string& error) {
        // URM carries the two keys and the item's id, and the value block follows. An error from
        // WriteUpdateValue fails the request before anything is posted.
        writer.Write(updateTarget, protocol::URM{key1, key2, item.ItemId()});
        return WriteUpdateValue(writer, item, error);
      },
      {}, result, unused);
  // A service that predates run control refuses its items with the whole request.
  const bool runControl = dynamic_cast<const TOVNTaskTimeLimit*>(&item) != nullptr ||
                          dynamic_cast<const TOVNTaskRetries*>(&item) != nullptr ||
                          dynamic_cast<const TOVNTaskRetryDelay*>(&item) != nullptr ||
                          dynamic_cast<const TOVNTaskAfter*>(&item) != nullptr;
  // A refused run-control item gets the kNoRunControl text, unless the service could not save the
  // change. That case keeps its own text, since it is not an older service.
  if (!ok && runControl && result.Code == format::response::kStatusUpdateFailed &&
      result.Text.view() != protocol::text::kChangeNotSaved) {
    result.Set(result.Code, client_text::kNoRunControl);
  }
  return ok;
}

bool ClientConnection::RequestAddTask(const protocol::ATRB& task, int32_t& newId,
                                      TRequestResult& result) {
  return Exchange(
      kind::kAddNew, header_target::kAddNew,
      [&task](BlockWriter& writer, std::string&) { return writer.Write(task); }, {}, result, newId);
}

bool ClientConnection::RequestAddTask(const protocol::ATCRB& task, int32_t& newId,
                                      TRequestResult& result) {
  // A task with no run control is sent as a plain add, so an older service still accepts it.
  if (task.time_limit == 0 && task.retries == 0 && task.retry_delay == 0 && task.after.empty()) {
    return RequestAddTask(task.task, newId, result);
  }
  const bool ok = Exchange(
      kind::kAddNew, header_target::kAddNew,
      [&task](BlockWriter& writer, std::string&) { return writer.Write(task); }, {}, result, newId);
  // As with updates, a refused add with run control gets the kNoRunControl text unless the refusal
  // was a failed save.
  if (!ok && result.Code == format::response::kStatusAddNewFailed &&
      result.Text.view() != protocol::text::kChangeNotSaved) {
    result.Set(result.Code, client_text::kNoRunControl);
  }
  return ok;
}

bool ClientConnection::RequestTaskControl(int32_t queueId, int32_t taskId, TRequestResult& result) {
  ClientQueue* queue = model_.FindQueue(queueId);
  // An unknown queue gives false. When task control is known to be unsupported, the call gives
  // true without asking.
  if (queue == nullptr || !model_.TaskControlKnown) return queue != nullptr;
  // The reply lists only the tasks that have run control: the others have none.
  for (ClientTask& task : queue->Tasks.Values()) {
    if (taskId != 0 && task.TaskId.Value != taskId) continue;
    for (TOVNIntegerItem* item : {static_cast<TOVNIntegerItem*>(&task.TimeLimit),
                                  static_cast<TOVNIntegerItem*>(&task.Retries),
                                  static_cast<TOVNIntegerItem*>(&task.RetryDelay)}) {
      item->Value = 0;
      item->Commit();
    }
    task.After.Value = "";
    task.After.Commit();
    // The attempt count and the retry date and time are cleared together with the run-control
    // items.
    task.Attempt = task.RetryDate = task.RetryTime = 0;
  }
  const bool ok = Synch(
      [&](BlockWriter& writer, std::string&) {
        writer.Write(target::kSyncTaskControl, SRM{queueId, taskId});
        return true;
      },
      result, true);
  // A Synch-failed refusal marks task control as unsupported and clears the result. The caller
  // then sees a success with every task's run control at zero.
  if (ok || result.Code != format::response::kStatusSynchFailed) return ok;
  model_.TaskControlKnown = false;
  result.Clear();
  return true;
}

bool ClientConnection::RequestAddQueue(int32_t& newId, TRequestResult& result) {
  return Exchange(
      kind::kAddNew, header_target::kAddNew,
      [](BlockWriter& writer, std::string&) {
        // Adding a queue sends only this block, and the reply gives the new queue's number in
        // newId.
        writer.Write(protocol::NMB{kind::kAddNew, target::kAddQueue, 0});
        return true;
      },
      {}, result, newId);
}

bool ClientConnection::RequestAddUser(const protocol::AURB& user, int32_t& newId,
                                      TRequestResult& result) {
  return Exchange(
      kind::kAddNew, header_target::kAddNew,
      [&user](BlockWriter& writer, std::string&) { return writer.Write(user); }, {}, result, newId);
}

bool ClientConnection::RequestPurge(TRequestResult& result) {
  int32_t unused = 0;
  // A purge carries no blocks of its own, only the header and the terminator.
  return Exchange(
      kind::kPurge, header_target::kPurge, [](BlockWriter&, std::string&) { return true; }, {},
      result, unused);
}

}  // namespace selvane
