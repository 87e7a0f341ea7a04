// The Remote Queue Manager's windows, headless, against the real SelvaneSchedSrv on a free
// loopback port with a prepared store: the Connect dialog (answered through a scripted
// gui::Interaction), the lists, sorting, refresh, auto refresh, the forced password change,
// adding queues up to the maximum, purging and the client settings dialog.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "client/add_task.h"
#include "client/http_post.h"
#include "core/selvane_scheduler.h"
#include "gui/interaction.h"
#include "items/password.h"
#include "protocol/block_reader.h"
#include "protocol/block_writer.h"
#include "protocol/message_envelope.h"
#include "rqm/client_config.h"
#include "rqm/connect_dialog.h"
#include "rqm/day_mask.h"
#include "rqm/main_form.h"
#include "rqm/modify_config.h"
#include "rqm/new_task.h"
#include "rqm/new_user.h"
#include "rqm/options_window.h"
#include "rqm/output_window.h"
#include "rqm/repeat_controls.h"
#include "rqm/user_list.h"
#include "support/daemon_process.h"
#include "support/daemon_store.h"
#include "support/file_text.h"
#include "support/modal_driver.h"
#include "support/temp_folder.h"

namespace selvane::rqm {
namespace {

using selvane::testing::DaemonProcess;
using selvane::testing::ScopedTempFolder;

// Answers every message box and modal dialog without a person.
class ScriptedInteraction : public gui::Interaction {
 public:
  using Handler = std::function<int(QDialog&)>;

  // Records only the text of each message box, in order, and shows nothing; tests compare
  // `messages` with the exact texts they expect, or take the last one off the end to check one
  // step at a time.
  void Message(QWidget*, QMessageBox::Icon, const QString&, const QString& text) override {
    messages.push_back(text);
  }
  // Answers with `answer`.
  bool Question(QWidget*, QMessageBox::Icon, const QString&, const QString& text) override {
    // The text is kept so a test can count the questions and check their wording; every question
    // in a run gets the same `answer`, so a test that needs "No" and then "Yes" changes `answer`
    // between the two.
    questions.push_back(text);
    return answer;
  }
  // Runs the handler installed for the dialog's object name; without one it is cancelled.
  int Run(QDialog& dialog) override {
    // The name is recorded before any handler runs, so `opened` lists every dialog, handled or
    // not, in the order it was opened.
    opened.push_back(dialog.objectName());
    const auto handler = handlers.find(dialog.objectName());
    // A dialog with no handler returns Rejected at once, as if the person cancelled it; a handler
    // returns what the dialog's buttons left in `result()`, or a fixed code.
    return handler == handlers.end() ? int(QDialog::Rejected) : handler->second(dialog);
  }

  // Texts of every message box since the last cleanup, oldest first.
  QStringList messages;
  QStringList questions;
  // The reply to every question; cleanup sets it back to false, so a test that never sets it
  // answers "No".
  bool answer = false;
  // Object names of every dialog run, handled or cancelled, so a test can check a dialog was never
  // opened or count how often it was.
  QStringList opened;
  // Keyed by the dialog's object name, so one handler answers every opening of that dialog until
  // it is replaced or erased.
  std::map<QString, Handler> handlers;
};

// Gives the hash a session sends for `password`, made by the same password item the program uses,
// so a test can log on a second connection or compare it with the window's stored hash.
std::string Hash(const std::string& password) {
  TOVNPassword item;
  item.Value = password;
  return item.HashText();
}

}  // namespace

// QtTest runs every private slot below as a test, with init before and cleanup after each one, so
// each test starts a new store and daemon and a clean scripted interaction.
class FormsTest : public QObject {
  Q_OBJECT

 private:
  // A store with `queues` Ready queues, the administrator "ann", the operator "sam" and "fred",
  // who must choose a new password; then the daemon on it. The daemon starts running tasks
  // after `startDelay` seconds; a manual purge removes every completed task.
  void StartDaemon(int queues, int startDelay = 600) {
    // Each test gets a new folder, so no store, task folder or client settings carry over from an
    // earlier test.
    folder_ = std::make_unique<ScopedTempFolder>();
    // The client folder is made here because every main window in these tests is given it as its
    // settings folder.
    std::filesystem::create_directories(folder_->File("client"));
    testing::StorePlan plan;
    plan.taskFolder = folder_->File("tasks");
    plan.commandFiles = {{"hello.bat", "echo hello\n"}};
    plan.startDelay = startDelay;
    // With a 5-second base scan and poll, a task due at once runs within seconds once the start-up
    // delay is over, which is what the purge and output tests wait for.
    plan.baseScan = 5;
    plan.queues = queues;
    plan.pollSeconds = 5;
    // The fifth field, true, is only given for "fred"; forcedPasswordChange relies on his logon
    // asking for a new password.
    plan.users = {{"ann", "Ann Admin", UserProfile::kAdministrator, "password1"},
                  {"sam", "Sam Operator", UserProfile::kStandardOperator, "password2"},
                  {"fred", "Fred", UserProfile::kStandardOperator, "password3", true}};
    // Set inside the callback, so the QVERIFY below fails both when the callback never ran and
    // when the keep count of 0 was refused.
    bool purgeSet = false;
    plan.more = [&purgeSet](TOVNSelvaneScheduler& cfg) {
      TOVNQueueManager& manager = cfg.QueueManager();
      manager.PurgeTasks.Value = true;
      manager.PurgeTasksAuto.Value = false;
      manager.PurgeOnTaskEnd.Value = false;
      manager.PurgeKeepBasis.Value = false;
      // A keep count of 0, with automatic and end-of-task purges off, makes only a manual purge
      // remove completed tasks, and then all of them.
      purgeSet = manager.SetPurgeKeepDone(0);
    };
    // An empty string means the store was made; otherwise it holds the reason, shown as the
    // failure text.
    const std::string refused = testing::MakeDaemonStore(folder_->Path(), plan);
    QVERIFY2(refused.empty(), refused.c_str());
    QVERIFY(purgeSet);
    daemon_ = std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, folder_->Path());
    // On failure the daemon's output becomes the message, so a start-up error can be read from the
    // test log.
    QVERIFY2(daemon_->Listening(), daemon_->Output().c_str());
    // Every Connect dialog and second connection uses this address with the port the daemon
    // actually listens on.
    host_ = "127.0.0.1:" + std::to_string(daemon_->Port());
  }

  // The Connect dialog's answer: types into its fields, clicks "Connect", returns its result.
  void AnswerConnect(const QString& user, const QString& password) {
    // Replaces any earlier Connect handler; the lambda copies the user and password, so it stays
    // valid after this call returns and answers every later Connect dialog the same way.
    interaction_.handlers["TFConnect"] = [this, user, password](QDialog& dialog) {
      auto& connect = static_cast<TFConnect&>(dialog);
      // The dialog's own host entry is overwritten, so the daemon's port is used whatever hosts
      // the client settings hold.
      connect.cbHost()->setEditText(QString::fromStdString(host_));
      connect.edUser()->setText(user);
      connect.edPassword()->setText(password);
      connect.btnConnect()->click();
      // After the click the dialog has closed itself with Accepted if the logon went through; a
      // refused logon leaves it open, and returning its result then gives the window whatever the
      // dialog holds.
      return dialog.result();
    };
  }

  // A window logged on as `user`, its first synchronization done.
  std::unique_ptr<TFMainForm> Connected(const QString& user = "ann",
                                        const QString& password = "password1") {
    // The handler has to be installed before the window is shown, because showing it opens the
    // Connect dialog.
    AnswerConnect(user, password);
    auto form = std::make_unique<TFMainForm>(folder_->File("client"));
    form->show();
    // QTRY_VERIFY returns from the enclosing function on failure, which only compiles in a void
    // function, so it runs inside a lambda; a timeout is still recorded as a failure, but this
    // function goes on and returns the window.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(form->Action("&Refresh")->isEnabled(), 15000); }();
    return form;
  }

