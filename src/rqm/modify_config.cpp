/*
 * Builds a one-setting editor. The constructor picks a page from the item's class (PageFor).
 * BuildPage creates only that page's controls and records the one to focus in page_control_; a
 * read-only help box and a Help, Apply and Cancel row follow it. Apply runs TakeValue, which
 * copies the page's values into the item, either directly or through the Take* checks, then calls
 * SendItemUpdate. A refusal or a failed send keeps the editor open with focus back on the page
 * control. Every other page's control pointers stay null, so TakeValue must switch on the same
 * page_ that BuildPage used.
 */
#include "rqm/modify_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "gui/form_parts.h"
#include "gui/interaction.h"
#include "gui/masked_field.h"
#include "gui/product_text.h"
#include "items/password.h"
#include "rqm/form_parts.h"
#include "rqm/repeat_controls.h"
#include "rqm/texts.h"

namespace selvane::rqm {
namespace {

// The maximum length given to both the password field and its confirmation.
constexpr int kPasswordLength = 16;
// The status buttons and the statuses they choose.
constexpr const char* kStatusTexts[4] = {"Ready", "Held", "Cancelled", "Aborted"};
// Runs parallel to kStatusTexts: button i shows text i and stands for value i. TakeValue relies on
// index 2 being Cancelled and index 3 being Aborted for its confirmations.
constexpr int32_t kStatusValues[4] = {task_status::kReady, task_status::kHeld,
                                      task_status::kCancelled, task_status::kAborted};

// `control` beside its label; a field for a short value keeps its own width rather than
// stretching across the window.
QWidget* Labelled(const QString& label, QWidget* control, bool stretch = true) {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  // With stretch false the field keeps its size hint; the time, date and integer pages use this so
  // their short fields stay narrow.
  form->setFieldGrowthPolicy(stretch ? QFormLayout::AllNonFixedFieldsGrow
                                     : QFormLayout::FieldsStayAtSizeHint);
  form->addRow(label, control);
  return page;
}

}  // namespace

// page_ is computed from item_ in the initializer list, so item_ must stay declared before page_;
// context.Row.Item must point at a live item.
TFModifyConfig::TFModifyConfig(ClientConnection& connection, const TEditContext& context,
                               QWidget* parent)
    : QDialog(parent),
      connection_(connection),
      context_(context),
      item_(*context.Row.Item),
      page_(PageFor(item_)) {
  setObjectName("TFModifyConfig");
  const QString heading = QString::fromStdString(EditorHeading(context.Row.Owner));
  setWindowTitle(heading);
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, heading, QString::fromStdString(item_.GetCaption()));
  // BuildPage answers nullptr for kNone, so no page is added, but the help box and buttons still
  // appear.
  if (QWidget* page = BuildPage()) layout->addWidget(page);
  auto* help = new QPlainTextEdit(gui::ToQParagraphs(TypedValueHelp(item_)));
  help->setObjectName("memHelp");
  help->setReadOnly(true);
  help->setMinimumHeight(110);
  layout->addWidget(help, 1);

