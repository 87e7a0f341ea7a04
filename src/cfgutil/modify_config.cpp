/*
 * Edits one configuration item in a modal dialog. PageFor picks a page kind from the item's
 * dynamic class, and BuildPage creates only that page's controls, so every other control pointer
 * stays null. On Apply, TakeValue reads the shown control, checks the value with the item's own
 * validation and writes it into the item held by reference. A refused value is reported through
 * the session and keeps the dialog open.
 */
#include "cfgutil/modify_config.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "cfgutil/config_session.h"
#include "cfgutil/form_parts.h"
#include "cfgutil/texts.h"
#include "common/date_routines.h"
#include "gui/interaction.h"
#include "gui/masked_field.h"
#include "gui/product_text.h"
#include "items/password.h"

namespace selvane::cfgutil {

using gui::FromQText;
using gui::ToQText;

// The first successful dynamic_cast wins, so an item matching more than one test gets the earlier
// page; reordering the tests changes which editor such an item sees.
TFModifyConfig::Page TFModifyConfig::PageFor(const TOVNConfigData& item) {
  if (dynamic_cast<const TOVNLongTimeItem*>(&item) != nullptr) return Page::kTime;
  // A packed date is a number to the items, but a person edits a date.
  if (dynamic_cast<const TOVNLongDateItem*>(&item) != nullptr) return Page::kDate;
  if (dynamic_cast<const TOVNBooleanItem*>(&item) != nullptr) return Page::kBoolean;
  if (dynamic_cast<const TOVNIntegerSetItem*>(&item) != nullptr) return Page::kIntegerSet;
  if (dynamic_cast<const TOVNIntegerItem*>(&item) != nullptr) return Page::kInteger;
  if (dynamic_cast<const TOVNFolderNameItem*>(&item) != nullptr) return Page::kFolder;
  if (dynamic_cast<const TOVNPasswordHash*>(&item) != nullptr) return Page::kPassword;
  if (dynamic_cast<const TOVNAscii7StringItem*>(&item) != nullptr) return Page::kString;
  return Page::kNone;
}

TFModifyConfig::TFModifyConfig(TConfigSession& session, const TOVNEditItem& row, QWidget* parent)
    : QDialog(parent), session_(session), item_(*row.Item), page_(PageFor(*row.Item)) {
  setObjectName("TFModifyConfig");
  const QString heading = ToQText(row.Group.str() + texts::kConfigurationSuffix);
  setWindowTitle(heading);
  auto* layout = new QVBoxLayout(this);
  AddHeading(*layout, heading, {});

  auto* topic = new QLabel(ToQText(item_.GetCaption()));
  topic->setObjectName("lblTopic");
  QFont topicFont = topic->font();
  topicFont.setBold(true);
  topic->setFont(topicFont);
  layout->addWidget(topic);
  // For kNone, BuildPage returns null and only the caption and help are shown.
  if (QWidget* page = BuildPage()) layout->addWidget(page);

  auto* help = new QPlainTextEdit(gui::ToQParagraphs(TypedValueHelp(item_)));
  help->setObjectName("memHelp");
  help->setReadOnly(true);
  help->setMinimumHeight(110);
  layout->addWidget(help, 1);

  QPushButton* helpButton = NewButton(texts::kHelp, "rzBHelp");
  rz_b_apply_ = NewButton(texts::kApply, "rzBApply");
  rz_b_apply_->setDefault(true);
  // Apply starts disabled when the session refuses updates; rzBApplyClick checks again because the
  // public slot can be called directly.
  rz_b_apply_->setEnabled(session_.UpdatesAllowed());
  QPushButton* cancel = NewButton(texts::kCancelAmp, "rzBCancel");
  AddButtonRow(*layout, {helpButton, rz_b_apply_, cancel});
  connect(helpButton, &QPushButton::clicked, this, &TFModifyConfig::rzBHelpClick);
  connect(rz_b_apply_, &QPushButton::clicked, this, &TFModifyConfig::rzBApplyClick);
  connect(cancel, &QPushButton::clicked, this, &TFModifyConfig::rzBCancelClick);
  resize(460, 380);
}

QWidget* TFModifyConfig::BuildPage() {
  auto* page = new QWidget;
  page->setObjectName("pnlPage");
  auto* layout = new QFormLayout(page);
  layout->setContentsMargins(0, 4, 0, 4);
  switch (page_) {
    case Page::kTime: {
      const int32_t time = dynamic_cast<const TOVNLongTimeItem&>(item_).Value;
      rz_t_time_ = new QTimeEdit;
      rz_t_time_->setObjectName("rzTTime");
      rz_t_time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
      rz_t_time_->setTime(QTime(TimeHours(time), TimeMinutes(time), TimeSeconds(time)));
      layout->addRow(texts::kEnterOrSelectTime, rz_t_time_);
      break;
    }
    case Page::kDate: {
      const auto& date = dynamic_cast<const TOVNLongDateItem&>(item_);
      rz_d_date_ = new QDateEdit;
      rz_d_date_->setObjectName("rzDDate");
      rz_d_date_->setCalendarPopup(true);
      rz_d_date_->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
      // The day before the first valid date stands for "not set" (0) where the item takes it.
      const QDate first(DateYear(date.MinValue), 1, 1);
      const QDate last(DateYear(date.MaxValue), 12, 31);
      // Example: a minimum in 2000 with ZeroAllowed gives a range starting 31 Dec 1999, and Qt
      // shows the special text for that minimum date. The range spans whole years, so TakeValue's
      // IsValidValue check still catches dates outside the exact limits.
      rz_d_date_->setDateRange(date.ZeroAllowed ? first.addDays(-1) : first, last);
      if (date.ZeroAllowed) rz_d_date_->setSpecialValueText(texts::kDateNotSet);
      // A stored 0 is shown as the minimum date. Without ZeroAllowed that is 1 Jan of the first
      // year, and Apply would then store that real date.
      rz_d_date_->setDate(date.Value == 0 ? rz_d_date_->minimumDate()
                                          : QDate(DateYear(date.Value), DateMonth(date.Value),
                                                  DateDay(date.Value)));
      layout->addRow(texts::kEnterOrSelectDate, rz_d_date_);
      break;
    }
    case Page::kBoolean: {
      const auto& boolean = dynamic_cast<const TOVNBooleanItem&>(item_);
      auto* group = new QGroupBox(texts::kSelect);
      auto* buttons = new QHBoxLayout(group);
      rz_rb_true_ = new QRadioButton(ToQText(boolean.TrueText()));
      rz_rb_true_->setObjectName("rzRBTrue");
      rz_rb_false_ = new QRadioButton(ToQText(boolean.FalseText()));
      rz_rb_false_->setObjectName("rzRBFalse");
      (boolean.Value ? rz_rb_true_ : rz_rb_false_)->setChecked(true);
      buttons->addWidget(rz_rb_true_);
      buttons->addWidget(rz_rb_false_);
      buttons->addStretch(1);
      layout->addRow(group);
      break;
    }
    case Page::kIntegerSet: {
      const auto& set = dynamic_cast<const TOVNIntegerSetItem&>(item_);
      rz_lb_set_ = new QListWidget;
      rz_lb_set_->setObjectName("rzLBSet");
      // Members are numbered from 1, so row r stands for value r + 1; for example, Value 3 selects
      // row 2.
      for (int32_t value = 1; value <= set.MaxValue; ++value) {
        rz_lb_set_->addItem(ToQText(set.GetMemberName(value)));
      }
      // An out-of-range value leaves no row selected, and TakeValue then keeps the old value.
      if (set.Value >= 1 && set.Value <= set.MaxValue) rz_lb_set_->setCurrentRow(set.Value - 1);
      rz_lb_set_->setMaximumHeight(rz_lb_set_->sizeHintForRow(0) * (set.MaxValue + 1));
      layout->addRow(rz_lb_set_);
      break;
    }
    case Page::kInteger: {
      const auto& integer = dynamic_cast<const TOVNIntegerItem&>(item_);
      rz_ne_integer_ = new QSpinBox;
      rz_ne_integer_->setObjectName("rzNEInteger");
      // A value of 0 ("not set") may lie outside the limits of an item that allows it.
      const int32_t low = integer.ZeroAllowed ? std::min(0, integer.MinValue) : integer.MinValue;
      const int32_t high = integer.ZeroAllowed ? std::max(0, integer.MaxValue) : integer.MaxValue;
      // Example: MinValue 5 and MaxValue 60 with ZeroAllowed give a spin range of 0..60. Values 1
      // to 4 can then be typed, and IsValidValue decides on Apply.
      rz_ne_integer_->setRange(low, high);
      rz_ne_integer_->setValue(integer.Value);
      layout->addRow(rz_ne_integer_);
      break;
    }
    case Page::kFolder: {
      auto* row = new QHBoxLayout;
      rz_e_folder_ = new QLineEdit(ToQText(item_.GetValueText()));
      rz_e_folder_->setObjectName("rzEFolder");
      // The length cap only limits typing; the item's IsValidValue still judges the folder on
      // Apply.
      rz_e_folder_->setMaxLength(255);
      QPushButton* browse = NewButton("...", "rzBBrowse");
      connect(browse, &QPushButton::clicked, this, &TFModifyConfig::rzBBrowseClick);
      row->addWidget(rz_e_folder_, 1);
      row->addWidget(browse);
      layout->addRow(row);
      break;
    }
    case Page::kPassword:
      rz_e_password_ = gui::NewMaskedField(16);
      rz_e_password_->setObjectName("rzEPassword");
      rz_e_confirm_ = gui::NewMaskedField(16);
      rz_e_confirm_->setObjectName("rzEConfirm");
      layout->addRow(texts::kEnterPassword, rz_e_password_);
      layout->addRow(texts::kConfirmPassword, rz_e_confirm_);
      break;
    case Page::kString: {
      const auto& text = dynamic_cast<const TOVNStringItem&>(item_);
      rz_e_string_ = new QLineEdit(ToQText(text.Value));
      rz_e_string_->setObjectName("rzEString");
      rz_e_string_->setMaxLength(text.MaxLength);
      layout->addRow(rz_e_string_);
      break;
    }
    case Page::kNone:
      // The page has no parent yet, so it must be deleted here.
      delete page;
      return nullptr;
  }
  return page;
}

bool TFModifyConfig::Refuse(const char* text, QWidget* field) {
  // Returning false makes TakeValue return at once, which keeps the dialog open and the item
  // untouched.
  session_.ReportEvent(text, LogSeverity::kFailure);
  field->setFocus();
  return false;
}

// Every branch validates before assigning, so a refused value never reaches the item.
bool TFModifyConfig::TakeValue() {
  switch (page_) {
    case Page::kTime: {
      auto& item = dynamic_cast<TOVNLongTimeItem&>(item_);
      const QTime time = rz_t_time_->time();
      const int32_t packed = PackTime(time.hour(), time.minute(), time.second(), 0);
      if (!item.IsValidValue(packed)) return Refuse(texts::kValueOutOfRange, rz_t_time_);
      item.Value = packed;
      return true;
    }
    case Page::kDate: {
      auto& item = dynamic_cast<TOVNLongDateItem&>(item_);
      const QDate date = rz_d_date_->date();
      // Only the minimum date of a zero-allowing item means "not set"; for example, 31 Dec 1999
      // under a 2000 minimum packs to 0.
      const bool notSet = item.ZeroAllowed && date == rz_d_date_->minimumDate();
      const int32_t packed = notSet ? 0 : PackDate(date.year(), date.month(), date.day());
      if (!item.IsValidValue(packed)) return Refuse(texts::kValueOutOfRange, rz_d_date_);
      item.Value = packed;
      return true;
    }
    case Page::kBoolean:
      dynamic_cast<TOVNBooleanItem&>(item_).Value = rz_rb_true_->isChecked();
      return true;
    case Page::kIntegerSet:
      // currentRow is -1 when nothing is selected; the old value is then kept and Apply still
      // succeeds.
      if (rz_lb_set_->currentRow() >= 0) {
        dynamic_cast<TOVNIntegerSetItem&>(item_).Value = rz_lb_set_->currentRow() + 1;
      }
      return true;
    case Page::kInteger: {
      auto& item = dynamic_cast<TOVNIntegerItem&>(item_);
      const int32_t value = rz_ne_integer_->value();
      if (!item.IsValidValue(value)) return Refuse(texts::kValueOutOfRange, rz_ne_integer_);
      item.Value = value;
      return true;
    }
    case Page::kFolder: {
      auto& item = dynamic_cast<TOVNFolderNameItem&>(item_);
      const std::string folder = FromQText(rz_e_folder_->text());
      if (!item.IsValidValue(folder)) return Refuse(texts::kInvalidFolder, rz_e_folder_);
      item.Value = folder;
      return true;
    }
    case Page::kPassword: {
      auto& item = dynamic_cast<TOVNPasswordHash&>(item_);
      const std::string password = FromQText(rz_e_password_->text());
      // Usability is checked before the confirmation, so a rejected password is reported even when
      // the two fields also differ.
      if (!item.Password.IsUsable(password)) {
        return Refuse(texts::kInvalidPassword, rz_e_password_);
      }
      if (FromQText(rz_e_confirm_->text()) != password) {
        return Refuse(texts::kPasswordMismatch, rz_e_confirm_);
      }
      // The clear text is hashed and not kept.
      item.Password.Value = password;
      item.Value = item.Password.HashText();
      // Resetting the clear text leaves only the hash in the item.
      item.Password.Value = ShortText();
      return true;
    }
    case Page::kString: {
      auto& item = dynamic_cast<TOVNStringItem&>(item_);
      const std::string text = FromQText(rz_e_string_->text());
      if (!item.IsValidValue(text)) return Refuse(texts::kInvalidString, rz_e_string_);
      item.Value = text;
      return true;
    }
    case Page::kNone:
      // With no editable page, Apply accepts without changing the item.
      return true;
  }
  return true;
}

void TFModifyConfig::rzBApplyClick() {
  if (!session_.UpdatesAllowed()) return;
  // Acceptance follows a stored value only; nothing is committed here, so the configuration
  // becomes modified.
  if (TakeValue()) accept();
}

void TFModifyConfig::rzBCancelClick() { reject(); }

void TFModifyConfig::rzBHelpClick() { OpenHelpPage(this); }

void TFModifyConfig::rzBBrowseClick() {
  const QString title = QString::fromLatin1(texts::kSelect) + ToQText(item_.GetCaption());
  const QString folder =
      gui::Interaction::Current().ChooseFolder(this, title, rz_e_folder_->text());
  // An empty result is taken as a cancelled choice and keeps the typed folder.
  if (!folder.isEmpty()) rz_e_folder_->setText(folder);
}

}  // namespace selvane::cfgutil
