/*
 * Tests how the request handler applies update requests. Each test builds an enciphered request
 * from a header, an addressed member block, an old/new value block and a terminator. It posts the
 * request through ProcessPostedRequest from one fixed address, then checks the reply's status, the
 * first block's code, any refusal reason and the last logged event. A shared fixture prepares a
 * service in a temporary folder under a fake clock, with one ready queue holding one task and
 * three users. A parameterised table drives every updatable member through four steps in a set
 * order: a missing right, a current-value mismatch, a refused value and the applied change.
 * Further tests cover IP security, event prefixes, repeating rules, rollback of multi-block
 * requests, bad addresses, own-password changes and task status moves.
 */
#include "server/request_handling.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string_view>
#include <variant>
#include <vector>

#include "crypto/md5_text.h"
#include "support/fake_clock.h"
#include "support/fake_process.h"
#include "support/log_lines.h"
#include "support/protocol_messages.h"
#include "support/registered_run.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace f = protocol::format;
// A folder of the fixture, in a case table made before the fixture is.
enum class Place { kTasks, kOther, kMissing, kData };
using Value = std::variant<int32_t, bool, std::string, Place>;
// Picks which value block Update writes. Each kind reads its own alternative of Value through
// std::get, so pairing kInteger with a string or kFlag with an int throws std::bad_variant_access
// instead of sending a request. kText and kRule both read strings.
enum class Kind { kInteger, kFlag, kText, kRule };

// A service with a queue holding one task, and three users: ann (administrator), sam
// (standard operator) and lim (every right but the one a test takes away).
class UpdateTest : public ::testing::Test {
 public:
  // Every test starts from the same layout: two folders, each holding the same two command files,
  // so either folder can serve as a queue or default task folder and run.bat or other.cmd can be
  // named as a task command in both.
  UpdateTest() {
    std::filesystem::create_directories(Tasks());
    std::filesystem::create_directories(Other());
    for (const char* name : {"run.bat", "other.cmd"}) {
      std::ofstream(Tasks() + "/" + name) << "exit 0";
      std::ofstream(Other() + "/" + name) << "exit 0";
    }
    // The application is activated before its queue manager and access rights are configured.
    app_.Activate(true);
    TOVNQueueManager& manager = app_.QueueManager();
    // The default task folder is set before AddQueue, and the table's default folder and queue
    // task folder cases both expect the Tasks folder as their current value.
    manager.SetDefaultTaskFolder(Tasks());
    manager.AddQueue();
    // The queue starts Ready, which the queue status case and the held-task checks take as the
    // value 1.
    manager.SelectedQueue()->SetStatus(queue_status::kReady);
    TaskSubmission s;
    s.queueId = 1;
    s.title = "Nightly";
    s.command = "run.bat";
    s.params = "-a";
    s.subIPV4 = "10.0.0.1";
    // This becomes task 1 of queue 1. The title, command and parameters set here are the current
    // values the task cases expect: "Nightly", "run.bat" and "-a".
    manager.AddTask(s);
    // All three users are added with the same trailing arguments. lim is an administrator, like
    // ann, so that removing a single named right in a test leaves lim lacking exactly that right.
    // The user numbers used in addresses follow this order: ann is 1 and sam is 2.
    TOVNAccessRights& rights = app_.AccessRights();
    rights.AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false, false, "password1");
    rights.AddUser("sam", "Sam Standard", UserProfile::kStandardOperator, false, false,
                   "password2");
    rights.AddUser("lim", "Lim Limited", UserProfile::kAdministrator, false, false, "password3");
    // Saves the configured service before any request is made.
    app_.Save(false);
  }

  // The folder helpers build paths under the temporary folder. Missing is never created, so it
  // serves as a folder value the setters can refuse. Data is the temporary folder itself.
  std::string Tasks() const { return folder_.File("tasks"); }
  std::string Other() const { return folder_.File("other"); }
  std::string Missing() const { return folder_.File("missing"); }
  std::string Data() const { return folder_.Path(); }

  // One update block; the reply's status, block code and URRB reason (empty for a UARB).
  struct Outcome {
    // Taken from the reply header. Stays 0 only if the reply cannot be read.
    int32_t status = 0;
    // The target number of the first reply block. Stays 0 when the reply has no such block, which
    // the bad-address test relies on.
    int32_t code = 0;
    // Filled only when the first reply block is a URRB; otherwise stays empty.
    std::string reason;
  };
  Outcome Update(const std::string& user, const std::string& password, uint16_t target,
                 int32_t first, int32_t second, int32_t item, Kind kind, const Value& seen,
                 const Value& wanted) {
    protocol::BlockWriter writer;
    // The header carries the user's name and password, so each request is authenticated as that
    // user.
    EXPECT_TRUE(writer.Write(testing::RequestHeader(user, password, f::kind::kUpdate, 2)));
    // The target selects system, user, queue, task or own-password handling. The URM that follows
    // addresses the member within that target.
    writer.Write(target, protocol::URM{first, second, item});
    switch (kind) {
      case Kind::kInteger:
        writer.Write(protocol::URIV{std::get<int32_t>(seen), std::get<int32_t>(wanted)});
        break;
      case Kind::kFlag:
        writer.Write(protocol::URBV{std::get<bool>(seen), std::get<bool>(wanted)});
        break;
      case Kind::kText:
        EXPECT_TRUE(writer.Write(
            protocol::URSV{std::get<std::string>(seen), std::get<std::string>(wanted)}));
        break;
      // Unlike the other kinds, the rule is built field by field before it is written, and its
      // Write result is checked.
      case Kind::kRule: {
        protocol::URRV rule;
        rule.old_value = std::get<std::string>(seen);
        rule.new_value = std::get<std::string>(wanted);
        EXPECT_TRUE(writer.Write(rule));
        break;
      }
    }
    // The terminator ends the block list. Without it the handler would read past the single
    // update.
    writer.Write(protocol::kTerminator);
    const auto answer =
        handler_.ProcessPostedRequest(protocol::EncipherMessage(writer.Body()), "10.1.2.3", "x");
    EXPECT_TRUE(answer.has_value());
    // ReadReply yields the reply header and the deciphered plain body, which is read again below
    // block by block.
    const testing::Reply reply = testing::ReadReply(answer->body);
    Outcome outcome;
    outcome.status = reply.header.status_code;
    protocol::BlockReader reader(reply.plain);
    protocol::ResponseHeader header;
    protocol::NMB block;
    // Any early return leaves code 0 and an empty reason: an unreadable header, no block at all,
    // or a terminator as the first block. A request that fails on its address therefore shows up
    // as code 0.
    if (!reader.Read(header) || !reader.Read(block) || block.IsTerminator()) return outcome;
    outcome.code = block.target;
    protocol::ReplyBlock answered;
    // The reader's error text is streamed in on failure so a malformed reply block shows why it
    // could not be decoded.
    EXPECT_TRUE(reader.ReadReplyBlock(block, answered)) << reader.Error();
    if (const auto* refused = std::get_if<protocol::URRB>(&answered))
      outcome.reason = refused->reason;
    return outcome;
  }

  // Rereads the whole event log from the data folder and takes the newest entry. At least one
  // event must already be logged, since back() on an empty vector is undefined. Each call reads
  // the log afresh, so two calls in one expression see the same file.
  testing::LoggedEvent LastEvent() { return testing::ReadLoggedEvents(folder_.Path()).back(); }

  // Members are built in declaration order. The clock is set first, the folder exists before the
  // application is given its path, and the handler is built from the finished application.
  // Reordering these would hand a later member an unconstructed one. The table's current task
  // trigger date and time equal these two numbers.
  testing::ScopedFakeClock clock_{20240131, 12000000};
  testing::ScopedTempFolder folder_;
  TOVNSelvaneScheduler app_{TOVNSelvaneScheduler::Program::kService, folder_.Path()};
  TRequestHandler handler_{app_, MonitorSettings{}};
};

