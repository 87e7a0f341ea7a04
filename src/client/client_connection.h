#pragma once
// The result rule of the client library: nothing throws. An operation answers true only when
// the whole exchange and its parsing succeeded; what failed, and the service's own refusals,
// are in the TRequestResult it fills (code and text, as shown to users).
//
// ClientConnection: the requests a remote client makes of the service. Each operation builds a
// fresh request (message header, its blocks, the terminator), enciphers it, posts it through
// the poster, deciphers and parses the reply (reply_parser.h) into the local model and fills a
// TRequestResult. An operation returns true only when the whole exchange and the parsing
// succeeded; a rejected update or add still returns true, with a non-zero result code.
// Requests are synchronous; one connection is used from one thread, one request at a time.

#include <cstdint>
#include <functional>
#include <string>

#include "client/client_model.h"
#include "client/client_session.h"
#include "client/reply_parser.h"
#include "items/config_data.h"
#include "protocol/block_writer.h"
#include "protocol/message_blocks.h"

namespace selvane {

// Posts an enciphered request to `serviceUrl` and replaces `stream` with the body of the
// answer; false with a message in `error` when no answer came (http_post.h).
using RequestPoster =
    std::function<bool(const std::string& serviceUrl, std::string& stream, std::string& error)>;

class ClientConnection {
 public:
  // "*model" must outlive the connection. The poster defaults to PostRequestStream.
  explicit ClientConnection(ClientModel& model, RequestPoster poster = {});
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  ClientSession& Session() { return session_; }
  const ClientSession& Session() const { return session_; }
  ClientModel& Model() { return model_; }

  // Logs the session's user on; on success the session takes the user's spelling, id number,
  // force-new-password flag and description, the model the user's rights, and the model's
  // queue and user lists are emptied.
  bool RequestLogon(TRequestResult& result);
  // The service settings and every queue: those the model holds by version, then the rest;
  // then every queue's type. A service that refuses the types (it predates them) is asked
  // again without them, and its queues are all Standard until the next logon.
  bool RequestQueueListSync(TRequestResult& result);
  // Whether the cluster of the Shared queues is in reach, into the model's Cluster. A service
  // that refuses to say (it predates the question) is not asked again until the next logon,
  // and its cluster counts as in reach; that is no failure.
  bool RequestClusterState(TRequestResult& result);
  // The tasks of one queue of the model, by version; tasks gone from the service are removed.
  bool RequestQueueSync(int32_t queueId, TRequestResult& result);
  // What a paged listing asks for: at most `Limit` tasks (0: all) of one status (kAnyStatus:
  // any), newest first from task `From` (0: the newest), `PageSize` tasks per request.
  struct TaskListing {
    int32_t From = 0;
    int32_t Limit = 0;
    int32_t Status = protocol::format::stpm::kAnyStatus;
    int32_t PageSize = 2000;
  };
  // The tasks of one queue of the model, newest first, page by page: the queue's task list is
  // replaced by what the pages list, and `onPage` (when given) is called after each page with
  // the queue as it stands; it may take tasks out of the list (they are then not listed
  // there), which is how a caller hands a page's tasks elsewhere. When the queue changed between
  // the pages of a pass the listing is taken again, up to kListingPasses times in all; `changed`
  // then tells whether the last pass still saw a change. A service that refuses pages (it predates
  // them) is asked with RequestQueueSync instead, and the limit and status are applied here; the
  // same until the next logon.
  static constexpr int32_t kListingPasses = 3;
  bool RequestQueueTaskPages(int32_t queueId, const TaskListing& listing, bool& changed,
                             TRequestResult& result,
                             const std::function<void(ClientQueue&)>& onPage = {});
  // Why task `taskId` (0: every Ready or Held task) of queue `queueId` has not started, into
  // the model's WaitReasons. A service that predates the question refuses it: false, with the
  // result saying that the service does not support it.
  bool RequestWaitReasons(int32_t queueId, int32_t taskId, TRequestResult& result);
  // Up to `count` next trigger times of one task, into the model's NextRuns; a service that
  // predates them as above.
  bool RequestNextTriggers(int32_t queueId, int32_t taskId, int32_t count, TRequestResult& result);
  // The service settings and every user.
  bool RequestUserListSync(TRequestResult& result);
  // The command files of one queue's task folder, replacing the list the model holds.
  bool RequestCommandFileList(int32_t queueId, TRequestResult& result);
  // A window of one run's output (run 0: the newest kept) from `offset`, into the model's
  // RunOutput.
  bool RequestRunOutput(int32_t queueId, int32_t taskId, int32_t run, int32_t offset,
                        TRequestResult& result);
  // A compare-and-set of one setting: the item's CommittedValue is the value last seen, its
  // Value the new one. The value block follows the item's class: the repeating rule, text,
  // integer (dates, times and sets included) or boolean items; no other class can be sent.
  // `target` names the kind of object (20 system, 21 user, 23 queue, 24 task, 25 own
  // password), key1 and key2 the object.
  bool RequestItemUpdate(const TOVNConfigData& item, uint16_t target, int32_t key1, int32_t key2,
                         TRequestResult& result);
  // On acceptance `newId` receives the number the service gave.
  bool RequestAddTask(const protocol::ATRB& task, int32_t& newId, TRequestResult& result);
  // A task with run control; without any (no limit, retries or After) it is sent as the ATRB
  // it holds, which every service takes. A service that refuses the run-control block (it
  // predates it) is reported with client_text::kNoRunControl.
  bool RequestAddTask(const protocol::ATCRB& task, int32_t& newId, TRequestResult& result);
  // The run control of task `taskId` of a queue of the model (0: every task of the queue the
  // model holds), into its tasks; a task the service does not list has none. A service that
  // refuses the request (it predates run control) is not asked again until the next logon, and
  // its tasks have none; that is no failure.
  bool RequestTaskControl(int32_t queueId, int32_t taskId, TRequestResult& result);
  bool RequestAddQueue(int32_t& newId, TRequestResult& result);
  bool RequestAddUser(const protocol::AURB& user, int32_t& newId, TRequestResult& result);
  bool RequestPurge(TRequestResult& result);

 private:
  // Writes the blocks between the message header and the terminator; false when a block
  // cannot be written, with a message in its second argument or else the writer's error.
  using BlockSource = std::function<bool(protocol::BlockWriter&, std::string&)>;

  // The operation wrapper: builds, posts and parses one request.
  bool Exchange(uint16_t kind, uint16_t target, const BlockSource& blocks,
                const ReplyExpectation& expectation, TRequestResult& result, int32_t& newNumber);
  bool Run(uint16_t kind, uint16_t target, const BlockSource& blocks, ReplyExpectation expectation,
           TRequestResult& result, int32_t& newNumber);
  bool Synch(const BlockSource& blocks, TRequestResult& result, bool emptyAllowed = false);
  // Synch for a target an older service refuses as a whole: such a refusal is reported with
  // `unsupported`, and the model's WaitReasonsKnown is cleared. `emptyAllowed`: an answer of
  // no block at all is one (a queue where no task waits).
  bool SynchNewTarget(const BlockSource& blocks, std::string_view unsupported,
                      TRequestResult& result, bool emptyAllowed = false);
  protocol::MH Header(uint16_t kind, uint16_t target) const;
  // One pass of a paged listing; `refused` when the first page was refused as a whole.
  bool ListTaskPages(ClientQueue& queue, const TaskListing& listing, bool& changed, bool& refused,
                     TRequestResult& result, const std::function<void(ClientQueue&)>& onPage);

  ClientModel& model_;
  RequestPoster poster_;
  ClientSession session_;
};

}  // namespace selvane
