#pragma once
// The result rule of the server library: a request's outcome is its answer. Handlers return
// false with the response status and text set (RequestState::SetStatus), and the failure is
// logged once; nothing thrown leaves Handle: an error raised below (the application object
// throws) is logged as the request's error and the connection gets no answer.
//
// The daemon's handling of one remote request, from the posted body and the peer's address to
// the answer's bytes, reading and changing the configuration (and moving its list cursors) as
// the request asks. It deciphers the body, checks the message header, authenticates the sender,
// dispatches the request by kind and builds the enciphered answer. Sockets live in the daemon's
// host; this runs on the host's event loop, one request at a time, never beside a scan.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/selvane_scheduler.h"
#include "items/run_control.h"
#include "model/access_rights.h"
#include "model/logging_manager.h"
#include "model/wait_reasons.h"
#include "protocol/block_reader.h"
#include "protocol/block_writer.h"
#include "protocol/message_blocks.h"
#include "protocol/protocol_texts.h"
#include "server/logon_throttle.h"
#include "server/monitor_settings.h"
#include "server/snapshots.h"

namespace selvane {

// An HTTP answer: 404 with a plain text, or 200 "OK" with an enciphered reply.
struct HttpAnswer {
  unsigned status = 200;
  std::string contentType;
  std::string body;
};

// Status codes of the response header.
namespace request_status {
inline constexpr int32_t kSuccess = 200;
inline constexpr int32_t kSuspended = 199;
inline constexpr int32_t kBatchFailed = 198;
inline constexpr int32_t kAddressRefused = 196;
inline constexpr int32_t kLocalLogin = 195;
inline constexpr int32_t kLogonFailed = 100;
inline constexpr int32_t kUnknownUser = 101;
inline constexpr int32_t kValidationFailed = 102;
inline constexpr int32_t kSynchFailed = protocol::format::response::kStatusSynchFailed;
inline constexpr int32_t kUpdateFailed = 105;
inline constexpr int32_t kAddNewFailed = 106;
inline constexpr int32_t kPurgeFailed = 111;
}  // namespace request_status

// The status text of a change request whose change could not be saved
// and was taken back, with the failure status of its kind.
inline constexpr std::string_view kChangeNotSavedText = protocol::text::kChangeNotSaved;

// The client's address as requests use it: an IPv4-mapped IPv6 address ("::ffff:10.0.0.5") in
// its IPv4 form, any other text as it is.
std::string ClientAddressText(std::string_view peer);

// The largest plain reply of a synchronization request: room for a queue of 10,000 tasks whose
// texts all have their greatest length. A request that would need more is refused with
// kReplyTooLargeText and sends nothing; one naming a target and object twice, or the tasks of
// two queues, with kRepeatedTargetText.
inline constexpr std::size_t kMaxSynchReply = protocol::format::kMaxSynchReply;
inline constexpr std::string_view kReplyTooLargeText = "Synch Reply Too Large";
inline constexpr std::string_view kRepeatedTargetText = "Synch Target Repeated";
// The status text of a synchronization whose reply does not fit in the memory that replies not
// yet taken by their clients may still use (with status kSynchFailed); the client asks again
// later.
inline constexpr std::string_view kRepliesPendingText = protocol::text::kRepliesPending;

// (Status texts have room for 29 characters.)
// The status text of a request from an address locked out after repeated failed logons (with
// status kValidationFailed, which clients already treat as a refused logon).
inline constexpr std::string_view kLockedOutText = "Too Many Failed Logons";

namespace logon_mode = protocol::format::logon_mode;

// The user a request acts for, and what it may do from where it came.
class ActingUser {
 public:
  ActingUser() = default;
  ActingUser(TOVNUserRights* user, const TOVNAddressRights* mask) : user_(user), mask_(mask) {}

  TOVNUserRights* User() const { return user_; }
  // A right counts when the user holds it and, with IP address security on, the mask that
  // matched the client's address holds it too.
  bool HasRight(std::string_view name) const;
  // The rights as a text, as far as they count.
  std::string RightsText() const;

 private:
  TOVNUserRights* user_ = nullptr;
  const TOVNAddressRights* mask_ = nullptr;
};

// The steps that take back what a change request did, run last to first when the request
// fails or its change cannot be saved.
class ChangeUndo {
 public:
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  // Puts `item` back to its value as it is now.
  void Keep(TOVNConfigData& item);
  void TakeBack();