// One row per updatable member, describing the full life of one update.
struct MemberCase {
  // The update target; the test derives the URM address and the rejection reply code from it.
  uint16_t target;
  int32_t item;
  // The right's name as SetRightByName accepts it; it is taken from lim before the first request.
  const char* right;
  Kind kind;
  // The four values go through Resolved before use, so a Place is replaced by a path string of the
  // fixture in which the case runs.
  Value current;  // a Place stands for that folder of the fixture
  Value wanted;
  std::optional<Value> refused;  // a value the setter refuses, when it can refuse any
  // Expected both as the URRB reason and as the ending of the logged event. MemberName also
  // derives the test's name from it.
  const char* mismatch;
  // Only read when refused is set. Rows with no refusable value hold nullptr here and 0 in
  // unableEvent.
  const char* unable;
  const char* changed;
  // Expected as the ending of the changed event, after " to ". For example, the base polling row
  // gives "System Base Polling Interval Changed From \"60\" to \"120\"".
  const char* renderedOld;  // nullptr: the texts themselves; "-": no values in the text
  const char* renderedNew;
  int32_t mismatchEvent;
  int32_t unableEvent;
  int32_t changedEvent;

  // Lets gtest print a failing parameter as just its target and item instead of dumping every
  // field.
  friend void PrintTo(const MemberCase& c, std::ostream* out) {
    *out << "target " << c.target << " item " << c.item;
  }
};

// Returns the string alternative, or an empty string for an int, bool or Place. The test uses it
// to build stale text values and the expected changed message. It must be called after Resolved,
// or a folder value would come back empty.
std::string Text(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return {};
}

