#pragma once
// TFMainForm: the Configuration Utility's main window. It runs a TConfigSession (the store,
// the lock, the password state), shows the system options and the queues, and opens the
// dialogs that change them; the group bar offers what may be done now and the status line
// tells whether updates are allowed and whether anything is unsaved. The window owns the
// session and every widget; one thread.

#include <QMainWindow>
#include <QString>
#include <memory>

#include "cfgutil/config_session.h"
#include "cfgutil/form_parts.h"

class QLabel;
class QLayout;
class QToolBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace selvane::cfgutil {

class TFMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and the session (on `dataFolder`; empty: the platform's).
  // Without a data folder it reports so and stays empty; otherwise it posts itself a message
  // on which the rest of the start-up runs (FormReady).
  explicit TFMainForm(const std::string& dataFolder = {}, QWidget* parent = nullptr);
  ~TFMainForm() override;
  TFMainForm(const TFMainForm&) = delete;
  TFMainForm& operator=(const TFMainForm&) = delete;

  TConfigSession& Session() { return *session_; }

  // The widgets, for tests.
  QToolBox* rzGroupBar() const { return rz_group_bar_; }
  QPushButton* GroupItem(const char* caption) const;
  QTreeWidget* VSTOptions() const { return vst_options_; }
  QTreeWidget* VSTQueues() const { return vst_queues_; }
  QLabel* StatusLine() const { return status_line_; }

 public slots:
  void AddQueueClick();
  // True when a store is loaded; otherwise shows why there is none.
  bool StoreLoaded();
  void ModifyQueueClick();
  void UserRightsClick();
  void SetPasswordClick();
  void ClearPasswordClick();
  void SaveChangesClick();
  void AboutClick();
  void OnlineHelpClick();
  void QuickStartClick();
  void ExitClick();
  void StatusLineClick();
  void VSTOptionsDblClick(QTreeWidgetItem* row);
  void VSTQueuesDblClick(QTreeWidgetItem* row);

 private slots:
  void FormReady();  // the posted message

 protected:
  // On closing: asks whether to save a modified configuration.
  void closeEvent(QCloseEvent* event) override;
  // The status line's click.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  void BuildGroupBar();
  QPushButton* AddGroupItem(QLayout& group, const char* caption, void (TFMainForm::*handler)());
  void RefreshGroupBar();
  void RefreshOptions();
  void RefreshQueues();
  void RefreshStatus();
  // The first-run quick start and the supply password dialog of the start-up.
  void RefreshAll();
  // The quick start: the dialog, then the task folder (always on the first run, else when
  // none is set) and a queue.
  void RunQuickStart(bool firstRun);
  // The supply password dialog.
  void AskForPassword();

  TWindowSink sink_;
  std::unique_ptr<TConfigSession> session_;
  QToolBox* rz_group_bar_ = nullptr;
  QTreeWidget* vst_options_ = nullptr;
  QTreeWidget* vst_queues_ = nullptr;
  QLabel* status_line_ = nullptr;
  // Group bar items whose state changes.
  QPushButton* modify_queue_ = nullptr;
  QPushButton* user_rights_ = nullptr;
  QPushButton* add_queue_ = nullptr;
  QPushButton* set_password_ = nullptr;
  QPushButton* clear_password_ = nullptr;
  QPushButton* save_changes_ = nullptr;
  QPushButton* quick_start_ = nullptr;
};

}  // namespace selvane::cfgutil
