/*
 * Tests ClientConnection, which turns ClientSession fields and model state into requests, posts
 * them through a RequestPoster and folds the replies back into a ClientModel. FakeService stands
 * in for the service: its poster deciphers each request, records the URL, the header and the plain
 * bytes, and answers through a replaceable function, so tests can check exactly which blocks were
 * sent and what the model holds afterwards. Many tests cover a service that predates a feature: a
 * refusal with status 104 makes the client fall back, or skip the question, until the next logon,
 * while other refusals stay failures. A fake clock pins the date and time that requests carry.
 */
#include "client/client_connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/client_texts.h"
#include "client/reply_builder.h"
#include "protocol/block_reader.h"
#include "support/fake_clock.h"

namespace selvane {
namespace {

namespace kind = protocol::format::kind;
namespace code = protocol::format::reply_code;
using protocol::BlockReader;
using testing::ReplyBuilder;

// One request as the service received it: its header and the raw blocks after it.
struct SeenRequest {
  // The URL the request was posted to, as taken from the session.
  std::string url;
  protocol::MH header;
  // The deciphered bytes of the whole request, header included; readers start again from the
  // beginning.
  std::string plain;
  // Offset just after the header, so the request's own blocks can be cut out with substr.
  std::size_t blocksAt = 0;
};

// Stands in for the service: records each request and answers with `answer`.
class FakeService {
 public:
  using Answer = std::function<std::string(const protocol::MH&)>;

  // The lambda captures this, so the FakeService must outlive the connection; the fixture declares
  // service_ before connection_ for that reason.
  RequestPoster Poster() {
    return [this](const std::string& url, std::string& stream, std::string& error) {
      const DecipherResult plain = protocol::DecipherMessage(stream);
      // Each request must decipher and begin with a readable header, otherwise the test fails here
      // rather than later on a confusing mismatch.
      EXPECT_TRUE(plain.ok) << plain.error;
      SeenRequest seen{url, {}, plain.plain, 0};
      BlockReader reader(seen.plain);
      EXPECT_TRUE(reader.Read(seen.header)) << reader.Error();
      seen.blocksAt = reader.Position();
      requests.push_back(seen);
      // An unset answer acts as an unreachable service: the poster reports failure with a connect
      // error, which the client must turn into code 999.
      if (!answer) {
        error = "Failed To Connect To " + url;
        return false;
      }
      // The same string carries the request in and the reply out, so the reply replaces the
      // enciphered request.
      stream = answer(seen.header);
      return true;
    };
  }

  std::vector<SeenRequest> requests;
  Answer answer;
};

// The blocks of a request after its header, up to and including the terminator, as (kind,
// target, object, version) for SRMs, or the block header alone for other blocks.
struct Block {
  protocol::NMB header;
  protocol::SRM srm;
  // The defaulted comparison covers both members, so a terminator compares by its header along
  // with a default SRM.
  friend bool operator==(const Block&, const Block&) = default;
};

// Reads the request again from the start: it skips the header, then takes each block header and
// its SRM body, and keeps the terminator as the last entry.
std::vector<Block> SynchBlocks(const SeenRequest& request) {
  std::vector<Block> blocks;
  BlockReader reader(request.plain);
  protocol::MH header;
  EXPECT_TRUE(reader.Read(header));
  protocol::NMB nmb;
  while (reader.Read(nmb)) {
    Block block{nmb, {}};
    // A terminator has no body, so no SRM is read for it.
    if (!nmb.IsTerminator()) {
      EXPECT_TRUE(reader.Read(nmb, block.srm)) << reader.Error();
    }
    blocks.push_back(block);
    if (nmb.IsTerminator()) break;
  }
  // Nothing may follow the terminator; stray bytes would fail here.
  EXPECT_EQ(reader.Remaining(), 0u);
  return blocks;
}

Block Srm(uint16_t target, int32_t object, int32_t version) {
  return Block{{kind::kSynch, target, 8}, {object, version}};
}
// The expected last entry of every list that SynchBlocks returns.
const Block kEnd{protocol::kTerminator, {}};

class ClientConnectionTest : public ::testing::Test {
 protected:
  // The connection keeps the model and the poster; the session values set next are what every
  // header must carry.
  ClientConnectionTest() : connection_(model_, service_.Poster()) {
    ClientSession& session = connection_.Session();
    session.UserName = "ann";
    session.PasswordHash = "0123456789ABCDEF0123456789ABCDEF";
    session.ServiceUrl = "server:61762";
  }

  // Answers every request with an acknowledgement of its kind, built by `blocks`.
  void AnswerWith(std::function<void(protocol::BlockWriter&)> blocks, int32_t status = 200) {
    // The reply repeats the request's sequence and kind; a reply with another sequence is refused
    // (see the exchange failures test).
    service_.answer = [blocks, status](const protocol::MH& request) {
      ReplyBuilder reply(request.sequence, request.request_kind, status, "Done");
      blocks(reply.Blocks());
      return reply.Wire();
    };
  }

  // Loads queues 1 and 2 with tasks 3 and 4 in queue 1.
  void LoadModel() {
    // Queue list: manager version 11, queue 1 at version 21 and queue 2 at version 22; then queue
    // 1 unchanged at 21 with tasks 3 and 4 at versions 33 and 34. Later tests expect these
    // versions in the requests the client builds.
    AnswerWith([](protocol::BlockWriter& w) {
      protocol::SQMRB manager;
      manager.version = 11;
      ASSERT_TRUE(w.Write(manager));
      ASSERT_TRUE(w.Write(code::kQueue, protocol::SQRB{1, 1, 60, false, 21, {"one", ""}}));
      ASSERT_TRUE(w.Write(code::kQueue, protocol::SQRB{2, 1, 60, false, 22, {"two", ""}}));
    });
    ASSERT_TRUE(connection_.RequestQueueListSync(result_)) << result_.Text.str();
    AnswerWith([](protocol::BlockWriter& w) {
      w.Write(code::kQueueOfTasksUnchanged, protocol::SARB{1, 21});
      for (int32_t id : {3, 4}) {
        protocol::STRB task;
        task.task_number = id;
        task.version = 30 + id;
        task.texts.week_mask = "0";
        task.texts.month_mask = "0,0,0,0";
        ASSERT_TRUE(w.Write(task));
      }
    });
    ASSERT_TRUE(connection_.RequestQueueSync(1, result_)) << result_.Text.str();
  }