// The member's name as a test name: its mismatch text up to " - ", letters and digits only.
std::string MemberName(const ::testing::TestParamInfo<MemberCase>& info) {
  // Example: "Queue Title - Current Value Mismatch - Update Rejected" cuts at the first " - " to
  // "Queue Title" and becomes "QueueTitle". Quotes, spaces and other punctuation are dropped
  // because gtest names may hold only letters, digits and underscores.
  const std::string_view text = info.param.mismatch;
  std::string name;
  for (const char c : text.substr(0, text.find(" - "))) {
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

// Each case runs on a fresh service.
class UpdateMembersTest : public UpdateTest, public ::testing::WithParamInterface<MemberCase> {
 public:
  // Every update member: its right, its mismatch, unable and changed texts and events, and the
  // values in its changed text.
  static std::vector<MemberCase> Cases() {
    // Rows of one target use the same first, second and reject values derived in the test. Rows
    // whose unable text is nullptr are all flags with no refused value.
    return {
        {20, 1, "Core Config", Kind::kInteger, Value{int32_t{60}}, Value{int32_t{120}},
         Value{int32_t{4}},
         "System Base Polling Interval - Current Value Mismatch - Update Rejected",
         "Unable to Reset System Base Polling Interval - Update Rejected",
         "System Base Polling Interval Changed From", "60", "120", 1280, 1290, 1210},
        {20, 2, "Core Config", Kind::kInteger, Value{int32_t{1}}, Value{int32_t{2}},
         Value{int32_t{21}},
         "System Maximum Concurrent Tasks - Current Value Mismatch - Update Rejected",
         "Unable to Reset System Maximum Concurrent Tasks - Update Rejected",
         "System Maximum Concurrent Tasks Changed From", "1", "2", 1281, 1291, 1211},
        {20, 3, "Core Config", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "System IP Address Security Option - Current Value Mismatch - Update Rejected",
         "Unable to Reset IP Security Option - Update Rejected",
         "System IP Address Security Option Changed From", "Off", "On", 1282, 1292, 1212},
        {20, 4, "Core Config", Kind::kInteger, Value{int32_t{60}}, Value{int32_t{90}},
         Value{int32_t{4}},
         "System Default Queue Polling Interval - Current Value Mismatch - Update Rejected",
         "Unable to Reset Default Queue Polling Interval - Update Rejected",
         "System Default Queue Polling Interval Changed From", "60", "90", 1283, 1293, 1213},
        {20, 5, "Core Config", Kind::kText, Value{Place::kTasks}, Value{Place::kOther},
         Value{Place::kMissing},
         "System Default Queue \"Exe\" Folder - Current Value Mismatch - Update Rejected",
         "Unable to Reset Default Queue \"Exe\" Folder - Update Rejected",
         "Default Queue Exe Folder Changed From", nullptr, nullptr, 1284, 1294, 1214},
        {20, 6, "Core Config", Kind::kInteger, Value{int32_t{3}}, Value{int32_t{5}},
         Value{int32_t{11}},
         "Configuration Backup File Cycle - Current Value Mismatch - Update Rejected",
         "Unable to Reset Configuration Backup File Cycle - Update Rejected",
         "Configuration Backup File Cycle Changed From", "3", "5", 1285, 1295, 1215},
        {20, 7, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "Configuration Backup On Startup Option - Current Value Mismatch - Update Rejected",
         "Unable to Reset Configuration Backup On Startup Option - Update Rejected",
         "Configuration Backup On Startup Option Changed From", "On", "Off", 1286, 1296, 1216},
        {20, 8, "Core Config", Kind::kText, Value{Place::kData}, Value{Place::kOther},
         Value{Place::kMissing},
         "Configuration Backup Folder - Current Value Mismatch - Update Rejected",
         "Unable to Reset Configuration Backup Folder - Update Rejected",
         "Configuration Backup Folder Changed From", nullptr, nullptr, 1287, 1297, 1217},
        {20, 9, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "Security Event Logging Option - Current Value Mismatch - Update Rejected", nullptr,
         "Security Event Logging Option Changed From", "On", "Off", 1288, 0, 1218},
        {20, 10, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "Program Exception Event Logging Option - Current Value Mismatch - Update Rejected",
         nullptr, "Program Exception Event Logging Option Changed From", "On", "Off", 1288, 0,
         1218},
        {20, 11, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "Core Configuration Event Logging Option - Current Value Mismatch - Update Rejected",
         nullptr, "Core Configuration Event Logging Option Changed From", "On", "Off", 1288, 0,
         1218},
        {20, 12, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "User Logon Event Logging Option - Current Value Mismatch - Update Rejected", nullptr,
         "User Logon Event Logging Option Changed From", "On", "Off", 1288, 0, 1218},
        {20, 13, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "Task \"Significant Change\" Event Logging Option - Current Value Mismatch - Update "
         "Rejected",
         nullptr, "Task \"Significant Change\" Event Logging Option Changed From", "On", "Off",
         1288, 0, 1218},
        {20, 14, "Core Config", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "Http Update Request Event Logging Option - Current Value Mismatch - Update Rejected",
         nullptr, "Http Update Request Event Logging Option Changed From", "Off", "On", 1288, 0,
         1218},
        {20, 15, "Core Config", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "Http Message Trace Logging Option - Current Value Mismatch - Update Rejected", nullptr,
         "Http Message Tracec Logging Option Changed From", "Off", "On", 1288, 0, 1218},
        {20, 16, "Core Config", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "Batch Task Submission Event Logging Option - Current Value Mismatch - Update Rejected",
         nullptr, "Batch Task Submission Event Logging Option Changed From", "Off", "On", 1288, 0,
         1218},
        {20, 17, "Core Config", Kind::kInteger, Value{int32_t{300}}, Value{int32_t{60}},
         Value{int32_t{0}},
         "System Startup Delay Interval - Current Value Mismatch - Update Rejected",
         "Unable to Reset System Startup Delay Interval - Update Rejected",
         "System Startup Delay Interval Interval Changed From", "300", "60", 1283, 1293, 1213},
        {20, 20, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "Purge Completed Tasks Option - Current Value Mismatch - Update Rejected", nullptr,
         "Purge Completed Tasks Option Changed From", "On", "Off", 1289, 0, 1219},
        {20, 21, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "Purge Completed Tasks Automatically Option - Current Value Mismatch - Update Rejected",
         nullptr, "Purge Completed Tasks Automatically Option Changed From", "On", "Off", 1289, 0,
         1219},
        {20, 22, "Core Config", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "Auto Purge At End Of Each Task Execution Option - Current Value Mismatch - Update "
         "Rejected",
         nullptr, "Auto PUrge At End Of Each Task Execution Option Changed From", "On", "Off", 1289,
         0, 1219},
        {20, 23, "Core Config", Kind::kInteger, Value{int32_t{12000000}}, Value{int32_t{23000000}},
         Value{int32_t{24000000}},
         "Auto Purge Time Of Day - Current Value Mismatch - Update Rejected",
         "Unable to Reset Auto Purge Time Of Day - Update Rejected",
         "Auto Purge Time Of Date Changed From", "12:00:00", "23:00:00", 1289, 1299, 1219},
        {20, 24, "Core Config", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "Archive Purged Tasks Option - Current Value Mismatch - Update Rejected", nullptr,
         "Archive Purged Tasks Option Changed From", "Off", "On", 1289, 0, 1219},
        {20, 25, "Core Config", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "Protect Completed Tasks Basis Option - Current Value Mismatch - Update Rejected", nullptr,
         "Protect Completed Tasks Basis Option Changed From", "Task", "Day", 1289, 0, 1219},
        {20, 26, "Core Config", Kind::kInteger, Value{int32_t{3}}, Value{int32_t{5}},
         Value{int32_t{1000}},
         "Aborted Task Purge Protect - Current Value Mismatch - Update Rejected",
         "Unable to Reset Aborted Task Purge Protect - Update Rejected",
         "Aborted Task Purge Protect Value Changed From", "3", "5", 1289, 1299, 1219},
        {20, 27, "Core Config", Kind::kInteger, Value{int32_t{3}}, Value{int32_t{5}},
         Value{int32_t{1000}},
         "Cancelled Task Purge Protect - Current Value Mismatch - Update Rejected",
         "Unable to Reset Cancelled Task Purge Protect - Update Rejected",
         "Cancelled Task Purge Protect Value Changed From", "3", "5", 1289, 1299, 1219},
        {20, 28, "Core Config", Kind::kInteger, Value{int32_t{3}}, Value{int32_t{5}},
         Value{int32_t{1000}},
         "Completed Task Purge Protect - Current Value Mismatch - Update Rejected",
         "Unable to Reset Completed Task Purge Protect - Update Rejected",
         "Completed Task Purge Protect Value Changed From", "3", "5", 1289, 1299, 1219},
        {20, 29, "Core Config", Kind::kInteger, Value{int32_t{3}}, Value{int32_t{5}},
         Value{int32_t{1000}},
         "Failed Task Purge Protect - Current Value Mismatch - Update Rejected",
         "Unable to Reset Failed Task Purge Protect - Update Rejected",
         "Failed Task Purge Protect Value Changed From", "3", "5", 1289, 1299, 1219},
        {23, 51, "Queue Status", Kind::kInteger, Value{int32_t{1}}, Value{int32_t{2}},
         Value{int32_t{9}}, "Queue Status - Current Value Mismatch - Update Rejected",
         "Unable to Reset Queue Status - Update Rejected", "Queue Status Changed From", "Ready",
         "Held", 1250, 1255, 1225},
        {23, 52, "Queue Config", Kind::kText, Value{std::string("Queue # 1")},
         Value{std::string("Night Jobs")}, Value{std::string("x")},
         "Queue Title - Current Value Mismatch - Update Rejected",
         "Unable to Reset Queue Title - Update Rejected", "Queue Title Changed From", nullptr,
         nullptr, 1251, 1256, 1226},
        {23, 53, "Queue Config", Kind::kText, Value{Place::kTasks}, Value{Place::kOther},
         Value{Place::kMissing}, "Queue Task Folder - Current Value Mismatch - Update Rejected",
         "Unable to Reset Queue Task Folder - Update Rejected", "Queue Exe Folder Changed From",
         nullptr, nullptr, 1252, 1257, 1227},
        {23, 54, "Queue Config", Kind::kInteger, Value{int32_t{60}}, Value{int32_t{120}},
         Value{int32_t{4}}, "Queue Polling Interval - Current Value Mismatch - Update Rejected",
         "Unable to Reset Queue Polling Interval - Update Rejected", "Queue Polling Frequency From",
         "60", "120", 1253, 1258, 1228},
        {23, 56, "Queue Config", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "Queue Processing Type - Current Value Mismatch - Update Rejected",
         "Unable to Reset Queue Processing Type - Update Rejected",
         "Queue Processing Type Changed From", "Standard", "Shared", 1254, 1259, 1229},
        {21, 202, "User Rights", Kind::kText, Value{std::string("Sam Standard")},
         Value{std::string("Samuel S")}, Value{std::string("x")},
         "User Title - Current Value Mismatch - Update Rejected",
         "Unable to Reset User Title - Update Rejected", "User Title Changed From", nullptr,
         nullptr, 1260, 1270, 1220},
        {21, 203, "User Rights", Kind::kText, Value{std::string(Md5HexText("password2"))},
         Value{std::string(Md5HexText("newpass99"))}, Value{std::string("abc")},
         "User Password - Current Value Mismatch - Update Rejected",
         "Unable to Reset User Password - Update Rejected", "User Password Has Been Changed", "-",
         "-", 1261, 1271, 1221},
        {21, 204, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"Force New Password\" Status - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"Force New Password\" Status - Update Rejected",
         "Force New Password Changed From", "Off", "On", 1262, 1272, 1222},
        {21, 205, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User Deleted Status - Current Value Mismatch - Update Rejected",
         "Unable to Reset User Deleted Status - Update Rejected",
         "User Deleted Status Changed From", "Off", "On", 1263, 1273, 1223},
        {21, 206, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"Core Configuration\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"Core Configuration\" Access Right - Update Rejected",
         "User Core Config Update Right Changed From", "Off", "On", 1264, 1274, 1224},
        {21, 207, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"User Rights\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"User Rights\" Access Right - Update Rejected",
         "User \"User Rights Update\" Right Changed From", "Off", "On", 1264, 1274, 1224},
        {21, 208, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"IP Address Rights\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"IP Address Rights\" Access Right - Update Rejected",
         "User IP Address Rights Update Right Changed From", "Off", "On", 1264, 1274, 1224},
        {21, 209, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"Queue Configuration\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"Queue Configuration\" Access Right - Update Rejected",
         "User Queue Config Update Right Changed From", "Off", "On", 1264, 1274, 1224},
        {21, 200, "User Rights", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "User \"Queue Operational Status\" Access Right - Current Value Mismatch - Update "
         "Rejected",
         "Unable to Reset User \"Queue Operational Status\" Access Right - Update Rejected",
         "User Queue Status Update Right Changed From", "On", "Off", 1264, 1274, 1224},
        {21, 211, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"Task Configuration\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"Task Configuration\" Access Right - Update Rejected",
         "User Task Config Update Right Changed From", "Off", "On", 1264, 1274, 1224},
        {21, 212, "User Rights", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "User \"Schedule New Task\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"Schedule New Task\" Access Right - Update Rejected",
         "User Task Schedule Right Changed From", "On", "Off", 1264, 1274, 1224},
        {21, 213, "User Rights", Kind::kFlag, Value{true}, Value{false}, std::nullopt,
         "User \"Task Status\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"Task Status\" Access Right - Update Rejected",
         "User Task Status Update Right Changed From", "On", "Off", 1264, 1274, 1224},
        {21, 214, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"Cancel Scheduled Task\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"Cancel Scheduled Task\" Access Right - Update Rejected",
         "User Task Cancel Right Changed From", "Off", "On", 1264, 1274, 1224},
        {21, 215, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"Abort Executing Task\" Access Right - Current Value Mismatch - Update Rejected",
         "Unable to Reset User \"Abort Executing Task\" Access Right - Update Rejected",
         "User Task Abort Right Changed From", "Off", "On", 1267, 1274, 1224},
        {21, 216, "User Rights", Kind::kFlag, Value{false}, Value{true}, std::nullopt,
         "User \"Manual Completed Task Purge\" Access Right - Current Value Mismatch - Update "
         "Rejected",
         "Unable to Reset User \"Manual Completed Task Purge\" Access Right - Update Rejected",
         "User Purge Tasks Right Changed From", "Off", "On", 1264, 1274, 1224},
        {24, 101, "Task Config", Kind::kText, Value{std::string("Nightly")},
         Value{std::string("Nightly run")}, Value{std::string("x")},
         "Task Title - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Title - Update Rejected", "Task Title Changed From", nullptr,
         nullptr, 1281, 1291, 1211},
        {24, 104, "Task Config", Kind::kText, Value{std::string("run.bat")},
         Value{std::string("other.cmd")}, Value{std::string("x.txt")},
         "Task Command Name - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Command Name - Update Rejected", "Task Command File Changed From",
         nullptr, nullptr, 1282, 1292, 1212},
        {24, 105, "Task Config", Kind::kText, Value{std::string("-a")}, Value{std::string("-b")},
         Value{std::string("bad\x01")},
         "Task Parameters - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Parameters - Update Rejected", "Task Parameters Changed From",
         nullptr, nullptr, 1283, 1293, 1213},
        {24, 106, "Task Config", Kind::kInteger, Value{int32_t{5}}, Value{int32_t{2}},
         Value{int32_t{10}}, "Task Priority - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Priority - Update Rejected", "Task Priority Changed From", "5", "2",
         1284, 1294, 1214},
        {24, 109, "Task Config", Kind::kInteger, Value{int32_t{20240131}}, Value{int32_t{20240215}},
         Value{int32_t{20240230}}, "Task Trigger Date - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Trigger Date - Update Rejected", "Task Trigger Date Changed From",
         "Jan 31, 2024", "Feb 15, 2024", 1285, 1295, 1215},
        {24, 110, "Task Config", Kind::kInteger, Value{int32_t{12000000}}, Value{int32_t{13300000}},
         Value{int32_t{25000000}}, "Task Trigger Time - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Trigger Time - Update Rejected", "Task Trigger Time Changed From",
         "12:00:00", "13:30:00", 1286, 1296, 1216},
        {24, 111, "Task Config", Kind::kText, Value{std::string("")},
         Value{std::string("/tmp/flag")}, Value{std::string("bad\x01")},
         "Task Trigger Path - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Trigger Path - Update Rejected", "Task Trigger Path Changed From",
         nullptr, nullptr, 1287, 1297, 1217},
        {24, 112, "Task Config", Kind::kRule, Value{std::string("F;T;0;0;0;0,0,0,0;")},
         Value{std::string("T;T;5;4;0;0,0,0,0;")}, Value{std::string("T;T;0;4;0;0,0,0,0;")},
         "Task Repeating Status - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Repeating Status - Update Rejected",
         "Task Repeating Status Changed From", nullptr, nullptr, 1288, 1298, 1218},
        {24, 140, "Task Config", Kind::kInteger, Value{int32_t{0}}, Value{int32_t{5400}},
         Value{int32_t{-1}}, "Task Time Limit - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Time Limit - Update Rejected", "Task Time Limit Changed From", "0s",
         "1h30m", 1230, 1234, 1240},
        {24, 141, "Task Config", Kind::kInteger, Value{int32_t{0}}, Value{int32_t{3}},
         Value{int32_t{11}}, "Task Retries - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Retries - Update Rejected", "Task Retries Changed From", "0", "3",
         1231, 1235, 1241},
        {24, 142, "Task Config", Kind::kInteger, Value{int32_t{0}}, Value{int32_t{30}},
         Value{int32_t{86401}}, "Task Retry Delay - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Retry Delay - Update Rejected", "Task Retry Delay Changed From",
         "0s", "30s", 1232, 1236, 1242},
        // Task 2 is added for this case; the task itself is refused.
        {24, 143, "Task Config", Kind::kText, Value{std::string("")}, Value{std::string("1:2")},
         Value{std::string("1:1")}, "Task Waits For - Current Value Mismatch - Update Rejected",
         "Unable to Reset Task Waits For - Update Rejected\r\n\nAfter Names The Task Itself",
         "Task Waits For Changed From", nullptr, nullptr, 1233, 1237, 1243},
    };
  }

  // Maps a Place to the matching folder of this fixture instance and leaves any other value
  // unchanged. This is needed because Cases() is static and is built before any fixture, so it
  // cannot hold the temporary paths itself.
  Value Resolved(const Value& value) const {
    const auto* place = std::get_if<Place>(&value);
    if (place == nullptr) return value;
    switch (*place) {
      case Place::kTasks:
        return Tasks();
      case Place::kOther:
        return Other();
      case Place::kMissing:
        return Missing();
      case Place::kData:
        return Data();
    }
    return value;
  }
};

// The steps run in a fixed order on one service. The refusal, mismatch and refused-value steps
// must all leave the member unchanged, because the last step again sends c.current as the seen
// value and expects it to be applied.
TEST_P(UpdateMembersTest, EveryMember) {
  MemberCase c = GetParam();
  c.current = Resolved(c.current);
  c.wanted = Resolved(c.wanted);
  if (c.refused) c.refused = Resolved(*c.refused);
  // The URM address comes from the target. Users are addressed by user number, so first is 2 for
  // sam. The system uses 0, and queue and task rows use queue 1. second is task 1 only for task
  // rows. reject is the block code of a refusal, and 900 more is the code of success.
  const bool user = c.target == f::target::kUpdateUser;
  const bool task = c.target == f::target::kUpdateTask;
  const int32_t first = user ? 2 : (c.target == f::target::kUpdateSystem ? 0 : 1);
  const int32_t second = task ? 1 : 0;
  const int32_t reject = c.target == f::target::kUpdateSystem ? f::reply_code::kSystemRejected
                         : user                               ? f::reply_code::kUserRejected
                         : task                               ? f::reply_code::kTaskRejected
                                                              : f::reply_code::kQueueRejected;
  if (c.target == f::target::kUpdateSystem && c.item == 3) {
    // IP address security is switched on only while a mask admits the requester.
    ASSERT_TRUE(app_.AccessRights().AddAddress("10.1.*.*", "Office"));
    app_.AccessRights().CurrentAddress()->AddressRights.SetFromText("255,224,0,0");
  }
  // The waits-for row's wanted value names a second task, so one is submitted first. The assertion
  // prints the manager's result text if the submission is refused.
  if (c.item == 143) {
    TaskSubmission s;
    s.queueId = 1;
    s.title = "Second";
    s.command = "run.bat";
    s.subIPV4 = "10.0.0.1";
    ASSERT_TRUE(app_.QueueManager().AddTask(s)) << app_.QueueManager().ResultText();
  }
  // Only the queue task folder row disables the queue. The queue status row therefore still sees
  // Ready as its current value of 1.
  if (c.item == 53) {
    ASSERT_TRUE(app_.QueueManager().SelectQueueById(1));
    app_.QueueManager().SelectedQueue()->SetStatus(queue_status::kDisabled);
  }

  // Without the right: refused, and the request fails.
  ASSERT_TRUE(app_.AccessRights().FindUser("lim"));
  // FindUser makes lim the current user, so the right is removed from lim only.
  app_.AccessRights().CurrentUser()->UserRights.SetRightByName(c.right, false);
  auto outcome =
      Update("lim", "password3", c.target, first, second, c.item, c.kind, c.current, c.wanted);
  // A missing right fails the whole request, yet a reply block still carries the target's
  // rejection code and the rights reason.
  EXPECT_EQ(outcome.status, request_status::kUpdateFailed);
  EXPECT_EQ(outcome.code, reject);
  EXPECT_EQ(outcome.reason, "Inadequate User Access Rights - update attempt rejected");

  // A value the client did not see: mismatch.
  const Value stale = c.kind == Kind::kFlag
                          ? Value{!std::get<bool>(c.current)}
                          : (c.kind == Kind::kInteger ? Value{std::get<int32_t>(c.current) + 7}
                                                      : Value{Text(c.current) + "x"});
  outcome = Update("ann", "password1", c.target, first, second, c.item, c.kind, stale, c.wanted);
  // Unlike the rights refusal, a mismatch leaves the request status at success: only the block is
  // rejected, and it is logged under the row's mismatch event.
  EXPECT_EQ(outcome.status, request_status::kSuccess);
  EXPECT_EQ(outcome.code, reject);
  EXPECT_EQ(outcome.reason, c.mismatch);
  EXPECT_EQ(LastEvent().number, c.mismatchEvent);
  EXPECT_TRUE(LastEvent().message.ends_with(c.mismatch));

  // A value the setter refuses.
  if (c.refused) {
    outcome =
        Update("ann", "password1", c.target, first, second, c.item, c.kind, c.current, *c.refused);
    EXPECT_EQ(outcome.status, request_status::kSuccess);
    EXPECT_EQ(outcome.code, reject);
    // The check is starts_with because a setter may append its own reason after the unable text,
    // as the waits-for row and the repeating-rule test show.
    EXPECT_TRUE(outcome.reason.starts_with(c.unable)) << outcome.reason;
    EXPECT_EQ(LastEvent().number, c.unableEvent);
  }

  // Applied.
  outcome =
      Update("ann", "password1", c.target, first, second, c.item, c.kind, c.current, c.wanted);
  EXPECT_EQ(outcome.status, request_status::kSuccess);
  // Example: a system row rejects with 120 and succeeds with 1020. A success block carries no
  // reason.
  EXPECT_EQ(outcome.code, reject + 900);
  EXPECT_EQ(outcome.reason, "");
  std::string changed = c.changed;
  // Without rendered texts the changed line quotes the raw old and new strings. The "-" rows log
  // no values at all: the password row logs only "User Password Has Been Changed". The event may
  // begin with a prefix such as "Queue # 1 : ", which is why the check uses ends_with.
  if (c.renderedOld == nullptr) {
    changed += " \"" + Text(c.current) + "\" to \"" + Text(c.wanted) + "\"";
  } else if (std::string(c.renderedOld) != "-") {
    changed += std::string(" \"") + c.renderedOld + "\" to \"" + c.renderedNew + "\"";
  }
  // Switching the core audit log off leaves its own change unlogged.
  if (c.item != 11) {
    EXPECT_EQ(LastEvent().number, c.changedEvent);
    EXPECT_TRUE(LastEvent().message.ends_with(changed)) << LastEvent().message;
  }
}

// The empty prefix gives test names made of the suite name and MemberName's result alone.
INSTANTIATE_TEST_SUITE_P(, UpdateMembersTest, ::testing::ValuesIn(UpdateMembersTest::Cases()),
                         MemberName);

// Switching IP security on must leave the requester with an address mask that both matches it and
// carries the right to maintain users. The requester can always switch it off.
TEST_F(UpdateTest, IPSecurityIsNotSwitchedOnAgainstTheRequester) {
  TOVNAccessRights& rights = app_.AccessRights();
  const std::string refusal =
      "Unable to Reset IP Security Option - Update Rejected\r\n\nNo IP Address Mask Admits Your "
      "Address With The \"User Rights\" Right";
  // ann claims the option is off and asks for on, using the system item 3 address.
  auto switchOn = [&] {
    return Update("ann", "password1", 20, 0, 0, 3, Kind::kFlag, Value{false}, Value{true});
  };
  // No mask at all, then a mask for the address without the right to maintain users: switching
  // on would lock the requester out with no way back.
  auto outcome = switchOn();
  // 120 is the system rejection code; 1020 below is the same code plus 900 for success.
  EXPECT_EQ(outcome.code, 120);
  EXPECT_EQ(outcome.reason, refusal);
  ASSERT_TRUE(rights.AddAddress("10.1.*.*", "Office"));
  TOVNAddressRights* office = rights.CurrentAddress();
  office->AddressRights.SetFromText("128,0,0,0");  // Core Config only
  ASSERT_TRUE(rights.AddAddress("192.168.*.*", "Elsewhere"));
  rights.CurrentAddress()->AddressRights.SetFromText("255,224,0,0");
  outcome = switchOn();
  EXPECT_EQ(outcome.reason, refusal);
  // The refused switch leaves the option off and logs 1292, the unable event the table gives for
  // this member.
  EXPECT_FALSE(rights.IPSecurity.Value);
  EXPECT_EQ(LastEvent().number, 1292);

  // The office pointer kept from before the second AddAddress is used here, since the current
  // address is now Elsewhere.
  office->AddressRights.SetFromText("255,224,0,0");
  EXPECT_EQ(switchOn().code, 1020);
  EXPECT_TRUE(rights.IPSecurity.Value);
  // The requester can still switch it off again.
  EXPECT_EQ(Update("ann", "password1", 20, 0, 0, 3, Kind::kFlag, Value{true}, Value{false}).code,
            1020);
}

// Checks that a change is applied once, and which category and prefix each kind of event carries.
TEST_F(UpdateTest, PrefixesCategoriesAndTheRepeatedRequest) {
  // The change is applied and the queue manager's BaseScan reads the new 120.
  auto outcome = Update("ann", "password1", 20, 0, 0, 1, Kind::kInteger, int32_t{60}, int32_t{120});
  EXPECT_EQ(outcome.code, 1020);
  EXPECT_EQ(app_.QueueManager().BaseScan.Value, 120);
  // Resending the same request now fails its check, because its seen value of 60 no longer matches
  // 120. A repeated request is reported as a mismatch, not applied twice.
  outcome = Update("ann", "password1", 20, 0, 0, 1, Kind::kInteger, int32_t{60}, int32_t{120});
  EXPECT_EQ(outcome.status, request_status::kSuccess);
  EXPECT_EQ(outcome.reason,
            "System Base Polling Interval - Current Value Mismatch - Update Rejected");
  Update("ann", "password1", 23, 1, 0, 52, Kind::kText, std::string("Queue # 1"),
         std::string("Night Jobs"));
  // Queue, user and task changes are logged with categories 3, 4 and 5. Their messages begin with
  // "Queue # 1 : ", "User = sam : " and "Task # 1 : ".
  EXPECT_EQ(LastEvent().category, 3);
  EXPECT_EQ(LastEvent().message,
            "Queue # 1 : Queue Title Changed From \"Queue # 1\" to \"Night Jobs\"");
  Update("ann", "password1", 21, 2, 0, 202, Kind::kText, std::string("Sam Standard"),
         std::string("Samuel S"));
  EXPECT_EQ(LastEvent().category, 4);
  EXPECT_EQ(LastEvent().message,
            "User = sam : User Title Changed From \"Sam Standard\" to \"Samuel S\"");
  Update("ann", "password1", 24, 1, 1, 106, Kind::kInteger, int32_t{5}, int32_t{2});
  EXPECT_EQ(LastEvent().category, 5);
  EXPECT_EQ(LastEvent().message, "Task # 1 : Task Priority Changed From \"5\" to \"2\"");
}

// A repeating rule that cannot be followed is refused with the member's unable text and the
// reason; the task keeps its rule.
TEST_F(UpdateTest, RepeatingRuleThatCannotBeFollowedIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    const char* rule;
    const char* reason;
  };
  // Each rule is sent against the same stored rule. Every refusal leaves the task unchanged, so
  // all passes start from the same state.
  const Case cases[] = {
      {"no units", "T;T;0;0;0;0,0,0,0;", "No Repeat Unit Selected"},
      {"no units with a frequency and days", "T;F;5;0;62;192,0,0,0;", "No Repeat Unit Selected"},
      {"days, frequency 0", "T;T;0;2;0;0,0,0,0;", "Repeating Frequency Not Specified"},
      {"seconds from the end, frequency 0", "T;F;0;5;62;0,0,0,0;",
       "Repeating Frequency Not Specified"},
      {"weekly without days", "T;T;3;7;0;192,0,0,0;", "No Day(s) Selected For Weekly Repeat"},
      {"weekly on index 0 only", "T;T;0;7;128;0,0,0,0;", "No Day(s) Selected For Weekly Repeat"},
      {"monthly without days", "T;T;0;6;62;0,0,0,0;", "No Day(s) Selected For Monthly Repeat"},
  };
  const std::string stored = "F;T;0;0;0;0,0,0,0;";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome =
        Update("ann", "password1", 24, 1, 1, 112, Kind::kRule, stored, std::string(c.rule));
    EXPECT_EQ(outcome.status, request_status::kSuccess);
    // 124 is the task rejection code. The reason is the unable text, then "\r\n\n", then the
    // setter's reason.
    EXPECT_EQ(outcome.code, 124);
    const std::string refusal =
        std::string("Unable to Reset Task Repeating Status - Update Rejected\r\n\n") + c.reason;
    EXPECT_EQ(outcome.reason, refusal);
    EXPECT_EQ(LastEvent().number, 1298);
    // The event carries the same text, its line breaks written as blanks.
    EXPECT_TRUE(LastEvent().message.starts_with(
        "Task # 1 : Unable to Reset Task Repeating Status - Update Rejected"));
    EXPECT_TRUE(LastEvent().message.ends_with(c.reason)) << LastEvent().message;
    // The queue and task are selected again on each pass before the task is inspected, instead of
    // relying on a selection left by the handler.
    ASSERT_TRUE(app_.QueueManager().SelectQueueById(1));
    ASSERT_TRUE(app_.QueueManager().SelectedQueue()->SelectTaskById(1));
    const TOVNTaskDetails& task = *app_.QueueManager().SelectedQueue()->SelectedTask();
    EXPECT_FALSE(task.Repeat.Value);
    // Besides keeping Repeat off, the refused update must leave the task unmarked as modified.
    EXPECT_FALSE(task.IsModified());
  }
  // The same rules without repeating are taken.
  const auto outcome = Update("ann", "password1", 24, 1, 1, 112, Kind::kRule, stored,
                              std::string("F;T;0;0;0;0,0,0,0;"));
  // Here the new rule equals the stored one, and it is still applied with the success code 1024.
  EXPECT_EQ(outcome.code, 1024) << outcome.reason;
}

