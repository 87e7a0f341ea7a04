/*
 * Two small password dialogs driven by the session. TFSupplyPassword passes a typed password to
 * SupplyPassword and accepts on success; Skip rejects and leaves the caller to proceed without it.
 * TFApplyPassword, allowed only while updates are allowed, passes a new password and its
 * confirmation to ApplyPassword. On failure both stay open and move focus to the field to correct.
 */
#include "cfgutil/password_dialogs.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "cfgutil/config_session.h"
#include "cfgutil/form_parts.h"
#include "cfgutil/texts.h"
#include "gui/masked_field.h"
#include "gui/product_text.h"

namespace selvane::cfgutil {
namespace {

// The password fields take at most 12 characters.
constexpr int kFieldLength = 12;
// Wide enough for the hints on one line.
constexpr int kDialogWidth = 460;

// Both dialogs share this field length and masking through this helper.
QLineEdit* NewPasswordField(const char* name) {
  QLineEdit* field = gui::NewMaskedField(kFieldLength);
  field->setObjectName(name);
  return field;
}

}  // namespace

TFSupplyPassword::TFSupplyPassword(TConfigSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TFSupplyPassword");
  setWindowTitle(texts::kSupplyHeading);
  auto* layout = new QVBoxLayout(this);
  AddHeading(*layout, texts::kSupplyHeading, texts::kSupplyHint);
  auto* fields = new QFormLayout;
  rz_e_password_ = NewPasswordField("rzEPassword");
  fields->addRow(texts::kEnterPassword, rz_e_password_);
  layout->addLayout(fields);
  QPushButton* help = NewButton(texts::kHelp, "rzBHelp");
  QPushButton* supplied = NewButton(texts::kPasswordSupplied, "rzBSupplied");
  supplied->setDefault(true);
  QPushButton* skip = NewButton(texts::kSkipPassword, "rzBSkip");
  AddButtonRow(*layout, {help, supplied, skip});
  connect(help, &QPushButton::clicked, this, &TFSupplyPassword::rzBHelpClick);
  connect(supplied, &QPushButton::clicked, this, &TFSupplyPassword::rzBSuppliedClick);
  connect(skip, &QPushButton::clicked, this, &TFSupplyPassword::rzBSkipClick);
  setMinimumWidth(kDialogWidth);
}

void TFSupplyPassword::rzBSuppliedClick() {
  // A failed supply leaves the dialog open with focus back in the field for another try.
  if (session_.SupplyPassword(gui::FromQText(rz_e_password_->text()))) {
    accept();
    return;
  }
  rz_e_password_->setFocus();
}

// Skipping rejects; what a rejected dialog means is up to the caller.
void TFSupplyPassword::rzBSkipClick() { reject(); }

void TFSupplyPassword::rzBHelpClick() { OpenHelpPage(this); }

TFApplyPassword::TFApplyPassword(TConfigSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TFApplyPassword");
  setWindowTitle(texts::kApplyHeading);
  auto* layout = new QVBoxLayout(this);
  AddHeading(*layout, texts::kApplyHeading, texts::kApplyHint);
  auto* fields = new QFormLayout;
  rz_e_password_ = NewPasswordField("rzEPassword");
  rz_e_confirm_ = NewPasswordField("rzEConfirm");
  fields->addRow(texts::kEnterPassword, rz_e_password_);
  fields->addRow(texts::kConfirmPassword, rz_e_confirm_);
  layout->addLayout(fields);
  QPushButton* help = NewButton(texts::kHelp, "rzBHelp");
  QPushButton* apply = NewButton(texts::kApply, "rzBApply");
  apply->setDefault(true);
  QPushButton* cancel = NewButton(texts::kCancel, "rzBCancel");
  AddButtonRow(*layout, {help, apply, cancel});
  connect(help, &QPushButton::clicked, this, &TFApplyPassword::rzBHelpClick);
  connect(apply, &QPushButton::clicked, this, &TFApplyPassword::rzBApplyClick);
  connect(cancel, &QPushButton::clicked, this, &TFApplyPassword::rzBCancelClick);
  setMinimumWidth(kDialogWidth);
}

void TFApplyPassword::rzBApplyClick() {
  // Ignored while updates are not allowed, even when called directly.
  if (!session_.UpdatesAllowed()) return;
  const std::string password = gui::FromQText(rz_e_password_->text());
  // The session does both the validation and the comparison of the two fields; the dialog only
  // reacts to the result.
  if (session_.ApplyPassword(password, gui::FromQText(rz_e_confirm_->text()))) {
    accept();
    return;
  }
  // The confirmation is in question only when the password itself passed.
  (IsValidConfigPassword(password) ? rz_e_confirm_ : rz_e_password_)->setFocus();
}

void TFApplyPassword::rzBCancelClick() { reject(); }

void TFApplyPassword::rzBHelpClick() { OpenHelpPage(this); }

}  // namespace selvane::cfgutil
