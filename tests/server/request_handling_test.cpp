/*
 * Drives TRequestHandler with whole posted bodies against a scheduler running as the service in a
 * temporary folder. It judges each request by the HTTP answer, the reply deciphered from it, and
 * the events the scheduler writes to that folder. Bodies come from the support helpers, built from
 * a request header of user, password, kind and mode. A fake clock holds time still, so lockouts,
 * refills and condensing periods move on only when a test advances it. The tests cover malformed
 * bodies, authentication statuses, the logon throttle and its condensed logging, changes grouped
 * into one save, the built-in monitor user and address security.
 */
#include "server/request_handling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "crypto/md5_text.h"
#include "platform/file_fault.h"
#include "store/store_journal.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/protocol_messages.h"
#include "support/registered_run.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using testing::HeaderOnlyRequest;
using testing::ReadReply;
using testing::RequestHeader;
namespace kind = protocol::format::kind;

// Three users are added: ann as administrator, sam as standard operator, and gone, marked deleted,
// whose right password must still fail.
class RequestHandlingTest : public ::testing::Test {
 protected:
  RequestHandlingTest() {
    app_.Activate(true);
    TOVNAccessRights& rights = app_.AccessRights();
    rights.AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false, false, "password1");
    rights.AddUser("sam", "Sam Standard", UserProfile::kStandardOperator, false, false,
                   "password2");
    rights.AddUser("gone", "Gone Away", UserProfile::kStandardOperator, false, false, "password3");
    // FindUser selects gone so that CurrentUser points at it, and the deletion goes through that
    // selection, so the two calls must stay in this order.
    rights.FindUser("gone");
    rights.CurrentUser()->SetDeleted(true);
  }

  // Posts with the binary content type from the given peer. An empty optional means the handler
  // gave no answer at all; that fails the test and yields a default HttpAnswer.
  HttpAnswer Post(const std::string& body, const std::string& peer = "10.1.2.3") {
    std::optional<HttpAnswer> answer =
        handler_.ProcessPostedRequest(body, peer, "Application/octet-stream");
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(HttpAnswer{});
  }

  // Sends a header-only logon. Mode 1 is the usual one; the tests also use 2 for batch, 3 for
  // monitor and 4 for local. Refusals come back as status 200 with the binary type too, so the
  // outcome is read from the reply header.
  testing::Reply Logon(const std::string& user, const std::string& password, int32_t mode = 1,
                       const std::string& peer = "10.1.2.3") {
    const HttpAnswer answer =
        Post(HeaderOnlyRequest(RequestHeader(user, password, kind::kLogon, 0, mode)), peer);
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.contentType, "Application/octet-stream");
    return ReadReply(answer.body);
  }

  // Reads the event log from the folder afresh on each call, so take a new copy after each
  // request.
  std::vector<testing::LoggedEvent> Events() { return testing::ReadLoggedEvents(folder_.Path()); }

  // Members are built in declaration order: the fake clock is set first, the folder exists before
  // the scheduler gets its path, and the handler is built over the scheduler.
  testing::ScopedFakeClock clock_{20240131, 12000000};
  testing::ScopedTempFolder folder_;
  TOVNSelvaneScheduler app_{TOVNSelvaneScheduler::Program::kService, folder_.Path()};
  // MonitorSettings{} leaves the built-in monitor user off, as MonitorIsOffByDefault checks.
  TRequestHandler handler_{app_, MonitorSettings{}};
};

TEST_F(RequestHandlingTest, ShortBodyIsRefusedWithoutDeciphering) {
  // 156 bytes of 'x' are refused with HTTP 404 and event 93, before any deciphering.
  const HttpAnswer answer = Post(std::string(156, 'x'));
  EXPECT_EQ(answer.status, 404u);
  EXPECT_EQ(answer.body, "Invalid Message Content");
  EXPECT_EQ(Events().back().number, 93);
  EXPECT_EQ(Events().back().message, "Invalid HTTP Message Content");
}

