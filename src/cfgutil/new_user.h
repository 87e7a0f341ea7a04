#pragma once
// TFNewUser: adds a user to the access rights in memory, with a description, a password, the
// force-new-password flag and the initial rights of a profile. The first user is always a
// System Administrator who need not choose a new password. Modal, one use.

#include <QDialog>

#include "items/catalogue.h"
#include "items/password.h"
#include "items/scheduler_rights.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace selvane::cfgutil {

class TConfigSession;

class TFNewUser : public QDialog {
  Q_OBJECT

 public:
  // "*session" must outlive the dialog. REQUIRES: the session is loaded.
  explicit TFNewUser(TConfigSession& session, QWidget* parent = nullptr);

  QLineEdit* rzEUserId() const { return rz_e_user_id_; }
  QLineEdit* rzEDescription() const { return rz_e_description_; }
  QLineEdit* rzEPassword() const { return rz_e_password_; }
  QLineEdit* rzEConfirm() const { return rz_e_confirm_; }
  QCheckBox* rzCBForce() const { return rz_cb_force_; }
  QGroupBox* rzRGProfile() const { return rz_rg_profile_; }
  QRadioButton* rzRBAdministrator() const { return rz_rb_administrator_; }
  QRadioButton* rzRBPowerUser() const { return rz_rb_power_user_; }
  QRadioButton* rzRBStandard() const { return rz_rb_standard_; }

 public slots:
  // "Add User": checks the fields in order and adds the user; closes with Accepted on success.
  void rzBAddUserClick();
  void rzBCancelClick();
  void rzBHelpClick();

 private:
  // Shows `prefix` and the item's help text, focuses `field`.
  void Refuse(const char* prefix, const TOVNConfigData& item, QLineEdit* field);
  UserProfile ChosenProfile() const;

  TConfigSession& session_;
  // They validate what is typed.
  TOVNUserName name_item_;
  TOVNUserTitle title_item_;
  TOVNPassword password_item_;
  QLineEdit* rz_e_user_id_ = nullptr;
  QLineEdit* rz_e_description_ = nullptr;
  QLineEdit* rz_e_password_ = nullptr;
  QLineEdit* rz_e_confirm_ = nullptr;
  QCheckBox* rz_cb_force_ = nullptr;
  QGroupBox* rz_rg_profile_ = nullptr;
  QRadioButton* rz_rb_administrator_ = nullptr;
  QRadioButton* rz_rb_power_user_ = nullptr;
  QRadioButton* rz_rb_standard_ = nullptr;
};

}  // namespace selvane::cfgutil