// A store may hold a rule that cannot be followed. A request that replaces it and then fails
// takes its change back: the stored rule is put back as it was, not refused.
TEST_F(UpdateTest, AFailedRequestPutsAStoredRuleBackEvenOneThatCannotBeFollowed) {
  // A reference to the task is kept so it can be inspected after the request without selecting it
  // again.
  ASSERT_TRUE(app_.QueueManager().SelectQueueById(1));
  TOVNQueueDetails& queue = *app_.QueueManager().SelectedQueue();
  ASSERT_TRUE(queue.SelectTaskById(1));
  TOVNTaskDetails& task = *queue.SelectedTask();
  // RestoreRepeat accepts a repeating rule with no units, a rule the update setter refuses.
  // app_.Save then saves it.
  ASSERT_TRUE(task.RestoreRepeat({.repeat = true, .units = repeat_units::kNone}));
  app_.Save(false);
  ASSERT_TRUE(app_.AccessRights().FindUser("lim"));
  // lim loses Core Config, so the request's second block is refused after the first has been
  // handled.
  app_.AccessRights().CurrentUser()->UserRights.SetRightByName("Core Config", false);

  protocol::BlockWriter writer;
  ASSERT_TRUE(writer.Write(testing::RequestHeader("lim", "password3", f::kind::kUpdate, 2)));
  writer.Write(f::target::kUpdateTask, protocol::URM{1, 1, 112});
  protocol::URRV rule;
  rule.old_value = "T;T;0;0;0;0,0,0,0;";
  rule.new_value = "T;T;2;3;0;0,0,0,0;";
  ASSERT_TRUE(writer.Write(rule));
  writer.Write(f::target::kUpdateSystem, protocol::URM{0, 0, 1});  // "Core Config": not held
  writer.Write(protocol::URIV{60, 120});
  writer.Write(protocol::kTerminator);
  const auto answer =
      handler_.ProcessPostedRequest(protocol::EncipherMessage(writer.Body()), "10.1.2.3", "x");
  const testing::Reply reply = testing::ReadReply(answer->body);
  // The whole request fails, and the task is back to repeating with no units. Its RepeatFault
  // still names the missing unit, so the rule was restored as stored, not run through the setter's
  // checks.
  EXPECT_EQ(reply.header.status_code, request_status::kUpdateFailed);
  EXPECT_TRUE(task.Repeat.Value);
  EXPECT_EQ(task.RepUnits.Value, repeat_units::kNone);
  EXPECT_EQ(task.RepeatFault(), "No Repeat Unit Selected");
}

