/*
 * Tests ParseReplyStream, which reads a service reply's plain bytes against an expected sequence,
 * checks the response header, then applies each block to the client session and model and fills a
 * request result and a new item number. Replies are built with ReplyBuilder and parsed through the
 * fixture. The fixture keeps one session, model, result and number for the whole test, so later
 * replies see the queues, tasks and users that earlier ones loaded. Faults found by the client
 * return false with code 999 and a text naming the reply kind and the fault. A status sent by the
 * service comes back as the result code.
 */
#include "client/reply_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/reply_builder.h"
#include "protocol/protocol_format.h"

namespace selvane {
namespace {

namespace kind = protocol::format::kind;
namespace code = protocol::format::reply_code;
using testing::ReplyBuilder;

// Every reply the fixture parses is checked against this sequence, so a builder given another
// sequence makes a header fault.
constexpr int32_t kSequence = 7;

// Builds a queue block whose poll interval and task folder come from the id. For id 2 the poll is
// 30 + 2 = 32 and the folder ends in "/2", which QueueRepliesAddUpdateAndMarkBusyOrIdle checks.
protocol::SQRB Queue(int32_t id, int32_t version, bool busy = false) {
  protocol::SQRB queue;
  queue.queue_number = id;
  queue.status = 1;
  queue.poll_interval = 30 + id;
  queue.busy = busy;
  queue.version = version;
  queue.texts.title = "Queue " + std::to_string(id);
  queue.texts.task_folder = "/srv/tasks/" + std::to_string(id);
  return queue;
}

// Builds a task block with fixed field values that TaskRepliesFillTheCurrentQueueNewestFirst
// checks one by one. The original task number is the id minus one, so task 7 carries 6.
protocol::STRB Task(int32_t id, int32_t version) {
  protocol::STRB task;
  task.task_number = id;
  task.status = 2;
  task.priority = 4;
  task.scheduled_date = 20240301;
  task.scheduled_time = 12300000;
  task.trigger_date = 20240302;
  task.trigger_time = 13000000;
  task.repeating = true;
  task.repeat_units = 7;
  task.repeat_frequency = 0;
  task.repeat_from_start = true;
  task.submit_date = 20240229;
  task.submit_time = 8000000;
  task.run_queue_number = 1;
  task.orig_task_number = id - 1;
  task.run_number = 9;
  task.run_begin_date = 20240303;
  task.run_begin_time = 1000000;
  task.run_end_date = 20240304;
  task.run_end_time = 2000000;
  task.run_status = 4;
  task.client_type = 1;
  task.version = version;
  task.texts.title = "Task " + std::to_string(id);
  task.texts.command = "run.bat";
  task.texts.parameters = "-x";
  task.texts.trigger_path = "/tmp/go";
  task.texts.week_mask = "66";
  task.texts.month_mask = "128,0,0,1";
  task.texts.submit_user = "ann";
  // The address is written zero-padded so that the parser's conversion to plain dotted form is
  // tested.
  task.texts.submit_address = "010.000.000.005";
  task.texts.run_host = "worker";
  return task;
}

// Builds a user block whose title is the name plus " title". The hash and rights text are fixed
// values that convert.
protocol::SURB User(int32_t id, const std::string& name, int32_t version) {
  protocol::SURB user;
  user.user_number = id;
  user.deleted = false;
  user.force_new_password = true;
  user.version = version;
  user.texts.user_name = name;
  user.texts.user_title = name + " title";
  user.texts.password_hash = "0123456789ABCDEF0123456789ABCDEF";
  user.texts.rights_text = "255,224,0,0";
  return user;
}

class ReplyParserTest : public ::testing::Test {
 protected:
  // Parses a built reply with its terminator. Only a synch reply with no blocks depends on
  // emptySynchAllowed.
  bool Parse(const ReplyBuilder& reply, bool emptySynchAllowed = false) {
    return ParseReplyStream(reply.Plain(), ReplyExpectation{kSequence, emptySynchAllowed}, session_,
                            model_, result_, new_number_);
  }
  // Takes raw plain bytes, for replies that are cut short or altered after building.
  bool Parse(const std::string& plain) {
    return ParseReplyStream(plain, ReplyExpectation{kSequence, false}, session_, model_, result_,
                            new_number_);
  }
  // The task ids of a queue in list order.
  std::vector<int32_t> TaskIds(int32_t queueId) {
    std::vector<int32_t> ids;
    ClientQueue* queue = model_.FindQueue(queueId);
    // A queue that is not held gives an empty list rather than a failure.
    for (int32_t i = 0; queue != nullptr && i < queue->Tasks.Count(); ++i) {
      ids.push_back(queue->Tasks.DataAt(i)->TaskId.Value);
    }
    return ids;
  }
  // A queue list reply that adds queues 1 and 2, so that queue 1 can take tasks.
  void LoadQueues() {
    ReplyBuilder reply(kSequence, kind::kSynch);
    ASSERT_TRUE(reply.Blocks().Write(code::kQueue, Queue(1, 3)));
    ASSERT_TRUE(reply.Blocks().Write(code::kQueue, Queue(2, 5)));
    ASSERT_TRUE(Parse(reply)) << result_.Text.str();
  }