TEST_F(RequestHandlingTest, FloodsOfUnauthenticatedRequestsCannotRotateHistoryAway) {
  // The one successful logon comes first, so its event is the history the flood must not push out.
  ASSERT_EQ(Logon("ann", "password1").header.status_code, request_status::kSuccess);
  // From one address, then spread over many; short bodies, bad headers and unknown users.
  const std::string shortBody(1, 'x');
  protocol::MH badHeader = RequestHeader("ann", "password1", kind::kLogon, 0);
  // A two-character user name is refused as a bad header format, as in BadHeadersAreRefused.
  badHeader.user_name = "an";
  const std::string badHeaderBody = HeaderOnlyRequest(badHeader);
  for (int i = 0; i < 50000; ++i) {
    // The first 25000 requests share one address. After that, the last three parts of the address
    // are i / 65536, i / 256 and i, each modulo 256, so each later request has an address of its
    // own. Every hundredth request carries the bad header and the rest a one-byte body.
    const std::string peer = i < 25000 ? "10.6.6.6"
                                       : "10." + std::to_string(i / 65536 % 256) + "." +
                                             std::to_string(i / 256 % 256) + "." +
                                             std::to_string(i % 256);
    handler_.ProcessPostedRequest(i % 100 == 0 ? badHeaderBody : shortBody, peer, "x");
  }
  // 50 logons under unknown names add authentication failures from one more address.
  for (int i = 0; i < 50; ++i) Logon("nobody" + std::to_string(i), "x", 1, "10.7.0.1");
  auto events = Events();
  // The earlier successful logon is still in the log, exactly once.
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(),
                    [](const testing::LoggedEvent& e) { return e.message == "Successful Logon"; }),
      1);
  // Within the period, events 93, 95 and 1099 together stay within TEventCondenser::kPerPeriod,
  // however many requests arrive.
  EXPECT_LE(std::count_if(events.begin(), events.end(),
                          [](const testing::LoggedEvent& e) {
                            return e.number == 93 || e.number == 95 || e.number == 1099;
                          }),
            TEventCondenser::kPerPeriod);
  // The requests not logged one by one are counted once their period has ended.
  clock_.AdvanceSeconds(TEventCondenser::kPeriodSeconds);
  // Once the period has ended, the next request from the single address brings the summary of its
  // uncounted requests, then is logged itself as the newest event.
  Post(shortBody, "10.6.6.6");
  events = Events();
  auto logged = [&](const std::string& message) {
    return std::count_if(events.begin(), events.end(),
                         [&](const testing::LoggedEvent& e) { return e.message == message; });
  };
  // The summary counts 24995 of the 25000 requests from that address in the ended period.
  EXPECT_EQ(logged("24995 Unauthenticated Requests From 10.6.6.6 Not Logged One By One"), 1);
  EXPECT_EQ(events.back().message, "Invalid HTTP Message Content");
}