// Each address that names no member fails the request with no reply block, so Outcome keeps code
// 0.
TEST_F(UpdateTest, BadAddressesFailTheRequest) {
  struct Case {
    const char* name;
    uint16_t target;
    int32_t first, second, item;
  };
  const Case cases[] = {
      {"system with a number", 20, 1, 0, 1},
      {"unknown system item", 20, 0, 0, 18},
      {"missing queue", 23, 9, 0, 52},
      {"missing user", 21, 77, 0, 202},
      {"task of another queue", 24, 1, 99, 101},
      {"unknown target", 22, 0, 0, 1},
      {"own password, other item", 25, 1, 0, 202},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A text value block is sent in every case, even where the item takes an integer.
    const auto outcome = Update("ann", "password1", c.target, c.first, c.second, c.item,
                                Kind::kText, std::string("a"), std::string("b"));
    EXPECT_EQ(outcome.status, request_status::kUpdateFailed);
    EXPECT_EQ(outcome.code, 0);  // no reply block
  }
}

// Target 25 changes only the acting user's own password, and it needs no "User Rights". The seen
// value is the hex MD5 of the current password.
TEST_F(UpdateTest, OwnPasswordOnlyForTheActingUser) {
  const std::string oldHash = Md5HexText("password2");
  const std::string newHash = Md5HexText("brand-new-1");
  // sam lacks "User Rights": through target 21 refused, through 25 on his own record allowed.
  auto outcome = Update("sam", "password2", 21, 2, 0, 203, Kind::kText, oldHash, newHash);
  EXPECT_EQ(outcome.status, request_status::kUpdateFailed);
  // Through target 25, address 1 is ann's record, which sam may not change. The request fails with
  // the rights reason.
  outcome = Update("sam", "password2", 25, 1, 0, 203, Kind::kText, Md5HexText("password1"),
                   newHash);  // ann's record
  EXPECT_EQ(outcome.status, request_status::kUpdateFailed);
  EXPECT_EQ(outcome.reason, "Inadequate User Access Rights - update attempt rejected");
  outcome = Update("sam", "password2", 25, 2, 0, 203, Kind::kText, oldHash, newHash);
  EXPECT_EQ(outcome.status, request_status::kSuccess);
  // Target 25 succeeds with 1021, the same code as a user-target success. The event names no
  // values.
  EXPECT_EQ(outcome.code, 1021);
  EXPECT_EQ(LastEvent().message, "User = sam : User Password Has Been Changed");
  ASSERT_TRUE(app_.AccessRights().FindUser("sam"));
  EXPECT_EQ(app_.AccessRights().CurrentUser()->PasswordHash.Value, newHash);
}

