/*
 * Builds a dialog that adds one task to a given queue. The constructor creates the task fields,
 * whose maximum lengths come from work_'s items, then repeat controls bound to work_'s week and
 * month masks and the run-control fields, and finally fills the command list. On "Add Task", Entry
 * collects every control's text or value into a TNewTaskEntry. CheckNewTask validates it and fills
 * work_; a refusal focuses the offending control through FieldControl. Otherwise work_ is sent as
 * a controlled task block under the session's user name, the new id is reported and the dialog
 * accepts.
 */
#include "rqm/new_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/add_task.h"
#include "gui/form_parts.h"
#include "items/run_control.h"
#include "rqm/form_parts.h"
#include "rqm/repeat_controls.h"

namespace selvane::rqm {
namespace {

QLineEdit* TextField(const char* name, int maxLength) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  field->setMaxLength(maxLength);
  return field;
}

// If the queue is not in the model the title is empty: queue 7 gives: Add A New Task To Queue #7
// "".
QString Heading(ClientModel& model, int32_t queueId) {
  const ClientQueue* queue = model.FindQueue(queueId);
  const std::string title = queue == nullptr ? std::string() : queue->Title.Value.str();
  return QString::fromStdString("Add A New Task To Queue #" + std::to_string(queueId) + " \"" +
                                title + "\"");
}

}  // namespace

TFNewTask::TFNewTask(ClientConnection& connection, int32_t queueId, QWidget* parent)
    : QDialog(parent), connection_(connection), queue_id_(queueId) {
  setObjectName("TFNewTask");
  const QString heading = Heading(connection.Model(), queueId);
  setWindowTitle(heading);
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, heading,
                  "Select A Command File Name, Add Parameters (if any) & Title - then Click "
                  "\"Add Task\"");

  auto* fields = new QFormLayout;
  command_ = new QComboBox;
  command_->setObjectName("cbCommand");
  command_->setEditable(true);
  command_->setInsertPolicy(QComboBox::NoInsert);
  // lineEdit() exists only because setEditable(true) ran first; that order is required.
  command_->lineEdit()->setMaxLength(work_.Command.MaxLength);
  command_->setMinimumContentsLength(30);
  params_ = TextField("edParams", work_.Params.MaxLength);
  title_ = TextField("edTitle", work_.Title.MaxLength);
  priority_ = new QSpinBox;
  priority_->setObjectName("sePriority");
  // Priority is limited to 1 through 9 and starts at 5, the middle.
  priority_->setRange(1, 9);
  priority_->setValue(5);
  held_ = new QCheckBox("Check Here If You Want Task \"Held\"");
  held_->setObjectName("cbHeld");
  // Date and time are free text that CheckNewTask parses. The placeholders show only while a field
  // is empty.
  date_ = TextField("edDate", 30);
  date_->setPlaceholderText("today");
  time_ = TextField("edTime", 20);
  time_->setPlaceholderText("now");
  auto* when = new QHBoxLayout;
  when->addWidget(date_, 2);
  when->addWidget(new QLabel("Task Time:"));
  when->addWidget(time_, 1);
  trig_path_ = TextField("edTrigPath", work_.TrigPath.MaxLength);
  fields->addRow("Command File Name:", command_);
  fields->addRow("Command Line Parameters:", params_);
  fields->addRow("Task Title:", title_);
  fields->addRow("Priority (1 is highest, 9 is lowest):", priority_);
  fields->addRow("", held_);
  fields->addRow("Select Date And Time For Task Execution:", when);
  fields->addRow("Enter Path Of File That Triggers Task (if any):", trig_path_);
  layout->addLayout(fields);

  repeating_ = new QCheckBox("Check Here If This Task Is To Automatically Repeat");
  repeating_->setObjectName("cbRepeating");
  layout->addWidget(repeating_);
  // A new task starts with no repeat units, a frequency of 0 and disabled controls; the check box
  // enables them.
  repeat_ = new TRepeatControls(work_.WeekMask, work_.MonthMask, repeat_units::kNone, 0, true);
  repeat_->setEnabled(false);
  layout->addWidget(repeat_);
  connect(repeating_, &QCheckBox::toggled, repeat_, &TRepeatControls::SetRepeating);

  // Run control: a time limit, retries of a failed run, and the tasks to wait for.
  auto* control = new QFormLayout;
  time_limit_ = TextField("edTimeLimit", 32);
  time_limit_->setPlaceholderText("none (e.g. 90m, 1h30m, 45s)");
  retries_ = new QSpinBox;
  retries_->setObjectName("seRetries");
  // Retries are bounded by kMaxRetries, so the spin box cannot produce a count CheckNewTask would
  // exceed.
  retries_->setRange(0, kMaxRetries);
  retry_delay_ = TextField("edRetryDelay", 32);
  retry_delay_->setPlaceholderText("at once (e.g. 30s); doubled for each retry");
  // setMaxLength takes an int, hence the cast of kMaxAfterTextLength.
  after_ = TextField("edAfter", static_cast<int>(kMaxAfterTextLength));
  after_->setPlaceholderText("none (queue:task, e.g. 1:42,2:7)");
  control->addRow("Stop A Run After (Time Limit):", time_limit_);
  control->addRow("Retries Of A Failed Run:", retries_);
  control->addRow("Delay Before The First Retry:", retry_delay_);
  control->addRow("Start Only After These Tasks Completed:", after_);
  layout->addLayout(control);

  QPushButton* help = gui::NewButton("Help", "btnHelp");
  add_ = gui::NewButton("Add Task", "btnAddTask");
  QPushButton* cancel = gui::NewButton("Cancel", "btnCancel");
  add_->setDefault(true);
  gui::AddButtonRow(*layout, {help, add_, cancel});
  connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(add_, &QPushButton::clicked, this, &TFNewTask::AddTaskClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Runs last, after every control exists, so focus lands on the command box.
  FillCommands();
}

