// The Connect dialog's logic against a stand-in service: host texts and URLs, validation, the
// focus after a refused logon, the forced password change and the Cancel rules.

#include "rqm/connect_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/reply_builder.h"
#include "items/password.h"
#include "protocol/block_reader.h"
#include "support/temp_folder.h"

namespace selvane::rqm {
namespace {

namespace kind = protocol::format::kind;
namespace code = protocol::format::reply_code;
using Outcome = TConnectStep::Outcome;
using selvane::testing::ReplyBuilder;

// The user id every accepted logon reply carries; the update branch below asserts that the
// request's URM names this same id, so both places depend on it.
constexpr int32_t kUserId = 7;

// Fields are in the dialog's order: host, user, password, new password, confirm. The last two
// default to empty for a plain logon.
TConnectInput Typed(std::string host, std::string user, std::string password,
                    std::string newPassword = {}, std::string confirm = {}) {
  return {std::move(host), std::move(user), std::move(password), std::move(newPassword),
          std::move(confirm)};
}

// Hashes through the password item itself, so expected session and header hashes match whatever
// scheme the logic uses without restating it here.
std::string Hash(const std::string& password) {
  TOVNPassword item;
  item.Value = password;
  return item.HashText();
}

// Answers logons (refusing with `logonStatus` when it is not 200) and password updates, and
// keeps every request it saw.
class FakeService {
 public:
  // The lambda captures `this`, so the service must outlive the connection holding the poster. In
  // the fixture it is declared before `connection_`, so it is built first and destroyed last.
  RequestPoster Poster() {
    return [this](const std::string& url, std::string& stream, std::string& error) {
      // Each request is deciphered and its header recorded before the reachability check, so
      // unreachable attempts still appear in `urls` and `headers`. RefusedLogonFocusesByResultCode
      // reads `headers.back()` in its unreachable case.
      const DecipherResult plain = protocol::DecipherMessage(stream);
      EXPECT_TRUE(plain.ok);
      protocol::BlockReader reader(plain.plain);
      protocol::MH header;
      EXPECT_TRUE(reader.Read(header));
      urls.push_back(url);
      headers.push_back(header);
      // Returning false with error text stands for a network failure; the logic shows it
      // unchanged, e.g. "Failed To Connect To server:61762".
      if (!reachable) {
        error = "Failed To Connect To " + url;
        return false;
      }
      // Only status 200 adds a logon reply block. It echoes the requested user name and passes
      // `forced` through, which is what sends the logic to the new-password panel.
      if (header.request_kind == kind::kLogon) {
        ReplyBuilder reply(header.sequence, kind::kLogon, logonStatus, "Logon Refused");
        if (logonStatus == 200) {
          EXPECT_TRUE(reply.Blocks().Write(
              protocol::LRB{kUserId, forced, header.user_name, "Ann Admin", "255,255,255,255", 1}));
        }
        stream = reply.Wire();
        return true;
      }
      // Any request that is not a logon is read as a password update: NMB, then URM under it, then
      // URSV, in that order. The URM item number is taken as sent and echoed back in the applied
      // reply.
      protocol::NMB nmb;
      protocol::URM urm;
      EXPECT_TRUE(reader.Read(nmb) && reader.Read(nmb, urm));
      EXPECT_EQ(nmb.target, 25);
      EXPECT_EQ(urm, (protocol::URM{kUserId, 0, urm.item_number}));
      EXPECT_TRUE(reader.Read(update));
      ReplyBuilder reply(header.sequence, kind::kUpdate);
      // An empty refusal text means the update is applied. Otherwise the rejection carries the
      // text, which ForcedPasswordChange expects as the step message word for word.
      if (updateRefusal.empty()) {
        reply.Blocks().Write(code::kUserApplied, protocol::UARB{kUserId, urm.item_number});
      } else {
        EXPECT_TRUE(
            reply.Blocks().Write(code::kUserRejected, protocol::URRB{kUserId, 5, updateRefusal}));
      }
      stream = reply.Wire();
      return true;
    };
  }