TEST_F(RequestHandlingTest, BadHeadersAreRefused) {
  struct Case {
    const char* name;
    void (*change)(protocol::MH&);
  };
  const Case cases[] = {
      {"hash of 31", [](protocol::MH& h) { h.password_hash.pop_back(); }},
      {"user of 2", [](protocol::MH& h) { h.user_name = "an"; }},
      {"sequence copy", [](protocol::MH& h) { h.sequence_copy = 1; }},
      {"kind 6", [](protocol::MH& h) { h.request_kind = 6; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    protocol::MH header = RequestHeader("ann", "password1", kind::kLogon, 0);
    c.change(header);
    const HttpAnswer answer = Post(HeaderOnlyRequest(header));
    EXPECT_EQ(answer.status, 404u);
    EXPECT_EQ(answer.body, "Invalid Message Header Format");
    EXPECT_EQ(Events().back().message, "Invalid HTTP Message Header Format");
  }
}

TEST_F(RequestHandlingTest, UndecipherableBodyGetsNoAnswer) {
  std::string body = HeaderOnlyRequest(RequestHeader("ann", "password1", kind::kLogon, 0));
  body.pop_back();  // no longer a whole number of groups
  const size_t eventsBefore = Events().size();
  // No answer means the body is dropped without a reply and without an event, unlike the 404
  // answers above.
  EXPECT_FALSE(handler_.ProcessPostedRequest(body, "10.1.2.3", "x").has_value());
  EXPECT_EQ(Events().size(), eventsBefore);
}

TEST_F(RequestHandlingTest, LogonAnswersTheUserRecord) {
  // The name matches without regard to case, and the record gives back the stored lower-case name.
  testing::Reply reply = Logon("ANN", "password1");
  EXPECT_EQ(reply.header.status_code, request_status::kSuccess);
  EXPECT_EQ(reply.header.status_text, "Successful Login");
  EXPECT_EQ(reply.header.sequence, 4242);
  // The deciphered reply holds the response header, then a block header with the logon record,
  // then a terminator block.
  protocol::BlockReader reader(reply.plain);
  protocol::ResponseHeader header;
  ASSERT_TRUE(reader.Read(header));
  protocol::NMB block;
  ASSERT_TRUE(reader.Read(block));
  protocol::LRB logon;
  ASSERT_TRUE(reader.Read(block, logon)) << reader.Error();
  EXPECT_EQ(logon.user_name, "ann");
  EXPECT_EQ(logon.user_title, "Ann Admin");
  EXPECT_EQ(logon.rights_text, "255,224,0,0");
  ASSERT_TRUE(reader.Read(block));
  EXPECT_TRUE(block.IsTerminator());
  const auto events = Events();
  EXPECT_EQ(events.back().message, "Successful Logon");
  // The successful logon is written with category 4.
  EXPECT_EQ(events.back().category, 4);
}

TEST_F(RequestHandlingTest, AuthenticationStatuses) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    int32_t mode;
    int32_t status;
    const char* text;
  };
  // An unknown name, a wrong password and a deleted user with the right password all get status
  // 102 and the same text, so the answer does not tell them apart. Modes 4 and 2 get their own
  // statuses.
  const Case cases[] = {
      {"unknown user", "nobody", "password1", 1, 102, "Failed User Validation"},
      {"wrong password", "ann", "password2", 1, 102, "Failed User Validation"},
      {"deleted user with the right hash", "gone", "password3", 1, 102, "Failed User Validation"},
      {"local logon", "ann", "password1", 4, 195, "Local Login Not Allowed"},
      {"batch without a running task", "ann", "password1", 2, 198, "Failed Batch Authenticate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Reply reply = Logon(c.user, c.password, c.mode);
    EXPECT_EQ(reply.header.status_code, c.status);
    EXPECT_EQ(reply.header.status_text, c.text);
    // A refused logon carries the response header and nothing after it.
    EXPECT_EQ(reply.plain.size(), protocol::format::response::kSize);  // the header alone
    const auto events = Events();
    // Each refusal is logged as event 1099, with the status text quoted in its message.
    EXPECT_EQ(events.back().number, 1099);
    EXPECT_EQ(
        events.back().message,
        std::string("Authentication Failed For Logon Attempt By User : Info = \"") + c.text + "\"");
  }
}

// Changes that arrive together are stored by one save and answered after it; a request that
// only reads first stores what is pending; a failed save refuses and takes back every change of
// its group.
TEST_F(RequestHandlingTest, ChangesThatArriveTogetherShareOneSave) {
  // A ready queue 1 whose default task folder holds run.bat gives the add requests something to
  // schedule. The save stores that setup before the journal's records are counted.
  TOVNQueueManager& manager = app_.QueueManager();
  ASSERT_TRUE(manager.SetDefaultTaskFolder(folder_.Path()));
  ASSERT_TRUE(manager.AddQueue());
  manager.SelectedQueue()->SetStatus(queue_status::kReady);
  std::ofstream(folder_.File("run.bat")) << "exit 0";
  app_.Save(false);
  TOVNQueueDetails& queue = *manager.QueueAt(1);
  // Counts the records in the store's journal, read from its file each time.
  auto records = [&] { return TStoreJournal(app_.JournalPath()).Read().records.size(); };
  std::vector<std::string> order;
  std::vector<testing::Reply> replies;
  // Posts with a completion callback, through which the answer arrives, possibly later; each
  // answer's name and reply are recorded in arrival order.
  auto post = [&](const std::string& name, const std::string& body) {
    handler_.ProcessPostedRequest(body, "10.1.2.3", "Application/octet-stream",
                                  [&, name](std::optional<HttpAnswer> answer) {
                                    ASSERT_TRUE(answer.has_value());
                                    order.push_back(name);
                                    replies.push_back(ReadReply(answer->body));
                                  });
  };
  auto add = [&](const std::string& title) {
    post(title, testing::AddHeldTaskRequest("ann", "password1", 1, title, "run.bat"));
  };
  auto added = [&] {
    const std::vector<testing::LoggedEvent> events = Events();
    return std::count_if(events.begin(), events.end(), [](const testing::LoggedEvent& e) {
      return e.number == 1311;  // "Scheduled Task # N onto Queue # Q"
    });
  };

  const std::size_t before = records();
  add("one");
  add("two");
  // Both adds wait as pending changes, with no answer yet and no event 1311.
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(handler_.HasPendingChanges());
  EXPECT_EQ(added(), 0);  // nothing is told before it is stored
  // A logon only reads, yet it stores the pending changes first. Both adds are answered before it,
  // one journal record holds the two, and only then are their events written.
  post("logon", HeaderOnlyRequest(RequestHeader("ann", "password1", kind::kLogon, 0, 1)));
  EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "logon"}));
  EXPECT_EQ(records(), before + 1);
  EXPECT_EQ(added(), 2);
  EXPECT_EQ(queue.TaskCount(), 2);
  for (const testing::Reply& reply : replies)
    EXPECT_EQ(reply.header.status_code, request_status::kSuccess);

  order.clear();
  replies.clear();
  // MaxTaskId is noted so the failed save can be shown to give back the ids it handed out.
  const int32_t nextId = manager.MaxTaskId.Value;
  add("three");
  add("four");
  file_fault::Arm(1);  // the journal's write
  // CommitPending stores the group at once. With the journal write failing, both adds are answered
  // with kChangeNotSavedText, and no task, id or event of theirs remains.
  handler_.CommitPending();
  file_fault::Disarm();
  EXPECT_EQ(order, (std::vector<std::string>{"three", "four"}));
  for (const testing::Reply& reply : replies) {
    EXPECT_NE(reply.header.status_code, request_status::kSuccess);
    EXPECT_EQ(reply.header.status_text, kChangeNotSavedText);
  }
  EXPECT_EQ(queue.TaskCount(), 2);
  EXPECT_EQ(manager.MaxTaskId.Value, nextId);
  EXPECT_EQ(added(), 2);
  // The next change stores cleanly.
  order.clear();
  add("five");
  // With the fault disarmed, the next add stores and is answered alone, bringing the queue to 3
  // tasks.
  handler_.CommitPending();
  EXPECT_EQ(order, std::vector<std::string>{"five"});
  EXPECT_EQ(queue.TaskCount(), 3);
}