  QPushButton* helpButton = gui::NewButton("Help", "btnHelp");
  apply_ = gui::NewButton("Apply", "btnApply");
  cancel_ = gui::NewButton("&Cancel", "btnCancel");
  apply_->setDefault(true);
  // Apply is live only when the row's status is kUpdateAllowed; otherwise the editor can only be
  // read and cancelled.
  apply_->setEnabled(context.Row.Status == kUpdateAllowed);
  gui::AddButtonRow(*layout, {helpButton, apply_, cancel_});
  connect(helpButton, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(apply_, &QPushButton::clicked, this, &TFModifyConfig::ApplyClick);
  connect(cancel_, &QPushButton::clicked, this, &TFModifyConfig::CancelClick);
  // The repeating page holds the repeat controls and gets a wider minimum width.
  setMinimumWidth(page_ == TEditPage::kRepeating ? 720 : 560);
  // page_control_ was set by BuildPage and is still null for kNone.
  if (page_control_ != nullptr) page_control_->setFocus();
}

// A linear match against kStatusValues. Answers nullptr for a value that is not one of the four,
// and on any other page, where status_buttons_ stays all null.
QRadioButton* TFModifyConfig::rbStatus(int32_t status) const {
  for (int i = 0; i < 4; ++i) {
    if (kStatusValues[i] == status) return status_buttons_[i];
  }
  return nullptr;
}

QWidget* TFModifyConfig::BuildStatusPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  const auto& status = static_cast<const TOVNTaskStatus&>(item_);
  auto* current = new QLabel(QString::fromStdString(status.GetValueName()));
  current->setObjectName("lblCurrentStatus");
  form->addRow("Current Task Status:", current);
  auto* group = new QGroupBox("Change Task Status To: ");
  auto* buttons = new QVBoxLayout(group);
  // AllowedStatuses decides from the current value and the model which statuses may be chosen.
  // Disallowed buttons are disabled, not hidden, and no button starts checked.
  const TStatusChoices choices = AllowedStatuses(status.Value, connection_.Model());
  const bool allowed[4] = {choices.Ready, choices.Held, choices.Cancelled, choices.Aborted};
  for (int i = 0; i < 4; ++i) {
    status_buttons_[i] = new QRadioButton(kStatusTexts[i]);
    status_buttons_[i]->setObjectName(QString("rb") + kStatusTexts[i]);
    status_buttons_[i]->setEnabled(allowed[i]);
    buttons->addWidget(status_buttons_[i]);
  }
  form->addRow(group);
  // Focus goes to the group box rather than to a single button.
  page_control_ = group;
  return page;
}

