#pragma once
// TFModifyConfig: the one-setting editor. It shows one row of an item directory (group, label,
// item) with the page that suits the item's class and, on "Apply", sets the item's value (never
// committing it, so the configuration becomes modified). It never owns the item. Modal, one use.

#include <QDialog>

#include "model/edit_items.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QDateEdit;
class QTimeEdit;

namespace selvane::cfgutil {

class TConfigSession;

class TFModifyConfig : public QDialog {
  Q_OBJECT

 public:
  // The page, chosen by the item's class (first match in this order).
  enum class Page {
    kTime,
    kDate,
    kBoolean,
    kIntegerSet,
    kInteger,
    kFolder,
    kPassword,
    kString,
    kNone
  };

  // "*session" and the row's item must outlive the dialog. "Apply" is enabled only when the
  // session allows updates.
  TFModifyConfig(TConfigSession& session, const TOVNEditItem& row, QWidget* parent = nullptr);

  static Page PageFor(const TOVNConfigData& item);
  Page ShownPage() const { return page_; }

  // The controls, for tests.
  QPushButton* rzBApply() const { return rz_b_apply_; }
  QTimeEdit* rzTTime() const { return rz_t_time_; }
  QDateEdit* rzDDate() const { return rz_d_date_; }
  QRadioButton* rzRBTrue() const { return rz_rb_true_; }
  QRadioButton* rzRBFalse() const { return rz_rb_false_; }
  QListWidget* rzLBSet() const { return rz_lb_set_; }
  QSpinBox* rzNEInteger() const { return rz_ne_integer_; }
  QLineEdit* rzEFolder() const { return rz_e_folder_; }
  QLineEdit* rzEPassword() const { return rz_e_password_; }
  QLineEdit* rzEConfirm() const { return rz_e_confirm_; }
  QLineEdit* rzEString() const { return rz_e_string_; }

 public slots:
  void rzBApplyClick();
  void rzBCancelClick();
  void rzBHelpClick();
  void rzBBrowseClick();

 private:
  QWidget* BuildPage();
  // Shows `text` and puts the focus on `field`; false.
  bool Refuse(const char* text, QWidget* field);
  bool TakeValue();

  TConfigSession& session_;
  TOVNConfigData& item_;
  Page page_;
  QPushButton* rz_b_apply_ = nullptr;
  QTimeEdit* rz_t_time_ = nullptr;
  QDateEdit* rz_d_date_ = nullptr;
  QRadioButton* rz_rb_true_ = nullptr;
  QRadioButton* rz_rb_false_ = nullptr;
  QListWidget* rz_lb_set_ = nullptr;
  QSpinBox* rz_ne_integer_ = nullptr;
  QLineEdit* rz_e_folder_ = nullptr;
  QLineEdit* rz_e_password_ = nullptr;
  QLineEdit* rz_e_confirm_ = nullptr;
  QLineEdit* rz_e_string_ = nullptr;
};

}  // namespace selvane::cfgutil