TEST_F(RequestHandlingTest, BatchModeNeedsTheQueueToRunThatTask) {
  TOVNQueueManager& manager = app_.QueueManager();
  ASSERT_TRUE(manager.SetDefaultTaskFolder(folder_.Path()));
  ASSERT_TRUE(manager.AddQueue());
  manager.SelectedQueue()->SetStatus(queue_status::kReady);
  std::ofstream(folder_.File("run.bat")) << "exit 0";
  // Two tasks go on queue 1, and only task 1 gets a registered run below.
  for (int i = 0; i < 2; ++i) {
    TaskSubmission s;
    s.queueId = 1;
    s.title = "Batch host";
    s.command = "run.bat";
    s.subUser = "ann";
    s.subIPV4 = "10.0.0.1";
    ASSERT_TRUE(manager.AddTask(s));
  }
  // A process that always reports itself still active keeps task 1's run going for the whole test;
  // Terminate only reports success.
  struct NeverEnds final : TProcess {
    bool ReadExitCode(uint32_t& code, std::error_code&) override {
      code = kStillActive;
      return true;
    }
    bool Terminate(uint32_t, std::error_code&) override { return true; }
  };
  // In batch mode the header carries the run's token where the password hash goes, with the queue
  // and task numbers of the run.
  const std::string token = "FEDCBA9876543210FEDCBA9876543210";
  ASSERT_TRUE(testing::RegisterRunOf(manager, 1, 1, std::make_unique<NeverEnds>(), token));
  // Task 2 has no run and fails batch authentication. Task 1 passes it and reaches the add-new
  // handler.
  for (int32_t task : {2, 1}) {
    protocol::MH header = RequestHeader("ann", "password1", kind::kAddNew, 0, 2);
    header.queue_number = 1;
    header.task_number = task;
    header.password_hash = token;
    const testing::Reply reply = ReadReply(Post(HeaderOnlyRequest(header)).body);
    // Past authentication, the empty add-new request fails in its handler.
    EXPECT_EQ(reply.header.status_code,
              task == 1 ? request_status::kAddNewFailed : request_status::kBatchFailed)
        << task;
  }
}

TEST_F(RequestHandlingTest, RepeatedFailuresLockTheAddressOutWithCondensedLogging) {
  auto logged = [this](const std::string& message) {
    const auto events = Events();
    return std::count_if(events.begin(), events.end(),
                         [&](const testing::LoggedEvent& e) { return e.message == message; });
  };
  // Five wrong passwords for one account from one address start a 60-second lockout, logged once.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Logon("ann", "wrong").header.status_code, request_status::kValidationFailed);
  EXPECT_EQ(
      logged("5 Failed Logons As ann From 10.1.2.3 - Further Requests Refused For 60 Seconds"), 1);
  // The count taken here shows that the lockout logs nothing further.
  const std::size_t before = Events().size();

  // Locked out: even the right password is refused unchecked, and nothing more is logged.
  for (int i = 0; i < 1000; ++i) {
    const testing::Reply reply = Logon("ann", "password1");
    ASSERT_EQ(reply.header.status_code, request_status::kValidationFailed);
    ASSERT_EQ(reply.header.status_text, "Too Many Failed Logons");
  }
  EXPECT_EQ(Events().size(), before);
  // Other addresses and other accounts are not affected.
  EXPECT_EQ(Logon("ann", "password1", 1, "10.9.9.9").header.status_code, request_status::kSuccess);
  EXPECT_EQ(Logon("sam", "password2").header.status_code, request_status::kSuccess);

  // After the lockout one event counts the refusals; the next lockout lasts twice as long.
  clock_.AdvanceSeconds(61);
  // 61 seconds ends the 60-second lockout. The first logon after it succeeds and brings the
  // summary of the 1000 refused requests.
  EXPECT_EQ(Logon("ann", "password1").header.status_code, request_status::kSuccess);
  EXPECT_EQ(logged("1000 Requests As ann Refused From 10.1.2.3 During Logon Lockout"), 1);
  for (int i = 0; i < 5; ++i) Logon("ann", "wrong");
  EXPECT_EQ(
      logged("5 Failed Logons As ann From 10.1.2.3 - Further Requests Refused For 120 Seconds"), 1);
  // 61 seconds into the 120-second second lockout the right password is still refused; 60 more
  // seconds, 121 in all, end it.
  clock_.AdvanceSeconds(61);
  EXPECT_EQ(Logon("ann", "password1").header.status_text, "Too Many Failed Logons");
  clock_.AdvanceSeconds(60);
  EXPECT_EQ(Logon("ann", "password1").header.status_code, request_status::kSuccess);
}

