#pragma once
// TFRightsConfig: the editable items of the access rights' current user (title, password,
// force flag, each usable right), changed one at a time with the one-setting editor, flipped in
// place by a double click on a yes/no row, or set by profile. Modal, one use.

#include <QDialog>

#include "items/scheduler_rights.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace selvane::cfgutil {

class TConfigSession;

class TFRightsConfig : public QDialog {
  Q_OBJECT

 public:
  // "*session" must outlive the dialog. REQUIRES: the access rights have a current user.
  explicit TFRightsConfig(TConfigSession& session, QWidget* parent = nullptr);

  QTreeWidget* VSTRights() const { return vst_rights_; }
  QPushButton* rzBAdministrator() const { return rz_b_administrator_; }
  QPushButton* rzBPowerUser() const { return rz_b_power_user_; }
  QPushButton* rzBStndUser() const { return rz_b_stnd_user_; }

 public slots:
  void rzBAdministratorClick();
  void rzBPowerUserClick();
  void rzBStndUserClick();
  void rzBSelectClick();
  void rzBDoneClick();
  void rzBHelpClick();
  void VSTRightsDblClick(QTreeWidgetItem* row);

 private:
  void SetProfile(UserProfile profile);
  void EditRow(int row);
  void Refresh();

  TConfigSession& session_;
  QTreeWidget* vst_rights_ = nullptr;
  QPushButton* rz_b_administrator_ = nullptr;
  QPushButton* rz_b_power_user_ = nullptr;
  QPushButton* rz_b_stnd_user_ = nullptr;
};

}  // namespace selvane::cfgutil