  // Adds a task to `queue` the way the new task dialog will: the add request built from a
  // work task's items.
  // `date` 0: at once.
  int32_t AddTask(TFMainForm& form, int32_t queue, const std::string& title, int32_t priority,
                  int32_t date = 20301231) {
    // The task is built as the dialog would build it and sent through the window's own connection,
    // so it is added as the logged-on user; with date 20301231 it waits until the end of 2030 and
    // never runs during a test.
    TOVNTaskDetails work;
    work.QueueId.Value = queue;
    // Status 1 is the status these tests add tasks with; taskStatusHoldThenCancel reads the new
    // task's status as "Ready".
    work.Status.Value = 1;
    work.Priority.Value = priority;
    work.Title.Value = title;
    work.Command.Value = "hello.bat";
    work.TrigDate.Value = date;
    work.ClientType.Value = 0;
    TRequestResult result;
    int32_t id = 0;
    // `id` gets the new task's id from the service, `result` its code and text; both the call and
    // a code of 0 must hold.
    const bool added = form.Connection().RequestAddTask(
        AddTaskBlock(work, form.Connection().Session().UserName), id, result);
    // The lambda keeps QVERIFY's early return out of this non-void function, as in Connected.
    [&] { QVERIFY2(added && result.Code == 0, result.Text.c_str()); }();
    return id;
  }

  // Whether a request stream asks for a task page.
  static bool AsksForPage(const std::string& stream) {
    // A stream that cannot be deciphered counts as some other request, so the poster passes it on
    // unchanged.
    const DecipherResult plain = protocol::DecipherMessage(stream);
    if (!plain.ok) return false;
    protocol::BlockReader reader(plain.plain);
    protocol::MH header;
    protocol::NMB nmb;
    // The message header is read first to get past it; only the first block after it, the NMB,
    // says what the request targets.
    return reader.Read(header) && reader.Read(nmb) &&
           nmb.target == protocol::format::target::kSyncTaskPage;
  }

  // The refusal of a service that predates task pages: 104 for the whole request.
  static std::string RefusedAsUnknownTarget(const std::string& stream) {
    // The reply is built from the request itself: its sequence goes into both sequence fields and
    // its kind is echoed, so the client takes it as the answer to that request.
    const DecipherResult plain = protocol::DecipherMessage(stream);
    protocol::BlockReader reader(plain.plain);
    protocol::MH request;
    // An empty string comes back when the request or the reply cannot be made; the poster still
    // returns true with it.
    if (!reader.Read(request)) return {};
    protocol::ResponseHeader header;
    header.sequence = header.sequence_copy = request.sequence;
    header.request_kind = request.request_kind;
    // The whole request fails with SynchFailed rather than one page being refused, which is how
    // the window is expected to learn that pages are not offered.
    header.status_code = protocol::format::response::kStatusSynchFailed;
    header.status_text = "Synch Failed";
    protocol::BlockWriter writer;
    if (!writer.Write(header)) return {};
    return protocol::EncipherMessage(writer.Body());
  }

