#pragma once
// TFUserList: the users of the access rights with their status, description, force flag and
// each usable right; opens the rights of a user, adds users and deletes or reinstates them
// (in memory; the main window's save writes them). Modal, one use.

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace selvane::cfgutil {

class TConfigSession;

class TFUserList : public QDialog {
  Q_OBJECT

 public:
  // The columns before the 32 right columns.
  static constexpr int kRightColumnsFrom = 4;

  // "*session" must outlive the dialog. REQUIRES: the session is loaded.
  explicit TFUserList(TConfigSession& session, QWidget* parent = nullptr);

  QTreeWidget* VSTUsers() const { return vst_users_; }
  QPushButton* rzBDeleteUser() const { return rz_b_delete_user_; }
  QPushButton* rzBAddUser() const { return rz_b_add_user_; }
  QPushButton* rzBSelect() const { return rz_b_select_; }

 public slots:
  void rzBSelectClick();
  void rzBAddUserClick();
  void rzBDeleteUserClick();
  void rzBDoneClick();
  void rzBHelpClick();
  void VSTUsersDblClick(QTreeWidgetItem* row);

 private:
  void Refresh();
  // The buttons' state on opening, and after an add or a delete.
  void EnableOnOpening();
  void EnableAfterChange();

  TConfigSession& session_;
  QTreeWidget* vst_users_ = nullptr;
  QPushButton* rz_b_delete_user_ = nullptr;
  QPushButton* rz_b_add_user_ = nullptr;
  QPushButton* rz_b_select_ = nullptr;
};

}  // namespace selvane::cfgutil
