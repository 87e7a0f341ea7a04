#pragma once
// TFNewTask: the new task dialog for one queue. It fetches the queue's command files when the
// model holds none, checks what is typed step by step (task_entry.h), focusing the control of
// the first refusal, and sends the add-task request; it closes accepted once the service has
// added the task. It owns its work task, whose items check the values and hold the chosen
// days. Modal, one use.

#include <QDialog>

#include "client/client_connection.h"
#include "model/task_details.h"
#include "rqm/task_entry.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace selvane::rqm {

class TRepeatControls;

class TFNewTask : public QDialog {
  Q_OBJECT

 public:
  // "*connection" must outlive the dialog; `queueId` names a queue of its model.
  TFNewTask(ClientConnection& connection, int32_t queueId, QWidget* parent = nullptr);
  ~TFNewTask() override;

  // The control that shows `field`.
  QWidget* FieldControl(TNewTaskField field) const;
  QComboBox* cbCommand() const { return command_; }
  QLineEdit* edParams() const { return params_; }
  QLineEdit* edTitle() const { return title_; }
  QSpinBox* sePriority() const { return priority_; }
  QCheckBox* cbHeld() const { return held_; }
  QLineEdit* edDate() const { return date_; }
  QLineEdit* edTime() const { return time_; }
  QLineEdit* edTrigPath() const { return trig_path_; }
  QCheckBox* cbRepeating() const { return repeating_; }
  TRepeatControls* Repeat() const { return repeat_; }
  QLineEdit* edTimeLimit() const { return time_limit_; }
  QSpinBox* seRetries() const { return retries_; }
  QLineEdit* edRetryDelay() const { return retry_delay_; }
  QLineEdit* edAfter() const { return after_; }
  QPushButton* btnAddTask() const { return add_; }

 public slots:
  void AddTaskClick();

 private:
  void FillCommands();
  TNewTaskEntry Entry() const;

  ClientConnection& connection_;
  int32_t queue_id_;
  TOVNTaskDetails work_;
  QComboBox* command_ = nullptr;
  QLineEdit* params_ = nullptr;
  QLineEdit* title_ = nullptr;
  QSpinBox* priority_ = nullptr;
  QCheckBox* held_ = nullptr;
  QLineEdit* date_ = nullptr;
  QLineEdit* time_ = nullptr;
  QLineEdit* trig_path_ = nullptr;
  QCheckBox* repeating_ = nullptr;
  TRepeatControls* repeat_ = nullptr;
  QLineEdit* time_limit_ = nullptr;
  QSpinBox* retries_ = nullptr;
  QLineEdit* retry_delay_ = nullptr;
  QLineEdit* after_ = nullptr;
  QPushButton* add_ = nullptr;
};

}  // namespace selvane::rqm
