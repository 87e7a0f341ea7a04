/*
 * Shows a task's kept run output in a dialog and reads it from the connection piece by piece. The
 * constructor builds the widgets, wires Refresh, the run spin box and the Follow check box, and
 * then calls RefreshClick. RefreshClick clears the text, resets the byte offset and picks the run
 * to ask for before calling ReadMore. ReadMore appends each reply at the end and advances the
 * offset until the reported size is reached, and it adopts the run number and range that the reply
 * names. While Follow is checked, poll_ calls ReadMore every kFollowMilliseconds, and a failed
 * read unchecks Follow.
 */
#include "rqm/output_window.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/form_parts.h"
#include "rqm/form_parts.h"

namespace selvane::rqm {
namespace {

// The Follow timer's interval: 2000 ms, so a following window asks again every two seconds.
constexpr int kFollowMilliseconds = 2000;

}  // namespace

TFRunOutput::TFRunOutput(ClientConnection& connection, int32_t queueId, int32_t taskId,
                         QWidget* parent)
    : QDialog(parent), connection_(connection), queue_id_(queueId), task_id_(taskId) {
  setObjectName("frmRunOutput");
  const QString heading = QString("Output of Task #%1").arg(taskId);
  setWindowTitle(heading);
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, heading,
                  "What the task's run wrote to its standard output and error, kept by the "
                  "service");
  auto* choice = new QHBoxLayout;
  choice->addWidget(new QLabel("Run:"));
  run_ = new QSpinBox;
  run_->setObjectName("spnRun");
  // Stays disabled until a reply gives a run range; while it is disabled, RefreshClick sends run
  // 0.
  run_->setEnabled(false);
  choice->addWidget(run_);
  follow_ = new QCheckBox("Follow");
  follow_->setObjectName("chkFollow");
  choice->addWidget(follow_);
  choice->addStretch();
  layout->addLayout(choice);
  output_ = new QPlainTextEdit;
  output_->setObjectName("memOutput");
  output_->setReadOnly(true);
  output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  output_->setMinimumSize(640, 400);
  layout->addWidget(output_);
  QPushButton* refresh = gui::NewButton("Refresh", "btnRefresh");
  QPushButton* close = gui::NewButton("Close", "btnClose");
  gui::AddButtonRow(*layout, {refresh, close});
  connect(refresh, &QPushButton::clicked, this, &TFRunOutput::RefreshClick);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Any change of the run value rereads from the start. ReadMore blocks this signal while it sets
  // the range and value itself, so its own updates start no nested refresh.
  connect(run_, &QSpinBox::valueChanged, this, &TFRunOutput::RefreshClick);
  connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) {
      poll_.start(kFollowMilliseconds);
    } else {
      poll_.stop();
    }
  });
  connect(&poll_, &QTimer::timeout, this, [this] {
    // Unchecking Follow here also reaches the toggled handler above, which stops the timer;
    // ReadMore has already stopped it.
    if (!ReadMore()) follow_->setChecked(false);
  });
  RefreshClick();
}

void TFRunOutput::RefreshClick() {
  output_->clear();
  offset_ = 0;
  // Before any reply has named a run, the box is disabled and 0 is sent as the run; after that,
  // the selected run is sent.
  shown_run_ = run_->isEnabled() ? run_->value() : 0;
  ReadMore();
}

bool TFRunOutput::ReadMore() {
  // Asks until the kept output is shown to its end; a reply that brings nothing ends the
  // round too, so a service that reports a size it does not deliver cannot keep us asking.
  for (;;) {
    TRequestResult result;
    // A reply counts as good only when the request went through and its code is 0 or 200.
    const bool ok =
        connection_.RequestRunOutput(queue_id_, task_id_, shown_run_, offset_, result) &&
        (result.Code == 0 || result.Code == 200);
    if (!ok) {
      poll_.stop();
      Say(this, result.Text.str(), QMessageBox::Warning);
      return false;
    }
    const ClientRunOutput& output = connection_.Model().RunOutput;
    // Run 0 in the reply means nothing is kept. The notice replaces the whole text, and true is
    // returned, so Follow keeps polling.
    if (output.Run == 0) {
      output_->setPlainText("This task has no output kept.");
      return true;
    }
    // Later requests in this loop, and later polls, ask for the run the service answered with.
    shown_run_ = output.Run;
    {
      const QSignalBlocker quiet(run_);
      run_->setRange(output.FirstRun, output.LastRun);
      run_->setValue(output.Run);
      run_->setEnabled(true);
    }
    if (output.Data.empty()) return true;
    output_->moveCursor(QTextCursor::End);
    output_->insertPlainText(
        QString::fromUtf8(output.Data.data(), static_cast<qsizetype>(output.Data.size())));
    // The offset counts raw bytes, not decoded characters: after replies of 4096 and 100 bytes,
    // offset_ is 4196, and with a Size of 4196 the loop ends.
    offset_ += static_cast<int32_t>(output.Data.size());
    if (offset_ >= output.Size) return true;
  }
}

}  // namespace selvane::rqm
