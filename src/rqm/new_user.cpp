/*
 * Builds the add-user dialog and handles its one action. AddUserClick gathers the typed fields,
 * the force flag and the chosen profile letter into a TNewUserEntry. CheckNewUser then either
 * refuses it against the local model or fills the request block, and only then is the add-user
 * request sent through the connection. A refusal focuses the field it names, a failed or refused
 * request focuses the user id, and success closes the dialog accepted.
 */
#include "rqm/new_user.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/form_parts.h"
#include "gui/masked_field.h"
#include "rqm/form_parts.h"
#include "rqm/user_rows.h"

namespace selvane::rqm {
namespace {

// The user id and both password fields share this length limit; the description has its own.
constexpr int kNameLength = 16;
constexpr int kDescriptionLength = 30;
// Kept in step with kProfileTexts by index: letter i names button i, and both rbProfile and
// AddUserClick search this table.
constexpr char kProfileLetters[3] = {'A', 'P', 'S'};
constexpr const char* kProfileTexts[3] = {"System Administrator", "Power User",
                                          "Standard Operator"};

}  // namespace

TFNewUser::TFNewUser(ClientConnection& connection, QWidget* parent)
    : QDialog(parent), connection_(connection) {
  setObjectName("TFNewUser");
  setWindowTitle("Add A New Remote User");
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, "Add A New Remote User",
                  "Enter User Information and Click \"Add User\"");
  auto* fields = new QFormLayout;
  user_id_ = new QLineEdit;
  user_id_->setObjectName("edUserId");
  user_id_->setMaxLength(kNameLength);
  description_ = new QLineEdit;
  description_->setObjectName("edDescription");
  description_->setMaxLength(kDescriptionLength);
  description_->setMinimumWidth(260);
  password_ = gui::NewMaskedField(kNameLength);
  password_->setObjectName("edPassword");
  confirm_ = gui::NewMaskedField(kNameLength);
  confirm_->setObjectName("edConfirm");
  fields->addRow("User Id:", user_id_);
  fields->addRow("User Description:", description_);
  fields->addRow("Enter Password:", password_);
  fields->addRow("Confirm Password:", confirm_);
  layout->addLayout(fields);
  force_ = new QCheckBox("Force User To Select New Password At Next Logon");
  force_->setObjectName("cbForce");
  // Checked from the start, so a new user must pick a new password at first logon unless this is
  // cleared.
  force_->setChecked(true);
  layout->addWidget(force_);
  auto* group = new QGroupBox("Set Initial User Access Rights To  ");
  auto* buttons = new QVBoxLayout(group);
  for (int i = 0; i < 3; ++i) {
    profiles_[i] = new QRadioButton(kProfileTexts[i]);
    profiles_[i]->setObjectName(QString("rbProfile") + kProfileLetters[i]);
    buttons->addWidget(profiles_[i]);
  }
  // Index 2, letter 'S', is the starting choice; the buttons share one parent, so choosing another
  // clears it.
  profiles_[2]->setChecked(true);
  layout->addWidget(group);

  QPushButton* help = gui::NewButton("Help", "btnHelp");
  add_ = gui::NewButton("Add User", "btnAddUser");
  QPushButton* cancel = gui::NewButton("&Cancel", "btnCancel");
  add_->setDefault(true);
  gui::AddButtonRow(*layout, {help, add_, cancel});
  connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(add_, &QPushButton::clicked, this, &TFNewUser::AddUserClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  user_id_->setFocus();
}

// Linear search of the three letters; any other letter, a lowercase one included, gives nullptr.
QRadioButton* TFNewUser::rbProfile(char letter) const {
  for (int i = 0; i < 3; ++i) {
    if (kProfileLetters[i] == letter) return profiles_[i];
  }
  return nullptr;
}

void TFNewUser::AddUserClick() {
  TNewUserEntry entry;
  entry.UserId = user_id_->text().toStdString();
  entry.Description = description_->text().toStdString();
  entry.Password = password_->text().toStdString();
  entry.Confirm = confirm_->text().toStdString();
  entry.Force = force_->isChecked();
  // Only one button can be checked, so at most one letter is written; with none checked, Profile
  // keeps its default.
  for (int i = 0; i < 3; ++i) {
    if (profiles_[i]->isChecked()) entry.Profile = kProfileLetters[i];
  }
  protocol::AURB block;
  TNewUserRefusal refusal;
  if (!CheckNewUser(entry, connection_.Model(), block, refusal)) {
    Say(this, refusal.Message, QMessageBox::Warning);
    // Indexed by the refusal's field number: entries 0 and 1 both focus the user id, 2 the
    // description, 3 and 4 the two password fields.
    QLineEdit* fields[] = {user_id_, user_id_, description_, password_, confirm_};
    fields[static_cast<int>(refusal.Field)]->setFocus();
    return;
  }
  TRequestResult result;
  int32_t newId = 0;
  // Disabled while the request runs so the click cannot be repeated, and enabled again whatever
  // the outcome.
  add_->setEnabled(false);
  const bool added = connection_.RequestAddUser(block, newId, result);
  add_->setEnabled(true);
  // A refused add arrives as a reply with a non-zero code: it fails as well.
  if (!added || result.Code != 0) {
    Say(this, "Failed User Add\r\n\n" + result.Text.str(), QMessageBox::Critical);
    user_id_->setFocus();
    return;
  }
  accept();
}

}  // namespace selvane::rqm