  // Pins the clock to 20240131 and 12345600, the date and time the header check expects.
  testing::ScopedFakeClock clock_{20240131, 12345600};
  ClientModel model_;
  FakeService service_;
  ClientConnection connection_;
  TRequestResult result_;
};

TEST_F(ClientConnectionTest, MessageHeaderCarriesTheSession) {
  connection_.Session().LogonMode = 2;
  connection_.Session().BatchQueueNumber = 3;
  connection_.Session().BatchTaskNumber = 44;
  AnswerWith([](protocol::BlockWriter& w) {
    w.Write(protocol::NMB{kind::kPurge, code::kPurgeDone, 0});
  });
  ASSERT_TRUE(connection_.RequestPurge(result_)) << result_.Text.str();
  // Two requests show that the sequence counts up from 1 and that the copy in the header follows
  // it.
  ASSERT_TRUE(connection_.RequestPurge(result_));
  ASSERT_EQ(service_.requests.size(), 2u);
  const protocol::MH& header = service_.requests[1].header;
  EXPECT_EQ(service_.requests[1].url, "server:61762");
  EXPECT_EQ(service_.requests[0].header.sequence, 1);
  EXPECT_EQ(header.sequence, 2);
  EXPECT_EQ(header.sequence_copy, 2);
  EXPECT_EQ(header.marker, "$$$VN$$$");
  EXPECT_EQ(header.user_name, "ann");
  EXPECT_EQ(header.password_hash, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(header.host_text, "LocalHost");
  EXPECT_FALSE(header.computer_name.empty());
  EXPECT_EQ(header.logon_mode, 2);
  EXPECT_EQ(header.queue_number, 3);
  EXPECT_EQ(header.task_number, 44);
  EXPECT_EQ(header.client_date, 20240131);
  EXPECT_EQ(header.client_time, 12345600);
  EXPECT_EQ(header.request_kind, kind::kPurge);
  EXPECT_EQ(header.request_target, 5);
  // Header and terminator alone.
  EXPECT_EQ(service_.requests[1].plain.size(), 157u + 8u);
  EXPECT_EQ(result_.Code, 200);
}

TEST_F(ClientConnectionTest, HeaderKindsAndTargetsOfEveryOperation) {
  LoadModel();
  service_.requests.clear();
  // Every request gets status 104 with no blocks; only the headers sent matter here, so return
  // values are ignored.
  AnswerWith([](protocol::BlockWriter&) {}, 104);
  int32_t id = 0;
  TOVNSystemPoll poll;
  connection_.RequestLogon(result_);
  connection_.RequestQueueListSync(result_);
  connection_.RequestQueueSync(1, result_);
  connection_.RequestUserListSync(result_);
  connection_.RequestCommandFileList(1, result_);
  connection_.RequestItemUpdate(poll, 20, 0, 0, result_);
  connection_.RequestAddTask(protocol::ATRB{}, id, result_);
  connection_.RequestAddQueue(id, result_);
  connection_.RequestAddUser(protocol::AURB{}, id, result_);
  connection_.RequestPurge(result_);
  // Eleven requests from ten calls: the queue list sync asks for queue types (target 17), is
  // refused with 104 and is posted again without them, so (2, 1) appears twice after the logon's
  // (1, 0).
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {1, 0}, {2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}, {3, 2}, {4, 3}, {4, 3}, {4, 3}, {5, 5}};
  ASSERT_EQ(service_.requests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(service_.requests[i].header.request_kind, expected[i].first);
    EXPECT_EQ(service_.requests[i].header.request_target, expected[i].second);
  }
}

TEST_F(ClientConnectionTest, SynchRequestsAskByVersionThenForTheRest) {
  LoadModel();
  ASSERT_EQ(service_.requests.size(), 2u);
  // On an empty model everything is asked for at version 0: the manager (10), the queue list (11)
  // and queue types (17); the queue sync asks for queue 1 at 21 (12) and for its tasks (13).
  EXPECT_EQ(SynchBlocks(service_.requests[0]),
            (std::vector<Block>{Srm(10, 0, 0), Srm(11, 0, 0), Srm(17, 0, 0), kEnd}));
  EXPECT_EQ(SynchBlocks(service_.requests[1]),
            (std::vector<Block>{Srm(12, 1, 21), Srm(13, 0, 0), kEnd}));

  AnswerWith([](protocol::BlockWriter& w) {
    w.Write(code::kQueueManagerUnchanged, protocol::SARB{0, 11});
  });
  ASSERT_TRUE(connection_.RequestQueueListSync(result_));
  ASSERT_TRUE(connection_.RequestQueueSync(1, result_));
  ASSERT_TRUE(connection_.RequestUserListSync(result_));
  ASSERT_TRUE(connection_.RequestCommandFileList(2, result_));
  // Once loaded, the manager is asked for at version 11 and each known queue at its version,
  // followed by a (11, 0, 0) entry and target 17.
  EXPECT_EQ(SynchBlocks(service_.requests[2]),
            (std::vector<Block>{Srm(10, 0, 11), Srm(11, 1, 21), Srm(11, 2, 22), Srm(11, 0, 0),
                                Srm(17, 0, 0), kEnd}));
  EXPECT_EQ(
      SynchBlocks(service_.requests[3]),
      (std::vector<Block>{Srm(12, 1, 21), Srm(13, 4, 34), Srm(13, 3, 33), Srm(13, 0, 0), kEnd}));
  EXPECT_EQ(SynchBlocks(service_.requests[4]),
            (std::vector<Block>{Srm(10, 0, 11), Srm(16, 0, 0), kEnd}));
  // The command file list asks only for queue 2 (target 14), with no version.
  EXPECT_EQ(SynchBlocks(service_.requests[5]), (std::vector<Block>{Srm(14, 2, 0), kEnd}));
}

// The queue list brings each queue's type. A service older than queue types refuses the
// request that asks for them (as it refuses any unknown target: status 104, the blocks so far,
// no terminator); the list is then asked for again without them and every queue is Standard,
// until the next logon asks again.
TEST_F(ClientConnectionTest, QueueTypesAndAServiceWithoutThem) {
  bool oldService = false;
  service_.answer = [&](const protocol::MH& request) {
    // The last block before the terminator tells whether this request asked for queue types.
    const bool asksTypes = SynchBlocks(service_.requests.back()).size() > 1 &&
                           SynchBlocks(service_.requests.back()).rbegin()[1] == Srm(17, 0, 0);
    const bool refuse = oldService && asksTypes;
    ReplyBuilder reply(request.sequence, request.request_kind, refuse ? 104 : 200,
                       refuse ? "Invalid Synch Request" : "Synchronize Successful");
    protocol::BlockWriter& w = reply.Blocks();
    w.Write(code::kQueueManagerUnchanged, protocol::SARB{0, 0});
    EXPECT_TRUE(w.Write(code::kQueue, protocol::SQRB{1, 1, 60, false, 21, {"one", ""}}));
    EXPECT_TRUE(w.Write(code::kQueue, protocol::SQRB{2, 1, 60, false, 22, {"two", ""}}));
    if (asksTypes && !oldService) {
      w.Write(protocol::SQTRB{2, true});
      w.Write(protocol::SQTRB{1, false});
    }
    // A refused reply is built without its terminator, as the comment above this test describes.
    return protocol::EncipherMessage(reply.Plain(!refuse));
  };
  const auto types = [&] {
    return std::vector<bool>{model_.FindQueue(1)->Type.Value, model_.FindQueue(2)->Type.Value};
  };
  ASSERT_TRUE(connection_.RequestQueueListSync(result_)) << result_.Text.str();
  // Queue 2's type comes from SQTRB as true; queue 1 stays false.
  EXPECT_EQ(types(), (std::vector<bool>{false, true}));
  // A type set from the service counts as unchanged, so it would not be sent back as a local
  // change.
  EXPECT_FALSE(model_.FindQueue(2)->Type.IsModified());
  const uint64_t generation = model_.QueueListGeneration;

  // The service is replaced by an older one while the client stays logged on.
  oldService = true;
  service_.requests.clear();
  ASSERT_TRUE(connection_.RequestQueueListSync(result_)) << result_.Text.str();
  EXPECT_EQ(result_.Code, 200);
  EXPECT_EQ(types(), (std::vector<bool>{false, false}));
  // The generation rises, because the types changed even though no queue's version did.
  EXPECT_GT(model_.QueueListGeneration, generation);
  ASSERT_EQ(service_.requests.size(), 2u);
  EXPECT_EQ(
      SynchBlocks(service_.requests[1]),
      (std::vector<Block>{Srm(10, 0, 0), Srm(11, 1, 21), Srm(11, 2, 22), Srm(11, 0, 0), kEnd}));
  ASSERT_TRUE(connection_.RequestQueueListSync(result_));
  // The fallback is remembered: the next sync posts one request, without target 17.
  EXPECT_EQ(service_.requests.size(), 3u);  // not asked again

  // A new logon asks again.
  AnswerWith([](protocol::BlockWriter& w) {
    ASSERT_TRUE(w.Write(protocol::LRB{4, false, "Ann", "", "255,255,255,255", 1}));
  });
  ASSERT_TRUE(connection_.RequestLogon(result_));
  AnswerWith([](protocol::BlockWriter&) {}, 104);
  service_.requests.clear();
  // After a logon the types are asked for again; with 104 on both the first request and the retry,
  // the sync fails with code 104.
  EXPECT_FALSE(connection_.RequestQueueListSync(result_));
  EXPECT_EQ(result_.Code, 104);
  ASSERT_EQ(service_.requests.size(), 2u);
  EXPECT_EQ(SynchBlocks(service_.requests[0]).rbegin()[1], Srm(17, 0, 0));
  // A refusal of another kind is not taken for a service without queue types.
  AnswerWith([](protocol::BlockWriter&) {}, 199);
  service_.requests.clear();
  EXPECT_FALSE(connection_.RequestQueueListSync(result_));
  EXPECT_EQ(result_.Code, 199);
  // Status 199 is not taken for an older service, so there is no second request.
  EXPECT_EQ(service_.requests.size(), 1u);
}

// A queue of the fake service as task pages see it: task id to status, and the change mark.
struct PagedQueue {
  std::map<int32_t, int32_t> tasks;
  // Sent with each page; when it differs between pages of one listing, the client starts the
  // listing again.
  int32_t mark = 7;
  // Added to the mark after each page answered.
  int32_t markStep = 0;
  // Whether the service predates task pages (refuses them as any unknown target).
  bool old = false;
};

// The version (100 plus the id) only has to be distinct; the masks are filled because a task block
// is written with them.
protocol::STRB PagedTask(int32_t id, int32_t status) {
  protocol::STRB task;
  task.task_number = id;
  task.status = status;
  task.version = 100 + id;
  task.texts.week_mask = "0";
  task.texts.month_mask = "0,0,0,0";
  return task;
}

// The task page request of a request, when it holds one.
std::optional<protocol::STPM> PageRequest(const SeenRequest& request) {
  // Returns the page only when the first block after the header is a task page request;
  // whole-queue syncs give nullopt.
  BlockReader reader(request.plain);
  protocol::MH header;
  protocol::NMB nmb;
  protocol::STPM page;
  if (!reader.Read(header) || !reader.Read(nmb) ||
      nmb.target != protocol::format::target::kSyncTaskPage || !reader.Read(nmb, page)) {
    return std::nullopt;
  }
  return page;
}

TEST_F(ClientConnectionTest, TaskPagesListNewestFirstAreTakenAgainAfterAChangeAndFallBack) {
  LoadModel();
  PagedQueue queue;
  for (int32_t id = 1; id <= 7; ++id) queue.tasks[id] = id % 2 == 0 ? 2 : 1;
  // Walks the tasks from the highest id down, skips ids above from_task, stops once max_tasks are
  // listed and reports the id where it stopped as next (0 at the end); only tasks of the asked
  // status are listed. For example with page size 3 and no filter: page (0, 3) lists 7, 6, 5 and
  // next is 4.
  service_.answer = [&](const protocol::MH& request) {
    const std::optional<protocol::STPM> page = PageRequest(service_.requests.back());
    const bool refuse = page.has_value() && queue.old;
    ReplyBuilder reply(request.sequence, request.request_kind, refuse ? 104 : 200, "Done");
    protocol::BlockWriter& w = reply.Blocks();
    if (refuse) return protocol::EncipherMessage(reply.Plain(false));
    // A request with no page gets the whole list, as a service before pages would send it.
    if (!page) {  // the whole list, as an older service sends it
      w.Write(code::kQueueOfTasksUnchanged, protocol::SARB{1, 21});
      for (const auto& [id, status] : queue.tasks) EXPECT_TRUE(w.Write(PagedTask(id, status)));
      return reply.Wire();
    }
    std::vector<protocol::STRB> listed;
    int32_t next = 0;
    for (auto at = queue.tasks.rbegin(); at != queue.tasks.rend(); ++at) {
      if (page->from_task != 0 && at->first > page->from_task) continue;
      if (static_cast<int32_t>(listed.size()) == page->max_tasks) {
        next = at->first;
        break;
      }
      if (page->status == -1 || page->status == at->second) {
        listed.push_back(PagedTask(at->first, at->second));
      }
    }
    // The page answer gives the queue, the mark, the total number of tasks, how many follow and
    // where the next page starts.
    w.Write(protocol::STPRB{1, queue.mark, static_cast<int32_t>(queue.tasks.size()),
                            static_cast<int32_t>(listed.size()), next});
    for (const protocol::STRB& task : listed) EXPECT_TRUE(w.Write(task));
    queue.mark += queue.markStep;
    return reply.Wire();
  };
  const auto ids = [&] {
    std::vector<int32_t> seen;
    const ClientQueue& q = *model_.FindQueue(1);
    for (int32_t i = 0; i < q.Tasks.Count(); ++i) seen.push_back(q.Tasks.DataAt(i)->TaskId.Value);
    return seen;
  };
  struct Case {
    const char* name;
    ClientConnection::TaskListing listing;
    int32_t markStep;
    bool old;
    std::vector<int32_t> ids;
    // The pages asked for: where each starts and how many it may list.
    std::vector<std::pair<int32_t, int32_t>> pages;
    bool changed;
  };
  // "every task": pages (0, 3), (4, 3), (1, 3) list 7-5, 4-2 and 1. "one status": even ids have
  // status 2; the first page lists 6, 4, 2 and stops at 1, so a second page (1, 3) lists nothing
  // and ends the listing. "changing": the mark rises after every page, so each pass sees a new
  // mark on its second page; after three passes the client keeps what the last pass saw and
  // reports a change. "older service": the page is refused, the whole list comes back and is cut
  // to status 1 and two tasks: 7, 5.
  const Case cases[] = {
      {"every task",
       {0, 0, -1, 3},
       0,
       false,
       {7, 6, 5, 4, 3, 2, 1},
       {{0, 3}, {4, 3}, {1, 3}},
       false},
      {"the newest four", {0, 4, -1, 3}, 0, false, {7, 6, 5, 4}, {{0, 3}, {4, 1}}, false},
      {"from a task on", {5, 2, -1, 3}, 0, false, {5, 4}, {{5, 2}}, false},
      {"one status", {0, 0, 2, 3}, 0, false, {6, 4, 2}, {{0, 3}, {1, 3}}, false},
      {"changing between every page: three passes, then as the last saw it",
       {0, 0, -1, 4},
       1,
       false,
       {7, 6, 5, 4, 3, 2, 1},
       {{0, 4}, {3, 4}, {0, 4}, {3, 4}, {0, 4}, {3, 4}},
       true},
      {"an older service: the whole list, cut here", {0, 2, 1, 3}, 0, true, {7, 5}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue.markStep = c.markStep;
    queue.old = c.old;
    service_.requests.clear();
    // Starts as the opposite of the expected value, so the assertion proves the call set it.
    bool changed = !c.changed;
    int32_t pagesSeen = 0;
    ASSERT_TRUE(connection_.RequestQueueTaskPages(1, c.listing, changed, result_,
                                                  [&](const ClientQueue&) { ++pagesSeen; }))
        << result_.Text.str();
    EXPECT_EQ(ids(), c.ids);
    EXPECT_EQ(changed, c.changed);
    std::vector<std::pair<int32_t, int32_t>> pages;
    for (const SeenRequest& request : service_.requests) {
      if (const auto page = PageRequest(request); page && !c.old) {
        EXPECT_TRUE(page->descending);
        EXPECT_EQ(page->status, c.listing.Status);
        pages.emplace_back(page->from_task, page->max_tasks);
      }
    }
    EXPECT_EQ(pages, c.pages);
    // The callback runs once per page answered, or once for the whole list from an older service.
    EXPECT_EQ(pagesSeen, c.old ? 1 : static_cast<int32_t>(c.pages.size()));
    // A refused page marks pages unknown on the model.
    EXPECT_EQ(model_.TaskPagesKnown, !c.old);
  }
  // Once refused, pages are not asked for again until the next logon.
  service_.requests.clear();
  bool changed = false;
  // After the refusal in the last case, even a default listing posts only a whole-queue request.
  ASSERT_TRUE(connection_.RequestQueueTaskPages(1, {}, changed, result_));
  EXPECT_EQ(service_.requests.size(), 1u);
  EXPECT_FALSE(PageRequest(service_.requests[0]).has_value());
  // A page that lists other tasks than it says is refused.
  model_.TaskPagesKnown = true;
  queue.old = false;
  service_.answer = [&](const protocol::MH& request) {
    ReplyBuilder reply(request.sequence, request.request_kind, 200, "Done");
    // The page claims two tasks while only task 7 follows, so the client must reject the answer.
    reply.Blocks().Write(protocol::STPRB{1, 1, 7, 2, 0});
    EXPECT_TRUE(reply.Blocks().Write(PagedTask(7, 1)));
    return reply.Wire();
  };
  EXPECT_FALSE(connection_.RequestQueueTaskPages(1, {}, changed, result_));
  EXPECT_EQ(result_.Text.str(), "Invalid Synch Response - Task Page Does Not Answer The Request");
  // Another refusal is not taken for an older service.
  AnswerWith([](protocol::BlockWriter&) {}, 199);
  service_.requests.clear();
  EXPECT_FALSE(connection_.RequestQueueTaskPages(1, {}, changed, result_));
  EXPECT_EQ(result_.Code, 199);
  EXPECT_EQ(service_.requests.size(), 1u);
  EXPECT_TRUE(model_.TaskPagesKnown);
  // Nor is a service too busy to answer now: the failure says so and pages stay known.
  service_.answer = [](const protocol::MH& request) {
    // Same status 104, but with the busy text; pages stay known and the text is passed on.
    ReplyBuilder reply(request.sequence, request.request_kind, 104, "Server Busy - Try Again");
    return protocol::EncipherMessage(reply.Plain(false));
  };
  service_.requests.clear();
  EXPECT_FALSE(connection_.RequestQueueTaskPages(1, {}, changed, result_));
  EXPECT_EQ(result_.Text.str(), "Server Busy - Try Again");
  EXPECT_EQ(service_.requests.size(), 1u);
  EXPECT_TRUE(model_.TaskPagesKnown);
}

// The cluster's reach is asked for on its own (target 15). A service older than the question
// refuses it (status 104): the cluster then counts as in reach, and is not asked about again
// until the next logon; a refusal of another kind is a failure.
TEST_F(ClientConnectionTest, ClusterStateAndAServiceWithoutIt) {
  LoadModel();
  service_.requests.clear();
  AnswerWith([](protocol::BlockWriter& w) {
    // The cluster is unreachable since the given date and time, with the cause text kept as sent.
    w.Write(protocol::SCSRB{true, 20261213, 20105400, "sbatch: error: down"});
  });
  ASSERT_TRUE(connection_.RequestClusterState(result_)) << result_.Text.str();
  ASSERT_EQ(service_.requests.size(), 1u);
  EXPECT_EQ(SynchBlocks(service_.requests[0]), (std::vector<Block>{Srm(15, 0, 0), kEnd}));
  EXPECT_TRUE(model_.Cluster.Unreachable);
  EXPECT_EQ(model_.Cluster.SinceDate, 20261213);
  EXPECT_EQ(model_.Cluster.SinceTime, 20105400);
  EXPECT_EQ(model_.Cluster.Cause, "sbatch: error: down");

  AnswerWith([](protocol::BlockWriter&) {}, 199);
  // A 199 refusal fails and keeps the state known.
  EXPECT_FALSE(connection_.RequestClusterState(result_));
  EXPECT_TRUE(model_.ClusterStateKnown);
  AnswerWith([](protocol::BlockWriter&) {}, 104);
  // A 104 refusal succeeds, marks the state unknown and counts the cluster as in reach.
  EXPECT_TRUE(connection_.RequestClusterState(result_));
  EXPECT_FALSE(model_.ClusterStateKnown);
  EXPECT_FALSE(model_.Cluster.Unreachable);
  service_.requests.clear();
  // While unknown, the call succeeds without posting anything.
  EXPECT_TRUE(connection_.RequestClusterState(result_));
  EXPECT_TRUE(service_.requests.empty());

  AnswerWith([](protocol::BlockWriter& w) {
    ASSERT_TRUE(w.Write(protocol::LRB{4, false, "Ann", "", "255,255,255,255", 1}));
  });
  ASSERT_TRUE(connection_.RequestLogon(result_));
  // A logon resets the flag so the next call asks again.
  EXPECT_TRUE(model_.ClusterStateKnown);
}

// Why tasks wait (target 50) and their next trigger times (target 51) come into the model; an
// older service refuses the targets with the text of any refused request, which the client
// reports as not supported; a busy service's refusal stays what it is.
TEST_F(ClientConnectionTest, WaitReasonsNextTriggersAndAServiceWithoutThem) {
  LoadModel();
  AnswerWith([](protocol::BlockWriter& w) {
    // Task 3 waits for two reasons; task 4 is only due, which shows in the model as an entry with
    // no reasons.
    w.Write(protocol::SWRB{1, 3, wait_kind::kQueueHeld, 1});
    w.Write(protocol::SWRB{1, 3, wait_kind::kTaskAhead, 4, 2});
    w.Write(protocol::SWRB{1, 4, wait_kind::kDue});
  });
  ASSERT_TRUE(connection_.RequestWaitReasons(1, 0, result_)) << result_.Text.str();
  EXPECT_EQ(model_.WaitReasons.QueueId, 1);
  EXPECT_EQ(model_.WaitReasons.Tasks,
            (std::map<int32_t, std::vector<WaitReason>>{
                {3,
                 {{.kind = wait_kind::kQueueHeld, .number = 1},
                  {.kind = wait_kind::kTaskAhead, .number = 4, .limit = 2}}},
                {4, {}}}));
  // A queue where no task waits answers no block at all.
  AnswerWith([](protocol::BlockWriter&) {});
  // An empty answer clears what the previous answer left.
  ASSERT_TRUE(connection_.RequestWaitReasons(1, 0, result_)) << result_.Text.str();
  EXPECT_TRUE(model_.WaitReasons.Tasks.empty());
  AnswerWith([](protocol::BlockWriter& w) {
    w.Write(protocol::SNTRB{1, 3, 20240101, 9000000});
    w.Write(protocol::SNTRB{1, 3, 20240102, 9000000});
    // A block with zero date and time carries the text that ends the list instead of a time.
    w.Write(protocol::SNTRB{1, 3, 0, 0, "The task does not repeat"});
  });
  ASSERT_TRUE(connection_.RequestNextTriggers(1, 3, 2, result_)) << result_.Text.str();
  EXPECT_EQ(model_.NextRuns.Next.times,
            (std::vector<PackedDateTime>{{20240101, 9000000}, {20240102, 9000000}}));
  EXPECT_EQ(model_.NextRuns.Next.end, "The task does not repeat");
  // A reply for another task is refused.
  EXPECT_FALSE(connection_.RequestNextTriggers(1, 4, 2, result_));

  const auto refuse = [this](const char* text) {
    service_.answer = [text](const protocol::MH& request) {
      ReplyBuilder reply(request.sequence, request.request_kind, 104, text);
      return reply.Wire();
    };
  };
  // A 104 with the busy text stays a plain failure and keeps WaitReasonsKnown set.
  refuse("Server Busy - Try Again");
  EXPECT_FALSE(connection_.RequestWaitReasons(1, 3, result_));
  EXPECT_EQ(result_.Text.str(), "Server Busy - Try Again");
  EXPECT_TRUE(model_.WaitReasonsKnown);
  // A 104 with "Invalid Synch Request" is reported as not supported, and WaitReasonsKnown is
  // cleared.
  refuse("Invalid Synch Request");
  EXPECT_FALSE(connection_.RequestWaitReasons(1, 3, result_));
  EXPECT_EQ(result_.Text.str(), "This service does not support explaining why tasks wait");
  EXPECT_FALSE(connection_.RequestNextTriggers(1, 3, 5, result_));
  EXPECT_EQ(result_.Text.str(), "This service does not support listing next trigger times");
  EXPECT_FALSE(model_.WaitReasonsKnown);
}

TEST_F(ClientConnectionTest, CommandFileListIsReplacedAndMayBeEmpty) {
  LoadModel();
  AnswerWith([](protocol::BlockWriter& w) { ASSERT_TRUE(w.Write(protocol::SCLRB{1, {"a.bat"}})); });
  ASSERT_TRUE(connection_.RequestCommandFileList(1, result_));
  // Asked twice with the same answer, the list still holds one entry: it is replaced, not appended
  // to.
  ASSERT_TRUE(connection_.RequestCommandFileList(1, result_));
  EXPECT_EQ(model_.FindQueue(1)->CommandFiles, std::vector<std::string>{"a.bat"});
  AnswerWith([](protocol::BlockWriter&) {});
  EXPECT_TRUE(connection_.RequestCommandFileList(1, result_)) << result_.Text.str();
  EXPECT_TRUE(model_.FindQueue(1)->CommandFiles.empty());
  // Every other synchronization answers something.
  EXPECT_FALSE(connection_.RequestQueueListSync(result_));
  EXPECT_EQ(result_.Text.str(), "Invalid Synch Response - Premature End Of Data");
}

TEST_F(ClientConnectionTest, QueueMissingFromTheModelIsNotAskedFor) {
  // Queue 5 is not in the model, so both calls fail with code 999 before posting.
  for (const auto& request : std::vector<std::function<bool()>>{
           [&] { return connection_.RequestQueueSync(5, result_); },
           [&] { return connection_.RequestCommandFileList(5, result_); }}) {
    EXPECT_FALSE(request());
    EXPECT_EQ(result_.Code, 999);
    EXPECT_EQ(result_.Text.str(), "Queue Not In Local Queue List");
  }
  EXPECT_TRUE(service_.requests.empty());
}

TEST_F(ClientConnectionTest, UpdateValueBlockFollowsTheItemClass) {
  TOVNSystemPoll poll;
  // Commit makes 60 the old value, and 120 the new one sent beside it.
  poll.Value = 60;
  poll.Commit();
  poll.Value = 120;
  // Never committed, so its old value goes out as false.
  TOVNLogHttpTrace trace;
  trace.Value = true;
  TOVNQueueTitle title;
  title.Value = "Old";
  title.Commit();
  title.Value = "New";
  TOVNTaskStatus status;
  status.Value = 1;
  status.Commit();
  status.Value = 2;
  // A repeating rule travels as text in a string value block, old and new.
  TOVNTaskRepeating rule;
  rule.Value = true;
  rule.RepFreq.Value = 2;
  rule.RepUnits.Value = 1;
  rule.RepBegin.Value = false;
  ASSERT_TRUE(rule.WeekMask.SetFromText("0"));
  ASSERT_TRUE(rule.MonthMask.SetFromText("0,0,0,0"));

  struct Case {
    const char* name;
    const TOVNConfigData& item;
    uint16_t target;
    int32_t key1;
    int32_t key2;
    std::function<void(BlockReader&)> check;
  };
  const Case cases[] = {
      {"integer", poll, 20, 0, 0,
       [](BlockReader& r) {
         protocol::URIV values;
         ASSERT_TRUE(r.Read(values));
         EXPECT_EQ(values, (protocol::URIV{60, 120}));
       }},
      {"boolean", trace, 20, 0, 0,
       [](BlockReader& r) {
         protocol::URBV values;
         ASSERT_TRUE(r.Read(values));
         EXPECT_EQ(values, (protocol::URBV{false, true}));
       }},
      {"string", title, 23, 4, 0,
       [](BlockReader& r) {
         protocol::URSV values;
         ASSERT_TRUE(r.Read(values));
         EXPECT_EQ(values, (protocol::URSV{"Old", "New"}));
       }},
      {"integer set", status, 24, 1, 9,
       [](BlockReader& r) {
         protocol::URIV values;
         ASSERT_TRUE(r.Read(values));
         EXPECT_EQ(values, (protocol::URIV{1, 2}));
       }},
      {"repeating rule", rule, 24, 1, 9,
       [](BlockReader& r) {
         protocol::URSV values;
         ASSERT_TRUE(r.Read(values));
         EXPECT_EQ(values.old_value, "F;F;0;0;0;0,0,0,0;");
         EXPECT_EQ(values.new_value, "T;F;2;1;0;0,0,0,0;");
       }},
  };
  // The applied answer turns into code 0 and "Update Successful".
  AnswerWith([](protocol::BlockWriter& w) { w.Write(code::kSystemApplied, protocol::UARB{0, 1}); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.requests.clear();
    ASSERT_TRUE(connection_.RequestItemUpdate(c.item, c.target, c.key1, c.key2, result_));
    EXPECT_EQ(result_.Code, 0);
    EXPECT_EQ(result_.Text.str(), "Update Successful");
    ASSERT_EQ(service_.requests.size(), 1u);
    BlockReader reader(service_.requests[0].plain);
    protocol::MH header;
    protocol::NMB nmb;
    protocol::URM urm;
    ASSERT_TRUE(reader.Read(header) && reader.Read(nmb) && reader.Read(nmb, urm));
    EXPECT_EQ(nmb, (protocol::NMB{kind::kUpdate, c.target, 12}));
    // The keys passed by the caller and the item's own id identify what changes.
    EXPECT_EQ(urm, (protocol::URM{c.key1, c.key2, c.item.ItemId()}));
    c.check(reader);
    // The value block must be followed at once by the terminator.
    ASSERT_TRUE(reader.Read(nmb));
    EXPECT_TRUE(nmb.IsTerminator());
  }
}

TEST_F(ClientConnectionTest, ItemWithoutValueBlockIsNotSent) {
  TOVNTaskSubIPV4 address;
  // This item class has no value block, so it fails with code 999 and nothing is posted.
  EXPECT_FALSE(connection_.RequestItemUpdate(address, 24, 1, 1, result_));
  EXPECT_EQ(result_.Code, 999);
  EXPECT_EQ(result_.Text.str(), "Item Class Has No Update Value Block");
  EXPECT_TRUE(service_.requests.empty());
}

TEST_F(ClientConnectionTest, AddRequestsCarryTheirBlocks) {
  protocol::ATRB task;
  task.queue_number = 2;
  task.status = 2;
  task.priority = 3;
  task.texts.title = "t";
  task.texts.command = "x.bat";
  task.texts.week_mask = "0";
  task.texts.month_mask = "0,0,0,0";
  protocol::AURB user{true, 'P', {"bob", "Bob", "0123456789ABCDEF0123456789ABCDEF"}};
  AnswerWith([](protocol::BlockWriter& w) { w.Write(code::kTaskAdded, protocol::ANARB{2, 77}); });
  int32_t id = 0;
  ASSERT_TRUE(connection_.RequestAddTask(task, id, result_));
  // The new id comes from the second field of the ANARB answer.
  EXPECT_EQ(id, 77);
  ASSERT_TRUE(connection_.RequestAddUser(user, id, result_));
  ASSERT_TRUE(connection_.RequestAddQueue(id, result_));

  std::vector<std::string> blocks;
  for (const SeenRequest& request : service_.requests) {
    // Only the request's own blocks, after its header, are kept for parsing.
    blocks.push_back(request.plain.substr(request.blocksAt));
  }
  BlockReader taskReader(blocks[0]);
  protocol::NMB nmb;
  protocol::ATRB sentTask;
  ASSERT_TRUE(taskReader.Read(nmb) && taskReader.Read(nmb, sentTask));
  EXPECT_EQ(sentTask, task);
  BlockReader userReader(blocks[1]);
  protocol::AURB sentUser;
  ASSERT_TRUE(userReader.Read(nmb) && userReader.Read(nmb, sentUser));
  EXPECT_EQ(sentUser, user);
  BlockReader queueReader(blocks[2]);
  ASSERT_TRUE(queueReader.Read(nmb));
  // Adding a queue sends a block header with no body.
  EXPECT_EQ(nmb, (protocol::NMB{kind::kAddNew, 31, 0}));
  ASSERT_TRUE(queueReader.Read(nmb));
  EXPECT_TRUE(nmb.IsTerminator());
}

// Run control travels in blocks of its own: a task without any is sent as before, and a service
// that predates them is told apart from other refusals.
TEST_F(ClientConnectionTest, RunControlAndAServiceWithoutIt) {
  LoadModel();
  protocol::ATCRB task;
  task.task.queue_number = 1;
  task.task.texts = {"t", "x.bat", "", "", "0", "0,0,0,0", "ann", "127.0.0.1"};
  bool oldService = false;
  // An older service refuses each request as a whole: 104 a synchronization, 105 an update,
  // 106 an add-new request.
  service_.answer = [&](const protocol::MH& request) {
    // Each refusal code belongs to one request kind, so the test can tell which path reported it.
    const std::map<uint16_t, int32_t> refusals = {
        {kind::kSynch, 104}, {kind::kUpdate, 105}, {kind::kAddNew, 106}};
    ReplyBuilder reply(request.sequence, request.request_kind,
                       oldService ? refusals.at(request.request_kind) : 200, "Done");
    return reply.Wire();
  };
  int32_t id = 0;
  const auto sentTarget = [&] {
    const std::string blocks =
        service_.requests.back().plain.substr(service_.requests.back().blocksAt);
    BlockReader reader(blocks);
    protocol::NMB nmb;
    EXPECT_TRUE(reader.Read(nmb));
    return nmb.target;
  };
  connection_.RequestAddTask(task, id, result_);
  // A task without retries or an after condition goes with target 30, and one with them goes with
  // target 33.
  EXPECT_EQ(sentTarget(), 30);
  task.retries = 2;
  task.after = "1:3";
  connection_.RequestAddTask(task, id, result_);
  EXPECT_EQ(sentTarget(), 33);

  oldService = true;
  EXPECT_FALSE(connection_.RequestAddTask(task, id, result_));
  EXPECT_EQ(result_.Code, 106);
  // An older service refusing the add with 106 is reported with the client's own run control text.
  EXPECT_EQ(result_.Text.str(), client_text::kNoRunControl);
  ClientTask& known = *model_.FindQueue(1)->FindTask(3);
  known.Retries.Value = 3;
  // A refused update of a run control item (105) gets the same text.
  EXPECT_FALSE(connection_.RequestItemUpdate(known.Retries, 24, 1, 3, result_));
  EXPECT_EQ(result_.Code, 105);
  EXPECT_EQ(result_.Text.str(), client_text::kNoRunControl);
  // Another item refused so keeps the service's own text.
  known.Priority.Value = 2;
  EXPECT_FALSE(connection_.RequestItemUpdate(known.Priority, 24, 1, 3, result_));
  EXPECT_EQ(result_.Text.str(), "Done");

  // The synchronization: refused once, then not asked again until the next logon; no failure.
  service_.requests.clear();
  // The run control sync refused with 104 still succeeds; it clears TaskControlKnown, so the next
  // call posts nothing.
  EXPECT_TRUE(connection_.RequestTaskControl(1, 0, result_));
  EXPECT_FALSE(model_.TaskControlKnown);
  EXPECT_TRUE(connection_.RequestTaskControl(1, 0, result_));
  EXPECT_EQ(service_.requests.size(), 1u);

  // A current service lists the tasks that have run control; the others have none.
  model_.TaskControlKnown = true;
  // Task 3 holds a committed retry delay but is not listed below, so it must be reset to 0.
  known.RetryDelay.Value = 30;
  known.RetryDelay.Commit();
  AnswerWith([](protocol::BlockWriter& w) {
    ASSERT_TRUE(w.Write(protocol::STCRB{1, 4, 120, 3, 10, 1, 20261213, 23450000, "2:9"}));
  });
  ASSERT_TRUE(connection_.RequestTaskControl(1, 0, result_)) << result_.Text.str();
  EXPECT_EQ(known.RetryDelay.Value, 0);
  const ClientTask& listed = *model_.FindQueue(1)->FindTask(4);
  EXPECT_EQ(listed.TimeLimit.Value, 120);
  EXPECT_EQ(listed.Retries.Value, 3);
  EXPECT_EQ(listed.RetryDelay.Value, 10);
  EXPECT_EQ(listed.After.Value, "2:9");
  EXPECT_EQ(listed.Attempt, 1);
  EXPECT_EQ(listed.RetryTime, 23450000);
  // Values from the service count as unchanged.
  EXPECT_FALSE(listed.After.IsModified());
  EXPECT_EQ(SynchBlocks(service_.requests.back()), (std::vector<Block>{Srm(26, 1, 0), kEnd}));
}

TEST_F(ClientConnectionTest, TextTooLongForItsFieldFailsBeforePosting) {
  // A 17-character user name does not fit its header field; writing the header fails and nothing
  // is posted.
  connection_.Session().UserName = std::string(17, 'u');
  EXPECT_FALSE(connection_.RequestLogon(result_));
  EXPECT_EQ(result_.Code, 999);
  EXPECT_EQ(result_.Text.str(), "Partial Write - MH");
  connection_.Session().UserName = "ann";
  protocol::ATRB task;
  // A 31-character title does not fit the task block either.
  task.texts.title = std::string(31, 't');
  int32_t id = 0;
  EXPECT_FALSE(connection_.RequestAddTask(task, id, result_));
  EXPECT_EQ(result_.Text.str(), "ATVB Length Mismatch");
  EXPECT_TRUE(service_.requests.empty());
}

TEST_F(ClientConnectionTest, ExchangeFailuresBecomeCode999) {
  struct Case {
    const char* name;
    FakeService::Answer answer;
    const char* textStart;
  };
  const Case cases[] = {
      {"no answer", nullptr, "Failed To Connect To server:61762"},
      {"a plain text page",
       [](const protocol::MH&) { return std::string("Invalid Message Content"); },
       "Invalid Response Header\r\n\n"},
      {"a reply to another request",
       [](const protocol::MH& request) {
         // The sequence is one too high, so the reply does not answer this request.
         return ReplyBuilder(request.sequence + 1, kind::kLogon).Wire();
       },
       "Invalid Response Header - Response Header Invalid"},
      {"a status of 0 with no text",
       [](const protocol::MH& request) {
         // Status 0 with empty text cannot be parsed as a reply.
         return ReplyBuilder(request.sequence, kind::kLogon, 0, "").Wire();
       },
       "Unable To Parse Response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.answer = c.answer;
    EXPECT_FALSE(connection_.RequestLogon(result_));
    EXPECT_EQ(result_.Code, 999);
    // rfind at position 0 checks that the text starts with the expected words.
    EXPECT_EQ(result_.Text.str().rfind(c.textStart, 0), 0u) << result_.Text.str();
  }
}

TEST_F(ClientConnectionTest, LogonEmptiesTheListsAndTheStartUpHost) {
  LoadModel();
  connection_.Session().StartUpHostText = "server";
  AnswerWith([](protocol::BlockWriter& w) {
    ASSERT_TRUE(w.Write(protocol::LRB{4, false, "Ann", "", "255,255,255,255", 1}));
  });
  // A logon empties the queues and the system version, clears the start-up host and takes the user
  // id (4) from the first field of LRB.
  ASSERT_TRUE(connection_.RequestLogon(result_)) << result_.Text.str();
  EXPECT_EQ(model_.Queues.Count(), 0);
  EXPECT_EQ(model_.SystemVersion, 0);
  EXPECT_TRUE(connection_.Session().StartUpHostText.empty());
  EXPECT_EQ(connection_.Session().UserIdNumber, 4);

  // A refused logon changes nothing.
  LoadModel();
  // A refused logon (102) leaves both loaded queues in place.
  AnswerWith([](protocol::BlockWriter&) {}, 102);
  EXPECT_FALSE(connection_.RequestLogon(result_));
  EXPECT_EQ(result_.Code, 102);
  EXPECT_EQ(model_.Queues.Count(), 2);
}

}  // namespace
}  // namespace selvane