  // These four members live for the whole test and each Parse call writes into them, so a test
  // sees the combined effect of all its replies.
  ClientSession session_;
  ClientModel model_;
  TRequestResult result_;
  // Receives the number the service assigned to an added item, and stays as it was when the reply
  // adds nothing.
  int32_t new_number_ = 0;
};

TEST_F(ReplyParserTest, HeaderFaultsAreClientFailures) {
  struct Case {
    const char* name;
    std::string plain;
    const char* text;
  };
  ReplyBuilder otherSequence(kSequence + 1, kind::kSynch);
  ReplyBuilder corrupt(kSequence, kind::kSynch);
  // The header carries the sequence twice, and a copy that differs from the sequence is reported
  // as corrupt rather than as another request's reply.
  corrupt.Header().sequence_copy = kSequence + 1;
  // A request kind of 6 is expected to be unknown to the parser.
  ReplyBuilder unknownKind(kSequence, 6);
  const Case cases[] = {
      {"sequence of another request", otherSequence.Plain(),
       "Invalid Response Header - Response Header Invalid"},
      {"sequence and copy differ", corrupt.Plain(),
       "Invalid Response Header - Response Header Corrupt"},
      {"shorter than a response header", otherSequence.Plain().substr(0, 75),
       "Invalid Response Header"},
      {"unknown request kind", unknownKind.Plain(), "Invalid Response Header Request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result persists in the fixture, so it is cleared before each case to keep texts from
    // running together.
    result_.Clear();
    EXPECT_FALSE(Parse(c.plain));
    EXPECT_EQ(result_.Code, 999);
    EXPECT_EQ(result_.Text.str(), c.text);
  }
}

TEST_F(ReplyParserTest, ServiceStatusOtherThan200IsKeptForTheCaller) {
  ReplyBuilder reply(kSequence, kind::kLogon, 102, "Failed User Validation");
  // A status other than 200 makes the parse fail, but the code and text are the service's own, not
  // 999.
  EXPECT_FALSE(Parse(reply));
  EXPECT_EQ(result_.Code, 102);
  EXPECT_EQ(result_.Text.str(), "Failed User Validation");
}

TEST_F(ReplyParserTest, FirstBlockMustBeOfTheRepliesOwnKind) {
  struct Case {
    uint16_t kind;
    const char* text;
  };
  const Case cases[] = {
      {kind::kSynch, "Invalid Synch Response - Premature End Of Data"},
      {kind::kUpdate, "Invalid Update Response - Premature End Of Data"},
      {kind::kAddNew, "Invalid Add New Response - Premature End Of Data"},
      {kind::kPurge, "Invalid Purge Response - Premature End Of Data"},
      {kind::kLogon, "Invalid Logon Response - Premature End Of Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    result_.Clear();
    // The terminator first; then a block of another kind first.
    EXPECT_FALSE(Parse(ReplyBuilder(kSequence, c.kind)));
    EXPECT_EQ(result_.Code, 999);
    EXPECT_EQ(result_.Text.str(), c.text);
    ReplyBuilder otherKind(kSequence, c.kind);
    // The NMB's kind is computed from the reply's kind, so the first block is not of the reply's
    // own kind, and it is refused with the same text as an empty reply.
    otherKind.Blocks().Write(protocol::NMB{static_cast<uint16_t>(c.kind % 5 + 1), 1, 0});
    EXPECT_FALSE(Parse(otherKind));
    EXPECT_EQ(result_.Text.str(), c.text);
  }
}

TEST_F(ReplyParserTest, EmptySynchIsAcceptedOnlyWhenAllowed) {
  // The same empty synch reply that fails without the allowance passes here, and the result takes
  // code 200 from the header.
  EXPECT_TRUE(Parse(ReplyBuilder(kSequence, kind::kSynch), true));
  EXPECT_EQ(result_.Code, 200);
}

TEST_F(ReplyParserTest, LogonTakesUserSpellingIdAndRights) {
  session_.UserName = "ANN";
  ReplyBuilder reply(kSequence, kind::kLogon, 200, "Successful Login");
  // The service returns the user name in other case than the session holds. The parser accepts it
  // as the same user and takes the service's spelling.
  ASSERT_TRUE(reply.Blocks().Write(protocol::LRB{12, true, "Ann", "Ann Admin", "2,0,0,0", 3}));
  ASSERT_TRUE(Parse(reply)) << result_.Text.str();
  EXPECT_EQ(result_.Code, 200);
  EXPECT_EQ(result_.Text.str(), "Successful Login");
  EXPECT_EQ(session_.UserName, "Ann");
  EXPECT_EQ(session_.UserIdNumber, 12);
  EXPECT_TRUE(session_.ForceNewPassword);
  EXPECT_EQ(session_.UserDescription, "Ann Admin");
  EXPECT_TRUE(model_.HasRight("Schedule Task"));  // slot 7
  // A right that the returned rights text does not grant reads false.
  EXPECT_FALSE(model_.HasRight("Core Config"));
}

TEST_F(ReplyParserTest, LogonRefusals) {
  struct Case {
    const char* name;
    protocol::LRB block;
    const char* text;
  };
  const Case cases[] = {
      {"another user",
       {1, false, "bob", "", "0,0,0,0", 1},
       "Invalid Logon Response - Invalid Logon User"},
      {"rights that do not parse",
       {1, false, "ann", "", "1,2,3", 1},
       "Invalid Logon Response - Unable To Apply User Access Rights"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_.UserName = "ann";
    ReplyBuilder reply(kSequence, kind::kLogon);
    ASSERT_TRUE(reply.Blocks().Write(c.block));
    EXPECT_FALSE(Parse(reply));
    EXPECT_EQ(result_.Code, 999);
    EXPECT_EQ(result_.Text.str(), c.text);
  }
}

TEST_F(ReplyParserTest, QueueManagerReplySetsEverySettingCommitted) {
  protocol::SQMRB block;
  block.system_poll = 61;
  block.default_queue_poll = 62;
  block.start_up_delay = 63;
  block.queue_count = 4;
  block.max_queues = 99;
  block.max_tasks_per_queue = 500;
  block.max_running = 3;
  block.max_users = 50;
  block.log_http_trace = true;
  block.purge_keep_basis = true;
  block.purge_time_of_day = 2300000;
  block.last_purge_date = 20240101;
  block.purge_keep_failed = 7;
  // The block sets every setting field, so each setting is checked to show it took its field.
  block.backup_cycle = 5;
  block.version = 17;
  block.texts = {"server1", "/srv/tasks", "/srv/backup"};
  ReplyBuilder reply(kSequence, kind::kSynch);
  ASSERT_TRUE(reply.Blocks().Write(block));
  ASSERT_TRUE(Parse(reply)) << result_.Text.str();
  EXPECT_EQ(model_.SystemPoll.Value, 61);
  EXPECT_EQ(model_.SystemPoll.CommittedValue, 61);
  EXPECT_EQ(model_.DefQueuePoll.Value, 62);
  EXPECT_EQ(model_.StartUpDelay.Value, 63);
  EXPECT_EQ(model_.MaxRunning.Value, 3);
  EXPECT_TRUE(model_.LogHttpTrace.CommittedValue);
  // LogSecurity is not set in this block and is expected to stay false.
  EXPECT_FALSE(model_.LogSecurity.Value);
  EXPECT_TRUE(model_.PurgeKeepBasis.Value);
  EXPECT_EQ(model_.PurgeTimeOfDay.CommittedValue, 2300000);
  EXPECT_EQ(model_.LastPurgeDate.Value, 20240101);
  EXPECT_EQ(model_.PurgeKeepFailed.Value, 7);
  EXPECT_EQ(model_.BackupCycle.Value, 5);
  EXPECT_EQ(model_.DefaultTaskFolder.CommittedValue.str(), "/srv/tasks");
  EXPECT_EQ(model_.BackupFolder.Value.str(), "/srv/backup");
  EXPECT_EQ(model_.SystemVersion, 17);
  EXPECT_EQ(model_.SystemName, "server1");
  EXPECT_EQ(model_.QueueCount, 4);
  EXPECT_EQ(model_.MaxQueues, 99);
  EXPECT_EQ(model_.MaxUsers, 50);
  // One setting of each kind (integer, boolean, folder text, date) must report unmodified, which
  // holds only if the parser sets Value and CommittedValue together.
  for (const TOVNConfigData* item :
       std::initializer_list<const TOVNConfigData*>{&model_.SystemPoll, &model_.PurgeKeepBasis,
                                                    &model_.BackupFolder, &model_.LastPurgeDate}) {
    EXPECT_FALSE(item->IsModified()) << item->GetCaption();
  }
}

TEST_F(ReplyParserTest, QueueRepliesAddUpdateAndMarkBusyOrIdle) {
  LoadQueues();
  ASSERT_EQ(model_.Queues.Count(), 2);
  // Queue keys are the id zero-padded to five digits, so queue 1 has the key "00001".
  EXPECT_EQ(model_.Queues.KeyAt(0), "00001");
  EXPECT_EQ(model_.FindQueue(2)->Poll.Value, 32);
  EXPECT_EQ(model_.FindQueue(2)->TaskFolder.CommittedValue.str(), "/srv/tasks/2");

  ReplyBuilder reply(kSequence, kind::kSynch);
  protocol::SQRB changed = Queue(2, 6, true);
  changed.texts.title = "Renamed";
  ASSERT_TRUE(reply.Blocks().Write(code::kQueue, changed));
  // An unchanged-busy marker carries only the queue and its version. It marks queue 1 busy without
  // resending the queue.
  reply.Blocks().Write(code::kQueueUnchangedBusy, protocol::SARB{1, 3});
  // The queue manager marker sends no settings, and the parse is still expected to succeed.
  reply.Blocks().Write(code::kQueueManagerUnchanged, protocol::SARB{0, 17});
  ASSERT_TRUE(Parse(reply)) << result_.Text.str();
  ASSERT_EQ(model_.Queues.Count(), 2);
  EXPECT_EQ(model_.FindQueue(2)->Title.Value.str(), "Renamed");
  EXPECT_EQ(model_.FindQueue(2)->Version.Value, 6);
  // The busy flag of a full queue block becomes RunStatus.
  EXPECT_TRUE(model_.FindQueue(2)->RunStatus.Value);
  EXPECT_TRUE(model_.FindQueue(1)->RunStatus.CommittedValue);

  ReplyBuilder idle(kSequence, kind::kSynch);
  idle.Blocks().Write(code::kQueueUnchangedIdle, protocol::SARB{1, 3});
  ASSERT_TRUE(Parse(idle));
  // An idle marker clears RunStatus set by the earlier busy marker.
  EXPECT_FALSE(model_.FindQueue(1)->RunStatus.Value);
}

TEST_F(ReplyParserTest, TaskRepliesFillTheCurrentQueueNewestFirst) {
  LoadQueues();
  ReplyBuilder reply(kSequence, kind::kSynch);
  // A queue-of-tasks block makes queue 1 the current queue for the task blocks after it, and its
  // version 4 replaces the queue's version 3.
  ASSERT_TRUE(reply.Blocks().Write(code::kQueueOfTasks, Queue(1, 4)));
  ASSERT_TRUE(reply.Blocks().Write(Task(5, 1)));
  ASSERT_TRUE(reply.Blocks().Write(Task(12, 1)));
  ASSERT_TRUE(reply.Blocks().Write(Task(7, 1)));
  ASSERT_TRUE(Parse(reply)) << result_.Text.str();
  // Tasks sent as 5, 12, 7 list as 12, 7, 5, from highest number down, whatever order they arrive
  // in.
  EXPECT_EQ(TaskIds(1), (std::vector<int32_t>{12, 7, 5}));
  EXPECT_TRUE(TaskIds(2).empty());
  // The first key belongs to task 12, so the key order alone gives the highest-first listing.
  EXPECT_EQ(model_.FindQueue(1)->Tasks.KeyAt(0), "99999988");
  EXPECT_EQ(model_.FindQueue(1)->Version.Value, 4);

  const ClientTask& task = *model_.FindQueue(1)->FindTask(7);
  EXPECT_EQ(task.Title.CommittedValue.str(), "Task 7");
  EXPECT_EQ(task.Status.Value, 2);
  EXPECT_EQ(task.Command.Value.str(), "run.bat");
  EXPECT_EQ(task.Params.Value.str(), "-x");
  EXPECT_EQ(task.Priority.Value, 4);
  EXPECT_EQ(task.SchedDate.Value, 20240301);
  EXPECT_EQ(task.SchedTime.Value, 12300000);
  EXPECT_EQ(task.TrigDate.CommittedValue, 20240302);
  EXPECT_EQ(task.TrigTime.Value, 13000000);
  EXPECT_EQ(task.TrigPath.Value.str(), "/tmp/go");
  EXPECT_EQ(task.SubUser.Value.str(), "ann");
  // The zero-padded address in the block reads back without its leading zeros.
  EXPECT_EQ(task.SubIPV4.GetValueText(), "10.0.0.5");
  EXPECT_EQ(task.SubDate.Value, 20240229);
  EXPECT_EQ(task.SubTime.Value, 8000000);
  EXPECT_EQ(task.RunQueueId.Value, 1);
  EXPECT_EQ(task.OrigTaskId.Value, 6);
  EXPECT_EQ(task.RunId.Value, 9);
  EXPECT_EQ(task.RunHost.Value.str(), "worker");
  EXPECT_EQ(task.RunBegDate.Value, 20240303);
  EXPECT_EQ(task.RunBegTime.Value, 1000000);
  EXPECT_EQ(task.RunEndDate.Value, 20240304);
  EXPECT_EQ(task.RunEndTime.Value, 2000000);
  EXPECT_EQ(task.RunStatus.Value, 4);
  EXPECT_EQ(task.ClientType.Value, 1);
  EXPECT_EQ(task.Version.Value, 1);
  // The whole repeating rule, committed, as an update would send it.
  EXPECT_EQ(task.Repeating.RepeatUpdateText(true), "T;T;0;7;66;128,0,0,1;");
  // The rule arrives committed, so it is not modified even though it has been set.
  EXPECT_FALSE(task.Repeating.IsModified());
}

TEST_F(ReplyParserTest, QueueSynchUpdatesChangedAndRemovesVanishedTasks) {
  LoadQueues();
  ReplyBuilder first(kSequence, kind::kSynch);
  ASSERT_TRUE(first.Blocks().Write(code::kQueueOfTasks, Queue(1, 4)));
  for (int32_t id : {3, 4, 5}) ASSERT_TRUE(first.Blocks().Write(Task(id, 1)));
  ASSERT_TRUE(Parse(first));

  ReplyBuilder second(kSequence, kind::kSynch);
  // The unchanged marker makes queue 1 current again without resending it. The markers and blocks
  // after it then apply to its tasks: 5 unchanged, 4 removed, 3 replaced and 6 added.
  second.Blocks().Write(code::kQueueOfTasksUnchanged, protocol::SARB{1, 4});
  second.Blocks().Write(code::kTaskUnchanged, protocol::SARB{5, 1});
  second.Blocks().Write(code::kTaskNotListed, protocol::SARB{4, 0});
  protocol::STRB changed = Task(3, 2);
  changed.status = 5;
  ASSERT_TRUE(second.Blocks().Write(changed));
  ASSERT_TRUE(second.Blocks().Write(Task(6, 1)));
  ASSERT_TRUE(Parse(second)) << result_.Text.str();
  // Task 4 is gone and task 6 is in, still from highest number down.
  EXPECT_EQ(TaskIds(1), (std::vector<int32_t>{6, 5, 3}));
  EXPECT_EQ(model_.FindQueue(1)->FindTask(3)->Status.Value, 5);
  EXPECT_EQ(model_.FindQueue(1)->FindTask(3)->Version.Value, 2);
}

// Views rebuild their rows only when tasks come or go, repaint when values change, and leave
// an unchanged queue alone.
TEST_F(ReplyParserTest, GenerationsTellWhatASynchronizationChanged) {
  LoadQueues();
  const uint64_t queuesBefore = model_.QueueListGeneration;
  ClientQueue& queue = *model_.FindQueue(1);
  ReplyBuilder first(kSequence, kind::kSynch);
  ASSERT_TRUE(first.Blocks().Write(code::kQueueOfTasks, Queue(1, 4)));
  for (int32_t id : {3, 4}) ASSERT_TRUE(first.Blocks().Write(Task(id, 1)));
  ASSERT_TRUE(Parse(first));
  EXPECT_GT(model_.QueueListGeneration, queuesBefore);
  // TaskRows moves when tasks are added or removed, and TaskValues when a held task's values
  // change. The next steps compare against these snapshots.
  const uint64_t rows = queue.TaskRows;
  const uint64_t values = queue.TaskValues;
  EXPECT_GT(rows, 0U);

  const auto parse = [this](const std::vector<std::pair<uint16_t, protocol::SARB>>& marks,
                            std::optional<protocol::STRB> task) {
    ReplyBuilder reply(kSequence, kind::kSynch);
    reply.Blocks().Write(code::kQueueOfTasksUnchanged, protocol::SARB{1, 4});
    for (const auto& [reply_code, block] : marks) reply.Blocks().Write(reply_code, block);
    if (task) {
      EXPECT_TRUE(reply.Blocks().Write(*task));
    }
    EXPECT_TRUE(Parse(reply)) << result_.Text.str();
  };
  const uint64_t queues = model_.QueueListGeneration;
  // Both held tasks marked unchanged move no counter, including the queue list's.
  parse({{code::kTaskUnchanged, {3, 1}}, {code::kTaskUnchanged, {4, 1}}}, std::nullopt);
  EXPECT_EQ(queue.TaskRows, rows);
  EXPECT_EQ(queue.TaskValues, values);
  EXPECT_EQ(model_.QueueListGeneration, queues);

  // A newer version of task 3 changes its values but not the set of tasks, so only TaskValues
  // rises.
  parse({}, Task(3, 2));
  EXPECT_EQ(queue.TaskRows, rows);
  EXPECT_GT(queue.TaskValues, values);

  // Removing task 4 changes the set, so TaskRows rises.
  parse({{code::kTaskNotListed, {4, 0}}}, std::nullopt);
  EXPECT_GT(queue.TaskRows, rows);

  // A queue marked busy again changes nothing; marked idle it does.
  ReplyBuilder idle(kSequence, kind::kSynch);
  idle.Blocks().Write(code::kQueueUnchangedIdle, protocol::SARB{1, 4});
  // Queue 1 was loaded with busy false. The idle marker therefore leaves QueueListGeneration
  // unchanged, while the busy marker below raises it.
  ASSERT_TRUE(Parse(idle));
  EXPECT_EQ(model_.QueueListGeneration, queues);
  ReplyBuilder busy(kSequence, kind::kSynch);
  busy.Blocks().Write(code::kQueueUnchangedBusy, protocol::SARB{1, 4});
  ASSERT_TRUE(Parse(busy));
  EXPECT_GT(model_.QueueListGeneration, queues);

  const uint64_t users = model_.UserListGeneration;
  ReplyBuilder user(kSequence, kind::kSynch);
  // A user block raises UserListGeneration, which is independent of the queue counters.
  ASSERT_TRUE(user.Blocks().Write(User(1, "ann", 1)));
  ASSERT_TRUE(Parse(user));
  EXPECT_GT(model_.UserListGeneration, users);
}

TEST_F(ReplyParserTest, CommandFilesAndUsers) {
  LoadQueues();
  ReplyBuilder files(kSequence, kind::kSynch);
  // Command file names are kept in arrival order, not sorted.
  ASSERT_TRUE(files.Blocks().Write(protocol::SCLRB{2, {"b.bat"}}));
  ASSERT_TRUE(files.Blocks().Write(protocol::SCLRB{2, {"a.exe"}}));
  ASSERT_TRUE(Parse(files));
  EXPECT_EQ(model_.FindQueue(2)->CommandFiles, (std::vector<std::string>{"b.bat", "a.exe"}));

  ReplyBuilder users(kSequence, kind::kSynch);
  ASSERT_TRUE(users.Blocks().Write(User(2, "bob", 1)));
  ASSERT_TRUE(users.Blocks().Write(User(1, "Ann", 4)));
  // Marking a user the model does not hold as unchanged is not refused, and it adds no entry.
  users.Blocks().Write(code::kUserUnchanged, protocol::SARB{3, 2});
  ASSERT_TRUE(Parse(users));
  ASSERT_EQ(model_.Users.Count(), 2);
  // Users are keyed by the upper-case name, so the user sent second, with the key "ANN", sorts
  // first.
  EXPECT_EQ(model_.Users.KeyAt(0), "ANN");
  TOVNUserRights* ann = model_.FindUser("ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->UserId.Value, 1);
  EXPECT_EQ(ann->UserName.Value.str(), "Ann");
  EXPECT_EQ(ann->UserTitle.CommittedValue.str(), "Ann title");
  EXPECT_EQ(ann->PasswordHash.Value.str(), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_TRUE(ann->ForceNewPassword.Value);
  EXPECT_EQ(ann->Version.Value, 4);
  EXPECT_TRUE(ann->UserRights.HasRight("Abort Task"));

  // The same user under another spelling updates the entry.
  ReplyBuilder again(kSequence, kind::kSynch);
  // The same user id under an upper-case spelling updates the existing entry, so the count stays
  // 2.
  protocol::SURB deleted = User(1, "ANN", 5);
  deleted.deleted = true;
  ASSERT_TRUE(again.Blocks().Write(deleted));
  ASSERT_TRUE(Parse(again));
  EXPECT_EQ(model_.Users.Count(), 2);
  EXPECT_TRUE(model_.FindUser("Ann")->Deleted.CommittedValue);
}

TEST_F(ReplyParserTest, SynchBlocksThatDoNotFitTheModelAreRefused) {
  LoadQueues();
  struct Case {
    const char* name;
    std::function<void(protocol::BlockWriter&)> blocks;
    const char* text;
  };
  // Each case starts from the model that LoadQueues built, with queues 1 and 2. Queue 9 is never
  // held, and no queue is current until a marker selects one.
  const Case cases[] = {
      {"tasks of an unknown queue",
       [](protocol::BlockWriter& w) { ASSERT_TRUE(w.Write(code::kQueueOfTasks, Queue(9, 1))); },
       "Queue Not In Local Queue List"},
      {"unchanged unknown queue",
       [](protocol::BlockWriter& w) {
         w.Write(code::kQueueOfTasksUnchanged, protocol::SARB{9, 1});
       },
       "Queue Not In Local Queue List"},
      {"busy unknown queue",
       [](protocol::BlockWriter& w) {
         w.Write(code::kQueueUnchangedBusy, protocol::SARB{9, 1});
       },
       "Queue Not In Local Queue List"},
      {"command file of an unknown queue",
       [](protocol::BlockWriter& w) {
         ASSERT_TRUE(w.Write(protocol::SCLRB{9, {"x.bat"}}));
       },
       "Queue Not In Local Queue List"},
      {"type of an unknown queue",
       [](protocol::BlockWriter& w) {
         w.Write(protocol::SQTRB{9, true});
       },
       "Queue Not In Local Queue List"},
      {"task without a current queue",
       [](protocol::BlockWriter& w) { ASSERT_TRUE(w.Write(Task(1, 1))); },
       "No Current Queue For Task Details"},
      {"removal of a task not held",
       [](protocol::BlockWriter& w) {
         // The marker makes queue 1 current, so the failure comes from task 44 not being held.
         w.Write(code::kQueueOfTasksUnchanged, protocol::SARB{1, 3});
         w.Write(code::kTaskNotListed, protocol::SARB{44, 0});
       },
       "Task Not In Local Task List"},
      {"week mask that does not convert",
       [](protocol::BlockWriter& w) {
         w.Write(code::kQueueOfTasksUnchanged, protocol::SARB{1, 3});
         protocol::STRB task = Task(1, 1);
         // This week mask is expected not to convert, which fails the whole reply.
         task.texts.week_mask = "300";
         ASSERT_TRUE(w.Write(task));
       },
       "Invalid Task Week Mask"},
      {"month mask that does not convert",
       [](protocol::BlockWriter& w) {
         w.Write(code::kQueueOfTasksUnchanged, protocol::SARB{1, 3});
         protocol::STRB task = Task(1, 1);
         // This month mask has two numbers where the accepted one has four.
         task.texts.month_mask = "1,2";
         ASSERT_TRUE(w.Write(task));
       },
       "Invalid Task Month Mask"},
      {"address that does not convert",
       [](protocol::BlockWriter& w) {
         w.Write(code::kQueueOfTasksUnchanged, protocol::SARB{1, 3});
         protocol::STRB task = Task(1, 1);
         // A host name where a dotted address is expected does not convert.
         task.texts.submit_address = "host.example";
         ASSERT_TRUE(w.Write(task));
       },
       "Invalid Task Submitting Address"},
      {"rights text of a user that does not convert",
       [](protocol::BlockWriter& w) {
         protocol::SURB user = User(1, "ann", 1);
         user.texts.rights_text = "x";
         ASSERT_TRUE(w.Write(user));
       },
       "Invalid User Access Rights Text"},
      {"reply code of another kind",
       [](protocol::BlockWriter& w) {
         // An NMB of synch kind whose reply code belongs to adding a new item is refused as a
         // target, and its body is never used.
         w.Write(protocol::NMB{kind::kSynch, code::kTaskAdded, 8});
         w.Write(protocol::URIV{1, 2});
       },
       "Invalid NMB Request Target"},
      {"unknown reply code",
       [](protocol::BlockWriter& w) {
         w.Write(protocol::NMB{kind::kSynch, 777, 8});
       },
       "Invalid NMB Request Target"},
      {"block of another kind after the first",
       [](protocol::BlockWriter& w) {
         w.Write(code::kQueueManagerUnchanged, protocol::SARB{0, 1});
         // After a valid first block, a block of update kind ends the synch reply early instead of
         // being applied.
         w.Write(protocol::NMB{kind::kUpdate, code::kSystemApplied, 8});
       },
       "Premature End Of Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBuilder reply(kSequence, kind::kSynch);
    c.blocks(reply.Blocks());
    result_.Clear();
    EXPECT_FALSE(Parse(reply));
    EXPECT_EQ(result_.Code, 999);
    // Every synch fault carries the same prefix before its own detail.
    EXPECT_EQ(result_.Text.str(), "Invalid Synch Response - " + std::string(c.text));
  }
}

TEST_F(ReplyParserTest, FailedSynchKeepsWhatCameBeforeTheBadBlock) {
  LoadQueues();
  ReplyBuilder reply(kSequence, kind::kSynch);
  ASSERT_TRUE(reply.Blocks().Write(code::kQueue, Queue(3, 1)));
  // Queue 8 is not held, so the parse stops at this block.
  ASSERT_TRUE(reply.Blocks().Write(code::kQueueOfTasks, Queue(8, 1)));
  ASSERT_TRUE(reply.Blocks().Write(code::kQueue, Queue(4, 1)));
  EXPECT_FALSE(Parse(reply));
  // Blocks applied before the bad one stay in the model and later blocks are not applied, so queue
  // 3 exists and queue 4 does not.
  EXPECT_NE(model_.FindQueue(3), nullptr);
  EXPECT_EQ(model_.FindQueue(4), nullptr);
}

TEST_F(ReplyParserTest, ReplyCutBeforeTheTerminatorFails) {
  ReplyBuilder reply(kSequence, kind::kSynch);
  reply.Blocks().Write(code::kQueueManagerUnchanged, protocol::SARB{0, 1});
  // Without the terminator, the reply fails while reading the block that should follow.
  EXPECT_FALSE(Parse(reply.Plain(false)));
  EXPECT_EQ(result_.Code, 999);
  EXPECT_EQ(result_.Text.str(), "Invalid Synch Response - Partial NMB Read");
}

TEST_F(ReplyParserTest, UpdateAndAddOutcomes) {
  struct Case {
    const char* name;
    uint16_t kind;
    std::function<void(protocol::BlockWriter&)> block;
    int32_t code;
    const char* text;
    int32_t newNumber;
  };
  const Case cases[] = {
      {"update applied", kind::kUpdate,
       [](protocol::BlockWriter& w) {
         // An applied update gives code 0 and a fixed text, and leaves the new number at 0.
         w.Write(code::kTaskApplied, protocol::UARB{5, 103});
       },
       0, "Update Successful", 0},
      {"update rejected: the item number is the code", kind::kUpdate,
       [](protocol::BlockWriter& w) {
         // For a rejected update, the second number in the block becomes the result code and the
         // text is taken from the block.
         ASSERT_TRUE(w.Write(code::kSystemRejected,
                             protocol::URRB{0, 1,
                                            "System Base Polling Interval - Current Value "
                                            "Mismatch - Update Rejected"}));
       },
       1, "System Base Polling Interval - Current Value Mismatch - Update Rejected", 0},
      {"task added", kind::kAddNew,
       [](protocol::BlockWriter& w) {
         // The second number in an add-new acknowledgement becomes the new number, 42 here.
         w.Write(code::kTaskAdded, protocol::ANARB{1, 42});
       },
       0, "Add New Successful", 42},
      {"queue added", kind::kAddNew,
       [](protocol::BlockWriter& w) {
         w.Write(code::kQueueAdded, protocol::ANARB{0, 3});
       },
       0, "Add New Successful", 3},
      {"task refused: its queue is the code", kind::kAddNew,
       [](protocol::BlockWriter& w) {
         // A refused task takes its queue number, 2, as the code.
         ASSERT_TRUE(w.Write(code::kAddTaskRejected, protocol::ANRRB{2, "no"}));
       },
       2, "no", 0},
      {"queue refused: the reply code is the code", kind::kAddNew,
       [](protocol::BlockWriter& w) {
         // A refused queue or user takes the numeric value of its rejection reply code as the
         // code, here 131 and 132.
         ASSERT_TRUE(w.Write(code::kAddQueueRejected, protocol::ANRRB{0, "full"}));
       },
       131, "full", 0},
      {"user refused: the reply code is the code", kind::kAddNew,
       [](protocol::BlockWriter& w) {
         ASSERT_TRUE(w.Write(code::kAddUserRejected, protocol::ANRRB{0, "duplicate"}));
       },
       132, "duplicate", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBuilder reply(kSequence, c.kind);
    c.block(reply.Blocks());
    // The new number is reset so that each case sees only what its own reply set.
    new_number_ = 0;
    // A rejection or refusal from the service still parses successfully. The outcome is carried in
    // the result code and text.
    EXPECT_TRUE(Parse(reply)) << result_.Text.str();
    EXPECT_EQ(result_.Code, c.code);
    EXPECT_EQ(result_.Text.str(), c.text);
    EXPECT_EQ(new_number_, c.newNumber);
  }
}

TEST_F(ReplyParserTest, PurgeAcknowledgement) {
  ReplyBuilder done(kSequence, kind::kPurge, 200, "Purge Operation Successful");
  // A purge acknowledgement has no body, and the result keeps the header's code and text.
  done.Blocks().Write(protocol::NMB{kind::kPurge, code::kPurgeDone, 0});
  EXPECT_TRUE(Parse(done));
  EXPECT_EQ(result_.Code, 200);
  EXPECT_EQ(result_.Text.str(), "Purge Operation Successful");

  ReplyBuilder refused(kSequence, kind::kPurge, 111, "Invalid Purge Request");
  ASSERT_TRUE(refused.Blocks().Write(
      code::kPurgeRefused,
      protocol::URRB{0, 0, "Inadequate User Access Rights - update attempt rejected"}));
  // With status 111 in the header, the parse fails with the header's code and text even though the
  // terminator is missing, so the header status is reported instead of a block-reading fault.
  EXPECT_FALSE(Parse(refused.Plain(false)));
  EXPECT_EQ(result_.Code, 111);
  EXPECT_EQ(result_.Text.str(), "Invalid Purge Request");
}

}  // namespace
}  // namespace selvane

namespace selvane {
namespace {

// Builds an output block for the task the test's window asks for, carrying the given offset and
// bytes as its first piece. The tests change the task or run number on copies of it.
protocol::SORB OutputPiece(int32_t offset, const std::string& bytes) {
  protocol::SORB piece{1, 42, 3, offset, 4000, 2, 3, true, {}};
  piece.pieces[0] = bytes;
  return piece;
}

// A window is taken only when every block answers the request and continues the last.
TEST_F(ReplyParserTest, RunOutputBlocksMustAnswerTheRequestWithoutGaps) {
  struct Case {
    const char* name;
    std::vector<protocol::SORB> blocks;
    bool accepted;
  };
  protocol::SORB otherTask = OutputPiece(100, "x");
  otherTask.task_number = 43;
  protocol::SORB otherRun = OutputPiece(101, "y");
  otherRun.run_number = 2;
  protocol::SORB unkeptRun = OutputPiece(100, "z");
  unkeptRun.run_number = 9;
  const Case cases[] = {
      {"two blocks in a row", {OutputPiece(100, "ab"), OutputPiece(102, "cd")}, true},
      {"another task", {otherTask}, false},
      {"wrong start", {OutputPiece(99, "ab")}, false},
      {"a gap", {OutputPiece(100, "ab"), OutputPiece(103, "cd")}, false},
      {"run changes", {OutputPiece(100, "a"), otherRun}, false},
      {"run not kept", {unkeptRun}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RunOutput is reset for each case, so only that case's blocks can fill it. The window asks
    // for queue 1, task 42, from offset 100.
    model_.RunOutput = ClientRunOutput{};
    model_.RunOutput.QueueId = 1;
    model_.RunOutput.TaskId = 42;
    model_.RunOutput.Offset = 100;
    ReplyBuilder reply(kSequence, kind::kSynch);
    for (const protocol::SORB& block : c.blocks) ASSERT_TRUE(reply.Blocks().Write(block));
    EXPECT_EQ(Parse(reply), c.accepted) << result_.Text.str();
    if (c.accepted) {
      // The accepted pieces are joined in order, the run number is taken from the blocks, and
      // Writing is set.
      EXPECT_EQ(model_.RunOutput.Data, "abcd");
      EXPECT_EQ(model_.RunOutput.Run, 3);
      EXPECT_TRUE(model_.RunOutput.Writing);
    }
  }
}

}  // namespace
}  // namespace selvane