// Guessing patterns, each mixed with the logons of legitimate users: how many wrong passwords
// reach a check, and whether the legitimate logons get through.
TEST_F(RequestHandlingTest, GuessingStaysSlowHoweverItIsMixed) {
  struct Attempt {
    const char* user;
    const char* password;
    std::string peer;
  };
  struct Case {
    const char* name;
    // The attempts, in order, `spacingSeconds` apart.
    std::vector<Attempt> attempts;
    // Seconds the fake clock moves before each attempt; 0 lets no lockout end and no budget refill
    // during the case.
    int32_t spacingSeconds;
    // How many wrong passwords (and unknown names) reach a check.
    int checkedAtLeast;
    int checkedAtMost;
    // Logons made after the guessing that must succeed.
    std::vector<Attempt> thenSucceed;
  };
  // Joins the attempts of each round, passing the round index to the maker.
  auto repeat = [](int times, const std::function<std::vector<Attempt>(int)>& round) {
    std::vector<Attempt> all;
    for (int i = 0; i < times; ++i) {
      for (Attempt& a : round(i)) all.push_back(std::move(a));
    }
    return all;
  };
  const Case cases[] = {
      {"wrong admin passwords between another user's good logons from one address",
       repeat(160,
              [](int) {
                // 160 rounds of four wrong passwords for ann and one good logon for sam, all from
                // one address. Only 5 of the 640 wrong ones are checked and every logon of sam
                // succeeds. Afterwards ann still logs on from another address.
                return std::vector<Attempt>{{"ann", "wrong", "10.1.2.3"},
                                            {"ann", "wrong", "10.1.2.3"},
                                            {"ann", "wrong", "10.1.2.3"},
                                            {"ann", "wrong", "10.1.2.3"},
                                            {"sam", "password2", "10.1.2.3"}};
              }),
       0,
       5,
       5,
       {{"sam", "password2", "10.1.2.3"}, {"ann", "password1", "10.7.7.7"}}},
      {"a local user fails as others on the administrator's loopback address",
       repeat(40,
              [](int i) {
                // Loopback addresses of both families form one group, so the failures of each name
                // count against that group; ann's right password from loopback still passes
                // afterwards.
                return std::vector<Attempt>{{"nobody", "x", "127.0.0.1"},
                                            {"sam", "wrong", "::1"},
                                            {"gone", "wrong", "127.0.0." + std::to_string(i + 2)}};
              }),
       0,
       // Unknown names, sam and gone from the one loopback group: five each.
       15,
       15,
       {{"ann", "password1", "127.0.0.1"}, {"ann", "password1", "::1"}}},
      {"spread over 40 IPv4 addresses",
       repeat(200,
              [](int i) {
                // Each of the 40 IPv4 addresses is its own group, so the account's budget of
                // kAccountChecks checks is what stops the guessing; ann's earlier address still
                // gets in.
                return std::vector<Attempt>{{"ann", "wrong", "10.2.0." + std::to_string(i % 40)}};
              }),
       0,
       TLogonThrottle::kAccountChecks,
       TLogonThrottle::kAccountChecks,
       {{"ann", "password1", "10.1.2.3"}}},
      {"spread over 40 IPv6 addresses of one /64",
       repeat(200,
              [](int i) {
                // All 40 addresses share one /64 group, so its five failures stop the guessing as
                // one address would.
                return std::vector<Attempt>{
                    {"ann", "wrong", "2001:db8:0:7::" + std::to_string(i % 40 + 1)}};
              }),
       0,
       5,
       5,
       {{"ann", "password1", "10.1.2.3"}}},
      {"spread over 40 addresses for ten minutes",
       repeat(300,
              [](int i) {
                // At 2 seconds apart, 300 attempts move the clock 600 seconds, so the budget is
                // refilled once per kAccountRefillSeconds. The bounds are kAccountChecks plus 590
                // or 600 seconds' worth of refills.
                return std::vector<Attempt>{{"ann", "wrong", "10.2.0." + std::to_string(i % 40)}};
              }),
       2,
       TLogonThrottle::kAccountChecks + 590 / TLogonThrottle::kAccountRefillSeconds,
       TLogonThrottle::kAccountChecks + 600 / TLogonThrottle::kAccountRefillSeconds,
       {{"ann", "password1", "10.1.2.3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new handler, so throttle state does not carry over, while the scheduler and
    // its log are shared.
    TRequestHandler handler(app_, MonitorSettings{});
    auto logon = [&](const Attempt& a) {
      return ReadReply(handler
                           .ProcessPostedRequest(HeaderOnlyRequest(RequestHeader(a.user, a.password,
                                                                                 kind::kLogon, 0)),
                                                 a.peer, "x")
                           ->body)
          .header;
    };
    // ann logs on from her usual address before the guessing starts.
    ASSERT_EQ(logon({"ann", "password1", "10.1.2.3"}).status_code, request_status::kSuccess);
    int checked = 0;
    for (const Attempt& a : c.attempts) {
      clock_.AdvanceSeconds(c.spacingSeconds);
      const protocol::ResponseHeader header = logon(a);
      // Any password but the two right ones is a guess. It counts as checked unless answered with
      // the lockout text, and a right password must succeed wherever it appears.
      if (std::string(a.password) != "password1" && std::string(a.password) != "password2") {
        if (header.status_text != "Too Many Failed Logons") ++checked;
      } else {
        EXPECT_EQ(header.status_code, request_status::kSuccess) << a.user << " from " << a.peer;
      }
    }
    EXPECT_GE(checked, c.checkedAtLeast);
    EXPECT_LE(checked, c.checkedAtMost);
    for (const Attempt& a : c.thenSucceed) {
      EXPECT_EQ(logon(a).status_code, request_status::kSuccess) << a.user << " from " << a.peer;
    }
  }
}

// Whether a name exists cannot be told from the answers: through each sequence of failures a
// known name and an unknown one get the same status and text at every step.
TEST_F(RequestHandlingTest, KnownAndUnknownNamesAreAnsweredAlike) {
  struct Attempt {
    // The name under test, or another name given here.
    const char* otherUser;
    const char* password;
    std::string peer;
    // 1 unless a case sets batch (2) or monitor (3) mode.
    int32_t mode = 1;
  };
  struct Case {
    const char* name;
    std::vector<Attempt> attempts;
    int32_t spacingSeconds;
  };
  auto times = [](int count, const std::function<Attempt(int)>& make) {
    std::vector<Attempt> all;
    for (int i = 0; i < count; ++i) all.push_back(make(i));
    return all;
  };
  // Eight failures under the unknown name nosuch from the address come first, then eight wrong
  // passwords under the name under test.
  std::vector<Attempt> afterUnknownNames;
  for (int i = 0; i < 8; ++i) afterUnknownNames.push_back({"nosuch", "x", "10.1.2.3"});
  for (int i = 0; i < 8; ++i) afterUnknownNames.push_back({nullptr, "wrong", "10.1.2.3"});
  // 14 wrong passwords 7 seconds apart span 98 seconds, through the 60-second lockout and past it.
  const Case cases[] = {
      {"wrong passwords from one address, through a lockout and past it",
       times(14,
             [](int) {
               return Attempt{nullptr, "wrong", "10.1.2.3"};
             }),
       7},
      {"after other unknown names from the same address", afterUnknownNames, 0},
      {"spread over many addresses until the budget is spent",
       times(30,
             [](int i) {
               return Attempt{nullptr, "wrong", "10.5.0." + std::to_string(i)};
             }),
       0},
      {"batch and monitor modes",
       times(8,
             [](int i) {
               // Alternates batch and monitor modes; the handler in answers has the monitor user
               // switched on.
               return Attempt{nullptr, "wrong", "10.1.2.3", i % 2 == 0 ? 2 : 3};
             }),
       0},
  };
  // Plays a case against a fresh handler with the monitor on and returns the status code and text
  // of each step.
  auto answers = [&](const char* user, const Case& c) {
    TRequestHandler handler(app_, MonitorSettings{true, Md5HexText("monitor-pass")});
    std::vector<std::string> seen;
    for (const Attempt& a : c.attempts) {
      clock_.AdvanceSeconds(c.spacingSeconds);
      const protocol::MH header = RequestHeader(a.otherUser != nullptr ? a.otherUser : user,
                                                a.password, kind::kLogon, 0, a.mode);
      const testing::Reply reply =
          ReadReply(handler.ProcessPostedRequest(HeaderOnlyRequest(header), a.peer, "x")->body);
      seen.push_back(std::to_string(reply.header.status_code) + " " + reply.header.status_text);
    }
    return seen;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> known = answers("sam", c);
    // sam is a stored user and nosuchsam is not; the two sequences of answers must match exactly.
    EXPECT_EQ(answers("nosuchsam", c), known);
    // The sequence does reach the throttle.
    EXPECT_NE(std::find(known.begin(), known.end(), "102 Too Many Failed Logons"), known.end());
  }
}

// However many other unauthenticated failures a period has, every lockout's start is logged.
TEST_F(RequestHandlingTest, EveryLockoutStartIsLoggedInAFlood) {
  const std::string shortBody(1, 'x');
  // 3 × kPerPeriod short bodies from distinct addresses use up the period's individually logged
  // events before any lockout starts.
  for (int i = 0; i < 3 * TEventCondenser::kPerPeriod; ++i) {
    Post(shortBody, "10.6." + std::to_string(i / 256) + "." + std::to_string(i % 256));
  }
  constexpr int kLockouts = 30;
  for (int group = 0; group < kLockouts; ++group) {
    for (int i = 0; i < TLogonThrottle::kFailuresAllowed; ++i) {
      // Known and unknown names; each its own, so that no account's budget is spent.
      const std::string user = group == 0   ? "ann"
                               : group == 1 ? "sam"
                                            : "guess" + std::to_string(group);
      // Each group fails kFailuresAllowed times from its own address, so each starts one lockout.
      Logon(user, "wrong", 1, "10.8.0." + std::to_string(group));
    }
  }
  const auto events = Events();
  // Lockout events are counted by number and by the 60-second wording, and all 30 must be present.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const testing::LoggedEvent& e) {
                            return e.number == events::requests::kLockout.number &&
                                   e.message.find(" - Further Requests Refused For 60 Seconds") !=
                                       std::string::npos;
                          }),
            kLockouts);
}