 private:
  std::vector<std::function<void()>> steps_;
};

// What a request carries besides its blocks: the header, the log context of its events, the
// reply being built, the acting user and how to take its change back.
struct RequestState {
  TOVNLogContext log;
  protocol::MH header;
  protocol::ResponseHeader response;
  ActingUser user;
  ChangeUndo undo;
  // False when the authentication failure was already counted into a condensed log event.
  bool logRefusal = true;
  // The events that tell of the request's changes, written once they are stored and dropped
  // when they are taken back.
  std::vector<HeldEvent> held;
  // The change is made and waits for the save that stores it (CommitPending).
  bool awaitingSave = false;
  // When the request was taken up, for the time its answer took.
  std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now();
  // The log context for those events.
  TOVNLogContext ChangeLog() {
    TOVNLogContext context = log;
    context.held = &held;
    return context;
  }
  void SetStatus(int32_t code, std::string_view text) {
    response.status_code = code;
    response.status_text = std::string(text);
  }
};

class TRequestHandler {
 public:
  // "*app" must outlive the handler.
  TRequestHandler(TOVNSelvaneScheduler& app, MonitorSettings monitor);
  TRequestHandler(const TRequestHandler&) = delete;
  TRequestHandler& operator=(const TRequestHandler&) = delete;

  // The answer to a posted body; nullopt when the request is dropped without an answer (a
  // body that cannot be deciphered, or an error while building the reply).
  std::optional<HttpAnswer> ProcessPostedRequest(std::string_view body,
                                                 std::string_view peerAddress,
                                                 std::string_view contentType);
  // The same, for several requests whose changes share one save (group commit): the answer is
  // handed to `done`, at once for a request that changes nothing, and for a change once
  // CommitPending has saved it (or refused it, taken back, when the save failed). A request
  // that only reads saves the pending changes first, so that nobody sees a change that is not
  // stored. Whoever else reads or changes the configuration (the scan) calls CommitPending
  // before it does.
  using AnswerDone = std::function<void(std::optional<HttpAnswer>)>;
  void ProcessPostedRequest(std::string_view body, std::string_view peerAddress,
                            std::string_view contentType, AnswerDone done);
  // Saves the pending changes with one save and answers each of them.
  void CommitPending();
  bool HasPendingChanges() const { return !pending_.empty(); }

  // Logs a failure event of a request from `address` whose sender is not authenticated,
  // condensed per address so that no flood rotates the log's history away (a `summary` of
  // many requests only by the total of all addresses).
  void LogUnauthenticated(const TOVNLogContext& context, std::string_view address,
                          const EventEntry& event, std::string_view rest = {},
                          bool summary = false);

  // Checks who sends the request; sets the status of `state.response` and the acting user.
  // An account locked out at that address after repeated failures is refused first, then one that
  // IP address security does not admit, before any user name or password is looked at.
  bool Authenticate(RequestState& state, std::string_view peerAddress);

  // Counts the requests whose changes were saved, so that the host can tell a request that
  // changed something (and may have made a task due) from one that only read.
  uint64_t SavedChanges() const { return saved_changes_; }

  // Bounds the synchronization replies by the bytes that `room` says are left for replies not
  // yet sent (see kRepliesPendingText); unbounded but by kMaxSynchReply without it.
  void SetReplyRoom(std::function<std::size_t()> room) { reply_room_ = std::move(room); }

  // Called before a task is aborted with its queue and task ids, so that a run of it that the
  // host is starting elsewhere (a cluster job under submission) is registered first.
  void SetBeforeAbort(std::function<void(int32_t queueId, int32_t taskId)> beforeAbort) {
    before_abort_ = std::move(beforeAbort);
  }
  // Tells how the cluster of the Shared queues stands, for the cluster state target; without
  // it the cluster is reported in reach.
  void SetClusterState(std::function<protocol::SCSRB()> clusterState) {
    cluster_state_ = std::move(clusterState);
  }
  // Hears of each enciphered answer: the request's kind, the response's status code and text,
  // and the seconds from taking the request up to its answer (a change's save included).
  using AnsweredObserver = std::function<void(int32_t kind, int32_t status,
                                              std::string_view statusText, double seconds)>;
  void SetAnsweredObserver(AnsweredObserver observer) { answered_ = std::move(observer); }
  // Tells why a task of a queue has not started, for the wait reasons target (the host's
  // dispatch knows); without it that target is refused.
  using WaitReasonsSource =
      std::function<std::vector<WaitReason>(const TOVNQueueDetails&, const QueueTaskEntry&)>;
  void SetWaitReasons(WaitReasonsSource waitReasons) { wait_reasons_ = std::move(waitReasons); }

