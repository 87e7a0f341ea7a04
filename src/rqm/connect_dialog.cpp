/*
 * Draws the Connect dialog and leaves every decision to its TConnectLogic. The constructor lays
 * out the fields and fills them from the logic's Fill. Connect and Change Password send the
 * current Input to the logic. Apply turns the returned step into a message, a focus change, the
 * opened change-password panel or the dialog's close. Requests run inside the click handlers, and
 * SetBusy disables the buttons around each call.
 */
#include "rqm/connect_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/form_parts.h"
#include "gui/interaction.h"
#include "gui/masked_field.h"
#include "gui/product_text.h"
#include "rqm/form_parts.h"
#include "rqm/texts.h"

namespace selvane::rqm {
namespace {

// The longest user name and password the service takes.
constexpr int kNameLength = 16;
// The new password's fields leave the length to the password rules.
constexpr int kUnlimited = 32767;

}  // namespace

TFConnect::TFConnect(ClientConnection& connection, TOVNRQMConfiguration& settings, QWidget* parent)
    : QDialog(parent), logic_(connection, settings) {
  setObjectName("TFConnect");
  setWindowTitle(texts::kConnectHeading);
  auto* layout = new QVBoxLayout(this);
  // "&&" is how the hint writes one ampersand.
  gui::AddHeading(*layout, texts::kConnectHeading,
                  QString::fromLatin1(texts::kConnectHint).replace(QStringLiteral("&&"), "&"));

  auto* fields = new QFormLayout;
  host_ = new QComboBox;
  host_->setObjectName("cbHost");
  host_->setEditable(true);
  // The combo box is editable, so any host can be typed. NoInsert keeps typed text out of the
  // list, and Input reads it through currentText.
  host_->setInsertPolicy(QComboBox::NoInsert);
  host_->setMinimumContentsLength(24);
  user_ = new QLineEdit;
  user_->setObjectName("edUser");
  user_->setMaxLength(kNameLength);
  password_ = gui::NewMaskedField(kNameLength);
  password_->setObjectName("edPassword");
  fields->addRow(texts::kHostLabel, host_);
  fields->addRow(texts::kUserLabel, user_);
  fields->addRow(texts::kPasswordLabel, password_);
  layout->addLayout(fields);

  panel_ = new QFrame;
  panel_->setObjectName("pnlChangePassword");
  panel_->setFrameShape(QFrame::StyledPanel);
  auto* panelFields = new QFormLayout(panel_);
  // 32767 is QLineEdit's own default maximum, so these fields add no limit of their own.
  new_password_ = gui::NewMaskedField(kUnlimited);
  new_password_->setObjectName("edNewPassword");
  confirm_ = gui::NewMaskedField(kUnlimited);
  confirm_->setObjectName("edConfirm");
  panelFields->addRow(texts::kNewPasswordLabel, new_password_);
  panelFields->addRow(texts::kConfirmLabel, confirm_);
  panel_->hide();
  layout->addWidget(panel_);
  layout->addStretch(1);

  help_ = gui::NewButton(texts::kHelpButton, "btnHelp");
  change_ = gui::NewButton(texts::kChangePasswordButton, "btnChangePassword");
  connect_ = gui::NewButton(texts::kConnectButton, "btnConnect");
  cancel_ = gui::NewButton(texts::kCancelButton, "btnCancel");
  connect_->setDefault(true);
  gui::AddButtonRow(*layout, {help_, change_, connect_, cancel_});
  connect(help_, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(change_, &QPushButton::clicked, this, &TFConnect::ChangePasswordClick);
  connect(connect_, &QPushButton::clicked, this, &TFConnect::ConnectClick);
  connect(cancel_, &QPushButton::clicked, this, &TFConnect::CancelClick);

  const TConnectFill fill = logic_.Fill();
  for (const std::string& host : fill.Hosts) host_->addItem(gui::ToQText(host));
  // The edit text is set after the index, so the logic's HostText wins over the selected row's
  // text, for example a start-up host that is not in the list.
  host_->setCurrentIndex(fill.Selected);
  host_->setEditText(gui::ToQText(fill.HostText));
  user_->setText(gui::ToQText(fill.UserText));
  // Before the dialog is shown this mainly records focus_, which showEvent applies again once the
  // window is up.
  SetFocusField(fill.Focus);
}

void TFConnect::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Once the dialog is on the screen.
  QTimer::singleShot(0, this, [this] {
    if (focus_ != nullptr) focus_->setFocus();
  });
}

TConnectInput TFConnect::Input() const {
  return {gui::FromQText(host_->currentText()), gui::FromQText(user_->text()),
          gui::FromQText(password_->text()), gui::FromQText(new_password_->text()),
          gui::FromQText(confirm_->text())};
}

void TFConnect::SetFocusField(TConnectField field) {
  switch (field) {
    case TConnectField::kHost:
      focus_ = host_;
      break;
    case TConnectField::kUser:
      focus_ = user_;
      break;
    case TConnectField::kPassword:
      focus_ = password_;
      break;
    case TConnectField::kNewPassword:
      focus_ = new_password_;
      break;
    case TConnectField::kConfirm:
      focus_ = confirm_;
      break;
    case TConnectField::kNone:
      // kNone keeps the current focus field unchanged.
      return;
  }
  focus_->setFocus();
}

void TFConnect::SetBusy(bool busy) {
  for (QPushButton* button : {help_, change_, connect_, cancel_}) button->setEnabled(!busy);
  // While the change-password panel is open, Connect stays disabled. Apply disabled it when it
  // opened the panel, and re-enabling it here would undo that.
  if (!busy && logic_.PanelOpen()) connect_->setEnabled(false);
}

void TFConnect::Apply(const TConnectStep& step) {
  if (!step.Message.empty()) {
    gui::Interaction::Current().Message(this, QMessageBox::Information, texts::kConnectHeading,
                                        gui::ToQParagraphs(step.Message));
  }
  switch (step.Next) {
    case TConnectStep::Outcome::kStay:
      SetFocusField(step.Focus);
      return;
    case TConnectStep::Outcome::kOpenPanel:
      panel_->show();
      panel_->raise();
      connect_->setEnabled(false);
      // From now on, Enter submits the new password instead of a second connect.
      connect_->setDefault(false);
      change_->setDefault(true);
      SetFocusField(TConnectField::kNewPassword);
      return;
    case TConnectStep::Outcome::kAccept:
      // Uses done() rather than accept() or reject(), because reject() is overridden to route back
      // through CancelClick.
      done(Accepted);
      return;
    case TConnectStep::Outcome::kReject:
      done(Rejected);
      return;
  }
}

void TFConnect::ConnectClick() {
  // The logic call returns only after its requests are answered. SetBusy(false) runs before Apply,
  // so Apply's own disabling of Connect is the last word.
  SetBusy(true);
  const TConnectStep step = logic_.Connect(Input());
  SetBusy(false);
  Apply(step);
}

void TFConnect::ChangePasswordClick() {
  SetBusy(true);
  const TConnectStep step = logic_.ChangePassword(Input());
  SetBusy(false);
  Apply(step);
}

// There is no busy wrapper here: the logic sends no request and only decides whether closing
// counts as accepted.
void TFConnect::CancelClick() { Apply(logic_.Cancel()); }

void TFConnect::reject() {
  // Escape and the close button are ignored while a request is out, because Cancel is disabled
  // then.
  if (cancel_->isEnabled()) CancelClick();
}

}  // namespace selvane::rqm