  // Reads the display text of one column in row order, as the view's model holds it, so sorting is
  // checked as the person would see it.
  static QStringList Column(QTableView& view, int column) {
    QStringList texts;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
      texts.push_back(view.model()->index(row, column).data().toString());
    }
    return texts;
  }

  // Refreshes the window; whether task `id` of queue 1 is listed as Completed.
  static bool RefreshedAsCompleted(TFMainForm& form, int32_t id) {
    // The refresh is part of the check, so a QTRY loop over this function asks the service again
    // on each try until the task reaches Completed or the time runs out.
    form.RefreshClick();
    ClientQueue* queue = form.Connection().Model().FindQueue(1);
    // A missing queue or task counts as not completed instead of failing, because the task may not
    // be listed yet.
    const ClientTask* task = queue == nullptr ? nullptr : queue->FindTask(id);
    return task != nullptr && task->Status.GetValueName() == "Completed";
  }

  static int32_t SelectedTaskId(TFMainForm& form) {
    // Reads the id from column 0 of the first selected row; 0 means nothing is selected, since the
    // service gives no task id 0.
    const QModelIndexList rows = form.lvTasks()->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0
                          : form.lvTasks()->model()->index(rows.first().row(), 0).data().toInt();
  }

 private slots:
  // The scope installs `interaction_` for the whole test, so every message box and dialog the
  // windows open goes to the scripted answers instead of waiting for a person.
  void init() { scope_ = std::make_unique<gui::ScopedInteraction>(interaction_); }
  void cleanup() {
    // The scope ends before the scripted state is cleared, then `daemon_` is reset before
    // `folder_`, so the daemon object goes while its store folder still exists.
    scope_.reset();
    interaction_.messages.clear();
    interaction_.questions.clear();
    interaction_.answer = false;
    interaction_.opened.clear();
    interaction_.handlers.clear();
    daemon_.reset();
    folder_.reset();
  }

  // With two Ready queues and no tasks, the window opens on queue 1 after the first
  // synchronization and shows no message box.
  void connectShowsQueuesAndTasks() {
    StartDaemon(2);
    std::unique_ptr<TFMainForm> form = Connected();
    QCOMPARE(form->QueueModel().rowCount(), 2);
    QVERIFY(form->lblQueueHeading()->text().startsWith("Queues For System: \""));
    QCOMPARE(form->CurrentQueueId(), 1);
    QCOMPARE(form->lblTaskHeading()->text(), QString("Task List For Queue #1 (Queue # 1)"));
    QCOMPARE(form->TaskModel().rowCount(), 0);
    QCOMPARE(Column(*form->lvQueues(), 2), QStringList({"Ready", "Ready"}));
    QVERIFY(interaction_.messages.isEmpty());
    QVERIFY(form->Action("Customer Support")->isVisible());

    // Tasks 1 to 4 get priorities 4, 3, 2 and 1, all added by "ann", so column 10 reads "ann" four
    // times and column 2 can be sorted both ways.
    for (int i = 1; i <= 4; ++i) AddTask(*form, 2, "Task " + std::to_string(i), 5 - i);
    // A click on the second queue shows its tasks, by default sorted by status.
    form->QueueRowClick(1);
    QCOMPARE(form->CurrentQueueId(), 2);
    QCOMPARE(form->lblTaskHeading()->text(), QString("Task List For Queue #2 (Queue # 2)"));
    QCOMPARE(form->TaskModel().rowCount(), 4);
    QCOMPARE(Column(*form->lvTasks(), 10), QStringList({"ann", "ann", "ann", "ann"}));

    // Sorting by a column twice reverses it.
    form->lvTasks()->horizontalHeader()->sectionClicked(2);
    // The first click on the priority column sorts ascending: 1, 2, 3, 4.
    QCOMPARE(Column(*form->lvTasks(), 2), QStringList({"1", "2", "3", "4"}));
    // A second click on the same column reverses the order to 4, 3, 2, 1 and turns the header's
    // indicator to descending.
    form->lvTasks()->horizontalHeader()->sectionClicked(2);
    QCOMPARE(Column(*form->lvTasks(), 2), QStringList({"4", "3", "2", "1"}));
    QCOMPARE(form->lvTasks()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A refresh keeps the queue and task selected, and brings what others added.
    form->lvTasks()->selectRow(2);
    // Row 2 of 4, 3, 2, 1 is the task with priority 2; its id is kept to follow it across
    // refreshes.
    const int32_t selected = SelectedTaskId(*form);
    QVERIFY(selected != 0);
    // Priority 9 sorts ahead of every other task in the descending order that stays in force, so
    // after the refresh the new task's id is first in column 0.
    const int32_t added = AddTask(*form, 2, "Task 5", 9);
    form->RefreshClick();
    QCOMPARE(form->TaskModel().rowCount(), 5);
    QCOMPARE(form->CurrentQueueId(), 2);
    // Row 1 is queue 2, still selected after the refresh.
    QCOMPARE(form->lvQueues()->selectionModel()->selectedRows().first().row(), 1);
    QCOMPARE(SelectedTaskId(*form), selected);
    QCOMPARE(Column(*form->lvTasks(), 0).first(), QString::number(added));
    // An empty status line after this refresh means nothing went wrong during it.
    QVERIFY(form->StatusLine()->text().isEmpty());

    // A changed value re-sorts the rows in place; the selection follows its task.
    const ClientTask& task = *form->Connection().Model().FindQueue(2)->FindTask(selected);
    TOVNTaskPriority priority;
    // The update sends the value this session last received as the committed one together with the
    // new value 9; that pair is what the service compares.
    priority.CommittedValue = task.Priority.Value;
    priority.Value = 9;
    TRequestResult result;
    QVERIFY(form->Connection().RequestItemUpdate(priority, 24, 2, selected, result));
    QCOMPARE(result.Code, 0);
    form->RefreshClick();
    QCOMPARE(form->TaskModel().rowCount(), 5);
    QCOMPARE(SelectedTaskId(*form), selected);
    // The selected task went from priority 2 to 9, so the descending order becomes 9, 9, 4, 3, 1
    // and the selection follows it to its new row.
    QCOMPARE(Column(*form->lvTasks(), 2), QStringList({"9", "9", "4", "3", "1"}));

    // The about box names the service and the user.
    QString user;
    // The label is read while the box is open, because the box is gone once the handler returns.
    interaction_.handlers["TAboutBox"] = [&user](QDialog& box) {
      user = box.findChild<QLabel*>("lblUser")->text();
      return int(QDialog::Accepted);
    };
    form->AboutClick();
    QCOMPARE(user, QString("ann (Ann Admin)"));
    // "&Connect" cancelled: the session and the lists carry on.
    interaction_.handlers.erase("TFConnect");
    // With the Connect handler erased the dialog is cancelled, which here only leaves the current
    // session as it was.
    form->Action("&Connect")->trigger();
    QVERIFY(form->isVisible());
    QCOMPARE(form->CurrentQueueId(), 2);
    QCOMPARE(form->TaskModel().rowCount(), 5);
    // The status line now reads "Connected", though it was empty right after the refresh above.
    QCOMPARE(form->StatusLine()->text(), QString("Connected"));
  }

  void newTaskDialogAddsAWeeklyTask() {
    StartDaemon(1);
    std::unique_ptr<TFMainForm> form = Connected();
    QStringList commands;
    QStringList refusals;
    QStringList focused;
    QStringList dayEntries;
    // Lists the seven entries as shown, then ticks entries 1 and 5, Monday and Friday, which the
    // task list later shows as "Mon,Fri".
    interaction_.handlers["TFDayMask"] = [&dayEntries](QDialog& dialog) {
      auto& days = static_cast<TFDayMask&>(dialog);
      for (int i = 0; i < days.clbDays()->count(); ++i) {
        dayEntries.push_back(days.clbDays()->item(i)->text());
      }
      days.ToggleEntry(days.clbDays()->item(1));
      days.ToggleEntry(days.clbDays()->item(5));
      return int(QDialog::Accepted);
    };
    // Captures the locals by reference; they are read after the trigger below returns, while they
    // are still in scope.
    interaction_.handlers["TFNewTask"] = [&](QDialog& dialog) {
      auto& task = static_cast<TFNewTask&>(dialog);
      for (int i = 0; i < task.cbCommand()->count(); ++i) {
        commands.push_back(task.cbCommand()->itemText(i));
      }
      // Refusals at a few steps, each with its message and its control focused.
      const auto refused = [&](QWidget* control) {
        // Each refused click leaves the dialog open and adds one message box; takeLast removes it,
        // so at the end only the success message is left.
        task.btnAddTask()->click();
        // Only the first line of each message is kept, which holds the reason.
        refusals.push_back(interaction_.messages.takeLast().section("\n", 0, 0));
        focused.push_back(task.focusWidget() == control ? "focused" : "elsewhere");
      };
      // "hello" is not among the offered commands, so it is refused; "hello.bat" is the store's
      // one command file.
      task.cbCommand()->setEditText("hello");
      refused(task.cbCommand());
      task.cbCommand()->setEditText("hello.bat");
      // February has no 30th day, so the date is refused even though its format is right.
      task.edDate()->setText("2/30/2028");
      refused(task.edDate());
      task.edDate()->setText("12/31/2028");
      // Hour 25 does not exist, so the time is refused; "6:30 pm" is then taken as 18:30.
      task.edTime()->setText("25:00");
      refused(task.edTime());
      task.edTime()->setText("6:30 pm");
      task.cbRepeating()->setChecked(true);
      task.Repeat()->rbWeekly()->click();
      // Weekly repeating with no day chosen is refused at the week-days field.
      refused(task.Repeat()->edWeekDays());
      // Opens the day dialog, which is answered by the TFDayMask handler above.
      task.Repeat()->SelectWeekDays();
      // Run control: a time limit that is no duration is refused at its field.
      task.edTimeLimit()->setText("90 minutes");
      // "90 minutes" is refused, while "90m" is accepted and arrives at the service as 5400, 90
      // times 60 seconds.
      refused(task.edTimeLimit());
      task.edTimeLimit()->setText("90m");
      task.seRetries()->setValue(2);
      // Every field is now valid, so this click adds the task and closes the dialog with Accepted.
      task.btnAddTask()->click();
      return dialog.result();
    };
    form->Action("New &Task")->trigger();
    QCOMPARE(commands, QStringList({"hello.bat"}));
    QCOMPARE(refusals, QStringList({"Invalid Task Command Name", "Invalid Task Trigger Date",
                                    "Invalid Task Trigger Time",
                                    "At Least One Day Must Be Selected for Weekly Repeating Task",
                                    "Invalid Task Time Limit"}));
    // After each refusal the field at fault has the focus, five times over.
    QCOMPARE(focused, QStringList({"focused", "focused", "focused", "focused", "focused"}));
    QCOMPARE(dayEntries, QStringList({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                                      "Friday", "Saturday"}));
    // Only the success message is left, because every refusal message was taken off as it came.
    QCOMPARE(interaction_.messages.size(), 1);
    QVERIFY(interaction_.messages.first().startsWith("New Task (Id = "));
    QVERIFY(interaction_.messages.first().endsWith(") Added Successfully"));
    // The window refreshed: the task is listed with its repeating rule and default title.
    QCOMPARE(form->TaskModel().rowCount(), 1);
    QCOMPARE(Column(*form->lvTasks(), 1), QStringList({"RQM Run Of hello.bat"}));
    QCOMPARE(Column(*form->lvTasks(), 6), QStringList({"Yes - Weekly On Mon,Fri"}));
    const ClientTask& added = *form->TaskModel().TaskAt(0);
    QCOMPARE(added.TrigDate.Value, 20281231);
    // The time 6:30 pm is expected as 18300000, with hour 18 and minute 30 leading the value.
    QCOMPARE(added.TrigTime.Value, 18300000);
    // The service holds the run control the dialog sent.
    const int32_t id = added.TaskId.Value;
    TRequestResult result;
    // The control values are asked for again from the service, so the check covers what it stored
    // and not only what this session sent.
    QVERIFY(form->Connection().RequestTaskControl(form->CurrentQueueId(), id, result));
    const ClientTask& controlled =
        *form->Connection().Model().FindQueue(form->CurrentQueueId())->FindTask(id);
    QCOMPARE(controlled.TimeLimit.Value, 5400);
    QCOMPARE(controlled.Retries.Value, 2);
    QCOMPARE(controlled.RetryDelay.Value, 0);
  }

  // Runs an options window through its rows: `edit` picks the row to edit each time the
  // window is shown and returns false to close it.
  void AnswerOptions(const QString& name, std::function<bool(TFOptionsConfig&)> edit) {
    // Copies `edit`; the loop clicks Edit while `edit` returns true, and the window is closed with
    // Accepted once it returns false.
    interaction_.handlers[name] = [edit](QDialog& dialog) {
      auto& window = static_cast<TFOptionsConfig&>(dialog);
      while (edit(window)) window.btnEdit()->click();
      return int(QDialog::Accepted);
    };
  }

  static void SelectOption(TFOptionsConfig& window, int row) {
    // Makes `row` current, which is the row the Edit button acts on.
    window.lvOptions()->setCurrentItem(window.lvOptions()->topLevelItem(row));
  }

  // Column 1 holds an option's caption and column 2 its value, as the tests below read them.
  static QString OptionText(TFOptionsConfig& window, int row, int column) {
    return window.lvOptions()->topLevelItem(row)->text(column);
  }

  void taskStatusHoldThenCancel() {
    StartDaemon(1);
    std::unique_ptr<TFMainForm> form = Connected();
    // The task is added with the default far-off date, so it stays Ready and never runs.
    const int32_t id = AddTask(*form, 1, "Nightly", 5);
    form->RefreshClick();
    // The task options act on the selected task, so row 0, the only task, is selected first.
    form->lvTasks()->selectRow(0);
    QStringList statusRows;
    QList<bool> enabled;
    bool keptOpen = false;
    int edits = 0;
    AnswerOptions("TFTaskConfig", [&](TFOptionsConfig& window) {
      statusRows.push_back(OptionText(window, 3, 2));
      SelectOption(window, 3);
      // `edits` goes 0, 1, 2: the editor opens twice and the third showing closes the window, so
      // row 3 is read three times, once per state.
      return edits++ < 2;
    });
    interaction_.handlers["TFModifyConfig"] = [&](QDialog& dialog) {
      auto& editor = static_cast<TFModifyConfig&>(dialog);
      // Records whether statuses 1, 2, 4 and 6 may be chosen, four entries per opening of the
      // editor.
      for (const int32_t status : {1, 2, 4, 6})
        enabled.push_back(editor.rbStatus(status)->isEnabled());
      // Status 2 can be chosen only from Ready, so the first opening holds the task and the
      // second, from Held, goes to status 4.
      if (editor.rbStatus(2)->isEnabled()) {
        editor.rbStatus(2)->setChecked(true);
      } else {
        editor.rbStatus(4)->setChecked(true);
        // "No" keeps the editor open and the task as it is; "Yes" cancels it.
        editor.btnApply()->click();
        keptOpen = dialog.result() == QDialog::Rejected;
        // From here every question is answered "Yes", so the next Apply cancels the task.
        interaction_.answer = true;
      }
      editor.btnApply()->click();
      return dialog.result();
    };
    form->Action("Current &Task Configuration")->trigger();
    QCOMPARE(interaction_.opened.count("TFModifyConfig"), 2);
    // Ready offers Held and Cancelled; Held offers Ready and Cancelled.
    QCOMPARE(enabled, QList<bool>({false, true, true, false, true, false, true, false}));
    QCOMPARE(statusRows, QStringList({"Ready", "Held", "Cancelled"}));
    QVERIFY(keptOpen);
    // Two questions: the "No" and then the "Yes" to cancelling.
    QCOMPARE(interaction_.questions.size(), 2);
    QVERIFY(
        interaction_.questions.first().startsWith("Are you sure you want to cancel this task??"));
    QVERIFY(interaction_.messages.isEmpty());
    // Status 4 is the state the task is in after the "Yes", which the window listed as
    // "Cancelled".
    QCOMPARE(form->Connection().Model().FindQueue(1)->FindTask(id)->Status.Value, 4);
  }

  // The task options window explains why the task waits and lists its next runs; the task
  // list's tooltips say why in short.
  void taskOptionsExplainWhyTheTaskWaitsAndItsNextRuns() {
    StartDaemon(1);
    std::unique_ptr<TFMainForm> form = Connected();
    // The far-off date and the 600-second default start-up delay give two reasons for waiting at
    // once.
    AddTask(*form, 1, "Nightly", 5);
    form->RefreshClick();
    form->lvTasks()->selectRow(0);
    QString why;
    AnswerOptions("TFTaskConfig", [&](TFOptionsConfig& window) {
      // Read while the window is open; returning false closes it without editing anything.
      why = window.txtWhy()->toPlainText();
      return false;
    });
    form->Action("Current &Task Configuration")->trigger();
    // The delay's end comes first; only its start is checked, since it depends on when the daemon
    // started.
    QVERIFY2(why.startsWith("Why it has not started:\n  - The service's start-up delay runs "
                            "until 20"),
             qPrintable(why));
    // The trigger time of day is the submission's.
    const QStringList lines = why.split('\n');
    // Split on newlines, the text gives seven pieces, each checked by position below.
    QCOMPARE(lines.size(), 7);
    // The trigger date is AddTask's 20301231, written as 2030-12-31 before the time of day.
    QVERIFY2(lines[2].startsWith("  - The trigger time has not come: it comes at 2030-12-31 "),
             qPrintable(why));
    QCOMPARE(lines[3], QString("Next trigger times (each run taken to start on time):"));
    QCOMPARE(lines[4], "  " + lines[2].mid(lines[2].size() - 19));
    QCOMPARE(lines[5], QString("  The task does not repeat"));
    // The tooltip sits on the title column, row 0, and names the same two reasons in short.
    const QString tip = form->lvTasks()->model()->index(0, 1).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip, QString("Nightly\nWaiting because: Start-up delay, Trigger time ahead"));
  }

  // After any window opened from a window, closed in any way, the main window still takes
  // clicks: a click on the other queue selects it and shows its tasks.
  void nestedWindowsLeaveTheMainWindowUsable() {
    StartDaemon(2);
    std::unique_ptr<TFMainForm> form = Connected();
    // Date 0 makes the task due at once, so the output path has a task to view; with the
    // 600-second start-up delay it does not run during this test.
    AddTask(*form, 1, "Nightly", 5, 0);
    form->RefreshClick();
    testing::ModalDriver driver;
    // This scope is made after the one from init and sends every dialog to the driver for the rest
    // of the test instead of to `interaction_`.
    gui::ScopedInteraction scope(driver);
    // Returns a step that selects `row` in the named list, whether that list is a tree or a table.
    const auto choose = [](const char* list, int row) {
      return [list, row](QDialog& window) {
        if (auto* tree = window.findChild<QTreeWidget*>(list)) {
          tree->setCurrentItem(tree->topLevelItem(row));
        } else {
          window.findChild<QTableWidget*>(list)->selectRow(row);
        }
      };
    };
    struct Path {
      const char* name;
      const char* action;
      std::function<void()> steps;
    };
    // Each path is queued on the driver before its action is triggered, because the action opens
    // the windows modally and only returns once they are closed.
    const Path paths[] = {
        {"service options, editor applied unchanged", "&Service Configuration",
         [&] {
           driver.Click("TFCoreConfig", "btnEdit");
           driver.Click("TFModifyConfig", "btnApply");
           driver.Click("TFCoreConfig", "btnDone");
         }},
        {"queue options, editor cancelled", "Current &Queue Configuration",
         [&] {
           driver.Then("TFQueueConfig", choose("lvOptions", 1));
           driver.Click("TFQueueConfig", "btnEdit");
           driver.Click("TFModifyConfig", "btnCancel");
           driver.Click("TFQueueConfig", "btnDone");
         }},
        {"queue options, editor applied with a change", "Current &Queue Configuration",
         [&] {
           driver.Then("TFQueueConfig", choose("lvOptions", 1));
           driver.Click("TFQueueConfig", "btnEdit");
           driver.Then("TFModifyConfig", [](QDialog& editor) {
             // Changes queue 1's title, which is checked at the end of the test once every path
             // has run.
             static_cast<TFModifyConfig&>(editor).edText()->setText("Renamed Queue");
           });
           driver.Click("TFModifyConfig", "btnApply");
           driver.Click("TFQueueConfig", "btnDone");
         }},
        {"task options, output viewed", "Current &Task Configuration",
         [&] {
           driver.Click("TFTaskConfig", "btnViewOutput");
           driver.Click("frmRunOutput", "btnClose");
           driver.Click("TFTaskConfig", "btnDone");
         }},
        {"new task, month days chosen, cancelled", "New &Task",
         [&] {
           driver.Then("TFNewTask", [](QDialog& dialog) {
             auto& task = static_cast<TFNewTask&>(dialog);
             task.cbRepeating()->click();
             task.Repeat()->rbMonthly()->click();
             QLineEdit& days = *task.Repeat()->edMonthDays();
             // A real mouse click in the month-days field is what opens the day dialog in this
             // path.
             QTest::mouseClick(&days, Qt::LeftButton, {}, days.rect().center());
           });
           driver.Then("TFDayMask", [](QDialog& dialog) {
             auto& days = static_cast<TFDayMask&>(dialog);
             // Ticks entry 0, so the field must show some text once OK is clicked.
             days.ToggleEntry(days.clbDays()->item(0));
           });
           driver.Click("TFDayMask", "btnOK");
           driver.Then("TFNewTask", [](QDialog& dialog) {
             QVERIFY(!static_cast<TFNewTask&>(dialog).Repeat()->edMonthDays()->text().isEmpty());
           });
           driver.Click("TFNewTask", "btnCancel");
         }},
        {"user list, new user cancelled", "&Users And Access Rights",
         [&] {
           driver.Click("TFUserList", "btnAdd");
           driver.Click("TFNewUser", "btnCancel");
           driver.Click("TFUserList", "btnDone");
         }},
        {"user list, rights, editor cancelled", "&Users And Access Rights",
         [&] {
           driver.Then("TFUserList", choose("lvUsers", 2));
           driver.Click("TFUserList", "btnSelect");
           driver.Then("TFRightsConfig", choose("lvRights", 0));
           driver.Click("TFRightsConfig", "btnSelect");
           driver.Click("TFModifyConfig", "btnCancel");
           driver.Click("TFRightsConfig", "btnDone");
           driver.Click("TFUserList", "btnDone");
         }},
    };
    for (const Path& path : paths) {
      // Queue 1 and its one task are selected before each path, so the option windows open on them
      // and the mouse clicks below start from the same place.
      form->lvQueues()->selectRow(0);
      form->lvTasks()->selectRow(0);
      path.steps();
      form->Action(path.action)->trigger();
      // Every queued step must have been used; if not, the message names the window the driver
      // still waits for.
      QVERIFY2(driver.Done(),
               qPrintable(QString(path.name) + ": still waits for " + driver.Waiting()));
      // No modal window may be left open once the path ends, however it was closed.
      QVERIFY2(QApplication::activeModalWidget() == nullptr, path.name);
      QVERIFY2(form->isVisible() && form->isEnabled(), path.name);

      // A click on the other queue, as a person clicks, and back to the first.
      for (const int row : {1, 0}) {
        QTableView& queues = *form->lvQueues();
        QTest::mouseClick(queues.viewport(), Qt::LeftButton, {},
                          queues.visualRect(queues.model()->index(row, 1)).center());
        QVERIFY2(form->CurrentQueueId() == row + 1, path.name);
        QVERIFY2(form->lblTaskHeading()->text().startsWith(
                     QString("Task List For Queue #%1 (").arg(row + 1)),
                 path.name);
      }
    }
    // Only the third path changed anything the service keeps, so queue 1 ends with that title.
    QCOMPARE(form->Connection().Model().FindQueue(1)->Title.Value.str(),
             std::string("Renamed Queue"));
    // Keeps a picture of the window after all paths have run.
    driver.SaveShot(*form);
  }

  void staleQueueEditIsRefusedAndTakenBack() {
    StartDaemon(1);
    std::unique_ptr<TFMainForm> form = Connected();
    form->lvQueues()->selectRow(0);
    QString title = "Renamed";
    QString shownAfterRefusal;
    QString shownOnOpening;
    int shows = 0;
    // Set for the second round: another session renames the queue while the window is open.
    std::function<void()> whileOpen;
    // The first showing records the title and, in the second round, lets the other session change
    // it; the next showing records the value that came back after the edit; returning shows == 1
    // makes exactly one edit per round.
    AnswerOptions("TFQueueConfig", [&](TFOptionsConfig& window) {
      if (shows++ > 0) {
        shownAfterRefusal = OptionText(window, 1, 2);
      } else {
        shownOnOpening = OptionText(window, 1, 2);
        if (whileOpen) whileOpen();
      }
      SelectOption(window, 1);
      return shows == 1;
    });
    interaction_.handlers["TFModifyConfig"] = [&](QDialog& dialog) {
      auto& editor = static_cast<TFModifyConfig&>(dialog);
      // When Apply is refused the editor stays open, and Cancel then closes it with Rejected.
      editor.edText()->setText(title);
      editor.btnApply()->click();
      if (dialog.result() != QDialog::Accepted) editor.btnCancel()->click();
      return dialog.result();
    };
    form->Action("Current &Queue Configuration")->trigger();
    ClientQueue& queue = *form->Connection().Model().FindQueue(1);
    // The first round has no competing change, so "Renamed" is taken and no message is shown.
    QCOMPARE(queue.Title.Value.str(), std::string("Renamed"));
    QVERIFY(interaction_.messages.isEmpty());

    // A second session with its own model and connection, so its changes reach the service without
    // passing through the window.
    ClientModel otherModel;
    ClientConnection other(otherModel);
    other.Session().ServiceUrl = host_;
    other.Session().UserName = "ann";
    // The session is set by hand and logs on with the hash of ann's password, as a second client
    // would.
    other.Session().PasswordHash = Hash("password1");
    TRequestResult result;
    QVERIFY(other.RequestLogon(result));
    QVERIFY(other.RequestQueueListSync(result));
    // After the sync this title holds "Renamed", which it sends as the committed value next to the
    // new one.
    TOVNQueueTitle& otherTitle = otherModel.FindQueue(1)->Title;
    otherTitle.Value = "Changed Elsewhere";
    QVERIFY(other.RequestItemUpdate(otherTitle, 23, 1, 0, result));
    QCOMPARE(result.Code, 0);

    // The window opens on what the service holds now, not on what the list showed before.
    title = "Third";
    // `shows` goes back to 0 so the second round records its opening value again.
    shows = 0;
    // Runs while the options window is open, after it has read the title, so the service holds
    // "Changed Again" when the editor applies "Third" against "Changed Elsewhere".
    whileOpen = [&] {
      QVERIFY(other.RequestQueueListSync(result));
      TOVNQueueTitle& again = otherModel.FindQueue(1)->Title;
      again.Value = "Changed Again";
      QVERIFY(other.RequestItemUpdate(again, 23, 1, 0, result));
      QCOMPARE(result.Code, 0);
    };
    form->Action("Current &Queue Configuration")->trigger();
    // The window reads the queue again on opening: it shows "Changed Elsewhere", set by the other
    // session after the first round.
    QCOMPARE(shownOnOpening, QString("Changed Elsewhere"));
    // The single message is the service's refusal of "Third", because the committed value no
    // longer matched.
    QCOMPARE(interaction_.messages.size(), 1);
    QVERIFY2(interaction_.messages.first().contains("Current Value Mismatch"),
             qPrintable(interaction_.messages.first()));
    // Taken back to what this session last received; the window showed it so.
    QCOMPARE(shownAfterRefusal, QString("Changed Elsewhere"));
  }

  void taskFolderOnlyWhileTheQueueIsDisabled() {
    StartDaemon(1);
    std::unique_ptr<TFMainForm> form = Connected();
    form->lvQueues()->selectRow(0);
    QStringList rows;
    AnswerOptions("TFQueueConfig", [&](TFOptionsConfig& window) {
      // The second showing, after the refused edit, closes the window.
      if (!rows.isEmpty()) return false;
      for (int row = 0; row < window.lvOptions()->topLevelItemCount(); ++row) {
        rows.push_back(OptionText(window, row, 1));
      }
      // Row 5 is the task-folder option; with the queue enabled the Edit click is refused with a
      // message and no editor opens.
      SelectOption(window, 5);
      return true;
    });
    form->Action("Current &Queue Configuration")->trigger();
    // The queue options window lists seven rows.
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[5], QString::fromStdString(TOVNQueueTaskFolder().GetCaption()));
    QCOMPARE(interaction_.messages,
             QStringList({"Queue Must Be \"Disabled\" For Queue Task Folder To Be Modified"}));
    QVERIFY(!interaction_.opened.contains("TFModifyConfig"));
  }

  void queueTypeSwitchedInItsOptions() {
    StartDaemon(1);
    std::unique_ptr<TFMainForm> form = Connected();
    QCOMPARE(Column(*form->lvQueues(), 5), QStringList({"Standard"}));
    form->lvQueues()->selectRow(0);
    QStringList shown;
    AnswerOptions("TFQueueConfig", [&](TFOptionsConfig& window) {
      // Row 6, the queue type, is recorded each time the window is shown: before the edit and
      // after it.
      shown.push_back(OptionText(window, 6, 0) + "|" + OptionText(window, 6, 1) + "|" +
                      OptionText(window, 6, 2));
      SelectOption(window, 6);
      // True only on the first showing, so the editor opens once and the second showing closes the
      // window.
      return shown.size() == 1;
    });
    QString offered;
    interaction_.handlers["TFModifyConfig"] = [&](QDialog& dialog) {
      auto& editor = static_cast<TFModifyConfig&>(dialog);
      // The editor offers the type as a choice between two labels instead of as free text.
      offered = editor.rbTrue()->text() + "/" + editor.rbFalse()->text();
      editor.rbTrue()->setChecked(true);
      editor.btnApply()->click();
      return dialog.result();
    };
    form->Action("Current &Queue Configuration")->trigger();
    QCOMPARE(offered, QString("Shared/Standard"));
    QCOMPARE(shown, QStringList({"Update Allowed|Queue Processing Type|Standard",
                                 "Update Allowed|Queue Processing Type|Shared"}));
    QVERIFY2(interaction_.messages.isEmpty(), qPrintable(interaction_.messages.join("; ")));
    // The queue list may show the new type only after a later refresh, so this waits up to 15
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(Column(*form->lvQueues(), 5), QStringList({"Shared"}), 15000);
  }

  void usersAddedAndTheirRightsSetByProfile() {
    StartDaemon(1);
    std::atomic<int> posts{0};
    // Counts every request the window posts, on whatever thread it runs, and passes each on
    // unchanged, so a difference in counts gives the number of requests one click sent.
    const RequestPoster counting = [&posts](const std::string& url, std::string& stream,
                                            std::string& error) {
      ++posts;
      return PostRequestStream(url, stream, error);
    };
    AnswerConnect("ann", "password1");
    // The window is built with this poster, so all of its requests go through the counter.
    TFMainForm form(folder_->File("client"), {}, counting);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.Action("&Refresh")->isEnabled(), 15000);
    ClientModel& model = form.Connection().Model();

    QStringList headings;
    int profileUpdates = -1;
    int expectedUpdates = 0;
    bool powerRights = false;
    QStringList ownRefusals;
    bool standardDefault = false;
    interaction_.handlers["TFNewUser"] = [&standardDefault](QDialog& dialog) {
      auto& user = static_cast<TFNewUser&>(dialog);
      standardDefault = user.rbProfile('S')->isChecked();
      user.edUserId()->setText("bob");
      user.edDescription()->setText("Bob Builder");
      user.edPassword()->setText("password4");
      user.edConfirm()->setText("password4");
      user.btnAddUser()->click();
      return dialog.result();
    };
    interaction_.handlers["TFRightsConfig"] = [&](QDialog& dialog) {
      auto& rights = static_cast<TFRightsConfig&>(dialog);
      // The title holds the user name between its first pair of double quotes, which gives the
      // record edited here.
      TOVNUserRights& user = *model.FindUser(rights.windowTitle().section('"', 1, 1).toStdString());
      if (user.UserName.Value.str() == "ann") {
        // One's own record: neither a profile nor a single value may change.
        rights.btnProfile('S')->click();
        rights.lvRights()->setCurrentItem(rights.lvRights()->topLevelItem(0));
        rights.btnSelect()->click();
        // Taken here, the messages include the earlier refusal of deleting one's own id, so all
        // three land in `ownRefusals` and none is left behind.
        ownRefusals = interaction_.messages;
        interaction_.messages.clear();
        return int(QDialog::Accepted);
      }
      // Counts the rights whose profile letters name exactly one of P and S, skipping "No Remote":
      // the rights that change when the new user, made with the standard profile, gets P.
      for (int slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
        const TOVNAccessRightItem& right = *user.UserRights.RightAt(slot);
        const std::string letters = right.ProfileLetters.str();
        if ((letters.find('P') != std::string::npos) != (letters.find('S') != std::string::npos) &&
            right.RightName.str() != "No Remote") {
          ++expectedUpdates;
        }
      }
      // The difference in posts across the click is the number of requests the profile change
      // sent: one per changed right.
      const int before = posts;
      rights.btnProfile('P')->click();
      profileUpdates = posts - before;
      // The P profile is expected to grant task cancelling but not core configuration.
      powerRights = user.UserRights.HasRight(right_name::kTaskCancel) &&
                    !user.UserRights.HasRight(right_name::kCoreConfig);
      return int(QDialog::Accepted);
    };
    bool deletable = false;
    interaction_.handlers["TFUserList"] = [&](QDialog& dialog) {
      auto& list = static_cast<TFUserList&>(dialog);
      for (int column = 0; column < list.lvUsers()->columnCount(); ++column) {
        headings.push_back(list.lvUsers()->horizontalHeaderItem(column)->text());
      }
      // Adds "bob" through the TFNewUser handler, which also records whether the standard profile
      // was checked by default.
      list.btnAdd()->click();
      const auto rowOf = [&list](const QString& name) {
        for (int row = 0; row < list.lvUsers()->rowCount(); ++row) {
          if (list.lvUsers()->item(row, 0)->text() == name) return row;
        }
        return -1;
      };
      list.lvUsers()->selectRow(rowOf("bob"));
      // Opens the rights window for "bob", where the P profile is applied.
      list.btnSelect()->click();
      // The logged-on user cannot delete himself; another user is deleted and undeleted.
      list.lvUsers()->selectRow(rowOf("ann"));
      list.btnDelete()->click();
      list.lvUsers()->selectRow(rowOf("ann"));
      list.btnSelect()->click();
      list.lvUsers()->selectRow(rowOf("sam"));
      // A first Delete marks sam "Deleted", and a second Delete on the same row makes him "Active"
      // again; rows are looked up again each time in case the list was rebuilt.
      list.btnDelete()->click();
      deletable = list.lvUsers()->item(rowOf("sam"), 1)->text() == "Deleted";
      list.lvUsers()->selectRow(rowOf("sam"));
      list.btnDelete()->click();
      deletable = deletable && list.lvUsers()->item(rowOf("sam"), 1)->text() == "Active";
      return int(QDialog::Accepted);
    };
    form.Action("&Users And Access Rights")->trigger();
    QVERIFY(standardDefault);
    QCOMPARE(headings.mid(0, 4),
             QStringList({"User Id", "User Status", "User Description", "Force New Password"}));
    // "No Remote" is not a column of the list, though other rights such as "Task Status" are.
    QVERIFY(!headings.contains("No Remote"));
    QVERIFY(headings.contains("Task Status"));
    QVERIFY(model.FindUser("bob") != nullptr);
    QVERIFY(expectedUpdates > 0);
    // Each right the profile changed took exactly one request, no more and no fewer.
    QCOMPARE(profileUpdates, expectedUpdates);
    QVERIFY(powerRights);
    QCOMPARE(ownRefusals, QStringList({"You may not delete your own user id.",
                                       "You may not modify your own access rights.",
                                       "You may not modify your own access rights."}));
    QVERIFY(interaction_.messages.isEmpty());
    QVERIFY(deletable);
  }

  void withoutQueuesTheTaskListStaysEmpty() {
    // No queues: the task list, the current queue id and its heading stay empty.
    StartDaemon(0);
    std::unique_ptr<TFMainForm> form = Connected();
    QCOMPARE(form->QueueModel().rowCount(), 0);
    QCOMPARE(form->TaskModel().rowCount(), 0);
    QCOMPARE(form->CurrentQueueId(), 0);
    QCOMPARE(form->lblTaskHeading()->text(), QString("Task List"));
    // Both actions only explain that a queue must be selected, in this order; no dialog opens.
    form->Action("Current &Queue Configuration")->trigger();
    form->Action("New &Task")->trigger();
    QCOMPARE(interaction_.messages,
             QStringList({"Please select a queue to configure.",
                          "Please select a queue before attempting to add a new task."}));
  }

  void autoRefreshStopsWhenTheServiceIsLost() {
    StartDaemon(1);
    std::unique_ptr<TFMainForm> form = Connected();
    QSpinBox& seconds = *form->seRefreshSeconds();
    // The spin box holds values from 5 to 120: 4 becomes 5 and 121 becomes 120.
    seconds.setValue(4);
    QCOMPARE(seconds.value(), 5);
    seconds.setValue(121);
    QCOMPARE(seconds.value(), 120);
    seconds.setValue(5);
    form->cbAutoRefresh()->click();
    QVERIFY(form->AutoRefreshTimer().isActive());
    // The interval is the chosen 5 seconds in milliseconds.
    QCOMPARE(form->AutoRefreshTimer().interval(), 5000);
    // The seconds cannot be changed while auto refresh runs.
    QVERIFY(!seconds.isEnabled());

    // The daemon is killed outright, so the next automatic refresh finds no service.
    daemon_->Signal(SIGKILL);
    daemon_->Wait();
    // Waits up to 30 seconds for a timer-driven refresh to fail and turn auto refresh off.
    QTRY_VERIFY_WITH_TIMEOUT(!form->cbAutoRefresh()->isChecked(), 30000);
    QVERIFY(!form->AutoRefreshTimer().isActive());
    QVERIFY(seconds.isEnabled());
    // 999 is the code the window is left with when the service is lost.
    QCOMPARE(form->Status().Code, 999);
    QVERIFY(form->StatusLine()->text().startsWith("Failed To Connect To 127.0.0.1:"));
    QVERIFY(form->StatusLine()->styleSheet().contains("red"));
    // On the status line, not in a message box.
    QVERIFY(interaction_.messages.isEmpty());
  }

  void wrongPasswordFocusesThePassword() {
    StartDaemon(1);
    int attempts = 0;
    bool passwordFocused = false;
    // Answers one Connect dialog with a wrong password, records whether the password field got the
    // focus, then cancels.
    interaction_.handlers["TFConnect"] = [this, &attempts, &passwordFocused](QDialog& dialog) {
      auto& connect = static_cast<TFConnect&>(dialog);
      connect.cbHost()->setEditText(QString::fromStdString(host_));
      connect.edUser()->setText("ann");
      connect.edPassword()->setText("password9");
      connect.btnConnect()->click();
      ++attempts;
      passwordFocused = connect.FocusField() == connect.edPassword();
      connect.btnCancel()->click();
      return dialog.result();
    };
    TFMainForm form(folder_->File("client"));
    // The "Customer Support" action is hidden before any logon; connectShowsQueuesAndTasks sees it
    // shown afterwards.
    QVERIFY(!form.Action("Customer Support")->isVisible());
    form.show();
    // Cancelled at start-up: the program ends.
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 15000);
    QCOMPARE(attempts, 1);
    QVERIFY(passwordFocused);
    // Exactly one message: the refusal of the wrong password, whatever its wording.
    QCOMPARE(interaction_.messages.size(), 1);
    QVERIFY(!interaction_.messages.first().isEmpty());
  }

  void forcedPasswordChange() {
    StartDaemon(1);
    bool panelOpened = false;
    // Logs on as "fred", whose store entry forces a new password, and tries two new passwords in
    // the same dialog.
    interaction_.handlers["TFConnect"] = [this, &panelOpened](QDialog& dialog) {
      auto& connect = static_cast<TFConnect&>(dialog);
      connect.cbHost()->setEditText(QString::fromStdString(host_));
      connect.edUser()->setText("fred");
      connect.edPassword()->setText("password3");
      connect.btnConnect()->click();
      // The change-password panel is shown, Connect is disabled, and the new-password field has
      // the focus.
      panelOpened = !connect.pnlChangePassword()->isHidden() &&
                    !connect.btnConnect()->isEnabled() &&
                    connect.FocusField() == connect.edNewPassword();
      // "PASSWORD3" differs from "password3" only in letter case and is refused as not different,
      // the second message.
      connect.edNewPassword()->setText("PASSWORD3");
      connect.edConfirm()->setText("PASSWORD3");
      connect.btnChangePassword()->click();
      // A password that really differs is accepted, the session continues with its hash, and the
      // lists load.
      connect.edNewPassword()->setText("freshpass1");
      connect.edConfirm()->setText("freshpass1");
      connect.btnChangePassword()->click();
      return dialog.result();
    };
    TFMainForm form(folder_->File("client"));
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.Action("&Refresh")->isEnabled(), 15000);
    // Three messages in order: the demand for a new password, the refusal of one only different in
    // case, and the confirmation.
    QCOMPARE(interaction_.messages,
             QStringList({"Your password must be changed - please supply a new password.",
                          "Your new password must be different from your old one - please "
                          "re-enter.",
                          "Your password has been updated."}));
    QVERIFY(panelOpened);
    QCOMPARE(form.Connection().Session().PasswordHash, Hash("freshpass1"));
    QVERIFY(!form.Connection().Session().ForceNewPassword);
    QCOMPARE(form.QueueModel().rowCount(), 1);
    // The service took it: a new logon with the new password is not forced any more.
    TRequestResult result;
    // A new logon with the stored hash is not asked for a new password, so the service kept
    // "freshpass1".
    QVERIFY2(form.Connection().RequestLogon(result), result.Text.c_str());
    QVERIFY(!form.Connection().Session().ForceNewPassword);
  }

  void addQueueUpToTheMaximum() {
    // Nine queues, so one added queue reaches ten, the most the window allows here.
    StartDaemon(9);
    std::unique_ptr<TFMainForm> form = Connected();
    QAction& addQueue = *form->Action("Add &New Queue To Configuration");
    QVERIFY(addQueue.isEnabled());
    QVERIFY(form->Action("&Purge Completed Tasks")->isEnabled());
    addQueue.trigger();
    QVERIFY(interaction_.messages.isEmpty());
    QCOMPARE(form->QueueModel().rowCount(), 10);
    // With ten queues the action is disabled.
    QVERIFY(!addQueue.isEnabled());
    // Calling the handler directly, past the disabled action, gives the refusal message and adds
    // nothing.
    form->AddQueueClick();
    QCOMPARE(interaction_.messages, QStringList({"Maximum Number Of Queues may not be exceeded"}));
    QCOMPARE(form->QueueModel().rowCount(), 10);

    // Without the rights, neither adding queues nor purging is offered.
    std::unique_ptr<TFMainForm> operatorForm = Connected("sam", "password2");
    QVERIFY(!operatorForm->Action("Add &New Queue To Configuration")->isEnabled());
    QVERIFY(!operatorForm->Action("&Purge Completed Tasks")->isEnabled());
    QVERIFY(operatorForm->Action("New &Task")->isEnabled());
  }

  void purgeRemovesCompletedTasks() {
    // A 1-second start-up delay lets a task due at once run soon.
    StartDaemon(1, 1);
    std::unique_ptr<TFMainForm> form = Connected();
    // Date 0 runs this task at once, while "Runs later" waits until 2030.
    const int32_t done = AddTask(*form, 1, "Runs at once", 5, 0);
    AddTask(*form, 1, "Runs later", 5);
    // Polls with refreshes for up to 30 seconds until the first task is listed as Completed.
    QTRY_VERIFY_WITH_TIMEOUT(RefreshedAsCompleted(*form, done), 30000);
    QCOMPARE(form->TaskModel().rowCount(), 2);
    QVERIFY(form->Action("&Purge Completed Tasks")->isEnabled());
    form->Action("&Purge Completed Tasks")->trigger();
    QVERIFY(interaction_.messages.isEmpty());
    // With the keep count set to 0 in StartDaemon, the purge removes the one completed task and
    // only "Runs later" is left.
    QCOMPARE(form->TaskModel().rowCount(), 1);
    QCOMPARE(Column(*form->lvTasks(), 1), QStringList({"Runs later"}));
  }

  // "View Output" of the task options window shows the run's output and its end line.
  void taskOptionsViewOutput() {
    StartDaemon(1, 1);
    std::unique_ptr<TFMainForm> form = Connected();
    // Runs at once and finishes after the 1-second start-up delay.
    const int32_t id = AddTask(*form, 1, "Says hello", 5, 0);
    QTRY_VERIFY_WITH_TIMEOUT(RefreshedAsCompleted(*form, id), 30000);
    // The task options open on the selected row, the only task.
    form->lvTasks()->selectRow(0);
    QString shown;
    bool followOffered = false;
    // Clicks "View Output", which opens the output window modally; its handler runs before this
    // click returns.
    interaction_.handlers["TFTaskConfig"] = [](QDialog& dialog) {
      dialog.findChild<QPushButton*>("btnViewOutput")->click();
      return int(QDialog::Accepted);
    };
    interaction_.handlers["frmRunOutput"] = [&](QDialog& dialog) {
      auto& window = static_cast<TFRunOutput&>(dialog);
      // The end line comes once the run's pipe has been drained.
      for (int i = 0; i < 50 && !window.memOutput()->toPlainText().contains("--- run"); ++i) {
        QTest::qWait(200);
        window.RefreshClick();
      }
      shown = window.memOutput()->toPlainText();
      // Following is offered and run 1, the only run, is shown.
      followOffered = window.chkFollow()->isEnabled() && window.spnRun()->value() == 1;
      return int(QDialog::Accepted);
    };
    form->Action("Current &Task Configuration")->trigger();
    // The output "hello" comes first, a blank line, then the end line with exit status 0.
    QVERIFY2(shown.startsWith("hello\n\n--- run exited with status 0 at "), qPrintable(shown));
    QVERIFY(followOffered);
    QVERIFY(interaction_.messages.isEmpty());
  }

  void noDataFolderEndsTheProgram() {
    ScopedTempFolder folder;
    // Makes a regular file, so a data folder below it can never be made.
    std::ofstream(folder.File("file")) << "x";
    const bool was_set = qEnvironmentVariableIsSet("SELVANE_DATA_DIR");
    const QByteArray previous = qgetenv("SELVANE_DATA_DIR");
    // Points the data folder below that file; the window reads the variable while it is built on
    // the next line.
    qputenv("SELVANE_DATA_DIR", QByteArray::fromStdString(folder.File("file/below")));
    TFMainForm form;
    // An empty value would not mean "unset": later windows would fall back to the system folder.
    if (was_set) {
      qputenv("SELVANE_DATA_DIR", previous);
    } else {
      qunsetenv("SELVANE_DATA_DIR");
    }
    form.show();
    // The window closes itself soon after being shown.
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
    QCOMPARE(interaction_.messages, QStringList({"Unable to determine application home folder"}));
    // The window closes before any dialog opens, so the Connect dialog is never run.
    QVERIFY(interaction_.opened.isEmpty());
  }

  // A slow service: the window keeps handling events while a request is out, its commands are
  // off, and a refresh asked for meanwhile sends nothing.
  void requestsLeaveTheWindowResponsive() {
    StartDaemon(1);
    std::atomic<int> posts{0};
    // Each request takes at least 300 ms, which leaves time for the 100 ms timer below to fire
    // while a refresh is out.
    const RequestPoster slow = [&posts](const std::string& url, std::string& stream,
                                        std::string& error) {
      ++posts;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return PostRequestStream(url, stream, error);
    };
    AnswerConnect("ann", "password1");
    TFMainForm form(folder_->File("client"), {}, slow);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.Action("&Refresh")->isEnabled(), 15000);

    const int before = posts;
    bool ticked = false;
    bool busy = false;
    bool commandsOff = false;
    // The timer fires while the outer refresh waits on its first request, so its checks see the
    // window busy and its own refresh arrives then.
    QTimer::singleShot(100, &form, [&] {
      ticked = true;
      busy = form.Busy();
      commandsOff = !form.Action("&Refresh")->isEnabled() && !form.lvQueues()->isEnabled();
      form.RefreshClick();
    });
    // The window keeps handling events while this refresh is out, which is why the timer fires
    // inside this call.
    form.RefreshClick();
    QVERIFY(ticked);
    QVERIFY(busy);
    QVERIFY(commandsOff);
    // The queue list, the current queue's tasks and why they wait, once.
    QCOMPARE(posts - before, 3);
    QVERIFY(!form.Busy());
    QVERIFY(form.Action("&Refresh")->isEnabled());
  }

  // A queue's first listing comes in pages on a worker: the list shows each page as it
  // arrives while the window stays responsive; a task added between pages makes the listing
  // start again and the final list holds it; a service that refuses pages is asked for the
  // whole list instead.
  void tasksListedInPagesAsTheyArrive_data() {
    // Each row runs the test once: "pages" lets page requests reach the daemon, the other answers
    // them with the refusal.
    QTest::addColumn<bool>("olderService");
    QTest::newRow("pages") << false;
    QTest::newRow("a service without pages") << true;
  }
  void tasksListedInPagesAsTheyArrive() {
    QFETCH(bool, olderService);
    StartDaemon(2);
    std::atomic<int> pagesAsked{0};
    std::atomic<bool> addBetweenPages{false};
    int32_t addedBetween = 0;
    std::string session;
    const RequestPoster poster = [&](const std::string& url, std::string& stream,
                                     std::string& error) {
      // Requests other than task pages pass straight to the daemon.
      if (!AsksForPage(stream)) return PostRequestStream(url, stream, error);
      ++pagesAsked;
      // The 50 ms delay gives the 10 ms timer time to see the window busy while a page is out.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (olderService) {
        // The request never reaches the daemon; the refusal takes the place of the reply stream
        // and the post counts as made.
        stream = RefusedAsUnknownTarget(stream);
        return true;
      }
      const bool posted = PostRequestStream(url, stream, error);
      // Only once, after the first page of the first pass has been posted, does another client add
      // a task.
      if (pagesAsked == 1 && addBetweenPages) {
        // Another client adds a task once the first page is in.
        ClientModel model;
        ClientConnection other(model);
        // The other session uses the same url as the page request and logs on as "sam".
        other.Session().ServiceUrl = url;
        other.Session().UserName = "sam";
        other.Session().PasswordHash = Hash("password2");
        TOVNTaskDetails work;
        work.QueueId.Value = 2;
        work.Status.Value = 1;
        work.Priority.Value = 5;
        work.Title.Value = "between pages";
        work.Command.Value = "hello.bat";
        work.TrigDate.Value = 20301231;
        TRequestResult result;
        if (other.RequestLogon(result)) {
          // The id of the task the other client added is kept to be listed at the end.
          other.RequestAddTask(AddTaskBlock(work, "sam"), addedBetween, result);
        }
      }
      return posted;
    };
    AnswerConnect("ann", "password1");
    TFMainForm form(folder_->File("client"), {}, poster);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.Action("&Refresh")->isEnabled(), 15000);
    // Pages of 10: 25 tasks take three pages of 10, 10 and 5.
    form.TaskLoader().SetPageSize(10);
    std::vector<int32_t> ids;
    for (int i = 1; i <= 25; ++i) ids.push_back(AddTask(form, 2, "Task " + std::to_string(i), 5));

    std::vector<int> rowsShown;
    // Records the row count at each reset of the task model, so it can be checked that a first
    // page was shown by itself.
    connect(&form.TaskModel(), &QAbstractItemModel::modelReset, &form,
            [&] { rowsShown.push_back(form.TaskModel().rowCount()); });
    bool tickedWhileBusy = false;
    // The timer fires while the listing below is under way, since QueueRowClick only returns once
    // it is done.
    QTimer::singleShot(10, &form, [&] { tickedWhileBusy = form.Busy(); });
    pagesAsked = 0;
    // The task between pages is added only in the "pages" row.
    addBetweenPages = !olderService;
    // Pages are asked for again, as after a new logon.
    form.Connection().Model().TaskPagesKnown = true;
    form.QueueRowClick(1);
    QVERIFY(!form.Busy());
    QVERIFY(tickedWhileBusy);
    QVERIFY2(form.StatusLine()->text().isEmpty(), qPrintable(form.StatusLine()->text()));
    // The older service refuses the first page request and the whole list is asked for instead, so
    // all 25 tasks come in without pages and pages are no longer asked for.
    if (olderService) {
      QCOMPARE(pagesAsked.load(), 1);
      QVERIFY(!form.Connection().Model().TaskPagesKnown);
      QCOMPARE(form.TaskModel().rowCount(), 25);
    } else {
      // Two passes of three pages: the first saw the change.
      QCOMPARE(pagesAsked.load(), 6);
      QVERIFY(addedBetween != 0);
      ids.push_back(addedBetween);
      QCOMPARE(form.TaskModel().rowCount(), 26);
      // The list grew page by page: the first page was shown alone.
      QVERIFY2(std::find(rowsShown.begin(), rowsShown.end(), 10) != rowsShown.end(),
               qPrintable(QString::number(rowsShown.size())));
    }
    QStringList listed = Column(*form.lvTasks(), 0);
    QStringList expected;
    for (const int32_t id : ids) expected.push_back(QString::number(id));
    // Both lists are sorted as text, so the comparison does not depend on the order of the rows
    // shown.
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);

    // A refresh of the listed queue keeps it whole.
    form.RefreshClick();
    // The refresh keeps every listed task: 25 for the older service, 26 with pages.
    QCOMPARE(form.TaskModel().rowCount(), static_cast<int>(ids.size()));
  }

  void clientSettingsRemoveUncheckedHosts() {
    StartDaemon(1);
    std::unique_ptr<TFMainForm> form = Connected();
    TOVNRQMConfiguration& settings = form->Settings();
    // Two hosts are saved, "old-host:7000" first and then the daemon's host.
    QVERIFY(settings.Save({}, "old-host:7000"));
    QVERIFY(settings.Save({}, host_));
    const std::string ini = form->Settings().FilePath();
    QVERIFY(testing::ReadFile(ini).find("old-host:7000") != std::string::npos);

    int listed = 0;
    interaction_.handlers["TFRQMConfig"] = [&listed](QDialog& dialog) {
      auto& config = static_cast<TFRQMConfig&>(dialog);
      listed = config.clbHosts()->count();
      // Unchecking entry 1 removes "old-host:7000", so the dialog lists the daemon's host at index
      // 0; the port is set to 8080 in the same OK.
      config.clbHosts()->item(1)->setCheckState(Qt::Unchecked);
      config.sePort()->setValue(8080);
      config.OkClick();
      return dialog.result();
    };
    form->ClientConfigClick();
    QCOMPARE(listed, 2);
    QVERIFY(form->isVisible());
    const std::string text = testing::ReadFile(ini);
    QVERIFY(text.find("old-host:7000") == std::string::npos);
    // The settings file ends its lines with CR LF, which the checks include.
    QVERIFY(text.find("DEFAULT_TCP_PORT=8080\r\n") != std::string::npos);
    QVERIFY(text.find("HOST_1=" + host_ + "\r\n") != std::string::npos);
    // Only the daemon's host is left in the settings.
    QCOMPARE(settings.HostCount(), 1);
  }

 private:
  // Installed for each test by init and cleared by cleanup.
  ScriptedInteraction interaction_;
  // Keeps `interaction_` installed from init until cleanup resets it.
  std::unique_ptr<gui::ScopedInteraction> scope_;
  std::unique_ptr<ScopedTempFolder> folder_;
  std::unique_ptr<DaemonProcess> daemon_;
  std::string host_;
};

}  // namespace selvane::rqm

// Builds the application object and runs the test slots; the moc file below is needed because
// FormsTest declares Q_OBJECT in this .cpp file.
QTEST_MAIN(selvane::rqm::FormsTest)
#include "forms_test.moc"
