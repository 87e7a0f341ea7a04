#pragma once
// TFModifyConfig: the remote one-setting editor. It shows the page that suits the item's class
// (option_rows.h) with the item's help text below it; "Apply" takes the page's value into the
// item and, when that changed it, sends one compare-and-set update: a result code 0 commits
// the item and closes the editor, anything else takes the item back, shows the reply's text
// and keeps the editor open. "&Cancel" leaves the item as it was. It never owns the item.
// Modal, one use.

#include <QDialog>

#include "rqm/option_rows.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace selvane::rqm {

class TRepeatControls;

class TFModifyConfig : public QDialog {
  Q_OBJECT

 public:
  // "*connection" and the context's item must outlive the editor.
  TFModifyConfig(ClientConnection& connection, const TEditContext& context,
                 QWidget* parent = nullptr);

  TEditPage ShownPage() const { return page_; }
  QPushButton* btnApply() const { return apply_; }
  QPushButton* btnCancel() const { return cancel_; }
  // The page's main control (the one focused after a refusal).
  QWidget* PageControl() const { return page_control_; }
  QCheckBox* cbRepeating() const { return repeating_; }
  TRepeatControls* Repeat() const { return repeat_; }
  QRadioButton* rbStatus(int32_t status) const;
  QComboBox* cbCommand() const { return command_; }
  QRadioButton* rbTrue() const { return true_; }
  QRadioButton* rbFalse() const { return false_; }
  QTimeEdit* edTime() const { return time_; }
  QDateEdit* edDate() const { return date_; }
  QListWidget* lbSet() const { return set_; }
  QSpinBox* seInteger() const { return integer_; }
  QLineEdit* edText() const { return text_; }
  QLineEdit* edPassword() const { return password_; }
  QLineEdit* edConfirm() const { return confirm_; }

 public slots:
  void ApplyClick();
  void CancelClick();

 private:
  QWidget* BuildPage();
  QWidget* BuildStatusPage();
  // Takes the page's value into the item; false (after saying why) when it is refused or the
  // user answered No.
  bool TakeValue();

  ClientConnection& connection_;
  TEditContext context_;
  TOVNConfigData& item_;
  TEditPage page_;
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QWidget* page_control_ = nullptr;
  QCheckBox* repeating_ = nullptr;
  TRepeatControls* repeat_ = nullptr;
  QRadioButton* status_buttons_[4] = {};
  QComboBox* command_ = nullptr;
  QRadioButton* true_ = nullptr;
  QRadioButton* false_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QDateEdit* date_ = nullptr;
  QListWidget* set_ = nullptr;
  QSpinBox* integer_ = nullptr;
  QLineEdit* text_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* confirm_ = nullptr;
};

}  // namespace selvane::rqm