TEST_F(RequestHandlingTest, SpentAccountBudgetHoldsBackNewAddressesOnlyUntilItsNextRefill) {
  // kAccountChecks wrong passwords for ann, each from a new address, are all checked and spend her
  // budget.
  for (int i = 0; i < TLogonThrottle::kAccountChecks; ++i) {
    EXPECT_EQ(Logon("ann", "wrong", 1, "10.3.0." + std::to_string(i)).header.status_text,
              "Failed User Validation");
  }
  // Her right password from a new address waits for the next check.
  EXPECT_EQ(Logon("ann", "password1", 1, "10.4.0.1").header.status_text, "Too Many Failed Logons");
  // Another account is not held back.
  EXPECT_EQ(Logon("sam", "password2", 1, "10.4.0.1").header.status_code, request_status::kSuccess);
  // One refill period gives the account one more check, which her right password then uses.
  clock_.AdvanceSeconds(TLogonThrottle::kAccountRefillSeconds);
  EXPECT_EQ(Logon("ann", "password1", 1, "10.4.0.1").header.status_code, request_status::kSuccess);
  const auto events = Events();
  auto logged = [&](const std::string& message) {
    return std::count_if(events.begin(), events.end(),
                         [&](const testing::LoggedEvent& e) { return e.message == message; });
  };
  // The spent budget is logged once, and the refused request is counted in an event of its own.
  EXPECT_EQ(logged("20 Failed Logons As ann From Untrusted Addresses - Further Checks Limited To "
                   "One Per 30 Seconds"),
            1);
  EXPECT_EQ(logged("1 Requests As ann Refused While Its Logon Checks Were Spent"), 1);
}

