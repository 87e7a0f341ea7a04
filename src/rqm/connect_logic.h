#pragma once
// TConnectLogic: everything the Connect dialog decides, without a window. It fills the
// dialog from the client settings, validates what is typed with the configuration items,
// sets the session's credentials and service URL, logs on, changes the password over the
// service's own-password target, saves the client settings and tells the dialog what to show
// next (a message, the field to focus, whether to open the change-password panel or close).
// The requests are those of the ClientConnection; they block the caller until answered. One
// instance per dialog; one thread.

#include <string>
#include <vector>

#include "client/client_connection.h"
#include "client/rqm_configuration.h"

namespace selvane::rqm {

enum class TConnectField { kNone, kHost, kUser, kPassword, kNewPassword, kConfirm };

// What the dialog shows when it opens.
struct TConnectFill {
  // The entries of the host list, in order.
  std::vector<std::string> Hosts;
  // The selected entry, -1 for none.
  int Selected = -1;
  std::string HostText;
  std::string UserText;
  TConnectField Focus = TConnectField::kNone;
};

// What the dialog does after a button: show `Message` (when not empty), then stay with the
// focus on `Focus`, open the change-password panel, or close accepted or rejected.
struct TConnectStep {
  enum class Outcome { kStay, kOpenPanel, kAccept, kReject };
  Outcome Next = Outcome::kStay;
  std::string Message;
  TConnectField Focus = TConnectField::kNone;
};

// What is typed in the dialog.
struct TConnectInput {
  std::string Host;
  std::string User;
  std::string Password;
  std::string NewPassword;
  std::string Confirm;
};

class TConnectLogic {
 public:
  // The session's client type becomes 1. Both must outlive the logic.
  TConnectLogic(ClientConnection& connection, TOVNRQMConfiguration& settings);
  TConnectLogic(const TConnectLogic&) = delete;
  TConnectLogic& operator=(const TConnectLogic&) = delete;

  // The known hosts that are not removed (the last logon host selected), else "LocalHost"
  // alone; the start-up host text, when there is one, as the host text; the last user.
  TConnectFill Fill() const;
  // "Connect": validate, log on; a forced password change opens the panel, otherwise the
  // settings are saved and the dialog closes accepted.
  TConnectStep Connect(const TConnectInput& input);
  // "Change Password": with the panel hidden, validate and log on, then open the panel; with
  // the panel open, check the new password and send it.
  TConnectStep ChangePassword(const TConnectInput& input);
  // "Cancel": rejected, or accepted when the panel is open for a change that was not forced
  // (the user is logged on already).
  TConnectStep Cancel() const;

  bool PanelOpen() const { return panel_open_; }

 private:
  // Validation before any logon; on success the session holds the typed credentials and the
  // service URL. Outcome kStay with a message on failure, else kOpenPanel as "go on".
  TConnectStep Validate(const TConnectInput& input);
  // Validates and logs on; kOpenPanel as "go on".
  TConnectStep Logon(const TConnectInput& input);
  // Saves the settings with the user and host as typed (blanks trimmed); accepted, or the
  // save's failure.
  TConnectStep SaveAndAccept(const TConnectInput& input, std::string message = {});
  TConnectStep OpenPanel(std::string message);

  ClientConnection& connection_;
  TOVNRQMConfiguration& settings_;
  bool panel_open_ = false;
};

}  // namespace selvane::rqm