QWidget* TFModifyConfig::BuildPage() {
  switch (page_) {
    case TEditPage::kRepeating: {
      // The static_cast is valid only because PageFor chose this page for the item's class.
      auto& item = static_cast<TOVNTaskRepeating&>(item_);
      auto* page = new QWidget;
      auto* box = new QVBoxLayout(page);
      repeating_ = new QCheckBox("Check Here If This Task Is To Automatically Repeat");
      repeating_->setObjectName("cbRepeating");
      // The controls are built on the item's own week and month masks. Days chosen in them land in
      // the item before Apply, which is why CancelClick reverts the item.
      repeat_ = new TRepeatControls(item.WeekMask, item.MonthMask, item.RepUnits.Value,
                                    item.RepFreq.Value, item.RepBegin.Value);
      repeating_->setChecked(item.Value);
      // The controls start enabled to match the stored flag; after that, toggling the check box
      // drives SetRepeating.
      repeat_->setEnabled(item.Value);
      connect(repeating_, &QCheckBox::toggled, repeat_, &TRepeatControls::SetRepeating);
      box->addWidget(repeating_);
      box->addWidget(repeat_);
      page_control_ = repeating_;
      return page;
    }
    case TEditPage::kTaskStatus:
      return BuildStatusPage();
    case TEditPage::kTaskCommand:
      command_ = new QComboBox;
      command_->setObjectName("cbCommand");
      command_->setEditable(true);
      command_->setInsertPolicy(QComboBox::NoInsert);
      command_->setMinimumContentsLength(30);
      // The list is filled for the context's queue before the item's current text is set. That way
      // the stored command shows even when it is not in the list, and NoInsert keeps typed text
      // out of the list.
      FillCommandList(connection_, context_.QueueId, *command_, this);
      command_->setEditText(QString::fromStdString(item_.GetValueText()));
      page_control_ = command_;
      return Labelled("Task Command File Name:", command_);
    case TEditPage::kBoolean: {
      const auto& item = static_cast<const TOVNBooleanItem&>(item_);
      auto* group = new QGroupBox("Select ");
      auto* buttons = new QVBoxLayout(group);
      true_ = new QRadioButton(QString::fromStdString(std::string(item.TrueText())));
      true_->setObjectName("rbTrue");
      false_ = new QRadioButton(QString::fromStdString(std::string(item.FalseText())));
      false_->setObjectName("rbFalse");
      (item.Value ? true_ : false_)->setChecked(true);
      buttons->addWidget(true_);
      buttons->addWidget(false_);
      page_control_ = item.Value ? true_ : false_;
      return group;
    }
    case TEditPage::kTime: {
      const auto& item = static_cast<const TOVNIntegerItem&>(item_);
      time_ = new QTimeEdit(
          QTime(TimeHours(item.Value), TimeMinutes(item.Value), TimeSeconds(item.Value)));
      time_->setObjectName("edTime");
      time_->setDisplayFormat("h:mm:ss ap");
      page_control_ = time_;
      return Labelled("Select Or Enter Time:", time_, false);
    }
    case TEditPage::kDate: {
      const auto& item = static_cast<const TOVNIntegerItem&>(item_);
      date_ = new QDateEdit;
      date_->setObjectName("edDate");
      date_->setCalendarPopup(true);
      date_->setDisplayFormat("MMM d, yyyy");
      const QDate value(DateYear(item.Value), DateMonth(item.Value), DateDay(item.Value));
      // When the unpacked date is not a valid QDate, the editor shows today instead.
      date_->setDate(value.isValid() ? value : QDate::currentDate());
      page_control_ = date_;
      return Labelled("Select Or Enter Date:", date_, false);
    }
    case TEditPage::kIntegerSet: {
      const auto& item = static_cast<const TOVNIntegerSetItem&>(item_);
      set_ = new QListWidget;
      set_->setObjectName("lbSet");
      // Member values run from 1 to MaxValue, so row r stands for value r+1. A stored value of 3
      // selects row 2; a value of 0 or less leaves no row selected.
      for (int32_t value = 1; value <= item.MaxValue; ++value) {
        set_->addItem(QString::fromStdString(item.GetMemberName(value)));
      }
      if (item.Value > 0) set_->setCurrentRow(item.Value - 1);
      page_control_ = set_;
      return set_;
    }
    case TEditPage::kInteger: {
      const auto& item = static_cast<const TOVNIntegerItem&>(item_);
      integer_ = new QSpinBox;
      integer_->setObjectName("seInteger");
      // The range comes from the item, so QSpinBox clamps any out-of-range stored value into it.
      integer_->setRange(item.MinValue, item.MaxValue);
      integer_->setValue(item.Value);
      page_control_ = integer_;
      return Labelled(QString::fromStdString(item.GetCaption()) + ":", integer_, false);
    }
    case TEditPage::kFolder:
    case TEditPage::kString: {
      const auto& item = static_cast<const TOVNStringItem&>(item_);
      text_ = new QLineEdit(QString::fromStdString(item.Value.str()));
      text_->setObjectName("edText");
      // Only kString caps the length, taken from the Ascii7 item's MaxLength; kFolder has no cap.
      if (page_ == TEditPage::kString) {
        text_->setMaxLength(static_cast<const TOVNAscii7StringItem&>(item_).MaxLength);
      }
      text_->setMinimumWidth(360);
      page_control_ = text_;
      return Labelled("", text_);
    }
    case TEditPage::kPassword: {
      // Both password fields start empty; the stored hash is never shown.
      password_ = gui::NewMaskedField(kPasswordLength);
      password_->setObjectName("edPassword");
      confirm_ = gui::NewMaskedField(kPasswordLength);
      confirm_->setObjectName("edConfirm");
      auto* page = new QWidget;
      auto* form = new QFormLayout(page);
      form->addRow("Enter Password:", password_);
      form->addRow("Confirm Password:", confirm_);
      page_control_ = password_;
      return page;
    }
    case TEditPage::kNone:
      break;
  }
  return nullptr;
}

