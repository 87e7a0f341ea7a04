/*
 * Decides each connect step without touching widgets; every entry returns a TConnectStep with the
 * next outcome, a message and the field to focus. Connect and ChangePassword both run Logon, which
 * first runs Validate. Validate copies the checked user name, password hash and service URL into
 * the shared session, and Logon then sends the request. panel_open_ is set only by OpenPanel and
 * never cleared; it marks a successful logon on the panel path and steers ChangePassword and
 * Cancel.
 */
#include "rqm/connect_logic.h"

#include "client/client_texts.h"
#include "common/text_routines.h"
#include "items/password.h"
#include "rqm/texts.h"

namespace selvane::rqm {
namespace {

using Outcome = TConnectStep::Outcome;

// The own-password target of an update.
constexpr uint16_t kOwnPasswordTarget = 25;
// Logon refusals that name the user, and the one that names the password.
constexpr int32_t kUnknownUser = 100;
constexpr int32_t kUserNotAllowed = 101;
constexpr int32_t kWrongPassword = 102;

TConnectStep Stay(std::string message, TConnectField focus) {
  return {Outcome::kStay, std::move(message), focus};
}

std::string WithHelp(const char* message, const TOVNConfigData& item) {
  return std::string(message) + std::string(client_text::kDetailBreak) + item.GetHelpText();
}

}  // namespace

TConnectLogic::TConnectLogic(ClientConnection& connection, TOVNRQMConfiguration& settings)
    : connection_(connection), settings_(settings) {
  connection_.Session().ClientType = 1;
}

TConnectFill TConnectLogic::Fill() const {
  TConnectFill fill;
  if (settings_.HostCount() > 0) {
    for (int32_t i = 1; i <= settings_.HostCount(); ++i) {
      const std::string host = settings_.HostText(i);
      if (host.empty()) continue;
      // Selected indexes the filtered list, not the host number. With host 1 empty, 2 "a", 3 "b"
      // and last logon 3, Hosts is {"a","b"} and Selected is 1.
      if (i == settings_.LastLogonIndex()) fill.Selected = static_cast<int>(fill.Hosts.size());
      fill.Hosts.push_back(host);
    }
    fill.HostText = settings_.LastLogonHost();
  } else {
    fill.Hosts.push_back(texts::kLocalHost);
    fill.Selected = 0;
    fill.HostText = texts::kLocalHost;
  }
  const std::string& startUp = connection_.Session().StartUpHostText;
  // A start-up host replaces only the shown text, not the selected row or the choice of focus.
  if (!startUp.empty()) fill.HostText = startUp;
  fill.UserText = settings_.LastLogonUser();
  // With no selected row, focus goes to the host field. Otherwise it goes to the user name, or to
  // the password when a user name is remembered.
  if (fill.Selected < 0) {
    fill.Focus = TConnectField::kHost;
  } else {
    fill.Focus = fill.UserText.empty() ? TConnectField::kUser : TConnectField::kPassword;
  }
  return fill;
}

TConnectStep TConnectLogic::Validate(const TConnectInput& input) {
  std::string url;
  if (!HostTextToServiceUrl(input.Host, settings_.DefaultTcpPort(), url)) {
    return Stay(texts::kHostRequired, TConnectField::kHost);
  }
  ClientModel& model = connection_.Model();
  // The trimmed name is stored in the model before the check, so the model holds it even when it
  // is refused.
  model.UserName.Value = TrimBlanks(input.User);
  if (!model.UserName.IsValid()) {
    return Stay(WithHelp(texts::kInvalidUserName, model.UserName), TConnectField::kUser);
  }
  model.Password.Value = TrimBlanks(input.Password);
  if (!model.Password.IsUsable(model.Password.Value.view())) {
    return Stay(WithHelp(texts::kInvalidPassword, model.Password), TConnectField::kPassword);
  }
  // The session is written only after all three checks pass.
  ClientSession& session = connection_.Session();
  session.UserName = model.UserName.Value;
  session.PasswordHash = model.Password.HashText();
  session.ServiceUrl = url;
  // kOpenPanel here only means that the checks passed; Logon and its callers test for it and never
  // return it unchanged.
  return {Outcome::kOpenPanel, {}, TConnectField::kNone};
}

TConnectStep TConnectLogic::Logon(const TConnectInput& input) {
  TConnectStep step = Validate(input);
  if (step.Next != Outcome::kOpenPanel) return step;
  TRequestResult result;
  if (connection_.RequestLogon(result)) return step;
  switch (result.Code) {
    case kUnknownUser:
    case kUserNotAllowed:
      return Stay(result.Text, TConnectField::kUser);
    case kWrongPassword:
      return Stay(result.Text, TConnectField::kPassword);
    default:
      return Stay(result.Text, TConnectField::kHost);
  }
}

TConnectStep TConnectLogic::OpenPanel(std::string message) {
  panel_open_ = true;
  return {Outcome::kOpenPanel, std::move(message), TConnectField::kNewPassword};
}

TConnectStep TConnectLogic::SaveAndAccept(const TConnectInput& input, std::string message) {
  // Saves with the trimmed user and host. A failure keeps the dialog open on the host field and
  // shows the save's error text.
  if (!settings_.Save(TrimBlanks(input.User), TrimBlanks(input.Host))) {
    return Stay(settings_.LastErrorText(), TConnectField::kHost);
  }
  return {Outcome::kAccept, std::move(message), TConnectField::kNone};
}

TConnectStep TConnectLogic::Connect(const TConnectInput& input) {
  TConnectStep step = Logon(input);
  if (step.Next != Outcome::kOpenPanel) return step;
  // A forced change opens the panel instead of accepting: the user is logged on but must set a new
  // password first.
  if (connection_.Session().ForceNewPassword) return OpenPanel(texts::kMustChangePassword);
  return SaveAndAccept(input);
}

TConnectStep TConnectLogic::ChangePassword(const TConnectInput& input) {
  if (!panel_open_) {
    TConnectStep step = Logon(input);
    if (step.Next != Outcome::kOpenPanel) return step;
    // The first click only logs on and opens the panel; the change itself waits for the next
    // click.
    return OpenPanel({});
  }
  // The comparison ignores case and uses the untrimmed input, so "Secret" and "SECRET" count as
  // the same password.
  if (UpperText(input.Password) == UpperText(input.NewPassword)) {
    return Stay(texts::kPasswordNotDifferent, TConnectField::kNewPassword);
  }
  TOVNPasswordHash hash;
  hash.Password.Value = TrimBlanks(input.NewPassword);
  if (!hash.Password.IsUsable(hash.Password.Value.view())) {
    return Stay(WithHelp(texts::kInvalidPassword, hash.Password), TConnectField::kNewPassword);
  }
  if (input.NewPassword != input.Confirm) {
    return Stay(texts::kConfirmDiffers, TConnectField::kConfirm);
  }
  ClientSession& session = connection_.Session();
  hash.CommittedValue = session.PasswordHash;
  hash.Value = hash.Password.HashText();
  TRequestResult result;
  // The change counts only when the call succeeds and the reply code is 0; otherwise the reply
  // text is shown.
  if (!connection_.RequestItemUpdate(hash, kOwnPasswordTarget, session.UserIdNumber, 0, result) ||
      result.Code != 0) {
    return Stay(result.Text, TConnectField::kNewPassword);
  }
  session.PasswordHash = hash.Value;
  session.ForceNewPassword = false;
  TConnectStep saved = SaveAndAccept(input, texts::kPasswordUpdated);
  // The password is changed even when the settings could not be saved.
  if (saved.Next == Outcome::kStay) {
    saved.Message =
        texts::kPasswordUpdated + std::string(client_text::kDetailBreak) + saved.Message;
  }
  return saved;
}

TConnectStep TConnectLogic::Cancel() const {
  // After a logon on the panel path, Cancel counts as accepted unless a password change is still
  // forced. Before any such logon it rejects.
  const bool loggedOn = panel_open_ && !connection_.Session().ForceNewPassword;
  return {loggedOn ? Outcome::kAccept : Outcome::kReject, {}, TConnectField::kNone};
}

}  // namespace selvane::rqm
