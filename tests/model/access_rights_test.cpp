/*
 * Tests TOVNAccessRights, the set of users and IP address masks with their rights plus an optional
 * configuration password, along with its XML-like stream form. SaveToStream writes users sorted by
 * name and masks sorted by their normalised text. It skips deleted records and records that would
 * not read back, and it raises the document version. LoadFromStream replaces the whole set; on the
 * first fault it stops with result 20 and a five-character detail from StreamError. Add, find,
 * select and setter calls report through ResultCode and ResultText. Changes are tracked on each
 * item, on the owning user or mask and on the set.
 */
#include "model/access_rights.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace selvane {
namespace {

// MD5 hash texts of the clear passwords named beside them.
constexpr char kSecretHash[] = "D40253C5B8344F6A2BB7654D45B086C3";  // "Secret#123"
constexpr char kConfigHash[] = "DD0644F64B83C79D345E1D8D5EC0F8F5";  // "Config-Pass1"
constexpr char kOtherHash[] = "40C096B5450E9E2BD8D465F4ECCBD342";   // "WrongPass9"

// Expects the save to succeed but returns the text either way, so a comparison still shows what
// was written; list and level pass straight through to collect editable rows.
std::string Save(TOVNAccessRights& rights, TOVNEditList* list = nullptr, int32_t level = 0) {
  std::ostringstream out;
  EXPECT_TRUE(rights.SaveToStream(out, list, level));
  return out.str();
}

// Whether the document reads.
bool Load(TOVNAccessRights& rights, const std::string& text, TOVNEditList* list = nullptr,
          int32_t level = 0) {
  std::istringstream in(text);
  return rights.LoadFromStream(in, list, level);
}

// The result text of an operation that refuses; empty when it succeeds.
std::string RefusalText(const TOVNAccessRights& rights, const std::function<bool()>& operation) {
  // Runs the operation before reading ResultText, so the text belongs to that call; a success
  // gives an empty string, letting tests compare one string for both outcomes.
  return operation() ? std::string() : rights.ResultText();
}

// The rows of an editable-item list as "group|label" texts.
std::vector<std::string> Rows(const TOVNEditList& list) {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < list.Count(); ++i) {
    rows.push_back(list.DataAt(i)->Group + "|" + list.DataAt(i)->Label);
  }
  return rows;
}