TFNewTask::~TFNewTask() = default;

void TFNewTask::FillCommands() {
  FillCommandList(connection_, queue_id_, *command_, this);
  // Index -1 leaves the edit text empty, so no command is preselected after filling.
  command_->setCurrentIndex(-1);
  command_->setFocus();
}

// Copies the controls as they stand with no checks; all validation is in CheckNewTask.
TNewTaskEntry TFNewTask::Entry() const {
  TNewTaskEntry entry;
  entry.Command = command_->currentText().toStdString();
  entry.Params = params_->text().toStdString();
  entry.Title = title_->text().toStdString();
  entry.Date = date_->text().toStdString();
  entry.Time = time_->text().toStdString();
  entry.TrigPath = trig_path_->text().toStdString();
  entry.Priority = priority_->value();
  entry.Held = held_->isChecked();
  entry.Repeating = repeating_->isChecked();
  entry.Repeat = repeat_->Values();
  entry.TimeLimit = time_limit_->text().toStdString();
  entry.Retries = retries_->value();
  entry.RetryDelay = retry_delay_->text().toStdString();
  entry.After = after_->text().toStdString();
  return entry;
}

QWidget* TFNewTask::FieldControl(TNewTaskField field) const {
  switch (field) {
    case TNewTaskField::kCommand:
      return command_;
    case TNewTaskField::kParams:
      return params_;
    case TNewTaskField::kTitle:
      return title_;
    case TNewTaskField::kDate:
      return date_;
    case TNewTaskField::kTime:
      return time_;
    case TNewTaskField::kTrigPath:
      return trig_path_;
    case TNewTaskField::kTimeLimit:
      return time_limit_;
    case TNewTaskField::kRetries:
      return retries_;
    case TNewTaskField::kRetryDelay:
      return retry_delay_;
    case TNewTaskField::kAfter:
      return after_;
    // Every other field belongs to the repeat controls, whose answer may be nullptr; AddTaskClick
    // tests for that before focusing.
    default:
      return repeat_->FieldControl(field);
  }
}

void TFNewTask::AddTaskClick() {
  TNewTaskRefusal refusal;
  // Checks against the current packed date and time; on success work_ holds the task to send, and
  // on failure refusal names the message and field.
  if (!CheckNewTask(Entry(), queue_id_, NowPackedDateTime(), work_, refusal)) {
    Say(this, refusal.Message, QMessageBox::Warning);
    if (QWidget* control = FieldControl(refusal.Field)) control->setFocus();
    return;
  }
  TRequestResult result;
  int32_t newId = 0;
  // Add is off while the request runs, so a double click cannot add the task twice.
  add_->setEnabled(false);
  const bool sent = connection_.RequestAddTask(
      AddControlledTaskBlock(work_, connection_.Session().UserName), newId, result);
  add_->setEnabled(true);
  // A failed send and a nonzero result code both show the reply's text and keep the dialog open
  // with its entries.
  if (!sent || result.Code != 0) {
    Say(this, result.Text.view(), QMessageBox::Critical);
    return;
  }
  // Reports the id the service assigned, e.g. "New Task (Id = 42) Added Successfully", before
  // closing.
  Say(this, "New Task (Id = " + std::to_string(newId) + ") Added Successfully");
  accept();
}

}  // namespace selvane::rqm