TEST_F(RequestHandlingTest, RefusedAddressIsToldSoWhateverThePassword) {
  TOVNAccessRights& rights = app_.AccessRights();
  // Once IP security is on, only addresses matching 10.1.*.* are allowed.
  ASSERT_TRUE(rights.AddAddress("10.1.*.*", "Office"));
  rights.SetIPSecurity(true);
  // The answer must not tell a right password from a wrong one, nor a known user.
  for (const auto& [user, password] :
       {std::pair{"ann", "password1"}, std::pair{"ann", "wrong"}, std::pair{"nobody", "x"}}) {
    SCOPED_TRACE(std::string(user) + "/" + password);
    EXPECT_EQ(Logon(user, password, 1, "192.168.0.9").header.status_code,
              request_status::kAddressRefused);
  }
}

TEST_F(RequestHandlingTest, SuspendedSchedulerRefusesEveryone) {
  // After Deactivate, ann's password, the monitor name in mode 3 and an unknown name all get
  // kSuspended, and each refusal is logged like a failed logon.
  app_.Deactivate();
  for (const char* user : {"ann", "Monitor", "nobody"}) {
    SCOPED_TRACE(user);
    const testing::Reply reply = Logon(user, "password1", user == std::string("Monitor") ? 3 : 1);
    EXPECT_EQ(reply.header.status_code, request_status::kSuspended);
    EXPECT_EQ(reply.header.status_text, "Scheduler Is Suspended");
    EXPECT_EQ(Events().back().message,
              "Authentication Failed For Logon Attempt By User : Info = \"Scheduler Is "
              "Suspended\"");
  }
}