  // False makes every request fail after it has been recorded.
  bool reachable = true;
  // Any value other than 200 refuses the logon with the text "Logon Refused".
  int32_t logonStatus = 200;
  bool forced = false;
  std::string updateRefusal;
  std::vector<std::string> urls;
  std::vector<protocol::MH> headers;
  // The last update's old and new hashes, compared in ForcedPasswordChange.
  protocol::URSV update;
};

class ConnectLogicTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order: settings in the temporary folder, then the connection
  // posting through the fake, then the logic over both. Reordering the member declarations would
  // hand uninitialised objects to these constructors.
  ConnectLogicTest()
      : settings_(folder_.Path()),
        connection_(model_, service_.Poster()),
        logic_(connection_, settings_) {}

  // Binary mode keeps the file's "\r\n" line endings untranslated, so HostTextsBecomeServiceUrls
  // can search for them as written.
  std::string IniText() const {
    std::ifstream in(settings_.FilePath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  testing::ScopedTempFolder folder_;
  TOVNRQMConfiguration settings_;
  FakeService service_;
  ClientModel model_;
  ClientConnection connection_;
  TConnectLogic logic_;
};

// With no settings file there is no remembered user, so focus goes to the user field, and the bare
// host gets port 61762 appended.
TEST_F(ConnectLogicTest, WithoutSettingsFileLocalHostIsOfferedAndUsed) {
  const TConnectFill fill = logic_.Fill();
  EXPECT_EQ(fill.Hosts, std::vector<std::string>{"LocalHost"});
  EXPECT_EQ(fill.Selected, 0);
  EXPECT_EQ(fill.HostText, "LocalHost");
  EXPECT_EQ(fill.UserText, "");
  EXPECT_EQ(fill.Focus, TConnectField::kUser);
  EXPECT_EQ(connection_.Session().ClientType, 1);

  const TConnectStep step = logic_.Connect(Typed(fill.HostText, "ann", "password1"));
  EXPECT_EQ(step.Next, Outcome::kAccept) << step.Message;
  EXPECT_EQ(service_.urls, std::vector<std::string>{"LocalHost:61762"});
}

// The most recently saved host is listed first and selected. A remembered user moves the focus to
// the password field.
TEST_F(ConnectLogicTest, FillFromSettingsAndStartUpHost) {
  ASSERT_TRUE(settings_.Save("bob", "alpha:8080"));
  ASSERT_TRUE(settings_.Save("ann", "beta"));
  TConnectFill fill = logic_.Fill();
  EXPECT_EQ(fill.Hosts, (std::vector<std::string>{"beta", "alpha:8080"}));
  EXPECT_EQ(fill.Selected, 0);
  EXPECT_EQ(fill.HostText, "beta");
  EXPECT_EQ(fill.UserText, "ann");
  EXPECT_EQ(fill.Focus, TConnectField::kPassword);

  // A start-up host text overrides the selected host. After the logon it is cleared, yet Fill
  // still shows it, because it has now been saved as the last host.
  connection_.Session().StartUpHostText = "gamma:9000";
  fill = logic_.Fill();
  EXPECT_EQ(fill.HostText, "gamma:9000");
  // The first successful logon forgets it.
  ASSERT_EQ(logic_.Connect(Typed(fill.HostText, "ann", "password1")).Next, Outcome::kAccept);
  EXPECT_EQ(logic_.Fill().HostText, "gamma:9000");
  EXPECT_EQ(connection_.Session().StartUpHostText, "");
}

// Each typed host, the URL it is posted to (none: refused before any request), and what the
// settings file keeps as the last host.
TEST_F(ConnectLogicTest, HostTextsBecomeServiceUrls) {
  struct Case {
    std::string typed;
    std::string url;
    std::string saved;
  };
  // Spaces are trimmed before posting and saving. "server:" gets the port appended after its
  // colon, giving "server::61762", while the saved text stays "server:". A two-character text is
  // refused just like an empty one.
  const std::vector<Case> cases = {
      {"server:8080", "server:8080", "server:8080"},
      {"server", "server:61762", "server"},
      {"  server  ", "server:61762", "server"},
      {"server:", "server::61762", "server:"},
      {"10.0.0.5", "10.0.0.5:61762", "10.0.0.5"},
      {"ab", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The fixture lives across iterations, so urls are cleared per case; each accepted case
    // overwrites the saved last host.
    service_.urls.clear();
    const TConnectStep step = logic_.Connect(Typed(c.typed, "ann", "password1"));
    if (c.url.empty()) {
      EXPECT_EQ(step.Next, Outcome::kStay);
      EXPECT_EQ(step.Message, "Host Name or IP Address Required");
      EXPECT_EQ(step.Focus, TConnectField::kHost);
      EXPECT_TRUE(service_.urls.empty());
      continue;
    }
    EXPECT_EQ(step.Next, Outcome::kAccept) << step.Message;
    EXPECT_EQ(service_.urls, std::vector<std::string>{c.url});
    EXPECT_EQ(settings_.LastLogonHost(), c.saved);
    EXPECT_NE(IniText().find("LAST_LOGON_HOST=" + c.saved + "\r\n"), std::string::npos);
  }
}

// The user name is checked before the password. Each message is the reason, "\r\n\n", then the
// field's help text, and nothing is posted.
TEST_F(ConnectLogicTest, TypedValuesAreValidatedBeforeAnyRequest) {
  const TConnectStep user = logic_.Connect(Typed("server", "", "password1"));
  EXPECT_EQ(user.Next, Outcome::kStay);
  EXPECT_EQ(user.Message, "Invalid User Name\r\n\n" + model_.UserName.GetHelpText());
  EXPECT_EQ(user.Focus, TConnectField::kUser);

  const TConnectStep password = logic_.Connect(Typed("server", "ann", ""));
  EXPECT_EQ(password.Message, "Invalid Password\r\n\n" + model_.Password.GetHelpText());
  EXPECT_EQ(password.Focus, TConnectField::kPassword);
  EXPECT_TRUE(service_.urls.empty());
}

// A refused logon keeps the dialog open with the service's text and the focus on the field at
// fault; the typed credentials are the session's already.
TEST_F(ConnectLogicTest, RefusedLogonFocusesByResultCode) {
  struct Case {
    int32_t status;
    bool reachable;
    TConnectField focus;
  };
  // Codes 100 and 101 fault the user, 102 the password, 103 the host, and a failed connection also
  // the host.
  const std::vector<Case> cases = {
      {100, true, TConnectField::kUser},     {101, true, TConnectField::kUser},
      {102, true, TConnectField::kPassword}, {103, true, TConnectField::kHost},
      {200, false, TConnectField::kHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    service_.logonStatus = c.status;
    service_.reachable = c.reachable;
    // Padding is trimmed before storing and hashing, so " secret99 " is hashed as "secret99".
    const TConnectStep step = logic_.Connect(Typed("server", " ann ", " secret99 "));
    EXPECT_EQ(step.Next, Outcome::kStay);
    EXPECT_EQ(step.Focus, c.focus);
    EXPECT_EQ(step.Message, c.reachable ? "Logon Refused" : "Failed To Connect To server:61762");
    EXPECT_EQ(connection_.Session().UserName, "ann");
    EXPECT_EQ(connection_.Session().PasswordHash, Hash("secret99"));
    EXPECT_EQ(service_.headers.back().password_hash, Hash("secret99"));
  }
  // No refused or failed logon writes the settings file.
  EXPECT_FALSE(std::filesystem::exists(settings_.FilePath()));
}

TEST_F(ConnectLogicTest, ForcedPasswordChange) {
  service_.forced = true;
  const TConnectStep opened = logic_.Connect(Typed("server", "ann", "Secret99"));
  EXPECT_EQ(opened.Next, Outcome::kOpenPanel);
  EXPECT_EQ(opened.Message, "Your password must be changed - please supply a new password.");
  EXPECT_EQ(opened.Focus, TConnectField::kNewPassword);
  EXPECT_TRUE(logic_.PanelOpen());
  // Nothing is saved until the password is changed.
  EXPECT_FALSE(std::filesystem::exists(settings_.FilePath()));

  struct Refusal {
    std::string newPassword;
    std::string confirm;
    std::string message;
    TConnectField focus;
  };
  // "SECRET99" differs from the old "Secret99" only in letter case and is still refused as the
  // same password.
  const std::vector<Refusal> refusals = {
      {"SECRET99", "SECRET99",
       "Your new password must be different from your old one - please re-enter.",
       TConnectField::kNewPassword},
      {"", "", "Invalid Password\r\n\n" + model_.Password.GetHelpText(),
       TConnectField::kNewPassword},
      {"Other420", "Other430", "Confirming Password differs from New Password - please re-enter.",
       TConnectField::kConfirm},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.newPassword);
    const TConnectStep step =
        logic_.ChangePassword(Typed("server", "ann", "Secret99", r.newPassword, r.confirm));
    EXPECT_EQ(step.Next, Outcome::kStay);
    EXPECT_EQ(step.Message, r.message);
    EXPECT_EQ(step.Focus, r.focus);
  }
  // None of the refused changes reached the service; the only request so far is the logon.
  EXPECT_EQ(service_.headers.size(), 1u);

  service_.updateRefusal = "Current Value Mismatch";
  TConnectStep step =
      logic_.ChangePassword(Typed("server", "ann", "Secret99", "Other420", "Other420"));
  EXPECT_EQ(step.Next, Outcome::kStay);
  EXPECT_EQ(step.Message, "Current Value Mismatch");
  // A rejected update leaves the old hash in the session. While the change is forced, Cancel
  // rejects the dialog.
  EXPECT_EQ(connection_.Session().PasswordHash, Hash("Secret99"));
  EXPECT_EQ(logic_.Cancel().Next, Outcome::kReject);

  service_.updateRefusal.clear();
  // Only this accepted change saves the user and host to the settings file.
  step = logic_.ChangePassword(Typed("server", "ann", "Secret99", "Other420", "Other420"));
  EXPECT_EQ(step.Next, Outcome::kAccept);
  EXPECT_EQ(step.Message, "Your password has been updated.");
  EXPECT_EQ(service_.update, (protocol::URSV{Hash("Secret99"), Hash("Other420")}));
  EXPECT_EQ(connection_.Session().PasswordHash, Hash("Other420"));
  EXPECT_FALSE(connection_.Session().ForceNewPassword);
  EXPECT_EQ(settings_.LastLogonUser(), "ann");
  EXPECT_EQ(settings_.LastLogonHost(), "server");
}

TEST_F(ConnectLogicTest, CancelRules) {
  EXPECT_EQ(logic_.Cancel().Next, Outcome::kReject);
  // Asked for, not forced: once logged on, Cancel keeps the new session.
  const TConnectStep opened = logic_.ChangePassword(Typed("server", "ann", "Secret99", "", ""));
  EXPECT_EQ(opened.Next, Outcome::kOpenPanel);
  EXPECT_EQ(opened.Message, "");
  EXPECT_EQ(service_.headers.size(), 1u);
  // Logged on and not forced, so Cancel accepts.
  EXPECT_EQ(logic_.Cancel().Next, Outcome::kAccept);
}

TEST_F(ConnectLogicTest, FailedSaveKeepsTheDialogOpen) {
  // A folder where the settings file should be: it cannot be written.
  std::filesystem::create_directory(settings_.FilePath());
  const TConnectStep step = logic_.Connect(Typed("server", "ann", "Secret99"));
  EXPECT_EQ(step.Next, Outcome::kStay);
  EXPECT_EQ(step.Message, settings_.LastErrorText());
  EXPECT_FALSE(step.Message.empty());
}

}  // namespace
}  // namespace selvane::rqm
