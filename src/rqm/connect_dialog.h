#pragma once
// TFConnect: the Connect dialog. It shows what a TConnectLogic decides: the host list, the
// user and password fields, the change-password panel, the messages and the focus. Modal, one
// use; its buttons are disabled while a request is out.

#include <QDialog>

#include "rqm/connect_logic.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;

namespace selvane::rqm {

class TFConnect : public QDialog {
  Q_OBJECT

 public:
  // Filled at once from the client settings; the focus is set once the dialog is shown.
  TFConnect(ClientConnection& connection, TOVNRQMConfiguration& settings,
            QWidget* parent = nullptr);

  // The widgets, reachable by name for tests.
  QComboBox* cbHost() const { return host_; }
  QLineEdit* edUser() const { return user_; }
  QLineEdit* edPassword() const { return password_; }
  QLineEdit* edNewPassword() const { return new_password_; }
  QLineEdit* edConfirm() const { return confirm_; }
  QFrame* pnlChangePassword() const { return panel_; }
  QPushButton* btnConnect() const { return connect_; }
  QPushButton* btnChangePassword() const { return change_; }
  QPushButton* btnCancel() const { return cancel_; }
  // The field that has (or, before the dialog is shown, will get) the focus.
  QWidget* FocusField() const { return focus_; }

 public slots:
  void ConnectClick();
  void ChangePasswordClick();
  void CancelClick();
  // Escape and the window's close button cancel as "Cancel" does.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TConnectInput Input() const;
  // Shows the step's message, then focuses, opens the panel or closes.
  void Apply(const TConnectStep& step);
  void SetFocusField(TConnectField field);
  void SetBusy(bool busy);

  TConnectLogic logic_;
  QComboBox* host_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* new_password_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  QFrame* panel_ = nullptr;
  QPushButton* help_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QWidget* focus_ = nullptr;
};

}  // namespace selvane::rqm