// Walks task 1's status through hold, mismatch, a refused abort and a cancel, and checks which
// right and event each step uses.
TEST_F(UpdateTest, TaskStatusCancelAbortAndHold) {
  // Cancel needs "Cancel Task", not "Task Status".
  ASSERT_TRUE(app_.AccessRights().FindUser("lim"));
  app_.AccessRights().CurrentUser()->UserRights.SetRightByName("Cancel Task", false);
  // Moving from Ready (1) to 4 is a cancel, which lim no longer has the right for. Moving from 1
  // to 2 is a hold, and lim is still allowed it.
  auto outcome = Update("lim", "password3", 24, 1, 1, 103, Kind::kInteger, int32_t{1}, int32_t{4});
  EXPECT_EQ(outcome.status, request_status::kUpdateFailed);
  outcome = Update("lim", "password3", 24, 1, 1, 103, Kind::kInteger, int32_t{1}, int32_t{2});
  EXPECT_EQ(outcome.code, 1024);
  EXPECT_EQ(LastEvent().message, "Task # 1 : Task Status Changed From \"Ready\" to \"Held\"");
  // The task is now Held (2), so a seen value of 1 is stale and is logged as event 1280.
  outcome = Update("ann", "password1", 24, 1, 1, 103, Kind::kInteger, int32_t{1}, int32_t{1});
  EXPECT_EQ(outcome.reason, "Task Status - Current Value Mismatch - Update Rejected");
  EXPECT_EQ(LastEvent().number, 1280);
  // From Held, a move to 6 is refused as an abort, with event 1290.
  outcome = Update("ann", "password1", 24, 1, 1, 103, Kind::kInteger, int32_t{2}, int32_t{6});
  EXPECT_EQ(outcome.reason, "Unable to Abort Task - Update Rejected");
  EXPECT_EQ(LastEvent().number, 1290);
  // From Held, a cancel is applied. It logs "Task Cancelled" rather than a changed-from line.
  outcome = Update("ann", "password1", 24, 1, 1, 103, Kind::kInteger, int32_t{2}, int32_t{4});
  EXPECT_EQ(outcome.code, 1024);
  EXPECT_EQ(LastEvent().message, "Task # 1 : Task Cancelled");
  EXPECT_EQ(LastEvent().number, 1210);
}

