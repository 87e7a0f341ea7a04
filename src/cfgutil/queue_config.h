#pragma once
// TFQueueConfig: the editable settings of the queue manager's selected queue (title, status,
// polling interval, task folder), each changed with the one-setting editor. Modal, one use.

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace selvane::cfgutil {

class TConfigSession;

class TFQueueConfig : public QDialog {
  Q_OBJECT

 public:
  // "*session" must outlive the dialog. REQUIRES: the queue manager has a selected queue.
  explicit TFQueueConfig(TConfigSession& session, QWidget* parent = nullptr);

  QTreeWidget* VSTOptions() const { return vst_options_; }

 public slots:
  void rzBSelectClick();
  void rzBDoneClick();
  void rzBHelpClick();
  void VSTOptionsDblClick(QTreeWidgetItem* row);

 private:
  void Refresh();

  TConfigSession& session_;
  QTreeWidget* vst_options_ = nullptr;
};

}  // namespace selvane::cfgutil