TEST_F(RequestHandlingTest, MonitorIsOffByDefault) {
  // The fixture's handler has the monitor off, so even a mode-3 synch request carrying
  // kPublishedMonitorHash is refused.
  protocol::MH header = RequestHeader("Monitor", "", kind::kSynch, 0, 3);
  header.password_hash = std::string(kPublishedMonitorHash);
  EXPECT_EQ(ReadReply(Post(HeaderOnlyRequest(header)).body).header.status_code,
            request_status::kValidationFailed);
}

TEST_F(RequestHandlingTest, MonitorUser) {
  // The hash of a password of the operator's choosing, given as the daemon's setting.
  const std::string password = "monitor-pass";
  // The settings hold an on switch and the MD5 hex hash of the password.
  TRequestHandler handler(app_, MonitorSettings{true, Md5HexText(password)});
  protocol::MH header = RequestHeader("Monitor", password, kind::kLogon, 0, 3);
  testing::Reply reply =
      ReadReply(handler.ProcessPostedRequest(HeaderOnlyRequest(header), "10.0.0.1", "x")->body);
  EXPECT_EQ(reply.header.status_code, request_status::kSuccess);
  protocol::BlockReader reader(reply.plain);
  protocol::ResponseHeader ignored;
  protocol::NMB block;
  protocol::LRB logon;
  ASSERT_TRUE(reader.Read(ignored) && reader.Read(block) && reader.Read(block, logon));
  // The built-in monitor answers as user number 999 with no rights.
  EXPECT_EQ(logon.user_number, 999);
  EXPECT_EQ(logon.user_name, "Monitor");
  EXPECT_EQ(logon.user_title, "SelvaneScheduler Monitor");
  EXPECT_EQ(logon.rights_text, "0,0,0,0");
  // The monitor password hash under another name is refused.
  protocol::MH otherName = header;
  otherName.user_name = "ann";
  reply =
      ReadReply(handler.ProcessPostedRequest(HeaderOnlyRequest(otherName), "10.0.0.1", "x")->body);
  EXPECT_EQ(reply.header.status_code, request_status::kValidationFailed);

  TRequestHandler switchedOff(app_, MonitorSettings{false, Md5HexText(password)});
  reply =
      ReadReply(switchedOff.ProcessPostedRequest(HeaderOnlyRequest(header), "10.0.0.1", "x")->body);
  EXPECT_EQ(reply.header.status_code, request_status::kValidationFailed);
  // A stored user named Monitor is not the built-in one.
  app_.AccessRights().AddUser("Monitor", "Stored Monitor", UserProfile::kStandardOperator, false,
                              false, "password9");
  // The fixture's handler has the monitor off, so a stored user named Monitor logs on in mode 1
  // with its own password.
  EXPECT_EQ(Logon("Monitor", "password9").header.status_code, request_status::kSuccess);
}

TEST_F(RequestHandlingTest, IPSecurityNeedsAMatchingMaskAndIntersectsRights) {
  TOVNAccessRights& rights = app_.AccessRights();
  ASSERT_TRUE(rights.AddAddress("10.1.*.*", "Office"));
  // Address rights are intersected with the user's, byte by byte: ann's 255,224,0,0 with 128,0,0,0
  // gives 128,0,0,0.
  rights.CurrentAddress()->AddressRights.SetFromText("128,0,0,0");  // Core Config only
  rights.SetIPSecurity(true);
  const testing::Reply refused = Logon("ann", "password1", 1, "192.168.0.9");
  EXPECT_EQ(refused.header.status_code, request_status::kAddressRefused);
  EXPECT_EQ(refused.header.status_text, "Client IP Address Not Allowed");
  const testing::Reply allowed = Logon("ann", "password1", 1, "10.1.2.3");
  EXPECT_EQ(allowed.header.status_code, request_status::kSuccess);
  protocol::BlockReader reader(allowed.plain);
  protocol::ResponseHeader ignored;
  protocol::NMB block;
  protocol::LRB logon;
  ASSERT_TRUE(reader.Read(ignored) && reader.Read(block) && reader.Read(block, logon));
  EXPECT_EQ(logon.rights_text, "128,0,0,0");
  // With IP security off, the address outside the mask gets in again.
  rights.SetIPSecurity(false);
  EXPECT_EQ(Logon("ann", "password1", 1, "192.168.0.9").header.status_code,
            request_status::kSuccess);
}

}  // namespace
}  // namespace selvane