// A run the host registers only now (a cluster job whose submission was under way) is
// registered before the abort is compared and made, so it is aborted, not refused.
TEST_F(UpdateTest, AnAbortLetsTheHostRegisterARunStartingFirst) {
  // The fake process state is shared with the registered run, so the test can see that the abort
  // terminated it.
  auto state = std::make_shared<testing::FakeProcessState>();
  std::vector<std::pair<int32_t, int32_t>> asked;
  // The hook is called with the queue and task numbers before the abort is compared. Registering
  // the run here makes the task running by the time its status is checked.
  handler_.SetBeforeAbort([&](int32_t queueId, int32_t taskId) {
    asked.emplace_back(queueId, taskId);
    ASSERT_TRUE(testing::RegisterRunOf(app_.QueueManager(), queueId, taskId,
                                       std::make_unique<testing::FakeProcess>(state)));
  });
  const auto outcome = Update("ann", "password1", 24, 1, 1, 103, Kind::kInteger,
                              int32_t{task_status::kRunning}, int32_t{task_status::kAborted});
  EXPECT_EQ(outcome.code, 1024) << outcome.reason;
  EXPECT_EQ(LastEvent().message, "Task # 1 : Task Aborted");
  EXPECT_TRUE(state->terminated);
  // The hook ran exactly once, for queue 1, task 1.
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
}

