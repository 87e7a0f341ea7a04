#pragma once
// TFUserList: the users and their rights, synchronized from the service on opening; "&Select"
// (or a double click) opens the rights window of a user, "&Add User" the new user dialog,
// "&Delete User" flips a user's deleted flag on the service. TFRightsConfig: one user's
// editable items; the profile buttons set every right as the profile grants it, one update
// per changed right; "Select" (or a double click) flips a yes/no value or opens the
// one-setting editor. Nobody changes his own record. Modal, one use each.

#include <QDialog>

#include "client/client_connection.h"

class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace selvane::rqm {

class TFUserList : public QDialog {
  Q_OBJECT

 public:
  // "*connection" must outlive the window.
  explicit TFUserList(ClientConnection& connection, QWidget* parent = nullptr);

  QTableWidget* lvUsers() const { return users_; }
  QPushButton* btnSelect() const { return select_; }
  QPushButton* btnDelete() const { return delete_; }
  QPushButton* btnAdd() const { return add_; }

 public slots:
  void SelectClick();
  void AddClick();
  void DeleteClick();

 private:
  void ShowUsers();
  TOVNUserRights* SelectedUser() const;

  ClientConnection& connection_;
  bool synchronized_ = false;
  QTableWidget* users_ = nullptr;
  QPushButton* select_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* add_ = nullptr;
};

class TFRightsConfig : public QDialog {
  Q_OBJECT

 public:
  // "*connection" and "*user" must outlive the window.
  TFRightsConfig(ClientConnection& connection, TOVNUserRights& user, QWidget* parent = nullptr);

  QTreeWidget* lvRights() const { return rights_; }
  QPushButton* btnProfile(char letter) const;
  QPushButton* btnSelect() const { return select_; }

 public slots:
  void ProfileClick(char letter);
  // "Select" opens the editor on the selected row; a double click flips a yes/no value.
  void SelectClick();
  void RowDoubleClick();

 private:
  void ShowValues();
  void ActOnRow(bool flipYesNo);
  // Says why the logged-on user may not change this record; false then.
  bool MayChange();

  ClientConnection& connection_;
  TOVNUserRights& user_;
  QTreeWidget* rights_ = nullptr;
  QPushButton* profiles_[3] = {};
  QPushButton* select_ = nullptr;
};

}  // namespace selvane::rqm
