#include "server/request_handling.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <variant>

#include "crypto/md5_text.h"
#include "support/blocked_store.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/protocol_messages.h"
#include "support/registered_run.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace f = protocol::format;

// One reply block: its header and what followed it.
struct ReplyBlock {
  protocol::NMB header;
  protocol::ReplyBlock block;
};

struct Answer {
  int32_t status = 0;
  std::string text;
  std::vector<ReplyBlock> blocks;
  bool terminated = false;
};

class SynchTest : public ::testing::Test {
 protected:
  SynchTest() {
    std::filesystem::create_directories(folder_.File("tasks"));
    for (const char* name : {"RUN.bat", "notes.txt", "tool.EXE", "run.bat"}) {
      std::ofstream(folder_.File("tasks/") + name) << "exit 0";
    }
    std::filesystem::create_directories(folder_.File("tasks/sub.bat"));
    app_.Activate(true);
    TOVNQueueManager& manager = app_.QueueManager();
    manager.SetDefaultTaskFolder(folder_.File("tasks"));
    for (int i = 0; i < 3; ++i) {
      manager.AddQueue();
      manager.SelectedQueue()->SetStatus(queue_status::kReady);
    }
    TOVNAccessRights& rights = app_.AccessRights();
    rights.AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false, false, "password1");
    rights.AddUser("sam", "Sam Standard", UserProfile::kStandardOperator, false, false,
                   "password2");
    app_.Save(false);
  }

  Answer Send(const std::string& user, const std::string& password, uint16_t kind,
              const std::function<void(protocol::BlockWriter&)>& blocks,
              TRequestHandler* handler = nullptr, const std::string& peer = "10.1.2.3") {
    protocol::BlockWriter writer;
    protocol::MH request = testing::RequestHeader(user, password, kind, 1);
    if (header_change_) header_change_(request);
    EXPECT_TRUE(writer.Write(request));
    blocks(writer);
    writer.Write(protocol::kTerminator);
    const auto http =
        (handler != nullptr ? *handler : handler_)
            .ProcessPostedRequest(protocol::EncipherMessage(writer.Body()), peer, "x");
    EXPECT_TRUE(http.has_value());
    const testing::Reply reply = testing::ReadReply(http->body);
    Answer answer;
    answer.status = reply.header.status_code;
    answer.text = reply.header.status_text;
    protocol::BlockReader reader(reply.plain);
    protocol::ResponseHeader header;
    EXPECT_TRUE(reader.Read(header));
    ReplyBlock next;
    while (reader.Read(next.header)) {
      if (next.header.IsTerminator()) {
        answer.terminated = true;
        break;
      }
      EXPECT_TRUE(reader.ReadReplyBlock(next.header, next.block))
          << next.header.target << " " << reader.Error();
      answer.blocks.push_back(next);
    }
    return answer;
  }

  Answer Synch(const std::vector<std::tuple<uint16_t, int32_t, int32_t>>& requests,
               const std::string& user = "ann", const std::string& password = "password1") {
    return Send(user, password, f::kind::kSynch, [&](protocol::BlockWriter& writer) {
      for (const auto& [target, object, version] : requests) {
        writer.Write(target, protocol::SRM{object, version});
      }
    });
  }

  static std::vector<uint16_t> Codes(const Answer& answer) {
    std::vector<uint16_t> codes;
    for (const ReplyBlock& block : answer.blocks) codes.push_back(block.header.target);
    return codes;
  }

  static protocol::ATRB TaskBlock(int32_t queue) {
    protocol::ATRB task;
    task.queue_number = queue;
    task.status = task_status::kReady;
    task.priority = 5;
    task.texts.title = "Remote task";
    task.texts.command = "run.bat";
    task.texts.week_mask = "0";
    task.texts.month_mask = "0,0,0,0";
    task.texts.submit_user = "someone else";
    task.texts.submit_address = "1.2.3.4";
    return task;
  }

  Answer AddTask(int32_t queue, const std::string& user = "ann",
                 const std::string& password = "password1", TRequestHandler* handler = nullptr,
                 const std::string& peer = "10.1.2.3") {
    return Send(
        user, password, f::kind::kAddNew,
        [&](protocol::BlockWriter& writer) { EXPECT_TRUE(writer.Write(TaskBlock(queue))); },
        handler, peer);
  }

  // What the configuration holds, in one text: the id counters, each queue's status and
  // tasks (purged ones marked), the users.
  static std::string Contents(TOVNSelvaneScheduler& app) {
    TOVNQueueManager& manager = app.QueueManager();
    TOVNAccessRights& rights = app.AccessRights();
    std::string text = "ids " + std::to_string(manager.MaxQueueId.Value) + "/" +
                       std::to_string(manager.MaxTaskId.Value) + "/" +
                       std::to_string(rights.MaxUserId.Value);
    for (int32_t q = 1; q <= manager.QueueCount(); ++q) {
      TOVNQueueDetails& queue = *manager.QueueAt(q);
      text += " Q" + std::to_string(queue.QueueId.Value) + ":" +
              std::to_string(queue.Status.Value) + "[";
      for (int32_t t = 0; t < queue.Tasks().Count(); ++t) {
        const QueueTaskEntry& entry = *queue.Tasks().DataAt(t);
        text += std::to_string(entry.taskId) + (entry.purged ? "p " : " ");
      }
      text += "]";
    }
    for (int32_t u = 1; u <= rights.UserCount(); ++u) {
      rights.SelectUser(u, false);
      text += " " + rights.CurrentUser()->UserName.Value.str();
    }
    return text;
  }

  // The contents of the store as a restarted scheduler finds them, read from a copy of its files
  // as a crash now would leave them: a second scheduler on the live files would fold in and
  // empty the journal that app_ goes on writing.
  std::string StoredContents() {
    testing::ScopedTempFolder copy;
    for (const char* name :
         {"SelvaneScheduler.SSA", "SelvaneScheduler.SSJ", "SelvaneScheduler.Key"}) {
      if (std::filesystem::exists(folder_.File(name))) {
        std::filesystem::copy_file(folder_.File(name), copy.File(name));
      }
    }
    TOVNSelvaneScheduler restarted(TOVNSelvaneScheduler::Program::kService, copy.Path());
    restarted.Activate(false);
    return Contents(restarted);
  }

  // Changes the message header of the requests sent, when set.
  std::function<void(protocol::MH&)> header_change_;
  testing::ScopedFakeClock clock_{20240131, 12000000};
  testing::ScopedTempFolder folder_;
  TOVNSelvaneScheduler app_{TOVNSelvaneScheduler::Program::kService, folder_.Path()};
  TRequestHandler handler_{app_, MonitorSettings{}};
};

