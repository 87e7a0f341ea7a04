#pragma once
// The configuration password dialogs: TFSupplyPassword unlocks a protected configuration for
// this run; TFApplyPassword sets a new configuration password in memory. The checks are the
// session's; the dialogs keep the focus on the field in question. Modal, one use each.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace selvane::cfgutil {

class TConfigSession;

class TFSupplyPassword : public QDialog {
  Q_OBJECT

 public:
  // "*session" must outlive the dialog.
  explicit TFSupplyPassword(TConfigSession& session, QWidget* parent = nullptr);

  QLineEdit* rzEPassword() const { return rz_e_password_; }

 public slots:
  // "Password Supplied - Enable Updates": closes with Accepted once the password is verified.
  void rzBSuppliedClick();
  // "Skip Password - Updates Not Allowed": closes with Rejected.
  void rzBSkipClick();
  void rzBHelpClick();

 private:
  TConfigSession& session_;
  QLineEdit* rz_e_password_ = nullptr;
};

class TFApplyPassword : public QDialog {
  Q_OBJECT

 public:
  // "*session" must outlive the dialog.
  explicit TFApplyPassword(TConfigSession& session, QWidget* parent = nullptr);

  QLineEdit* rzEPassword() const { return rz_e_password_; }
  QLineEdit* rzEConfirm() const { return rz_e_confirm_; }

 public slots:
  // Does nothing while updates are not allowed; closes with Accepted once the password is set.
  void rzBApplyClick();
  void rzBCancelClick();
  void rzBHelpClick();

 private:
  TConfigSession& session_;
  QLineEdit* rz_e_password_ = nullptr;
  QLineEdit* rz_e_confirm_ = nullptr;
};

}  // namespace selvane::cfgutil
