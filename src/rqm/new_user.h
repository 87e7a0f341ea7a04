#pragma once
// TFNewUser: the dialog that adds a remote user: its checks in order (user_rows.h), then the
// add-user request; it closes accepted when the request succeeded. Modal, one use.

#include <QDialog>

#include "client/client_connection.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace selvane::rqm {

class TFNewUser : public QDialog {
  Q_OBJECT

 public:
  // "*connection" must outlive the dialog.
  explicit TFNewUser(ClientConnection& connection, QWidget* parent = nullptr);

  QLineEdit* edUserId() const { return user_id_; }
  QLineEdit* edDescription() const { return description_; }
  QLineEdit* edPassword() const { return password_; }
  QLineEdit* edConfirm() const { return confirm_; }
  QCheckBox* cbForce() const { return force_; }
  // "System Administrator", "Power User", "Standard Operator".
  QRadioButton* rbProfile(char letter) const;
  QPushButton* btnAddUser() const { return add_; }

 public slots:
  void AddUserClick();

 private:
  ClientConnection& connection_;
  QLineEdit* user_id_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  QCheckBox* force_ = nullptr;
  QRadioButton* profiles_[3] = {};
  QPushButton* add_ = nullptr;
};

}  // namespace selvane::rqm
