#pragma once
// TFMainForm: the Remote Queue Manager's main window. It owns the client's settings, local
// model, connection and request runner; logs on through the Connect dialog at start-up and on
// "&Connect"; shows the service's queues and the tasks of the current queue and keeps them
// current on demand or on the auto-refresh timer; enables its commands by the user's rights;
// reports request failures in a message box, or on the status line while the timer runs. No
// two requests overlap: the commands are off while one runs and the timer skips its tick.
// One thread.

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "client/client_connection.h"
#include "client/rqm_configuration.h"
#include "rqm/option_rows.h"
#include "rqm/request_runner.h"
#include "rqm/table_models.h"
#include "rqm/task_page_loader.h"

class QDialog;

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QToolButton;

namespace selvane::rqm {

class TFMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window with everything disabled, the client settings on `dataFolder` (empty:
  // the platform's data folder) and `startUpHost` as the start-up host text, then posts itself
  // the message on which the start-up runs (FormReady). `post` sends one request (tests may
  // replace it; empty: HTTP).
  explicit TFMainForm(const std::string& dataFolder = {}, const std::string& startUpHost = {},
                      RequestPoster post = {}, QWidget* parent = nullptr);
  ~TFMainForm() override;
  TFMainForm(const TFMainForm&) = delete;
  TFMainForm& operator=(const TFMainForm&) = delete;

  ClientConnection& Connection() { return *connection_; }
  TOVNRQMConfiguration& Settings() { return settings_; }
  const TRequestResult& Status() const { return status_; }
  // 0 when no queue is current.
  int32_t CurrentQueueId() const { return current_queue_; }
  bool Busy() const { return runner_.Busy() || loader_.Busy(); }
  TTaskPageLoader& TaskLoader() { return loader_; }

  // The widgets, reachable by name for tests.
  QTableView* lvQueues() const { return queues_view_; }
  QTableView* lvTasks() const { return tasks_view_; }
  TQueueTableModel& QueueModel() { return queue_model_; }
  TTaskTableModel& TaskModel() { return task_model_; }
  QLabel* lblQueueHeading() const { return queue_heading_; }
  QLabel* lblTaskHeading() const { return task_heading_; }
  QLabel* StatusLine() const { return status_line_; }
  QCheckBox* cbAutoRefresh() const { return auto_check_; }
  QSpinBox* seRefreshSeconds() const { return auto_seconds_; }
  QTimer& AutoRefreshTimer() { return timer_; }
  QAction* Action(const char* text) const;

 public slots:
  void RefreshClick();
  void ConnectClick();
  void NewTaskClick();
  void ServiceConfigClick();
  void QueueConfigClick();
  void TaskConfigClick();
  void AddQueueClick();
  void UsersClick();
  void PurgeClick();
  void ClientConfigClick();
  void AboutClick();
  void AutoRefreshClick();
  // Shows the tasks of the queue in `row` of the queue list.
  void QueueRowClick(int row);
  // Sorts the task list by `column`, or reverses it when it is already sorted so.
  void TaskHeadingClick(int column);

 private slots:
  void FormReady();  // the posted message
  void TimerTick();
  void BlinkTick();

 protected:
  // Refused while a request is out.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildLists();
  QWidget* BuildBottomPanel();
  QAction* AddMenuItem(QMenu& menu, const char* text, void (TFMainForm::*handler)());
  // Disables the display, the refresh buttons, the auto-refresh group, "&Connect",
  // "New &Task" and "&Modify" (as at start-up and during a refresh).
  void DisableCommands();
  void EnableCommands();
  void ApplyAutoRefresh();
  void StopTimer();
  void RestartTimer();
  void ShowStatus();
  // The status record's failure: status line while the timer runs, else a message box.
  void ReportFailure();
  // Runs the Connect dialog; true when it closed accepted.
  bool RunConnect();
  // Empties both lists; no current queue.
  void ClearLists();
  // After a logon: the refresh, the heading, the first queue and its tasks.
  void ShowNewSession();
  void Refresh();
  bool SynchQueueList();
  void ShowTasks(int32_t queueId);
  void SelectQueueRow(int row);
  void SelectTaskRow(int row);
  int32_t FocusedTaskId() const;
  // The selected queue or task, or nullptr.
  ClientQueue* SelectedQueue() const;
  const ClientTask* SelectedTask() const;
  // Stops the timer and refreshes; `make` then builds the window from the refreshed lists (or
  // answers nullptr, having said why, when what it edits is gone), which runs while this one
  // is hidden; a refresh and the timer as set follow.
  void OpenWindow(const std::function<std::unique_ptr<QDialog>()>& make);

  TOVNRQMConfiguration settings_;
  ClientModel model_;
  TRequestRunner runner_;
  TTaskPageLoader loader_;
  std::unique_ptr<ClientConnection> connection_;
  TRequestResult status_;
  int32_t current_queue_ = 0;
  // The queues whose tasks were listed whole since the logon `listed_logon_`.
  std::set<int32_t> listed_;
  uint64_t listed_logon_ = 0;
  bool synchronized_ = false;
  // Set while the window selects rows itself, so that no request follows.
  bool selecting_ = false;

  TQueueTableModel queue_model_;
  TTaskTableModel task_model_;
  QTimer timer_;
  QTimer blink_;
  bool blink_on_ = true;

  QToolButton* modify_tool_ = nullptr;
  QAction* connect_tool_ = nullptr;
  QAction* refresh_tool_ = nullptr;
  QAction* new_task_tool_ = nullptr;
  QAction* customer_support_ = nullptr;
  QAction* add_task_item_ = nullptr;
  QAction* add_queue_item_ = nullptr;
  QAction* users_item_ = nullptr;
  QAction* purge_item_ = nullptr;
  QWidget* display_ = nullptr;
  QTableView* queues_view_ = nullptr;
  QTableView* tasks_view_ = nullptr;
  QLabel* queue_heading_ = nullptr;
  QLabel* task_heading_ = nullptr;
  QGroupBox* auto_group_ = nullptr;
  QCheckBox* auto_check_ = nullptr;
  QSpinBox* auto_seconds_ = nullptr;
  QPushButton* refresh_button_ = nullptr;
  QLabel* status_line_ = nullptr;
};

}  // namespace selvane::rqm