// The names of the granted rights, in slot order, joined by ",".
std::string GrantedNames(const TOVNSchedulerRights& rights) {
  std::string names;
  // Slots run from 1 to kSlots and unset slots are skipped, so names come out in slot order, not
  // alphabetically.
  for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
    if (!rights.RightAt(slot)->Value) continue;
    if (!names.empty()) names += ",";
    names += rights.RightNameAt(slot);
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// The document

// Three users added out of key order, a deleted user, two masks and a deleted one, IP
// security on and a configuration password.
class AccessRightsDocumentTest : public ::testing::Test {
 protected:
  // Users are added as carol, alice, Bob and dave and take ids 1 to 4. MaxUsId therefore becomes 4
  // even though dave is deleted and left out of the document.
  void SetUp() override {
    ASSERT_TRUE(rights_.AddUser("carol", "Carol Chen", UserProfile::kStandardOperator, true, true,
                                kOtherHash));
    // Added with a clear password that the store hashes, giving the same hash Bob is handed
    // directly.
    ASSERT_TRUE(rights_.AddUser("alice", "Alice Adams", UserProfile::kAdministrator, false, false,
                                "Secret#123"));
    ASSERT_TRUE(
        rights_.AddUser("Bob", "Bob Brown", UserProfile::kPowerUser, false, true, kSecretHash));
    ASSERT_TRUE(rights_.AddUser("dave", "Dave Dunn", UserProfile::kNone, false, true, ""));
    ASSERT_TRUE(rights_.FindUser("dave"));
    // The deleted flag only marks the record, which stays in the in-memory count.
    rights_.CurrentUser()->SetDeleted(true);
    ASSERT_TRUE(rights_.AddAddress("192.168.1.*", "Office LAN"));
    ASSERT_TRUE(rights_.AddAddress("10.0.0.1", "Gateway"));
    ASSERT_TRUE(rights_.AddAddress("172.16.*.*", "Old Network"));
    // CurrentAddress is the mask added last, so the third mask is the one deleted.
    rights_.CurrentAddress()->SetDeleted(true);
    rights_.SetIPSecurity(true);
    // Allowed because no password is set yet, so the configuration is unlocked.
    ASSERT_TRUE(rights_.SetConfigPassword("Config-Pass1"));
  }

  // The document of SetUp's contents, with the given document and user versions.
  static std::string Expected(int version, int bobVersion) {
    return std::string("<?xml version=\"1.0\"?>\r\n") +
           "<!-- SelvaneScheduler Access Rights -->\r\n" + "<VNAccessRights Version=\"" +
           std::to_string(version) + "\" MaxUsId=\"4\">\r\n" + " <Config Password=\"" +
           kConfigHash + "\"/>\r\n" + " <Users Count=\"3\">\r\n" +
           "  <User Id=\"2\" Name=\"alice\" Title=\"Alice Adams\" Password=\"" + kSecretHash +
           "\" Force=\"Off\" Version=\"1\" Rights=\"255,224,0,0\"/>\r\n" +
           "  <User Id=\"3\" Name=\"Bob\" Title=\"Bob Brown\" Password=\"" + kSecretHash +
           "\" Force=\"Off\" Version=\"" + std::to_string(bobVersion) +
           "\" Rights=\"31,128,0,0\"/>\r\n" +
           "  <User Id=\"1\" Name=\"carol\" Title=\"Carol Chen\" Password=\"" + kOtherHash +
           "\" Force=\"On\" Version=\"1\" Rights=\"11,0,0,0\"/>\r\n" + " </Users>\r\n" +
           " <IPAddresses IPSecurity=\"On\" Count=\"2\">\r\n" +
           "  <IPAddress IPV4=\"10.0.0.1\" Title=\"Gateway\" Rights=\"0,0,0,0\"/>\r\n" +
           "  <IPAddress IPV4=\"192.168.1.???\" Title=\"Office LAN\" Rights=\"0,0,0,0\"/>\r\n" +
           " </IPAddresses>\r\n" + "</VNAccessRights>\r\n";
  }

  TOVNAccessRights rights_;
};

TEST_F(AccessRightsDocumentTest, WritesUsersInKeyOrderWithoutDeletedRecords) {
  // Adds left the set modified; a successful save commits the changes and clears the flag.
  EXPECT_TRUE(rights_.IsModified());
  EXPECT_EQ(Save(rights_), Expected(1, 1));
  EXPECT_EQ(rights_.ResultText(), "(0) Operation Successful");
  EXPECT_FALSE(rights_.IsModified());
  // Deleted records stay in memory, flagged, until the next read.
  EXPECT_EQ(rights_.UserCount(), 4);
  EXPECT_EQ(rights_.AddressCount(), 3);
  // Nothing changed: only the document's version moves.
  EXPECT_EQ(Save(rights_), Expected(2, 1));
}

TEST_F(AccessRightsDocumentTest, RoundTripKeepsEveryValueAndVersion) {
  const std::string text = Save(rights_);
  TOVNAccessRights copy;
  // The copy reads back only the three live users and two live masks, with the counter and version
  // as stored.
  EXPECT_TRUE(Load(copy, text));
  EXPECT_EQ(copy.ResultCode(), 0);
  EXPECT_FALSE(copy.IsModified());
  EXPECT_EQ(copy.UserCount(), 3);
  EXPECT_EQ(copy.AddressCount(), 2);
  EXPECT_TRUE(copy.IPSecurity.Value);
  EXPECT_EQ(copy.MaxUserId.Value, 4);
  EXPECT_EQ(copy.Version.Value, 1);
  EXPECT_EQ(copy.ConfigPassword.Value, kConfigHash);
  // A stored configuration password makes a freshly read set start locked.
  EXPECT_FALSE(copy.ConfigUnlocked());

  // Lookup ignores case, so BOB finds the user stored as Bob.
  ASSERT_TRUE(copy.FindUser("BOB"));
  const TOVNUserRights& bob = *copy.CurrentUser();
  EXPECT_EQ(bob.UserId.Value, 3);
  EXPECT_EQ(bob.UserName.Value, "Bob");
  EXPECT_EQ(bob.UserTitle.Value, "Bob Brown");
  EXPECT_TRUE(bob.PasswordMatches(kSecretHash));
  EXPECT_FALSE(bob.ForceNewPassword.Value);
  EXPECT_EQ(bob.Version.Value, 1);
  // Rights text 31,128,0,0 reads back as these six slot names, so the rights survive the round
  // trip slot by slot.
  EXPECT_EQ(GrantedNames(bob.UserRights),
            "Queue Config,Queue Status,Task Config,Schedule Task,Task Status,Cancel Task");
  ASSERT_TRUE(copy.FindUser("carol"));
  EXPECT_TRUE(copy.CurrentUser()->ForceNewPassword.Value);
  EXPECT_FALSE(copy.FindUser("dave"));
  ASSERT_TRUE(copy.SelectAddress(2, false));
  EXPECT_EQ(copy.CurrentAddress()->Address.GetValueText(), "192.168.1.???");
  EXPECT_EQ(copy.CurrentAddress()->AddressTitle.Value, "Office LAN");

  // Written again unchanged, only the document's version moves; a changed user's version
  // moves with it.
  ASSERT_TRUE(copy.FindUser("bob"));
  // Setting the same title is not a change, so the set stays unmodified.
  ASSERT_TRUE(copy.CurrentUser()->SetUserTitle("Bob Brown"));
  EXPECT_FALSE(copy.IsModified());
  ASSERT_TRUE(copy.CurrentUser()->SetUserTitle("Bob Brown Jr"));
  EXPECT_TRUE(copy.IsModified());
  std::string expected = Expected(2, 2);
  // The first "Bob Brown" in the expected text is Bob's title. Both the document and this user
  // move to version 2.
  expected.replace(expected.find("Bob Brown"), 9, "Bob Brown Jr");
  EXPECT_EQ(Save(copy), expected);
  // The user's version rose during the save because the user had changed.
  EXPECT_EQ(copy.CurrentUser()->Version.Value, 2);
}

TEST(AccessRightsDocument, ConfigLineOnlyWithAPassword) {
  TOVNAccessRights rights;
  // An empty set writes no Config element, MaxUsId 0, both counts 0 and IPSecurity Off.
  const std::string text = Save(rights);
  EXPECT_EQ(text,
            "<?xml version=\"1.0\"?>\r\n"
            "<!-- SelvaneScheduler Access Rights -->\r\n"
            "<VNAccessRights Version=\"1\" MaxUsId=\"0\">\r\n"
            " <Users Count=\"0\">\r\n"
            " </Users>\r\n"
            " <IPAddresses IPSecurity=\"Off\" Count=\"0\">\r\n"
            " </IPAddresses>\r\n"
            "</VNAccessRights>\r\n");
  TOVNAccessRights copy;
  EXPECT_TRUE(Load(copy, text));
  EXPECT_FALSE(copy.HasConfigPassword());
  EXPECT_TRUE(copy.ConfigUnlocked());
  // A set read without a password is unlocked, so a password can be added at once.
  EXPECT_TRUE(copy.SetConfigPassword("Config-Pass1"));
  EXPECT_NE(Save(copy).find(std::string(" <Config Password=\"") + kConfigHash + "\"/>\r\n"),
            std::string::npos);
}

// A valid document with one user and one mask; the reader cases below each change one piece.
constexpr char kBaseDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<!-- test -->\n"
    "<VNAccessRights Version=\"4\" MaxUsId=\"3\">\n"
    " <Users Count=\"1\">\n"
    "  <User Id=\"2\" Name=\"alice\" Title=\"Alice Adams\" "
    "Password=\"D40253C5B8344F6A2BB7654D45B086C3\" Force=\"Off\" Version=\"1\" "
    "Rights=\"255,224,0,0\"/>\n"
    " </Users>\n"
    " <IPAddresses IPSecurity=\"Off\" Count=\"1\">\n"
    "  <IPAddress IPV4=\"10.0.0.?\" Title=\"Lab\" Rights=\"0,0,0,0\"/>\n"
    " </IPAddresses>\n"
    "</VNAccessRights>\n";

// The user line exactly as it appears in kBaseDocument, so Edited can find it and add a line
// beside it.
constexpr char kUserLine[] =
    "  <User Id=\"2\" Name=\"alice\" Title=\"Alice Adams\" "
    "Password=\"D40253C5B8344F6A2BB7654D45B086C3\" Force=\"Off\" Version=\"1\" "
    "Rights=\"255,224,0,0\"/>\n";
constexpr char kMaskLine[] = "  <IPAddress IPV4=\"10.0.0.?\" Title=\"Lab\" Rights=\"0,0,0,0\"/>\n";

// kBaseDocument with the first occurrence of `from` replaced by `to`.
std::string Edited(const std::string& from, const std::string& to) {
  // A failed find records a test failure and returns the base document unchanged, so that case
  // also fails on its expected detail.
  std::string text = kBaseDocument;
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(AccessRightsReader, BaseDocumentReads) {
  TOVNAccessRights rights;
  EXPECT_TRUE(Load(rights, kBaseDocument));
  EXPECT_EQ(rights.UserCount(), 1);
  EXPECT_EQ(rights.AddressCount(), 1);
  EXPECT_EQ(rights.Version.Value, 4);
  EXPECT_EQ(rights.MaxUserId.Value, 3);
}

TEST(AccessRightsReader, EachFaultStopsTheReadWithItsDetailCode) {
  const std::string user = kUserLine;
  const std::string mask = kMaskLine;
  const std::string root = "<VNAccessRights Version=\"4\" MaxUsId=\"3\">\n";
  struct Case {
    const char* name;
    std::string document;
    const char* detail;
  };
  // The detail codes group the faults by the element at fault: PALX for the declaration, PALR the
  // root, PALC Config, PALU users, PALA masks and PAL99 unknown elements. PLLXX covers faults only
  // visible at the end, such as counts that differ from the records read or elements left open.
  // Names are compared ignoring case, a user id may not exceed MaxUsId, and masks are compared
  // after normalising leading zeros.
  const Case cases[] = {
      {"second declaration", Edited("<!-- test -->", "<?xml version=\"1.0\"?>"), "PALX0"},
      {"element before the declaration", Edited("<?xml version=\"1.0\"?>\n", ""), "PALX1"},
      {"root closed before it opens", Edited(root, "</VNAccessRights>\n"), "PALR1"},
      {"root closed twice", Edited("</VNAccessRights>\n", "</VNAccessRights>\n</VNAccessRights>\n"),
       "PALR1"},
      {"second root", Edited(" <Users", "<VNAccessRights Version=\"4\">\n <Users"), "PALR2"},
      {"unknown root attribute", Edited("MaxUsId=\"3\"", "MaxUsId=\"3\" Extra=\"1\""), "PALR3"},
      {"root version not a number", Edited("Version=\"4\"", "Version=\"four\""), "PALR3"},
      {"user id counter out of range", Edited("MaxUsId=\"3\"", "MaxUsId=\"10001\""), "PALR3"},
      {"element before the root", Edited(root, " <Config Password=\"\"/>\n" + root), "PALR4"},
      {"element after the root", std::string(kBaseDocument) + "<Users Count=\"0\">\n", "PALR5"},
      {"second Config",
       Edited(" <Users", std::string(" <Config Password=\"") + kConfigHash +
                             "\"/>\n <Config Password=\"" + kConfigHash + "\"/>\n <Users"),
       "PALC1"},
      {"Config attribute misnamed", Edited(" <Users", " <Config Pass=\"\"/>\n <Users"), "PALC2"},
      {"Config hash refused", Edited(" <Users", " <Config Password=\"abc\"/>\n <Users"), "PALC2"},
      {"Users closed before it opens", Edited(" <Users", " </Users>\n <Users"), "PALU1"},
      {"Users closed twice", Edited(" </Users>\n", " </Users>\n </Users>\n"), "PALU1"},
      {"second Users", Edited(" </Users>\n", " </Users>\n <Users Count=\"0\">\n"), "PALU2"},
      {"Users without Count", Edited("<Users Count=\"1\">", "<Users>"), "PALU3"},
      {"Users Count not a number", Edited("Count=\"1\">\n  <User", "Count=\"x\">\n  <User"),
       "PALU3"},
      {"User before Users", Edited(" <Users", user + " <Users"), "PALU4"},
      {"User after Users", Edited(" </Users>\n", " </Users>\n" + user), "PALU5"},
      {"duplicate user name in another case",
       Edited(user, user + "  <User Id=\"3\" Name=\"ALICE\" Title=\"Other\" Version=\"1\" "
                           "Rights=\"0,0,0,0\"/>\n"),
       "PALU6"},
      {"duplicate user id",
       Edited(user, user + "  <User Id=\"2\" Name=\"bob\" Title=\"Bob\" Version=\"1\" "
                           "Rights=\"0,0,0,0\"/>\n"),
       "PALU6"},
      {"user id above the id counter", Edited("<User Id=\"2\"", "<User Id=\"4\""), "PALU6"},
      {"user id not a number", Edited("<User Id=\"2\"", "<User Id=\"two\""), "PALU6"},
      {"unknown user attribute", Edited("Force=\"Off\"", "Force=\"Off\" Colour=\"red\""), "PALU6"},
      {"user rights that do not parse", Edited("255,224,0,0", "255,224,0"), "PALU6"},
      {"user without Version", Edited(" Version=\"1\"", ""), "PALU6"},
      {"user without Name", Edited(" Name=\"alice\"", ""), "PALU6"},
      {"user title refused", Edited("Alice Adams", "Al"), "PALU6"},
      {"user hash refused", Edited("D40253C5B8344F6A2BB7654D45B086C3", "d4c9"), "PALU6"},
      {"second IPAddresses", Edited(" </IPAddresses>\n", " <IPAddresses IPSecurity=\"Off\">\n"),
       "PALA1"},
      {"IPAddresses closed before it opens",
       Edited(" <IPAddresses", " </IPAddresses>\n <IPAddresses"), "PALA1"},
      {"unknown IPAddresses attribute", Edited("IPSecurity=\"Off\"", "IPSecurity=\"Off\" X=\"1\""),
       "PALA3"},
      {"IPAddresses Count not a number", Edited("Count=\"1\">\n  <IPA", "Count=\"one\">\n  <IPA"),
       "PALA3"},
      {"IPAddress before IPAddresses", Edited(" <IPAddresses", mask + " <IPAddresses"), "PALA4"},
      {"IPAddress after IPAddresses", Edited(" </IPAddresses>\n", " </IPAddresses>\n" + mask),
       "PALA5"},
      {"duplicate mask after normalising",
       Edited(mask, mask + "  <IPAddress IPV4=\"10.000.0.?\" Title=\"Lab 2\" "
                           "Rights=\"0,0,0,0\"/>\n"),
       "PALA6"},
      {"mask that does not parse", Edited("10.0.0.?", "10.0.0.300"), "PALA6"},
      {"mask title refused", Edited("\"Lab\"", "\"La\""), "PALA6"},
      {"mask rights that do not parse", Edited("Rights=\"0,0,0,0\"/>", "Rights=\"x\"/>"), "PALA6"},
      {"unknown mask attribute", Edited("<IPAddress ", "<IPAddress Port=\"80\" "), "PALA6"},
      {"unknown element", Edited(" <Users", " <Queue Id=\"1\"/>\n <Users"), "PAL99"},
      {"unknown closing element", Edited(" </Users>", " </User>\n </Users>"), "PAL99"},
      {"more users counted than read", Edited("<Users Count=\"1\">", "<Users Count=\"2\">"),
       "PLLXX"},
      {"fewer masks counted than read",
       Edited("IPSecurity=\"Off\" Count=\"1\"", "IPSecurity=\"Off\" Count=\"0\""), "PLLXX"},
      {"IPSecurity missing", Edited("IPSecurity=\"Off\" ", ""), "PLLXX"},
      {"IPAddresses never closed", Edited(" </IPAddresses>\n", ""), "PLLXX"},
      {"root never closed", Edited("</VNAccessRights>\n", ""), "PLLXX"},
      {"no Users element", Edited(" <Users Count=\"1\">\n" + user + " </Users>\n", ""), "PLLXX"},
      {"empty document", "", "PLLXX"},
      {"declaration only", "<?xml version=\"1.0\"?>\n", "PLLXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNAccessRights rights;
    std::istringstream in(c.document);
    // Every refusal has the same prefix with result 20, followed by the bare detail that
    // StreamError also returns.
    EXPECT_EQ(RefusalText(rights, [&] { return rights.LoadFromStream(in, nullptr, 0); }),
              std::string("(20) Failed Access Rights Stream Operation - ") + c.detail);
    EXPECT_EQ(rights.StreamError(), c.detail);
    EXPECT_EQ(rights.ResultCode(), 20);
  }
}

TEST(AccessRightsReader, UserWithoutPasswordReadsWithAnEmptyHashThatMatchesNothing) {
  TOVNAccessRights rights;
  // A user line without Password still reads, and the empty hash matches no input, not even an
  // empty one.
  ASSERT_TRUE(Load(rights, Edited(" Password=\"D40253C5B8344F6A2BB7654D45B086C3\"", "")));
  ASSERT_TRUE(rights.FindUser("alice"));
  const TOVNUserRights& alice = *rights.CurrentUser();
  EXPECT_EQ(alice.PasswordHash.Value, "");
  EXPECT_FALSE(alice.PasswordMatches(kSecretHash));
  EXPECT_FALSE(alice.PasswordMatches("00000000000000000000000000000000"));
  EXPECT_FALSE(alice.PasswordMatches(""));
}

TEST(AccessRightsReader, TakesCrLfCommentsBlankLinesAndAttributesInAnyOrder) {
  // Attributes come in any order, and the blank line, the indented comment and the comment after
  // the root are all skipped.
  std::string text =
      "<?xml version=\"1.0\"?>\r\n"
      "\r\n"
      "<VNAccessRights MaxUsId=\"9\" Version=\"7\">\r\n"
      "   <!-- users follow -->\r\n"
      " <Users Count=\"1\">\r\n"
      "  <User Rights=\"0,0,0,0\" Version=\"3\" Force=\"on\" Title=\"Ann\" Name=\"ann\" "
      "Id=\"9\"/>\r\n"
      " </Users>\r\n"
      " <IPAddresses Count=\"0\" IPSecurity=\"on\">\r\n"
      " </IPAddresses>\r\n"
      "</VNAccessRights>\r\n"
      "<!-- end -->";
  TOVNAccessRights rights;
  ASSERT_TRUE(Load(rights, text)) << rights.StreamError();
  EXPECT_EQ(rights.Version.Value, 7);
  // MaxUsId 9 is what lets this user have id 9, since an id above the counter is refused.
  EXPECT_EQ(rights.MaxUserId.Value, 9);
  // "On" is matched exactly.
  EXPECT_FALSE(rights.IPSecurity.Value);
  ASSERT_TRUE(rights.FindUserById(9));
  EXPECT_FALSE(rights.CurrentUser()->ForceNewPassword.Value);
  EXPECT_EQ(rights.CurrentUser()->Version.Value, 3);
}

TEST(AccessRightsReader, PaddedTitleLongerThanALineLimitReadsBackExactly) {
  TOVNAccessRights rights;
  // 240 blanks of padding around the name; the title must be written and read back without
  // trimming or splitting.
  const std::string title = std::string(120, ' ') + "Ann Lee" + std::string(120, ' ');
  ASSERT_TRUE(
      rights.AddUser("ann", title, UserProfile::kStandardOperator, false, true, kSecretHash));
  ASSERT_TRUE(rights.AddAddress("10.1.1.1", title));
  const std::string text = Save(rights);
  TOVNAccessRights copy;
  ASSERT_TRUE(Load(copy, text)) << copy.StreamError();
  ASSERT_TRUE(copy.FindUser("ann"));
  EXPECT_EQ(copy.CurrentUser()->UserTitle.Value.str(), title);
  ASSERT_TRUE(copy.SelectAddress(1, false));
  EXPECT_EQ(copy.CurrentAddress()->AddressTitle.Value.str(), title);
}

TEST(AccessRightsReader, ReadingReplacesWhatWasThere) {
  TOVNAccessRights rights;
  ASSERT_TRUE(
      rights.AddUser("zed", "Zed Zane", UserProfile::kAdministrator, false, true, kSecretHash));
  // Reading a document with a Config password over a set holding zed drops zed and leaves the set
  // locked.
  ASSERT_TRUE(Load(rights, Edited(" <Users", std::string(" <Config Password=\"") + kConfigHash +
                                                 "\"/>\n <Users")));
  EXPECT_FALSE(rights.ConfigUnlocked());
  EXPECT_FALSE(rights.FindUser("zed"));
  EXPECT_EQ(rights.UserCount(), 1);

  // Reading a document without Config then clears the password, unlocks again and leaves the set
  // unmodified.
  ASSERT_TRUE(Load(rights, kBaseDocument));
  EXPECT_FALSE(rights.HasConfigPassword());
  EXPECT_TRUE(rights.ConfigUnlocked());
  EXPECT_FALSE(rights.IsModified());
}

// An empty configuration password could never be unlocked, so it locks nothing.
TEST(AccessRightsReader, EmptyConfigPasswordLeavesTheConfigurationUnlocked) {
  TOVNAccessRights rights;
  ASSERT_TRUE(Load(rights, Edited(" <Users", " <Config Password=\"\"/>\n <Users")));
  EXPECT_FALSE(rights.HasConfigPassword());
  EXPECT_TRUE(rights.ConfigUnlocked());
}

// Values changed straight through the items are not checked; a record that would make the
// document unreadable is left out of it instead.
TEST(AccessRightsWriter, RecordsThatWouldNotReadBackAreLeftOut) {
  TOVNAccessRights rights;
  ASSERT_TRUE(
      rights.AddUser("ann", "Ann Lee", UserProfile::kStandardOperator, false, true, kSecretHash));
  ASSERT_TRUE(
      rights.AddUser("bob", "Bob Brown", UserProfile::kStandardOperator, false, true, kSecretHash));
  // Assigning Value directly skips SetUserTitle's check and leaves a one-character title the
  // reader would refuse.
  rights.CurrentUser()->UserTitle.Value = "B";
  ASSERT_TRUE(rights.AddAddress("10.0.0.1", "Gateway"));
  ASSERT_TRUE(rights.AddAddress("10.0.0.2", "Router"));
  // The same for a mask: a one-character title set past AddAddress's check.
  rights.CurrentAddress()->AddressTitle.Value = "R";
  const std::string text = Save(rights);
  // The writer omits both records and writes counts that match, so the text still reads back.
  EXPECT_EQ(text.find("bob"), std::string::npos);
  EXPECT_EQ(text.find("10.0.0.2"), std::string::npos);
  TOVNAccessRights copy;
  ASSERT_TRUE(Load(copy, text)) << copy.StreamError();
  EXPECT_EQ(copy.UserCount(), 1);
  EXPECT_EQ(copy.AddressCount(), 1);
}

TEST(AccessRightsWriter, FailingStreamRaises20AndKeepsTheChangesPending) {
  TOVNAccessRights rights;
  ASSERT_TRUE(
      rights.AddUser("ann", "Ann Lee", UserProfile::kStandardOperator, false, true, kSecretHash));
  std::ostringstream broken;
  // badbit makes every write to this stream fail.
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(RefusalText(rights, [&] { return rights.SaveToStream(broken, nullptr, 0); }),
            "(20) Failed Access Rights Stream Operation - Access Rights Stream Write Error");
  EXPECT_EQ(rights.ResultCode(), 20);
  // Changes stay pending after a failed write, so a later save to a good stream still writes them
  // and only then clears the flag.
  EXPECT_TRUE(rights.IsModified());
  EXPECT_NE(Save(rights).find("Name=\"ann\""), std::string::npos);
  EXPECT_FALSE(rights.IsModified());
}

// ---------------------------------------------------------------------------------------------
// Users

TEST(AccessRightsUsers, FirstUserGetsIdOneAndIsFoundInAnyCase) {
  TOVNAccessRights rights;
  // isHash false means the clear password is hashed here and only the hash is kept.
  ASSERT_TRUE(rights.AddUser("Alice", "Alice Adams", UserProfile::kAdministrator, true, false,
                             "Secret#123"));
  EXPECT_EQ(rights.ResultText(), "(0) Operation Successful");
  // The id counter starts at 0, so the first user takes id 1 and the counter rises with it.
  EXPECT_EQ(rights.MaxUserId.Value, 1);
  // Modified is the set's own flag, which AddUser sets.
  EXPECT_TRUE(rights.Modified);
  ASSERT_TRUE(rights.FindUser("aLiCe"));
  EXPECT_EQ(rights.CurrentUserNumber(), 1);
  TOVNUserRights& alice = *rights.CurrentUser();
  EXPECT_EQ(alice.UserId.Value, 1);
  EXPECT_EQ(alice.UserName.Value, "Alice");
  EXPECT_EQ(alice.PasswordHash.Value, kSecretHash);
  EXPECT_EQ(alice.PasswordHash.Password.Value, "");  // the clear text is not kept
  EXPECT_TRUE(alice.ForceNewPassword.Value);
  EXPECT_TRUE(alice.IsModified());
  EXPECT_TRUE(alice.IsValidUser());
  // Lookup matches whole names only, not prefixes.
  EXPECT_FALSE(rights.FindUser("alicia"));
}

TEST(AccessRightsUsers, AddUserRefusals) {
  struct Case {
    const char* name;
    std::function<void(TOVNAccessRights&)> prepare;
    const char* user;
    const char* title;
    bool isHash;
    const char* password;
    const char* raised;
  };
  const auto nothing = [](TOVNAccessRights&) {};
  // Each case starts from alice and a deleted bob. A deleted name still blocks a new user of that
  // name and still counts toward MaxUsers, so with MaxUsers 2 the set is full. The limit is
  // checked before the name, so the duplicate alice reports 45, not 40. A counter at 10000 cannot
  // rise, giving 46.
  const Case cases[] = {
      {"same name in upper case", nothing, "ALICE", "Other Alice", true, kOtherHash,
       "(40) Duplicate User Name - Add Not Allowed"},
      {"name of a deleted user", nothing, "bob", "Other Bob", true, kOtherHash,
       "(40) Duplicate User Name - Add Not Allowed"},
      {"name too short", nothing, "al", "Al Jones", true, kOtherHash, "(41) Invalid User Name"},
      {"name with a blank", nothing, "al jones", "Al Jones", true, kOtherHash,
       "(41) Invalid User Name"},
      {"name with a double quote", nothing, "al\"jones", "Al Jones", true, kOtherHash,
       "(41) Invalid User Name"},
      {"title too short", nothing, "carol", "Ca", true, kOtherHash,
       "(42) Invalid User Description"},
      {"title with a double quote", nothing, "carol", "Carol \"C\"", true, kOtherHash,
       "(42) Invalid User Description"},
      {"hash in lower case", nothing, "carol", "Carol Chen", true,
       "d48a3adac7a8629d4480eb63fdb276ad", "(43) Invalid Password"},
      {"clear password too short", nothing, "carol", "Carol Chen", false, "short",
       "(43) Invalid Password"},
      {"limit reached, deleted user counted", [](TOVNAccessRights& r) { r.MaxUsers = 2; }, "carol",
       "Carol Chen", true, kOtherHash, "(45) Maximum User Count Reached - Add not Allowed"},
      {"limit checked before the name", [](TOVNAccessRights& r) { r.MaxUsers = 2; }, "alice",
       "Alice Adams", true, kOtherHash, "(45) Maximum User Count Reached - Add not Allowed"},
      {"id counter exhausted", [](TOVNAccessRights& r) { r.MaxUserId.Value = 10000; }, "carol",
       "Carol Chen", true, kOtherHash, "(46) Unable To Increment User Id Number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNAccessRights rights;
    ASSERT_TRUE(rights.AddUser("alice", "Alice Adams", UserProfile::kAdministrator, false, true,
                               kSecretHash));
    ASSERT_TRUE(rights.AddUser("bob", "Bob Brown", UserProfile::kStandardOperator, false, true,
                               kSecretHash));
    ASSERT_TRUE(rights.FindUser("bob"));
    rights.CurrentUser()->SetDeleted(true);
    c.prepare(rights);
    // A refused add must leave the id counter where it was, as well as the user count.
    const int32_t maxUserId = rights.MaxUserId.Value;
    EXPECT_EQ(RefusalText(rights,
                          [&] {
                            return rights.AddUser(c.user, c.title, UserProfile::kStandardOperator,
                                                  false, c.isHash, c.password);
                          }),
              c.raised);
    // ResultText still holds the refusal after RefusalText has read it.
    EXPECT_EQ(rights.ResultText(), c.raised);
    EXPECT_EQ(rights.UserCount(), 2);
    EXPECT_EQ(rights.MaxUserId.Value, maxUserId);
  }
}

TEST(AccessRightsUsers, IdsAreNeverReusedAfterDeleteAndSave) {
  TOVNAccessRights rights;
  ASSERT_TRUE(rights.AddUser("alice", "Alice Adams", UserProfile::kAdministrator, false, true,
                             kSecretHash));
  ASSERT_TRUE(rights.FindUser("alice"));
  // Deleting and saving drops the record from the text but keeps MaxUsId at 1.
  rights.CurrentUser()->SetDeleted(true);
  const std::string text = Save(rights);
  EXPECT_EQ(text.find("alice"), std::string::npos);
  EXPECT_NE(text.find("MaxUsId=\"1\""), std::string::npos);

  // The in-memory counter also stays at 1, so the next user gets id 2.
  ASSERT_TRUE(
      rights.AddUser("bob", "Bob Brown", UserProfile::kStandardOperator, false, true, kSecretHash));
  ASSERT_TRUE(rights.FindUser("bob"));
  EXPECT_EQ(rights.CurrentUser()->UserId.Value, 2);

  // The counter is stored, so a program that reads the document back goes on from it.
  TOVNAccessRights reread;
  ASSERT_TRUE(Load(reread, text));
  EXPECT_EQ(reread.UserCount(), 0);
  ASSERT_TRUE(reread.AddUser("alice", "Alice Adams", UserProfile::kAdministrator, false, true,
                             kSecretHash));
  ASSERT_TRUE(reread.FindUser("alice"));
  // No users were read, yet the stored counter makes the re-added name get id 2, not 1.
  EXPECT_EQ(reread.CurrentUser()->UserId.Value, 2);
}

TEST(AccessRightsUsers, ProfileLetterGrantsItsRights) {
  struct Case {
    const char* name;
    char profile;
    const char* rightsText;
  };
  // Only the three upper-case letters name profiles; any other letter gives a user with no rights
  // at all.
  const Case cases[] = {
      {"System Administrator", 'A', "255,224,0,0"},
      {"Power User", 'P', "31,128,0,0"},
      {"Standard Operator", 'S', "11,0,0,0"},
      {"no profile", ' ', "0,0,0,0"},
      // Letters that name no profile grant nothing, not the undefined slots.
      {"letter of the undefined slots", 'N', "0,0,0,0"},
      {"lower-case letter", 'a', "0,0,0,0"},
      {"nul", '\0', "0,0,0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNAccessRights rights;
    ASSERT_TRUE(rights.AddUser("alice", "Alice Adams", ProfileOfLetter(c.profile), false, true,
                               kSecretHash));
    ASSERT_TRUE(rights.FindUser("alice"));
    EXPECT_EQ(rights.CurrentUser()->UserRights.RightsText(), c.rightsText);
  }
  TOVNAccessRights rights;
  ASSERT_TRUE(
      rights.AddUser("paul", "Paul Power", UserProfile::kPowerUser, false, true, kSecretHash));
  ASSERT_TRUE(rights.FindUser("paul"));
  EXPECT_EQ(GrantedNames(rights.CurrentUser()->UserRights),
            "Queue Config,Queue Status,Task Config,Schedule Task,Task Status,Cancel Task");
}

TEST(AccessRightsUsers, FindAndSelect) {
  TOVNAccessRights rights;
  ASSERT_TRUE(rights.AddUser("carol", "Carol Chen", UserProfile::kStandardOperator, false, true,
                             kSecretHash));  // id 1
  ASSERT_TRUE(rights.AddUser("alice", "Alice Adams", UserProfile::kStandardOperator, false, true,
                             kSecretHash));  // id 2
  ASSERT_TRUE(rights.AddUser("bob", "Bob Brown", UserProfile::kStandardOperator, false, true,
                             kSecretHash));  // id 3

  // Users are numbered by position in name order (alice 1, bob 2, carol 3), so carol, with id 1,
  // is number 3. Ids 0 and 4 match no one.
  ASSERT_TRUE(rights.FindUserById(1));
  EXPECT_EQ(rights.CurrentUser()->UserName.Value, "carol");
  EXPECT_EQ(rights.CurrentUserNumber(), 3);
  EXPECT_FALSE(rights.FindUserById(4));
  EXPECT_FALSE(rights.FindUserById(0));

  // With false the current user changes but CurrentUserNumber keeps its old value; true also moves
  // the number.
  ASSERT_TRUE(rights.SelectUser(1, false));
  EXPECT_EQ(rights.CurrentUser()->UserName.Value, "alice");
  EXPECT_EQ(rights.CurrentUserNumber(), 3);
  ASSERT_TRUE(rights.SelectUser(2, true));
  EXPECT_EQ(rights.CurrentUserNumber(), 2);
  // Numbers outside 1 to 3 fail and leave the number at 2.
  EXPECT_FALSE(rights.SelectUser(0, true));
  EXPECT_FALSE(rights.SelectUser(4, true));
  EXPECT_EQ(rights.CurrentUserNumber(), 2);

  ASSERT_TRUE(rights.AddAddress("10.0.0.1", "Gateway"));
  EXPECT_TRUE(rights.SelectAddress(1, true));
  EXPECT_EQ(rights.CurrentAddressNumber(), 1);
  // Selecting past the only mask fails with result 53 and leaves the number at 1.
  EXPECT_EQ(RefusalText(rights, [&] { return rights.SelectAddress(2, true); }),
            "(53) Unable to Locate Specified IP Address");
  EXPECT_EQ(rights.CurrentAddressNumber(), 1);
}

TEST(AccessRightsUsers, UserSetters) {
  TOVNUserRights user;
  // User ids run from 1 to 10000.
  EXPECT_FALSE(user.SetUserId(0));
  EXPECT_FALSE(user.SetUserId(10001));
  EXPECT_TRUE(user.SetUserId(5));
  EXPECT_TRUE(user.Modified);
  EXPECT_FALSE(user.SetUserId(6));  // settable only once
  EXPECT_EQ(user.UserId.Value, 5);
  EXPECT_TRUE(user.SetUserName("ann"));
  // The name, like the id, can be set only once.
  EXPECT_FALSE(user.SetUserName("bob"));
  EXPECT_EQ(user.UserName.Value, "ann");

  // CommitAll clears every modified state, so the next step sees only its own change.
  user.CommitAll();
  EXPECT_FALSE(user.IsModified());
  EXPECT_TRUE(user.SetPasswordHash(kSecretHash));
  EXPECT_FALSE(user.Modified);  // the item still shows the change
  // IsModified also asks each item, so the password item's change still counts for the user.
  EXPECT_TRUE(user.IsModified());
  EXPECT_TRUE(user.PasswordMatches(kSecretHash));
  EXPECT_FALSE(user.PasswordMatches(kOtherHash));
  // Hashes are compared exactly, so a lower-case spelling of the same hash does not match.
  EXPECT_FALSE(user.PasswordMatches("d48a3adac7a8629d4480eb63fdb276ad"));
  // A text that is not a valid hash is refused and leaves the hash unchanged.
  EXPECT_FALSE(user.SetPasswordHash("XYZ"));

  user.CommitAll();
  EXPECT_TRUE(user.SetPassword("Secret#123"));  // same hash: not a change
  EXPECT_FALSE(user.IsModified());
  EXPECT_TRUE(user.SetPassword("WrongPass9"));
  EXPECT_EQ(user.PasswordHash.Value, kOtherHash);
  EXPECT_TRUE(user.Modified);
  // A refused clear password leaves the previous hash in place.
  EXPECT_FALSE(user.SetPassword("short"));
  EXPECT_EQ(user.PasswordHash.Value, kOtherHash);

  user.CommitAll();
  // Setting flags to the values they already hold reports success but is no change.
  EXPECT_TRUE(user.SetForceNewPassword(false));
  EXPECT_TRUE(user.SetDeleted(false));
  EXPECT_FALSE(user.IsModified());
  EXPECT_TRUE(user.SetDeleted(true));
  EXPECT_TRUE(user.Modified);
  // Titles may not contain a double quote, since titles are written inside double-quoted
  // attributes.
  EXPECT_FALSE(user.SetUserTitle("A\"B"));
}

// ---------------------------------------------------------------------------------------------
// Masks

TEST(AccessRightsMasks, AddAddressRefusals) {
  struct Case {
    const char* name;
    const char* mask;
    const char* title;
    const char* raised;
  };
  const Case cases[] = {
      {"same mask written another way", "192.168.1.???", "Office Copy",
       "(50) Duplicate IP Address mask - Add Not Allowed"},
      {"same mask with zeros", "192.168.001.*", "Office Copy",
       "(50) Duplicate IP Address mask - Add Not Allowed"},
      {"three octets", "192.168.1", "Short", "(51) Invalid IP Address"},
      {"octet above 255", "300.1.1.1", "High", "(51) Invalid IP Address"},
      {"title too short", "10.0.0.1", "ab", "(52) Invalid IP Address Description"},
      {"title with a double quote", "10.0.0.1", "The \"gw\"",
       "(52) Invalid IP Address Description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNAccessRights rights;
    // Every case starts with one mask, so the duplicate cases have something to collide with.
    ASSERT_TRUE(rights.AddAddress("192.168.1.*", "Office LAN"));
    EXPECT_EQ(RefusalText(rights, [&] { return rights.AddAddress(c.mask, c.title); }), c.raised);
    EXPECT_EQ(rights.AddressCount(), 1);
  }
}

TEST(AccessRightsMasks, MatchAddressFindsTheFirstMatchingMaskInKeyOrder) {
  TOVNAccessRights rights;
  ASSERT_TRUE(rights.AddAddress("192.168.1.*", "Office"));
  ASSERT_TRUE(rights.AddAddress("192.168.1.10", "Printer"));
  ASSERT_TRUE(rights.AddAddress("10.?.0.1", "Lab"));
  ASSERT_TRUE(rights.AddAddress("172.16.*.*", "Old Network"));
  // The last mask added is deleted. MatchAddress skips it, but it still takes a number in
  // SelectAddress.
  rights.CurrentAddress()->SetDeleted(true);
  // In key order the masks run lab, old network, printer, office, so office is number 4.
  ASSERT_TRUE(rights.SelectAddress(4, false));
  ASSERT_EQ(rights.CurrentAddress()->AddressTitle.Value, "Office");
  // Only the office mask gets a right, so the final checks show a match returns that record's own
  // rights.
  ASSERT_TRUE(rights.CurrentAddress()->AddressRights.SetRightByName("Schedule Task", true));

  struct Case {
    const char* address;
    const char* title;  // nullptr: no mask matches
  };
  // '?' stands for one digit: a one-digit second octet matches the lab mask and a two-digit one
  // does not. Leading zeros in an address are normalised before matching. A wildcard, an over-long
  // octet, IPv6 or an empty address matches nothing.
  const Case cases[] = {
      {"192.168.1.10", "Printer"},  // "192.168.1.10" sorts before "192.168.1.???"
      {"192.168.1.7", "Office"},
      {"192.168.1.255", "Office"},
      {"192.168.001.007", "Office"},
      {"192.168.2.7", nullptr},
      {"10.5.0.1", "Lab"},
      {"10.15.0.1", nullptr},
      {"172.16.0.1", nullptr},  // its mask is deleted
      {"192.168.1.1000", nullptr},
      {"192.168.1.*", nullptr},
      {"::1", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const TOVNAddressRights* match = rights.MatchAddress(c.address);
    if (c.title == nullptr) {
      EXPECT_EQ(match, nullptr);
    } else {
      ASSERT_NE(match, nullptr);
      EXPECT_EQ(match->AddressTitle.Value, c.title);
    }
  }
  const TOVNAddressRights* office = rights.MatchAddress("192.168.1.7");
  ASSERT_NE(office, nullptr);
  EXPECT_TRUE(office->AddressRights.HasRight("Schedule Task"));
  EXPECT_FALSE(office->AddressRights.HasRight("Core Config"));
}

// ---------------------------------------------------------------------------------------------
// Configuration password

TEST(AccessRightsConfigPassword, LockAndUnlock) {
  TOVNAccessRights rights;
  EXPECT_FALSE(rights.HasConfigPassword());
  EXPECT_TRUE(rights.ConfigUnlocked());
  EXPECT_TRUE(rights.UnlockConfig(""));  // nothing to unlock

  // A password the rules refuse gives false and leaves the last result alone.
  rights.SetResult(77);
  EXPECT_FALSE(rights.SetConfigPassword("short"));
  EXPECT_EQ(rights.ResultCode(), 77);
  EXPECT_FALSE(rights.HasConfigPassword());

  EXPECT_TRUE(rights.SetConfigPassword("Config-Pass1"));
  // Only the hash is stored, and setting the password does not lock the set that set it.
  EXPECT_EQ(rights.ConfigPassword.Value, kConfigHash);
  EXPECT_EQ(rights.ConfigPassword.Password.Value, "");  // the clear text is not kept
  EXPECT_TRUE(rights.IsModified());
  EXPECT_TRUE(rights.ConfigUnlocked());

  // A set read from the saved text starts locked.
  TOVNAccessRights locked;
  ASSERT_TRUE(Load(locked, Save(rights)));
  EXPECT_TRUE(locked.HasConfigPassword());
  EXPECT_FALSE(locked.ConfigUnlocked());
  // While locked the password can be neither changed nor removed (90). Unlocking needs a non-empty
  // password (91) and the exact one, case included (92).
  EXPECT_EQ(RefusalText(locked, [&] { return locked.SetConfigPassword("Another-1"); }),
            "(90) Configuration Updates Not Allowed");
  EXPECT_EQ(RefusalText(locked, [&] { return locked.SetConfigPassword(""); }),
            "(90) Configuration Updates Not Allowed");
  EXPECT_EQ(RefusalText(locked, [&] { return locked.UnlockConfig(""); }),
            "(91) Password required to allow configuration updates");
  EXPECT_EQ(RefusalText(locked, [&] { return locked.UnlockConfig("WrongPass9"); }),
            "(92) Invalid Configuration Password");
  EXPECT_EQ(RefusalText(locked, [&] { return locked.UnlockConfig("short"); }),
            "(92) Invalid Configuration Password");
  EXPECT_EQ(RefusalText(locked, [&] { return locked.UnlockConfig("config-pass1"); }),
            "(92) Invalid Configuration Password");
  EXPECT_FALSE(locked.ConfigUnlocked());
  EXPECT_EQ(locked.ConfigPassword.Value, kConfigHash);

  // A successful unlock also resets the result to 0.
  EXPECT_TRUE(locked.UnlockConfig("Config-Pass1"));
  EXPECT_TRUE(locked.ConfigUnlocked());
  EXPECT_EQ(locked.ResultText(), "(0) Operation Successful");
  // Once the set is unlocked an empty password removes the password, and the next save writes no
  // Config element.
  EXPECT_TRUE(locked.SetConfigPassword(""));
  EXPECT_FALSE(locked.HasConfigPassword());
  const std::string text = Save(locked);
  EXPECT_EQ(text.find("<Config"), std::string::npos);
  TOVNAccessRights reread;
  ASSERT_TRUE(Load(reread, text));
  EXPECT_TRUE(reread.ConfigUnlocked());
}

// ---------------------------------------------------------------------------------------------
// Editable items, modification and results

TEST(AccessRightsEditItems, UserAndMaskRows) {
  TOVNAccessRights rights;
  ASSERT_TRUE(
      rights.AddUser("ann", "Ann Lee", UserProfile::kStandardOperator, false, true, kSecretHash));
  ASSERT_TRUE(rights.FindUser("ann"));
  TOVNUserRights& ann = *rights.CurrentUser();
  // A user's rows are title, password and force flag, then one row per rights slot: 11 slots, 14
  // rows in all.
  std::vector<std::string> expected = {"User Access Rights|Title", "User Access Rights|Password",
                                       "User Access Rights|Force New Password"};
  for (int slot = 1; slot <= 11; ++slot) {
    expected.push_back("User Access Rights|Right #" + std::to_string(slot));
  }
  EXPECT_EQ(Rows(ann.EditItems), expected);
  // Each row points at the user's own item, so an edit through a row edits the user.
  EXPECT_EQ(ann.EditItems.DataAt(0)->Item, &ann.UserTitle);
  EXPECT_EQ(ann.EditItems.DataAt(1)->Item, &ann.PasswordHash);
  EXPECT_EQ(ann.EditItems.DataAt(2)->Item, &ann.ForceNewPassword);
  EXPECT_EQ(ann.EditItems.DataAt(13)->Item, ann.UserRights.RightAt(11));

  // A change made through a row is a change of the user and of the whole set.
  Save(rights);
  ASSERT_FALSE(rights.IsModified());
  // Row 12 is Right #10, a boolean item. Setting its Value directly still marks the user and the
  // set modified, because modification is read from the items.
  static_cast<TOVNBooleanItem*>(ann.EditItems.DataAt(12)->Item)->Value = true;
  EXPECT_TRUE(ann.IsModified());
  EXPECT_TRUE(rights.IsModified());

  ASSERT_TRUE(rights.AddAddress("10.0.0.1", "Gateway"));
  TOVNAddressRights& gateway = *rights.CurrentAddress();
  // A mask has no password or force rows, only its title and the 11 rights.
  ASSERT_EQ(gateway.EditItems.Count(), 12);
  EXPECT_EQ(Rows(gateway.EditItems)[0], "IP Address Access Rights|Title");
  EXPECT_EQ(Rows(gateway.EditItems)[11], "IP Address Access Rights|Right #11");
  EXPECT_EQ(gateway.EditItems.DataAt(0)->Item, &gateway.AddressTitle);
}

TEST(AccessRightsEditItems, IPSecurityRowOnlyAboveLevelFour) {
  struct Case {
    const char* name;
    int32_t level;
    int32_t rows;
  };
  // At level 4 no row is collected; at level 5 reading and writing each add one IPSecurity row
  // that points at the set's own item.
  const Case cases[] = {{"level 4", 4, 0}, {"level 5", 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNAccessRights rights;
    TOVNEditList readRows;
    ASSERT_TRUE(Load(rights, kBaseDocument, &readRows, c.level));
    ASSERT_EQ(readRows.Count(), c.rows);
    TOVNEditList writtenRows;
    Save(rights, &writtenRows, c.level);
    ASSERT_EQ(writtenRows.Count(), c.rows);
    if (c.rows == 1) {
      EXPECT_EQ(Rows(readRows)[0], "Access Rights|IPSecurity");
      EXPECT_EQ(readRows.DataAt(0)->Item, &rights.IPSecurity);
      EXPECT_EQ(writtenRows.DataAt(0)->Item, &rights.IPSecurity);
    }
  }
}

TEST(AccessRightsState, SwitchAndMaskChangesMarkTheSetModified) {
  TOVNAccessRights rights;
  ASSERT_TRUE(Load(rights, kBaseDocument));
  EXPECT_FALSE(rights.IsModified());
  // Switching IPSecurity to the value it already has is no change.
  rights.SetIPSecurity(false);
  EXPECT_FALSE(rights.IsModified());
  rights.SetIPSecurity(true);
  EXPECT_TRUE(rights.IsModified());
  Save(rights);
  EXPECT_FALSE(rights.IsModified());

  ASSERT_TRUE(rights.SelectAddress(1, false));
  TOVNAddressRights& lab = *rights.CurrentAddress();
  // Likewise, undeleting a mask that is not deleted changes nothing.
  lab.SetDeleted(false);
  EXPECT_FALSE(rights.IsModified());
  lab.SetDeleted(true);
  EXPECT_TRUE(lab.IsModified());
  EXPECT_TRUE(rights.IsModified());
  // The only mask is deleted, so the saved Count is 0 while IPSecurity stays On.
  EXPECT_NE(Save(rights).find("IPSecurity=\"On\" Count=\"0\""), std::string::npos);
}

TEST(AccessRightsState, SetResultComposesTheText) {
  struct Case {
    int32_t code;
    const char* text;
  };
  // Codes 2 and 20 append the last stream detail, here PLLXX from the failed empty load. Codes
  // without a text, negative ones included, give Undefined Error Condition.
  const Case cases[] = {
      {2, "(2) Unable to Locate PLLXX"},
      {5, "(5) Unable to Create Default Access Rights"},
      {20, "(20) Failed Access Rights Stream Operation - PLLXX"},
      {44, "(44) Unable to Locate Specified User"},
      {7, "(7) Undefined Error Condition"},
      {-1, "(-1) Undefined Error Condition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TOVNAccessRights rights;
    ASSERT_FALSE(Load(rights, "")) << "an empty document leaves the stream error PLLXX";
    // SetResult returns false for every non-zero code, so RefusalText yields the composed text.
    EXPECT_EQ(RefusalText(rights, [&] { return rights.SetResult(c.code); }), c.text);
    EXPECT_EQ(rights.ResultCode(), c.code);
    EXPECT_EQ(rights.ResultText(), c.text);
  }
  TOVNAccessRights rights;
  // Code 0 returns true and gives the success text.
  EXPECT_TRUE(rights.SetResult(0));
  EXPECT_EQ(rights.ResultText(), "(0) Operation Successful");
}

}  // namespace
}  // namespace selvane