// A process that runs until told it has ended.
struct ControlledProcess final : TProcess {
  explicit ControlledProcess(bool& ended) : ended_(ended) {}
  bool ReadExitCode(uint32_t& code, std::error_code&) override {
    code = ended_ ? 0 : kStillActive;
    return true;
  }
  bool Terminate(uint32_t, std::error_code&) override { return true; }
  bool& ended_;
};

TEST_F(SynchTest, QueueManagerAndQueuesByVersion) {
  const int32_t version = app_.QueueManager().Version.Value;
  Answer answer = Synch({{10, 0, 0}, {11, 2, 0}, {11, 0, 0}});
  EXPECT_EQ(answer.status, request_status::kSuccess);
  EXPECT_TRUE(answer.terminated);
  EXPECT_EQ(Codes(answer), (std::vector<uint16_t>{110, 111, 111, 111}));
  const auto& manager = std::get<protocol::SQMRB>(answer.blocks[0].block);
  EXPECT_EQ(manager.queue_count, 3);
  EXPECT_EQ(manager.version, version);
  EXPECT_EQ(manager.texts.default_task_folder, folder_.File("tasks"));
  // Queue 2 first, by number; then the two not yet sent, in order.
  EXPECT_EQ(std::get<protocol::SQRB>(answer.blocks[1].block).queue_number, 2);
  EXPECT_EQ(std::get<protocol::SQRB>(answer.blocks[2].block).queue_number, 1);
  EXPECT_EQ(std::get<protocol::SQRB>(answer.blocks[3].block).queue_number, 3);

  // Unchanged objects get the short block, with the version the client sent.
  const int32_t queueVersion = std::get<protocol::SQRB>(answer.blocks[1].block).version;
  answer = Synch({{10, 0, version}, {11, 2, queueVersion}});
  EXPECT_EQ(Codes(answer), (std::vector<uint16_t>{1010, 1011}));
  EXPECT_EQ(std::get<protocol::SARB>(answer.blocks[1].block).version, queueVersion);
}

TEST_F(SynchTest, BusyQueueAnswers1015) {
  struct NeverEnds final : TProcess {
    bool ReadExitCode(uint32_t& code, std::error_code&) override {
      code = kStillActive;
      return true;
    }
    bool Terminate(uint32_t, std::error_code&) override { return true; }
  };
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  ASSERT_TRUE(testing::RegisterRunOf(app_.QueueManager(), 1, app_.QueueManager().AddedTaskId(),
                                     std::make_unique<NeverEnds>()));
  const int32_t version = app_.QueueManager().QueueAt(1)->Version.Value;
  const Answer answer = Synch({{10, 0, 0}, {11, 1, version}});
  EXPECT_EQ(Codes(answer), (std::vector<uint16_t>{110, 1015}));
}