// When a later block fails, the request fails as a whole and the changes made by earlier blocks
// are taken back.
TEST_F(UpdateTest, SecondBlockWithoutTheRightFailsAndTheFirstIsTakenBack) {
  protocol::BlockWriter writer;
  ASSERT_TRUE(writer.Write(testing::RequestHeader("sam", "password2", f::kind::kUpdate, 2)));
  writer.Write(f::target::kUpdateQueue, protocol::URM{1, 0, 51});  // "Queue Status": sam has it
  writer.Write(protocol::URIV{1, 2});
  writer.Write(f::target::kUpdateSystem, protocol::URM{0, 0, 1});  // "Core Config": he has not
  writer.Write(protocol::URIV{60, 120});
  writer.Write(protocol::kTerminator);
  const auto answer =
      handler_.ProcessPostedRequest(protocol::EncipherMessage(writer.Body()), "10.1.2.3", "x");
  const testing::Reply reply = testing::ReadReply(answer->body);
  EXPECT_EQ(reply.header.status_code, request_status::kUpdateFailed);
  ASSERT_TRUE(app_.QueueManager().SelectQueueById(1));
  // The queue status applied by the first block is back to 1, and the second block's BaseScan
  // stays at 60.
  EXPECT_EQ(app_.QueueManager().SelectedQueue()->Status.Value, 1);
  EXPECT_EQ(app_.QueueManager().BaseScan.Value, 60);
  EXPECT_EQ(LastEvent().number, 1298);
}

}  // namespace
}  // namespace selvane
