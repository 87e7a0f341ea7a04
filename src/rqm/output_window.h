#pragma once
// TFRunOutput: the "View Output" window of a task: the output of one of its kept runs (the
// newest when it opens), read-only, with a run selector, "Refresh" and a "Follow" switch that
// asks the service again every two seconds while the run still writes. Modal, one use.

#include <QDialog>
#include <QTimer>

#include "client/client_connection.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace selvane::rqm {

class TFRunOutput : public QDialog {
  Q_OBJECT

 public:
  // "*connection" must outlive the window.
  TFRunOutput(ClientConnection& connection, int32_t queueId, int32_t taskId,
              QWidget* parent = nullptr);

  QPlainTextEdit* memOutput() const { return output_; }
  QSpinBox* spnRun() const { return run_; }
  QCheckBox* chkFollow() const { return follow_; }

 public slots:
  // Reads the selected run again from its start.
  void RefreshClick();

 private:
  // Asks for what the run wrote since the last read and appends it; false when the request
  // failed (the failure is shown once and following stops).
  bool ReadMore();

  ClientConnection& connection_;
  int32_t queue_id_;
  int32_t task_id_;
  int32_t offset_ = 0;
  int32_t shown_run_ = 0;
  QPlainTextEdit* output_ = nullptr;
  QSpinBox* run_ = nullptr;
  QCheckBox* follow_ = nullptr;
  QTimer poll_;
};

}  // namespace selvane::rqm