 private:
  // The account whose failures a request counts into: the stored name of the user it names, or
  // the name as given when it names none, so that unknown names are throttled as known ones.
  std::string ThrottledAccount(const protocol::MH& header);
  // Logs the throttle's notices, condensed like the failures they tell of, and empties them.
  void LogNotices(const RequestState& state, std::string_view peerAddress,
                  std::vector<TLogonThrottle::Notice>& notices);
  // Who the request acts for, by logon mode, name and password or batch token.
  bool CheckCredentials(RequestState& state, const TOVNAddressRights* mask);
  bool Dispatch(RequestState& state, protocol::BlockReader& request, protocol::BlockWriter& reply);
  bool HandleLogon(RequestState& state, protocol::BlockReader& request,
                   protocol::BlockWriter& reply);
  // How a request kind starts: the status it fails with until it succeeds, and the trace event
  // logged when it arrives.
  struct RequestStart {
    int32_t failedStatus;
    std::string_view failedText;
    const EventEntry& trace;
    // True: the request carries blocks before its terminator; false: the terminator alone.
    bool withBlocks = true;
  };
  // Sets the failure status, logs the trace event and reads the request's first block; false
  // when there is none or when it is not what `start` expects (a block or the terminator).
  bool StartRequest(RequestState& state, const RequestStart& start, protocol::BlockReader& request,
                    protocol::NMB& first);
  // Runs a change request of `kind`: StartRequest, then `step` for each of its blocks up to the
  // terminator, then the reply's terminator and the success status `doneText`. A block of
  // another kind, a step that fails or a block that cannot be read refuses the request.
  bool HandleChanges(RequestState& state, const RequestStart& start, uint16_t kind,
                     std::string_view doneText, protocol::BlockReader& request,
                     protocol::BlockWriter& reply,
                     const std::function<bool(const protocol::NMB& block)>& step);
  bool HandleSynch(RequestState& state, protocol::BlockReader& request,
                   protocol::BlockWriter& reply);
  bool SynchTarget(RequestState& state, uint16_t target, const protocol::SRM& srm,
                   protocol::BlockWriter& reply);
  // One target each; false for a request they refuse or a reply that would be too large.
  bool SynchQueueManager(const protocol::SRM& srm, protocol::BlockWriter& reply);
  bool SynchQueues(const protocol::SRM& srm, protocol::BlockWriter& reply);
  bool SynchQueueTasks(const protocol::SRM& srm, protocol::BlockWriter& reply);
  bool SynchTasks(const protocol::SRM& srm, protocol::BlockWriter& reply);
  // The most a synchronization reply may hold now: kMaxSynchReply, or less when the room left
  // for unsent replies is smaller.
  std::size_t ReplyLimit() const;
  bool SynchCommandList(const protocol::SRM& srm, protocol::BlockWriter& reply);
  bool SynchUsers(const protocol::SRM& srm, bool seesHashes, protocol::BlockWriter& reply);
  // Every queue's type, for clients that know queue types; each queue as it stands now.
  bool SynchQueueTypes(const protocol::SRM& srm, protocol::BlockWriter& reply);
  bool SynchTaskControl(const protocol::SRM& srm, protocol::BlockWriter& reply);
  // Whether the Shared queues' cluster is out of reach, since when and why.
  bool SynchClusterState(const protocol::SRM& srm, protocol::BlockWriter& reply);
  // One page of a queue's tasks in id order, read from the queue itself: its cost follows the
  // tasks it looks at (kMaxPageScan at most), not the queue's size.
  bool SynchTaskPage(const protocol::STPM& page, protocol::BlockWriter& reply);
  // Why one task, or every Ready or Held task of a queue, has not started.
  bool SynchWaitReasons(RequestState& state, const protocol::SWRM& request,
                        protocol::BlockWriter& reply);
  // The next trigger times of one task.
  bool SynchNextTriggers(RequestState& state, const protocol::SNTM& request,
                         protocol::BlockWriter& reply);
  // A window of one run's output, for the task's submitter and holders of "Task Status".
  bool SendRunOutput(RequestState& state, const protocol::SORM& request,
                     protocol::BlockWriter& reply);
  bool HandleAddNew(RequestState& state, protocol::BlockReader& request,
                    protocol::BlockWriter& reply);
  // Answers an add-task block refused for `result` (logged).
  bool RefuseTask(RequestState& state, int32_t queue, const std::string& result,
                  protocol::BlockWriter& reply);
  // `control`: the run control of an ATCRB; nullptr for an ATRB.
  bool AddTask(RequestState& state, const protocol::ATRB& block, const RunControl* control,
               protocol::BlockWriter& reply);
  bool AddQueue(RequestState& state, protocol::BlockWriter& reply);
  bool AddUser(RequestState& state, const protocol::AURB& block, protocol::BlockWriter& reply);
  bool HandlePurge(RequestState& state, protocol::BlockReader& request,
                   protocol::BlockWriter& reply);
  bool HandleUpdate(RequestState& state, protocol::BlockReader& request,
                    protocol::BlockWriter& reply);
  // The steps of one update block: what it acts on, then a task's status (which has rights
  // and queue operations of its own) or one setting by compare-and-set. False when the request
  // is refused as a whole; a refused change is answered and logged and the request goes on.
  struct UpdateTarget;
  bool ResolveUpdateTarget(uint16_t target, UpdateTarget& update);
  bool UpdateTaskStatus(RequestState& state, UpdateTarget& update, protocol::BlockReader& request,
                        protocol::BlockWriter& reply);
  bool UpdateSetting(RequestState& state, UpdateTarget& update, protocol::BlockReader& request,
                     protocol::BlockWriter& reply);
  // The event of the setting's `outcome`, written at once.
  void LogUpdate(const RequestState& state, const UpdateTarget& update, UpdateOutcome outcome,
                 const std::string& text);
  // A change made: told once it is stored.
  void LogChange(RequestState& state, const UpdateTarget& update, const std::string& text);
  // Runs a change request: on a stored configuration only, saved before it is answered, and
  // taken back when it fails or its save does.
  bool DispatchChange(RequestState& state, protocol::BlockReader& request,
                      protocol::BlockWriter& reply);
  bool RefuseUnsaved(RequestState& state, protocol::BlockWriter& reply, const std::string& cause);
  // The failure event of a request of an authenticated sender.
  void LogRequestFailure(const RequestState& state);
  // The enciphered answer of a request; nullopt (logged) when it cannot be built.
  std::optional<HttpAnswer> EncipheredAnswer(const RequestState& state,
                                             const protocol::BlockWriter& reply,
                                             std::string_view contentType);
  void LogEvent(const TOVNLogContext& context, const EventEntry& event, std::string_view rest = {});

  TOVNSelvaneScheduler& app_;
  MonitorSettings monitor_settings_;
  TOVNUserRights monitor_;
  TOVNUserRights decoy_;
  // Writes the events of requests that arrive while the scheduler is suspended, when the
  // configuration's own event log is not loaded.
  TOVNLoggingManager suspended_log_;
  QueueSnapshotList queue_snapshot_;
  UserSnapshotList user_snapshot_;
  TaskSnapshotList task_snapshot_;
  TLogonThrottle throttle_;
  TEventCondenser unauthenticated_;
  uint64_t saved_changes_ = 0;
  std::function<void(int32_t, int32_t)> before_abort_;
  std::function<std::size_t()> reply_room_;
  std::function<protocol::SCSRB()> cluster_state_;
  AnsweredObserver answered_;
  WaitReasonsSource wait_reasons_;
  // Change requests made and waiting for their save, in the order made.
  struct PendingChange {
    RequestState state;
    protocol::BlockWriter reply;
    std::string contentType;
    AnswerDone done;
  };
  std::vector<PendingChange> pending_;
};

}  // namespace selvane
