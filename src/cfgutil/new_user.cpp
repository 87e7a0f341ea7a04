/*
 * Collects a new user's id, description, password with confirmation, force-new-password flag and
 * profile, then hands them to the session's AddUser. Three member items are used only to validate
 * what is typed. Checks run in field order and stop at the first failure, which is reported
 * through the session with focus on that field; the dialog accepts only when AddUser succeeds.
 */
#include "cfgutil/new_user.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cfgutil/config_session.h"
#include "cfgutil/form_parts.h"
#include "cfgutil/texts.h"
#include "gui/masked_field.h"
#include "gui/product_text.h"

namespace selvane::cfgutil {

using gui::FromQText;

TFNewUser::TFNewUser(TConfigSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TFNewUser");
  setWindowTitle(texts::kNewUserHeading);
  auto* layout = new QVBoxLayout(this);
  AddHeading(*layout, texts::kNewUserHeading, texts::kNewUserHint);

  auto* fields = new QFormLayout;
  rz_e_user_id_ = new QLineEdit;
  rz_e_user_id_->setObjectName("rzEUserId");
  // These lengths only cap typing; the member items' checks decide validity on "Add User".
  rz_e_user_id_->setMaxLength(16);
  rz_e_description_ = new QLineEdit;
  rz_e_description_->setObjectName("rzEDescription");
  rz_e_description_->setMaxLength(30);
  rz_e_password_ = gui::NewMaskedField(16);
  rz_e_password_->setObjectName("rzEPassword");
  rz_e_confirm_ = gui::NewMaskedField(16);
  rz_e_confirm_->setObjectName("rzEConfirm");
  fields->addRow(texts::kUserIdLabel, rz_e_user_id_);
  fields->addRow(texts::kUserDescriptionLabel, rz_e_description_);
  fields->addRow(texts::kEnterPassword, rz_e_password_);
  fields->addRow(texts::kConfirmPassword, rz_e_confirm_);
  layout->addLayout(fields);

  rz_cb_force_ = new QCheckBox(texts::kForcePassword);
  rz_cb_force_->setObjectName("rzCBForce");
  layout->addWidget(rz_cb_force_);
  rz_rg_profile_ = new QGroupBox(texts::kProfileGroup);
  rz_rg_profile_->setObjectName("rzRGProfile");
  auto* profiles = new QVBoxLayout(rz_rg_profile_);
  rz_rb_administrator_ = new QRadioButton(texts::kProfileAdministrator);
  rz_rb_administrator_->setObjectName("rzRBAdministrator");
  rz_rb_power_user_ = new QRadioButton(texts::kProfilePower);
  rz_rb_power_user_->setObjectName("rzRBPowerUser");
  rz_rb_standard_ = new QRadioButton(texts::kProfileStandard);
  rz_rb_standard_->setObjectName("rzRBStandard");
  profiles->addWidget(rz_rb_administrator_);
  profiles->addWidget(rz_rb_power_user_);
  profiles->addWidget(rz_rb_standard_);
  layout->addWidget(rz_rg_profile_);

  // The first user is the administrator and need not choose a new password.
  const bool first = session_.Rights().UserCount() == 0;
  (first ? rz_rb_administrator_ : rz_rb_standard_)->setChecked(true);
  // With no users yet, the profile and the force flag are locked, so the first user always gets
  // the administrator profile and no forced password change.
  rz_rg_profile_->setEnabled(!first);
  rz_cb_force_->setChecked(false);
  rz_cb_force_->setEnabled(!first);

  QPushButton* help = NewButton(texts::kHelp, "rzBHelp");
  QPushButton* add = NewButton(texts::kAddUser, "rzBAddUser");
  add->setDefault(true);
  QPushButton* cancel = NewButton(texts::kCancelAmp, "rzBCancel");
  AddButtonRow(*layout, {help, add, cancel});
  connect(help, &QPushButton::clicked, this, &TFNewUser::rzBHelpClick);
  connect(add, &QPushButton::clicked, this, &TFNewUser::rzBAddUserClick);
  connect(cancel, &QPushButton::clicked, this, &TFNewUser::rzBCancelClick);
}

// The item's help text follows the prefix, so the report states the rule that was broken.
void TFNewUser::Refuse(const char* prefix, const TOVNConfigData& item, QLineEdit* field) {
  session_.ReportEvent(prefix + item.GetHelpText(), LogSeverity::kFailure);
  field->setFocus();
}

UserProfile TFNewUser::ChosenProfile() const {
  if (rz_rb_administrator_->isChecked()) return UserProfile::kAdministrator;
  if (rz_rb_power_user_->isChecked()) return UserProfile::kPowerUser;
  if (rz_rb_standard_->isChecked()) return UserProfile::kStandardOperator;
  // kNone is returned only if no profile button is checked.
  return UserProfile::kNone;
}

void TFNewUser::rzBAddUserClick() {
  const std::string name = FromQText(rz_e_user_id_->text());
  const std::string title = FromQText(rz_e_description_->text());
  const std::string password = FromQText(rz_e_password_->text());
  // The order is id, description, password, confirmation, so only the first failing field is
  // reported and focused.
  if (!name_item_.IsValidValue(name))
    return Refuse(texts::kInvalidUserId, name_item_, rz_e_user_id_);
  if (!title_item_.IsValidValue(title)) {
    return Refuse(texts::kInvalidDescription, title_item_, rz_e_description_);
  }
  if (!password_item_.IsUsable(password)) {
    return Refuse(texts::kInvalidPasswordPrefix, password_item_, rz_e_password_);
  }
  // A mismatch has no item to explain it, so the plain message is reported instead of going
  // through Refuse.
  if (FromQText(rz_e_confirm_->text()) != password) {
    session_.ReportEvent(texts::kUserPasswordMismatch, LogSeverity::kFailure);
    rz_e_confirm_->setFocus();
    return;
  }
  // The force flag is passed as shown, including when it is disabled for the first user.
  if (session_.AddUser(name, title, ChosenProfile(), rz_cb_force_->isChecked(), password)) {
    accept();
    return;
  }
  // When the session refuses the user, focus returns to the id so it can be changed while the
  // other fields are kept.
  rz_e_user_id_->setFocus();
}

void TFNewUser::rzBCancelClick() { reject(); }

void TFNewUser::rzBHelpClick() { OpenHelpPage(this); }

}  // namespace selvane::cfgutil