TEST_F(SynchTest, RefusedSynchRequests) {
  struct Case {
    const char* name;
    std::vector<std::tuple<uint16_t, int32_t, int32_t>> requests;
  };
  const Case cases[] = {
      {"target 10 with an object", {{10, 1, 0}}},
      {"unknown queue by number", {{10, 0, 0}, {11, 9, 0}}},
      {"tasks of no queue", {{12, 0, 0}}},
      {"queue types of one queue", {{17, 1, 0}}},
      {"cluster state of one queue", {{15, 1, 0}}},
      {"unknown target", {{9, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = Synch(c.requests);
    EXPECT_EQ(answer.status, request_status::kSynchFailed);
    EXPECT_FALSE(answer.terminated);
  }
  const Answer empty = Send("ann", "password1", f::kind::kSynch, [](protocol::BlockWriter&) {});
  EXPECT_EQ(empty.status, request_status::kSynchFailed);
}

TEST_F(SynchTest, EachTargetAndObjectOncePerRequest) {
  // Asking again for what the reply already holds only makes the reply grow: 4,000 command
  // lists of one folder are refused at the second.
  std::vector<std::tuple<uint16_t, int32_t, int32_t>> repeated(4000, {14, 1, 0});
  Answer answer = Synch(repeated);
  EXPECT_EQ(answer.status, request_status::kSynchFailed);
  EXPECT_EQ(answer.text, "Synch Target Repeated");
  EXPECT_EQ(answer.blocks.size(), 3u);  // the first list only
  // The tasks of one queue per request: each such target rebuilds the whole task list.
  answer = Synch({{12, 1, 0}, {11, 0, 0}, {12, 2, 0}});
  EXPECT_EQ(answer.text, "Synch Target Repeated");
  answer = Synch({{17, 0, 0}, {10, 0, 0}, {17, 0, 0}});
  EXPECT_EQ(answer.text, "Synch Target Repeated");
  EXPECT_EQ(Codes(answer), (std::vector<uint16_t>{117, 117, 117, 110}));
  // The same target for other objects is what a client sends.
  answer = Synch({{10, 0, 0},
                  {12, 1, 0},
                  {13, 1, 0},
                  {13, 2, 0},
                  {14, 1, 0},
                  {14, 2, 0},
                  {11, 1, 0},
                  {11, 0, 0}});
  EXPECT_EQ(answer.status, request_status::kSuccess);
}

TEST_F(SynchTest, BatchTokenAddsTasksToItsQueueOnlyWhileItsRunRuns) {
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  const int32_t taskId = app_.QueueManager().AddedTaskId();
  bool ended = false;
  const std::string token = "0123456789ABCDEF0123456789ABCDEF";
  ASSERT_TRUE(testing::RegisterRunOf(app_.QueueManager(), 1, taskId,
                                     std::make_unique<ControlledProcess>(ended), token));
  struct Case {
    const char* name;
    const char* hash;  // empty: the user's own password hash
    int32_t task;
    uint16_t kind;
    int32_t queue;
    int32_t status;
  };
  const Case cases[] = {
      {"the user's password instead of the token", "", taskId, f::kind::kAddNew, 1,
       request_status::kBatchFailed},
      {"another task of the queue", token.c_str(), taskId + 1, f::kind::kAddNew, 1,
       request_status::kBatchFailed},
      {"a synchronization", token.c_str(), taskId, f::kind::kSynch, 1,
       request_status::kBatchFailed},
      {"a task for another queue", token.c_str(), taskId, f::kind::kAddNew, 2,
       request_status::kAddNewFailed},
      {"a task for its own queue", token.c_str(), taskId, f::kind::kAddNew, 1,
       request_status::kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    header_change_ = [c](protocol::MH& header) {
      header.logon_mode = 2;
      header.queue_number = 1;
      header.task_number = c.task;
      if (*c.hash != '\0') header.password_hash = c.hash;
    };
    const Answer answer = c.kind == f::kind::kSynch ? Synch({{10, 0, 0}}) : AddTask(c.queue);
    EXPECT_EQ(answer.status, c.status);
  }
  // A queue cannot be added with the token, whatever the user's rights.
  const Answer queueAdd = Send("ann", "password1", f::kind::kAddNew, [](protocol::BlockWriter& w) {
    w.Write(protocol::NMB{f::kind::kAddNew, f::target::kAddQueue, 0});
  });
  EXPECT_EQ(queueAdd.status, request_status::kAddNewFailed);
  EXPECT_EQ(app_.QueueManager().QueueCount(), 3);

  // Once the run has ended its token is worth nothing.
  ended = true;
  app_.QueueManager().UpdateRunningCount();
  EXPECT_TRUE(app_.QueueManager().QueueAt(1)->RunToken(taskId).empty());
  EXPECT_EQ(AddTask(1).status, request_status::kBatchFailed);
}

TEST_F(SynchTest, TasksAndPurgedTasks) {
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  TOVNQueueDetails& queue = *app_.QueueManager().QueueAt(1);
  queue.MarkPurged(*queue.Tasks().DataAt(0));
  const Answer answer = Synch({{12, 1, 0}, {13, 1, 0}, {13, 0, 0}});
  EXPECT_EQ(Codes(answer), (std::vector<uint16_t>{112, 2013, 113}));
  EXPECT_EQ(std::get<protocol::SARB>(answer.blocks[1].block).version, 0);
  const auto& task = std::get<protocol::STRB>(answer.blocks[2].block);
  EXPECT_EQ(task.task_number, 2);
  EXPECT_EQ(task.texts.title, "Remote task");
  // The submitter is who sent the request, not what the request claimed.
  EXPECT_EQ(task.texts.submit_user, "ann");
  EXPECT_EQ(task.texts.submit_address, "10.1.2.3");
}

// A reply that does not fit in the room left for unsent replies is refused until there is room
// again; the room bounds synchronization replies only.
TEST_F(SynchTest, ReplyLargerThanTheRoomLeftIsRefusedUntilThereIsRoom) {
  for (int i = 0; i < 20; ++i) ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  std::size_t room = 1 << 20;
  handler_.SetReplyRoom([&room] { return room; });
  const Answer whole = Synch({{12, 1, 0}, {13, 0, 0}});
  ASSERT_EQ(whole.status, request_status::kSuccess);
  room = 500;
  const Answer refused = Synch({{12, 1, 0}, {13, 0, 0}});
  EXPECT_EQ(refused.text, kRepliesPendingText);
  EXPECT_TRUE(Codes(refused).empty());
  EXPECT_EQ(AddTask(1).status, request_status::kSuccess);  // changes are not synchronizations
  room = 1 << 20;
  EXPECT_EQ(Synch({{12, 1, 0}, {13, 0, 0}}).blocks.size(), whole.blocks.size() + 1);
}

// A page lists a queue's tasks from the task asked for in id order, either way, no more than
// asked, skips purged tasks, filters by status, and says where the next page starts and the
// queue's change mark, which moves when a task is added, changed or purged.
TEST_F(SynchTest, TaskPagesInIdOrderResumableWithAChangeMark) {
  for (int i = 0; i < 6; ++i) ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  TOVNQueueDetails& queue = *app_.QueueManager().QueueAt(1);
  queue.MarkPurged(*queue.Tasks().DataAt(1));  // task 2
  ASSERT_TRUE(queue.FindTask(4)->SetStatus(task_status::kHeld));
  const auto page = [&](const protocol::STPM& request) {
    Answer answer = Send("sam", "password2", f::kind::kSynch,
                         [&](protocol::BlockWriter& writer) { writer.Write(request); });
    EXPECT_EQ(answer.status, request_status::kSuccess) << answer.text;
    std::pair<protocol::STPRB, std::vector<int32_t>> seen;
    for (const ReplyBlock& block : answer.blocks) {
      if (block.header.target == f::reply_code::kTaskPage) {
        EXPECT_EQ(block.header.length, 20);
        seen.first = std::get<protocol::STPRB>(block.block);
      } else {
        seen.second.push_back(std::get<protocol::STRB>(block.block).task_number);
      }
    }
    return seen;
  };
  struct Case {
    const char* name;
    protocol::STPM request;
    std::vector<int32_t> ids;
    int32_t next;
  };
  const Case cases[] = {
      {"first page upwards", {1, 0, 3, false, -1}, {1, 3, 4}, 5},
      {"next page upwards", {1, 5, 3, false, -1}, {5, 6}, 0},
      {"from a purged task", {1, 2, 1, false, -1}, {3}, 4},
      {"first page downwards", {1, 0, 2, true, -1}, {6, 5}, 4},
      {"downwards from beyond the last", {1, 99, 10, true, -1}, {6, 5, 4, 3, 1}, 0},
      {"downwards from a gap", {1, 2, 10, true, -1}, {1}, 0},
      {"one status", {1, 0, 10, false, task_status::kHeld}, {4}, 0},
      {"beyond every task", {1, 7, 10, false, -1}, {}, 0},
  };
  int32_t mark = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [head, ids] = page(c.request);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(head.queue_number, 1);
    EXPECT_EQ(head.listed, static_cast<int32_t>(c.ids.size()));
    EXPECT_EQ(head.next_task, c.next);
    EXPECT_EQ(head.task_count, 6);
    if (&c != cases) {
      EXPECT_EQ(head.change_mark, mark);
    }
    mark = head.change_mark;
  }
  // The mark moves with a new task, a changed one and a purge.
  const std::vector<std::function<void()>> changes = {
      [&] { ASSERT_EQ(AddTask(1).status, request_status::kSuccess); },
      [&] {
        ASSERT_TRUE(queue.FindTask(3)->SetStatus(task_status::kHeld));
        app_.Save(false);
      },
      [&] { queue.MarkPurged(*queue.Tasks().DataAt(0)); },
  };
  for (const auto& change : changes) {
    change();
    const int32_t now = page({1, 0, 1, false, -1}).first.change_mark;
    EXPECT_NE(now, mark);
    mark = now;
  }
  // Refused: no such queue, a page of no task or of more than the most, a negative start, an
  // unknown status; and two pages in one request.
  const protocol::STPM refused[] = {
      {9, 0, 10, false, -1},  {1, 0, 0, false, -1}, {1, 0, 10001, false, -1},
      {1, -1, 10, false, -1}, {1, 0, 10, false, 7},
  };
  for (const protocol::STPM& request : refused) {
    const Answer answer = Send("ann", "password1", f::kind::kSynch,
                               [&](protocol::BlockWriter& writer) { writer.Write(request); });
    EXPECT_EQ(answer.status, request_status::kSynchFailed);
  }
  const Answer twice =
      Send("ann", "password1", f::kind::kSynch, [&](protocol::BlockWriter& writer) {
        writer.Write(protocol::STPM{1, 0, 1, false, -1});
        writer.Write(protocol::STPM{1, 3, 1, false, -1});
      });
  EXPECT_EQ(twice.status, request_status::kSynchFailed);
  EXPECT_EQ(twice.text, "Synch Target Repeated");
}

// Target 15 tells whether the Shared queues' cluster is in reach, as the host says, its cause
// cut to a text's length; a handler without a host says it is in reach.
TEST_F(SynchTest, ClusterStateAsTheHostTellsIt) {
  const auto state = [](const Answer& answer) {
    std::vector<protocol::SCSRB> seen;
    for (const ReplyBlock& block : answer.blocks) {
      if (block.header.target != f::reply_code::kClusterState) continue;
      EXPECT_EQ(block.header.length, 265);
      seen.push_back(std::get<protocol::SCSRB>(block.block));
    }
    return seen;
  };
  Answer answer = Synch({{15, 0, 0}}, "sam", "password2");
  EXPECT_EQ(answer.status, request_status::kSuccess);
  EXPECT_TRUE(answer.terminated);
  EXPECT_EQ(state(answer), std::vector<protocol::SCSRB>{protocol::SCSRB{}});
  handler_.SetClusterState([] {
    return protocol::SCSRB{true, 20261213, 20105400, "squeue: error: " + std::string(300, 'x')};
  });
  answer = Synch({{10, 0, 0}, {15, 0, 0}});
  ASSERT_EQ(state(answer).size(), 1u);
  const protocol::SCSRB seen = state(answer)[0];
  EXPECT_TRUE(seen.unreachable);
  EXPECT_EQ(seen.since_date, 20261213);
  EXPECT_EQ(seen.since_time, 20105400);
  EXPECT_EQ(seen.cause, ("squeue: error: " + std::string(300, 'x')).substr(0, 255));
}

// Every user who sees the queues sees their types, each queue as it stands when asked, also
// after a queue list in the same request.
TEST_F(SynchTest, QueueTypesOfEveryQueue) {
  TOVNQueueManager& manager = app_.QueueManager();
  ASSERT_TRUE(manager.QueueAt(2)->SetQueueType(true));
  const auto types = [](const Answer& answer) {
    std::vector<std::pair<int32_t, bool>> seen;
    for (const ReplyBlock& block : answer.blocks) {
      if (block.header.target != f::reply_code::kQueueType) continue;
      EXPECT_EQ(block.header.length, 5);
      const auto& type = std::get<protocol::SQTRB>(block.block);
      seen.emplace_back(type.queue_number, type.shared);
    }
    return seen;
  };
  const std::vector<std::pair<int32_t, bool>> expected = {{1, false}, {2, true}, {3, false}};
  Answer answer = Synch({{17, 0, 0}}, "sam", "password2");
  EXPECT_EQ(answer.status, request_status::kSuccess);
  EXPECT_TRUE(answer.terminated);
  EXPECT_EQ(types(answer), expected);

  ASSERT_TRUE(manager.QueueAt(2)->SetQueueType(false));
  ASSERT_TRUE(manager.AddQueue());
  ASSERT_TRUE(manager.SelectedQueue()->SetQueueType(true));
  answer = Synch({{10, 0, 0}, {11, 0, 0}, {17, 0, 0}});
  EXPECT_EQ(Codes(answer), (std::vector<uint16_t>{110, 111, 111, 111, 111, 117, 117, 117, 117}));
  EXPECT_EQ(types(answer),
            (std::vector<std::pair<int32_t, bool>>{{1, false}, {2, false}, {3, false}, {4, true}}));
}

// An add-task block with run control gives the task its settings; the run-control target lists
// the queue's tasks that have any, or the one task asked for.
TEST_F(SynchTest, RunControlAddedAndSynchronized) {
  ASSERT_EQ(Codes(AddTask(1)), std::vector<uint16_t>{1030});  // task 1, none
  const auto addControlled = [&](const std::string& after) {
    return Send("ann", "password1", f::kind::kAddNew, [&](protocol::BlockWriter& writer) {
      protocol::ATCRB task;
      task.task.queue_number = 1;
      task.task.status = task_status::kReady;
      task.task.priority = 5;
      task.task.texts = {"Timed", "run.bat", "", "", "0", "0,0,0,0", "", ""};
      task.time_limit = 90;
      task.retries = 2;
      task.retry_delay = 30;
      task.after = after;
      EXPECT_TRUE(writer.Write(task));
    });
  };
  Answer answer = addControlled("1:1");
  ASSERT_EQ(Codes(answer), std::vector<uint16_t>{1030});
  const TOVNTaskDetails& added = *app_.QueueManager().QueueAt(1)->FindTask(2);
  EXPECT_EQ(added.Control.timeLimit, 90);
  EXPECT_EQ(added.Control.retries, 2);
  EXPECT_EQ(AfterText(added.Control.after), "1:1");
  // A list that cannot be read, or names no task, is refused inside a successful request.
  for (const std::string& bad : {std::string("1:1;"), std::string("1:7")}) {
    SCOPED_TRACE(bad);
    answer = addControlled(bad);
    EXPECT_EQ(answer.status, request_status::kSuccess);
    ASSERT_EQ(Codes(answer), std::vector<uint16_t>{130});
  }
  EXPECT_EQ(app_.QueueManager().QueueAt(1)->TaskCount(), 2);

  answer = Synch({{26, 1, 0}});
  EXPECT_EQ(answer.status, request_status::kSuccess);
  ASSERT_EQ(Codes(answer), std::vector<uint16_t>{126});
  EXPECT_EQ(std::get<protocol::STCRB>(answer.blocks[0].block),
            (protocol::STCRB{1, 2, 90, 2, 30, 0, 0, 0, "1:1"}));
  answer = Synch({{26, 1, 1}});
  ASSERT_EQ(Codes(answer), std::vector<uint16_t>{126});
  EXPECT_EQ(std::get<protocol::STCRB>(answer.blocks[0].block),
            (protocol::STCRB{1, 1, 0, 0, 0, 0, 0, 0, ""}));
  EXPECT_EQ(Codes(Synch({{26, 1, 99}})), std::vector<uint16_t>{});
  EXPECT_EQ(Synch({{26, 9, 0}}).status, request_status::kSynchFailed);
}

// Why tasks wait (target 50): the host's reasons for one task, or for every Ready or Held task
// of a queue, a task without any as one block of kind 0; next trigger times (target 51) end
// with a block of date 0 that says why the list stops. Without the host's source, and for what
// does not exist, the request is refused.
TEST_F(SynchTest, WaitReasonsAndNextTriggerTimes) {
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  ASSERT_TRUE(app_.QueueManager().QueueAt(1)->SelectTaskById(2));
  ASSERT_TRUE(app_.QueueManager().QueueAt(1)->SelectedTask()->SetStatus(task_status::kHeld));
  const auto ask = [this](protocol::SWRM request) {
    return Send("sam", "password2", f::kind::kSynch,
                [&](protocol::BlockWriter& writer) { writer.Write(request); });
  };
  EXPECT_EQ(ask({1, 1}).status, request_status::kSynchFailed);  // no source yet
  handler_.SetWaitReasons([](const TOVNQueueDetails& queue, const QueueTaskEntry& entry) {
    std::vector<WaitReason> reasons;
    if (entry.task->Status.Value == task_status::kHeld) {
      reasons.push_back({.kind = wait_kind::kTaskHeld});
      reasons.push_back({.kind = wait_kind::kTriggerFile,
                         .text = std::string(300, 'p'),
                         .detail = std::to_string(queue.QueueId.Value)});
    }
    return reasons;
  });
  const auto reasons = [](const Answer& answer) {
    std::vector<protocol::SWRB> seen;
    for (const ReplyBlock& block : answer.blocks) {
      EXPECT_EQ(block.header.target, f::reply_code::kWaitReason);
      EXPECT_EQ(block.header.length, 548);
      seen.push_back(std::get<protocol::SWRB>(block.block));
    }
    return seen;
  };
  Answer answer = ask({1, 0});
  EXPECT_EQ(answer.status, request_status::kSuccess);
  EXPECT_TRUE(answer.terminated);
  const protocol::SWRB held{1, 2, wait_kind::kTaskHeld};
  const protocol::SWRB file{1, 2, wait_kind::kTriggerFile, 0,  0, 0, 0,
                            0, 0, std::string(255, 'p'),   "1"};
  EXPECT_EQ(reasons(answer), (std::vector<protocol::SWRB>{{1, 1}, held, file}));
  EXPECT_EQ(reasons(ask({1, 2})), (std::vector<protocol::SWRB>{held, file}));
  answer = ask({1, 9});
  EXPECT_EQ(answer.status, request_status::kSynchFailed);
  EXPECT_EQ(answer.text, "Task Not Found");
  EXPECT_EQ(ask({7, 0}).status, request_status::kSynchFailed);

  const auto next = [this](protocol::SNTM request) {
    return Send("sam", "password2", f::kind::kSynch,
                [&](protocol::BlockWriter& writer) { writer.Write(request); });
  };
  answer = next({1, 1, 3});
  EXPECT_EQ(answer.status, request_status::kSuccess);
  ASSERT_EQ(answer.blocks.size(), 2u);
  EXPECT_EQ(answer.blocks[0].header.target, f::reply_code::kNextTrigger);
  EXPECT_EQ(std::get<protocol::SNTRB>(answer.blocks[0].block),
            (protocol::SNTRB{1, 1, 20240131, 12000000}));
  EXPECT_EQ(std::get<protocol::SNTRB>(answer.blocks[1].block),
            (protocol::SNTRB{1, 1, 0, 0, "The task does not repeat"}));
  for (const protocol::SNTM wrong : {protocol::SNTM{1, 1, 0}, protocol::SNTM{1, 1, 1001},
                                     protocol::SNTM{1, 9, 3}, protocol::SNTM{8, 1, 3}}) {
    EXPECT_EQ(next(wrong).status, request_status::kSynchFailed);
  }
}

// A cluster run shows its job beside its node, "pending" while Slurm has given it none.
TEST_F(SynchTest, AClusterRunShowsItsJobBesideItsNode) {
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  TOVNTaskDetails& task = *app_.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  struct Case {
    const char* host;
    int32_t status;
    const char* shown;
  };
  const Case cases[] = {
      {"node7", task_status::kRunning, "node7 (job 4711)"},
      {"node7", task_status::kCompleted, "node7 (job 4711)"},
      {"", task_status::kRunning, "pending (job 4711)"},
      // Cancelled before it ever had a node.
      {"", task_status::kAborted, "(job 4711)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    task.RunHost.Value = c.host;
    task.Status.Value = c.status;
    task.RunJobId = "4711";
    task.Version.Value = 3;
    const Answer answer = Synch({{12, 1, 0}, {13, 1, 0}, {13, 0, 0}});
    ASSERT_EQ(Codes(answer), (std::vector<uint16_t>{112, 113}));
    EXPECT_EQ(std::get<protocol::STRB>(answer.blocks[1].block).texts.run_host, c.shown);
  }
}

TEST_F(SynchTest, CommandListOfATaskFolder) {
  const Answer answer = Synch({{14, 1, 0}});
  std::vector<std::string> names;
  for (const ReplyBlock& block : answer.blocks) {
    names.push_back(std::get<protocol::SCLRB>(block.block).texts.file_name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"RUN.bat", "run.bat", "tool.EXE"}));
}

TEST_F(SynchTest, PasswordHashesOnlyForUserMaintainers) {
  for (const auto& [user, password, hashes] :
       {std::tuple{"ann", "password1", true}, std::tuple{"sam", "password2", false}}) {
    SCOPED_TRACE(user);
    const Answer answer = Synch({{10, 0, 0}, {16, 0, 0}}, user, password);
    ASSERT_EQ(Codes(answer), (std::vector<uint16_t>{110, 116, 116}));
    const auto& first = std::get<protocol::SURB>(answer.blocks[1].block);
    EXPECT_EQ(first.texts.user_name, "ann");
    EXPECT_EQ(first.texts.password_hash, hashes ? Md5HexText("password1") : "");
    EXPECT_EQ(first.texts.rights_text, "255,224,0,0");
  }
}

TEST_F(SynchTest, AddNewAnswers) {
  Answer answer = AddTask(1);
  EXPECT_EQ(answer.status, request_status::kSuccess);
  ASSERT_EQ(Codes(answer), std::vector<uint16_t>{1030});
  EXPECT_EQ(std::get<protocol::ANARB>(answer.blocks[0].block).new_number, 1);
  EXPECT_EQ(testing::ReadLoggedEvents(folder_.Path()).back().message,
            "Scheduled Task # 1 onto Queue # 1");

  // A disabled queue refuses inside a successful request.
  app_.QueueManager().QueueAt(2)->SetStatus(queue_status::kDisabled);
  answer = AddTask(2);
  EXPECT_EQ(answer.status, request_status::kSuccess);
  ASSERT_EQ(Codes(answer), std::vector<uint16_t>{130});
  EXPECT_EQ(std::get<protocol::ANRRB>(answer.blocks[0].block).reason,
            "Unable to Add Task To Queue - Request Rejected\r\n\n(93) Tasks may not be added to "
            "a disabled queue");

  // A full queue refuses, and the queue manager's reply says how many tasks a queue holds.
  app_.SetMaxTasksPerQueue(1);
  answer = AddTask(1);
  ASSERT_EQ(Codes(answer), std::vector<uint16_t>{130});
  EXPECT_EQ(std::get<protocol::ANRRB>(answer.blocks[0].block).reason,
            "Unable to Add Task To Queue - Request Rejected\r\n\n(97) Queue Holds Its Most "
            "Tasks - Task Add Not Allowed");
  EXPECT_EQ(app_.QueueManager().QueueAt(1)->TaskCount(), 1);
  const Answer manager = Synch({{10, 0, 0}});
  EXPECT_EQ(std::get<protocol::SQMRB>(manager.blocks[0].block).max_tasks_per_queue, 1);
  app_.SetMaxTasksPerQueue(TOVNQueueManager::kDefaultMaxTasksPerQueue);

  answer = Send("ann", "password1", f::kind::kAddNew, [](protocol::BlockWriter& writer) {
    writer.Write(protocol::NMB{f::kind::kAddNew, f::target::kAddQueue, 0});
    protocol::AURB user;
    user.profile_letter = 'P';
    user.texts = {"pat", "Pat Power", Md5HexText("password7")};
    EXPECT_TRUE(writer.Write(user));
    EXPECT_TRUE(writer.Write(user));  // a duplicate name is refused
  });
  EXPECT_EQ(answer.status, request_status::kSuccess);
  EXPECT_EQ(Codes(answer), (std::vector<uint16_t>{1031, 1032, 132}));
  EXPECT_EQ(std::get<protocol::ANARB>(answer.blocks[0].block).new_number, 4);
  ASSERT_TRUE(app_.AccessRights().FindUser("pat"));
  EXPECT_TRUE(app_.AccessRights().CurrentUser()->UserRights.HasRight("Queue Config"));
  EXPECT_FALSE(app_.IsModified());  // saved

  // Without the right the request fails at once.
  answer = AddTask(1, "sam", "password2");  // sam may schedule
  EXPECT_EQ(answer.status, request_status::kSuccess);
  answer = Send("sam", "password2", f::kind::kAddNew, [](protocol::BlockWriter& writer) {
    writer.Write(protocol::NMB{f::kind::kAddNew, f::target::kAddQueue, 0});
  });
  EXPECT_EQ(answer.status, request_status::kAddNewFailed);
  ASSERT_EQ(Codes(answer), std::vector<uint16_t>{131});
  EXPECT_EQ(std::get<protocol::ANRRB>(answer.blocks[0].block).reason,
            "Inadequate User Access Rights - Add New Attempt Rejected");
}

// An add-task request whose repeating rule cannot be followed is refused inside a successful
// request, with the reason, and no task is kept.
TEST_F(SynchTest, AddTaskWithARepeatingRuleThatCannotBeFollowedIsRefused) {
  struct Case {
    const char* name;
    int32_t units;
    int32_t frequency;
    const char* week;
    const char* month;
    const char* reason;
  };
  const Case cases[] = {
      {"no units", repeat_units::kNone, 0, "0", "0,0,0,0", "No Repeat Unit Selected"},
      {"no units with a frequency", repeat_units::kNone, 10, "62", "192,0,0,0",
       "No Repeat Unit Selected"},
      {"hours, frequency 0", repeat_units::kHours, 0, "0", "0,0,0,0",
       "Repeating Frequency Not Specified"},
      {"weekly without days", repeat_units::kWeekly, 1, "0", "192,0,0,0",
       "No Day(s) Selected For Weekly Repeat"},
      {"monthly without days", repeat_units::kMonthly, 1, "62", "0,0,0,0",
       "No Day(s) Selected For Monthly Repeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    protocol::ATRB task = TaskBlock(1);
    task.repeating = true;
    task.repeat_units = c.units;
    task.repeat_frequency = c.frequency;
    task.texts.week_mask = c.week;
    task.texts.month_mask = c.month;
    const Answer answer =
        Send("ann", "password1", f::kind::kAddNew,
             [&](protocol::BlockWriter& writer) { EXPECT_TRUE(writer.Write(task)); });
    EXPECT_EQ(answer.status, request_status::kSuccess);
    ASSERT_EQ(Codes(answer), std::vector<uint16_t>{130});
    EXPECT_EQ(std::get<protocol::ANRRB>(answer.blocks[0].block).reason,
              std::string("Unable to Add Task To Queue - Request Rejected\r\n\n") + c.reason);
    const auto event = testing::ReadLoggedEvents(folder_.Path()).back();
    EXPECT_EQ(event.number, 1391);
    EXPECT_EQ(event.message, std::string("Rejected Add New Task For Queue # 1") + c.reason);
    EXPECT_EQ(app_.QueueManager().QueueAt(1)->TaskCount(), 0);
  }
  EXPECT_EQ(StoredContents(), Contents(app_));
  // The same rule not repeating is taken.
  protocol::ATRB task = TaskBlock(1);
  task.repeat_units = repeat_units::kNone;
  const Answer answer =
      Send("ann", "password1", f::kind::kAddNew,
           [&](protocol::BlockWriter& writer) { EXPECT_TRUE(writer.Write(task)); });
  EXPECT_EQ(Codes(answer), std::vector<uint16_t>{1030});
}

// A change request carries blocks and a purge none; any other body is refused with the
// request's failure status before anything is looked at.
TEST_F(SynchTest, ARequestBodyOfTheWrongShapeIsRefused) {
  struct Case {
    const char* name;
    uint16_t kind;
    std::function<void(protocol::BlockWriter&)> blocks;
    int32_t failed;
  };
  const auto none = [](protocol::BlockWriter&) {};
  const Case cases[] = {
      {"synch without a target", f::kind::kSynch, none, request_status::kSynchFailed},
      {"update without a block", f::kind::kUpdate, none, request_status::kUpdateFailed},
      {"add new without a block", f::kind::kAddNew, none, request_status::kAddNewFailed},
      {"purge with a block", f::kind::kPurge,
       [](protocol::BlockWriter& w) {
         w.Write(protocol::NMB{f::kind::kAddNew, f::target::kAddQueue, 0});
       },
       request_status::kPurgeFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Contents(app_);
    const Answer answer = Send("ann", "password1", c.kind, c.blocks);
    EXPECT_EQ(answer.status, c.failed);
    EXPECT_TRUE(answer.blocks.empty());
    EXPECT_EQ(Contents(app_), before);
  }
}

TEST_F(SynchTest, PurgeNeedsItsRightAndReportsWhatItRemoved) {
  Answer answer = Send("sam", "password2", f::kind::kPurge, [](protocol::BlockWriter&) {});
  EXPECT_EQ(answer.status, request_status::kPurgeFailed);
  ASSERT_EQ(answer.blocks.size(), 1u);
  EXPECT_EQ(answer.blocks[0].header.kind, 3);
  EXPECT_EQ(answer.blocks[0].header.target, 105);
  EXPECT_EQ(std::get<protocol::URRB>(answer.blocks[0].block).reason,
            "Inadequate User Access Rights - update attempt rejected");

  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  TOVNTaskDetails& task = *app_.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  task.Status.Value = task_status::kCompleted;
  task.RunStatus.Value = run_status::kCompleted;
  app_.QueueManager().PurgeKeepDone.Value = 0;
  answer = Send("ann", "password1", f::kind::kPurge, [](protocol::BlockWriter&) {});
  EXPECT_EQ(answer.status, request_status::kSuccess);
  EXPECT_TRUE(answer.terminated);
  ASSERT_EQ(answer.blocks.size(), 1u);
  EXPECT_EQ(answer.blocks[0].header.target, 1005);
  EXPECT_EQ(app_.QueueManager().QueueAt(1)->TaskCount(), 0);  // purged and compacted by the save
}

TEST_F(SynchTest, TasksFromIPv6Clients) {
  struct Case {
    const char* peer;
    const char* recorded;
  };
  for (const Case& c : {Case{"::ffff:10.9.8.7", "10.9.8.7"}, Case{"::1", "0.0.0.0"},
                        Case{"2001:db8::17", "0.0.0.0"}}) {
    SCOPED_TRACE(c.peer);
    const Answer answer = AddTask(1, "ann", "password1", nullptr, c.peer);
    EXPECT_EQ(answer.status, request_status::kSuccess);
    ASSERT_EQ(Codes(answer), std::vector<uint16_t>{1030});
    const int32_t id = std::get<protocol::ANARB>(answer.blocks[0].block).new_number;
    ASSERT_TRUE(app_.QueueManager().SelectQueueById(1));
    ASSERT_TRUE(app_.QueueManager().SelectedQueue()->SelectTaskById(id));
    EXPECT_EQ(app_.QueueManager().SelectedQueue()->SelectedTask()->SubIPV4.GetValueText(),
              c.recorded);
  }
}

TEST_F(SynchTest, UserWhoGainsTheUserRightGetsFullRecordsOfUnchangedUsers) {
  Answer answer = Synch({{10, 0, 0}, {16, 0, 0}}, "sam", "password2");
  ASSERT_EQ(Codes(answer), (std::vector<uint16_t>{110, 116, 116}));
  const auto& ann = std::get<protocol::SURB>(answer.blocks[1].block);
  EXPECT_EQ(ann.texts.password_hash, "");
  // Sam gains "User Rights"; his copy of ann, blank hash and all, has her current version.
  ASSERT_TRUE(app_.AccessRights().FindUser("sam"));
  app_.AccessRights().CurrentUser()->UserRights.SetRightByName("User Rights", true);
  answer = Synch({{10, 0, 0}, {16, ann.user_number, ann.version}}, "sam", "password2");
  ASSERT_GE(answer.blocks.size(), 2u);
  ASSERT_EQ(answer.blocks[1].header.target, 116);
  EXPECT_EQ(std::get<protocol::SURB>(answer.blocks[1].block).texts.password_hash,
            Md5HexText("password1"));
}

// Every kind of change request, on a store that cannot be saved: the change is taken back, the
// client is told so, and the store and the memory stay as they were.
TEST_F(SynchTest, ChangeWhoseSaveFailsIsTakenBackAndRefused) {
  // A finished task for the purge to take.
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  TOVNTaskDetails& done = *app_.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  done.Status.Value = task_status::kCompleted;
  done.RunStatus.Value = run_status::kCompleted;
  app_.QueueManager().PurgeKeepDone.Value = 0;
  app_.Save(false);

  struct Case {
    const char* name;
    uint16_t kind;
    std::function<void(protocol::BlockWriter&)> blocks;
    int32_t failed;
  };
  const Case cases[] = {
      {"add task", f::kind::kAddNew,
       [](protocol::BlockWriter& w) { EXPECT_TRUE(w.Write(TaskBlock(2))); },
       request_status::kAddNewFailed},
      {"add queue", f::kind::kAddNew,
       [](protocol::BlockWriter& w) {
         w.Write(protocol::NMB{f::kind::kAddNew, f::target::kAddQueue, 0});
       },
       request_status::kAddNewFailed},
      {"add user", f::kind::kAddNew,
       [](protocol::BlockWriter& w) {
         protocol::AURB user;
         user.profile_letter = 'P';
         user.texts = {"pat", "Pat Power", Md5HexText("password7")};
         EXPECT_TRUE(w.Write(user));
       },
       request_status::kAddNewFailed},
      {"update", f::kind::kUpdate,
       [](protocol::BlockWriter& w) {
         w.Write(f::target::kUpdateQueue, protocol::URM{1, 0, 51});
         w.Write(protocol::URIV{queue_status::kReady, queue_status::kHeld});
       },
       request_status::kUpdateFailed},
      {"purge", f::kind::kPurge, [](protocol::BlockWriter&) {}, request_status::kPurgeFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Contents(app_);
    Answer answer;
    ::testing::internal::CaptureStderr();
    {
      testing::FileSizeCap full(app_.JournalSize());
      answer = Send("ann", "password1", c.kind, c.blocks);
    }
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.status, c.failed);
    EXPECT_TRUE(answer.blocks.empty());  // nothing acknowledged
    EXPECT_TRUE(answer.terminated);
    // The cause is on standard error (the log cannot take it on a full disk).
    EXPECT_EQ(shown.rfind("SelvaneSchedSrv: " + std::string(kChangeNotSavedText) + " - (", 0), 0u)
        << shown;
    EXPECT_EQ(Contents(app_), before);
    EXPECT_EQ(StoredContents(), before);

    // Once saves work again the same request succeeds, with the ids the failed one had.
    answer = Send("ann", "password1", c.kind, c.blocks);
    EXPECT_EQ(answer.status, request_status::kSuccess);
    EXPECT_NE(Contents(app_), before);
    EXPECT_EQ(StoredContents(), Contents(app_));
  }
  // The add task and add queue requests gave out the ids the failed ones had taken back.
  EXPECT_EQ(app_.QueueManager().MaxTaskId.Value, 2);
  EXPECT_EQ(app_.QueueManager().MaxQueueId.Value, 4);
}

// The log tells only what the store holds: the events of an update, an add and a purge whose
// save fails are not written, and the id the failed add had taken is told once, for the task
// that got it.
TEST_F(SynchTest, AChangesEventsAreWrittenOnlyOnceItIsStored) {
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);  // task 1: finished, for the purge
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);  // task 2: Ready, for the update
  TOVNTaskDetails& done = *app_.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  done.Status.Value = task_status::kCompleted;
  done.RunStatus.Value = run_status::kCompleted;
  done.MarkChanged();
  app_.QueueManager().PurgeKeepDone.Value = 0;
  app_.Save(false);
  const auto update = [](protocol::BlockWriter& w) {
    w.Write(f::target::kUpdateTask, protocol::URM{1, 2, 103});
    w.Write(protocol::URIV{task_status::kReady, task_status::kHeld});
  };
  const auto add = [](protocol::BlockWriter& w) { EXPECT_TRUE(w.Write(TaskBlock(2))); };
  const auto purge = [](protocol::BlockWriter&) {};
  const auto changeEvents = [&] {
    std::vector<std::string> events;
    for (const auto& event : testing::ReadLoggedEvents(folder_.Path())) {
      const std::string& m = event.message;
      if (m.find("Changed") != std::string::npos || m.starts_with("Scheduled Task # 3") ||
          m.find("Purged") != std::string::npos || m.find("Task Purge") != std::string::npos) {
        events.push_back(m);
      }
    }
    return events;
  };
  struct Case {
    const char* name;
    uint16_t kind;
    std::function<void(protocol::BlockWriter&)> blocks;
    int32_t failed;
  };
  const Case cases[] = {{"update", f::kind::kUpdate, update, 105},
                        {"add", f::kind::kAddNew, add, 106},
                        {"purge", f::kind::kPurge, purge, 111}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cap stops the journal from growing but lets the log take the request's events: a
    // journal grown by a change of the queue titles, an empty log.
    for (TOVNQueueDetails& queue : app_.QueueManager().Queues()) {
      queue.SetTitle(std::string(c.name) + " next");
    }
    app_.Save(false);
    std::filesystem::resize_file(app_.Log().PrimaryLogPath(), 0);
    {
      testing::FileSizeCap full(app_.JournalSize());
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(Send("ann", "password1", c.kind, c.blocks).status, c.failed);
      ::testing::internal::GetCapturedStderr();
    }
    // The log says the change was not saved, and nothing of the change.
    int notSaved = 0;
    for (const auto& event : testing::ReadLoggedEvents(folder_.Path())) {
      notSaved += event.message.starts_with(std::string(kChangeNotSavedText));
    }
    EXPECT_EQ(notSaved, 1);
    EXPECT_EQ(changeEvents(), std::vector<std::string>{});
    app_.Save(false);  // as the next scan would, so that the next request is handled
  }

  EXPECT_EQ(Send("ann", "password1", f::kind::kUpdate, update).status, request_status::kSuccess);
  EXPECT_EQ(Send("ann", "password1", f::kind::kAddNew, add).status, request_status::kSuccess);
  EXPECT_EQ(Send("ann", "password1", f::kind::kPurge, purge).status, request_status::kSuccess);
  EXPECT_EQ(changeEvents(),
            (std::vector<std::string>{"Task # 2 : Task Status Changed From \"Ready\" to \"Held\"",
                                      "Scheduled Task # 3 onto Queue # 2", "Task # 1 Purged",
                                      "Successful Completed Task Purge"}));
}

// A change a scan made that could not be saved is saved before any request changes more; while
// that save fails, changes are refused and reads are still answered.
TEST_F(SynchTest, ChangesWaitForAnUnsavedScanChange) {
  ASSERT_EQ(AddTask(1).status, request_status::kSuccess);
  TOVNTaskDetails& task = *app_.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  {
    testing::FileSizeCap full(app_.JournalSize());
    task.RunId.Value = 77;  // as a scan would, with its save failing
    task.MarkChanged();
    EXPECT_ANY_THROW(app_.Save(false));
    const std::string before = Contents(app_);
    EXPECT_EQ(AddTask(2).status, request_status::kAddNewFailed);
    EXPECT_EQ(Contents(app_), before);
    EXPECT_EQ(Synch({{10, 0, 0}}).status, request_status::kSuccess);
  }
  EXPECT_EQ(AddTask(2).status, request_status::kSuccess);
  TOVNSelvaneScheduler restarted(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  restarted.Activate(false);
  ASSERT_TRUE(restarted.QueueManager().SelectQueueById(1));
  ASSERT_TRUE(restarted.QueueManager().SelectedQueue()->SelectTaskById(1));
  EXPECT_EQ(restarted.QueueManager().SelectedQueue()->SelectedTask()->RunId.Value, 77);
  EXPECT_EQ(Contents(restarted), Contents(app_));
}

// A real file system that fills up: every task acknowledged is in the store after a restart,
// nothing else is, and no acknowledged id is given out twice.
TEST_F(SynchTest, FullFileSystem) {
  const std::string data = folder_.File("small");
  std::filesystem::create_directory(data);
  testing::SmallTmpfs tmpfs(data, 1024 * 1024);
  if (!tmpfs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::filesystem::create_directory(data + "/tasks");
  std::ofstream(data + "/tasks/run.bat") << "exit 0";
  std::set<int32_t> acknowledged;
  {
    TOVNSelvaneScheduler app(TOVNSelvaneScheduler::Program::kService, data);
    app.Activate(true);
    app.QueueManager().SetDefaultTaskFolder(data + "/tasks");
    app.QueueManager().AddQueue();
    app.AccessRights().AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false, false,
                               "password1");
    app.Save(false);
    TRequestHandler handler(app, MonitorSettings{});
    auto submit = [&] {
      const Answer answer = AddTask(1, "ann", "password1", &handler);
      if (answer.status != request_status::kSuccess) {
        EXPECT_EQ(answer.status, request_status::kAddNewFailed);
        EXPECT_TRUE(answer.blocks.empty());
        return false;
      }
      EXPECT_EQ(answer.blocks.size(), 1u);
      const int32_t id = std::get<protocol::ANARB>(answer.blocks[0].block).new_number;
      EXPECT_TRUE(acknowledged.insert(id).second) << "id " << id << " given out twice";
      return true;
    };
    int refused = 0;
    for (int i = 0; i < 5000 && refused < 5; ++i) {
      if (!submit()) ++refused;
    }
    ASSERT_EQ(refused, 5) << "the file system never filled";
    ASSERT_FALSE(acknowledged.empty());
  }
  // Room for the restart to write the store again, as an operator would make it.
  ASSERT_TRUE(tmpfs.Resize(8 * 1024 * 1024));
  TOVNSelvaneScheduler restarted(TOVNSelvaneScheduler::Program::kService, data);
  restarted.Activate(false);
  std::set<int32_t> stored;
  ASSERT_EQ(restarted.QueueManager().QueueCount(), 1);
  const TOLinkedList<QueueTaskEntry>& tasks = restarted.QueueManager().QueueAt(1)->Tasks();
  for (int32_t t = 0; t < tasks.Count(); ++t) stored.insert(tasks.DataAt(t)->taskId);
  EXPECT_EQ(stored, acknowledged);
}

}  // namespace
}  // namespace selvane