// Returns before the message block when the user answers No, so only a refused value is reported
// and refocused.
bool TFModifyConfig::TakeValue() {
  std::string message;
  bool taken = true;
  switch (page_) {
    case TEditPage::kRepeating:
      taken = TakeRepeating(repeating_->isChecked(), repeat_->Values(),
                            static_cast<TOVNTaskRepeating&>(item_), message);
      break;
    case TEditPage::kTaskStatus: {
      auto& status = static_cast<TOVNIntegerItem&>(item_);
      // Aborting and cancelling each ask for confirmation first, and either No leaves the item
      // unchanged.
      if (status_buttons_[3]->isChecked()) {
        if (!gui::Interaction::Current().Question(
                this, QMessageBox::Warning, texts::kMainTitle,
                "Are you sure you want to abort this task??\n\nAborting will result in the "
                "process in which the task is executing\nbeing terminated which may leave your "
                "application in an unstable state.")) {
          return false;
        }
      }
      if (status_buttons_[2]->isChecked()) {
        if (!gui::Interaction::Current().Question(
                this, QMessageBox::Warning, texts::kMainTitle,
                "Are you sure you want to cancel this task??\n\nA task, once cancelled, can not "
                "be returned to \"Ready\" or Held\" status.")) {
          return false;
        }
      }
      // Radio buttons in one group are exclusive, so at most one matches. If none is checked,
      // Value keeps its current status.
      for (int i = 0; i < 4; ++i) {
        if (status_buttons_[i]->isChecked()) status.Value = kStatusValues[i];
      }
      break;
    }
    case TEditPage::kTaskCommand:
      static_cast<TOVNStringItem&>(item_).Value = command_->currentText().toStdString();
      break;
    case TEditPage::kBoolean:
      static_cast<TOVNBooleanItem&>(item_).Value = true_->isChecked();
      break;
    case TEditPage::kTime:
      // The time is parsed from the control's displayed text, in the "h:mm:ss ap" format, by
      // TakeTime.
      taken = TakeTime(time_->text().toStdString(), static_cast<TOVNIntegerItem&>(item_), message);
      break;
    case TEditPage::kDate: {
      const QDate date = date_->date();
      // The chosen date is packed and passed to TakeDate together with the current year from
      // TodayPacked.
      taken = TakeDate(PackDate(date.year(), date.month(), date.day()), DateYear(TodayPacked()),
                       static_cast<TOVNIntegerItem&>(item_), message);
      break;
    }
    case TEditPage::kIntegerSet:
      // currentRow() is -1 when nothing is selected, which stores 0.
      static_cast<TOVNIntegerItem&>(item_).Value = set_->currentRow() + 1;
      break;
    case TEditPage::kInteger:
      taken = TakeInteger(integer_->value(), static_cast<TOVNIntegerItem&>(item_), message);
      break;
    case TEditPage::kFolder:
      // A folder is stored as typed, unchecked; only kString goes through TakeString.
      static_cast<TOVNStringItem&>(item_).Value = text_->text().toStdString();
      break;
    case TEditPage::kPassword:
      taken = TakePassword(password_->text().toStdString(), confirm_->text().toStdString(),
                           static_cast<TOVNPasswordHash&>(item_), message);
      break;
    case TEditPage::kString:
      taken = TakeString(text_->text().toStdString(), static_cast<TOVNStringItem&>(item_), message);
      break;
    case TEditPage::kNone:
      // kNone has nothing to take and fails without a message.
      return false;
  }
  if (!taken) {
    Say(this, message, QMessageBox::Warning);
    if (page_control_ != nullptr) page_control_->setFocus();
  }
  return taken;
}

void TFModifyConfig::ApplyClick() {
  if (!TakeValue()) return;
  TRequestResult result;
  // Apply is off while the request runs, so a second click cannot send the update twice.
  apply_->setEnabled(false);
  const bool applied = SendItemUpdate(connection_, context_, result);
  apply_->setEnabled(true);
  if (!applied) {
    // On failure the reply's text is shown and the editor stays open for another try or Cancel.
    Say(this, result.Text.view(), QMessageBox::Critical);
    if (page_control_ != nullptr) page_control_->setFocus();
    return;
  }
  accept();
}

void TFModifyConfig::CancelClick() {
  // Days chosen in the day selection dialog are already in the item's masks: take them back.
  item_.Revert();
  reject();
}

}  // namespace selvane::rqm
