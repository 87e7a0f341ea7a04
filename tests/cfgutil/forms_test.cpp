/*
 * Drives the configuration utility's forms, including the main form, the password dialogs, the
 * option editor, the user list, the rights and queue dialogs and the quick-start wizard, against a
 * real store in a temporary folder. Each test gets a fresh folder and a ScriptedInteraction,
 * installed in init and removed in cleanup. ScriptedInteraction records every message, question
 * and folder choice, and runs a handler chosen by object name for each modal dialog. Most tests
 * write a store through a separate TConfigSession with PrepareStore, open the form with OpenForm,
 * call the click slots directly, then check the status line, the group items and the recorded
 * texts. Two tests install testing::ModalDriver instead, so real nested modal dialogs are worked
 * by clicking their buttons.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolBox>
#include <QTreeWidget>
#include <QtTest>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cfgutil/main_form.h"
#include "cfgutil/modify_config.h"
#include "cfgutil/new_user.h"
#include "cfgutil/password_dialogs.h"
#include "cfgutil/queue_config.h"
#include "cfgutil/quick_start.h"
#include "cfgutil/rights_config.h"
#include "cfgutil/texts.h"
#include "cfgutil/user_list.h"
#include "common/date_routines.h"
#include "gui/interaction.h"
#include "gui/product_text.h"
#include "platform/file_lock.h"
#include "support/modal_driver.h"
#include "support/temp_folder.h"

// The rows of EditorPagesFollowTheItemClass: an item and the editor page it opens.
Q_DECLARE_METATYPE(std::shared_ptr<const selvane::TOVNConfigData>)
Q_DECLARE_METATYPE(selvane::cfgutil::TFModifyConfig::Page)

namespace selvane::cfgutil {
namespace {

using selvane::testing::ScopedTempFolder;

// Answers every message box, question, folder choice and modal dialog without a person.
class ScriptedInteraction : public gui::Interaction {
 public:
  using Handler = std::function<int(QDialog&)>;

  // Icons from messages and from questions go into the same list, so icons.back() is the icon of
  // whichever came last.
  void Message(QWidget*, QMessageBox::Icon icon, const QString&, const QString& text) override {
    messages.push_back(text);
    icons.push_back(icon);
  }
  // Answers are taken in the order they were queued. Once the queue is empty every question is
  // answered No, so a test that queues nothing declines every question.
  bool Question(QWidget*, QMessageBox::Icon icon, const QString&, const QString& text) override {
    questions.push_back(text);
    icons.push_back(icon);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Ignores the title and the start folder and returns chosenFolder, which is empty until a test
  // sets it.
  QString ChooseFolder(QWidget*, const QString& title, const QString&) override {
    folderTitles.push_back(title);
    return chosenFolder;
  }
  // Runs the handler installed for the dialog's object name; without one the dialog is
  // cancelled.
  int Run(QDialog& dialog) override {
    // The name is recorded before the lookup, so a dialog that is cancelled for lack of a handler
    // still appears in opened.
    opened.push_back(dialog.objectName());
    const auto handler = handlers.find(dialog.objectName());
    return handler == handlers.end() ? int(QDialog::Rejected) : handler->second(dialog);
  }

  // Exact match against any message shown so far, not only the last one.
  bool Said(const QString& text) const { return messages.contains(text); }

  // Message texts in the order shown; tests often check messages.back() for the latest one.
  QStringList messages;
  QStringList questions;
  std::vector<QMessageBox::Icon> icons;
  // Queued Yes/No answers for Question, taken from the front.
  std::deque<bool> answers;
  QString chosenFolder;
  QStringList folderTitles;
  // Object names of the dialogs passed to Run, in order, including dialogs with no handler.
  QStringList opened;
  // Keyed by dialog object name. A later assignment in the same test replaces the earlier handler,
  // and that is how tests change a dialog's behaviour halfway through.
  std::map<QString, Handler> handlers;
};

// Discards the messages of sessions the tests drive directly.
class QuietSink : public TMessageSink {
 public:
  // Every message is dropped, so PrepareStore and the checking sessions add nothing to the
  // ScriptedInteraction records.
  void ShowMessage(const std::string&, bool) override {}
};

// The handler of a dialog of class T.
template <typename T>
ScriptedInteraction::Handler On(std::function<void(T&)> act) {
  // The cast trusts that the dialog with this object name really is a T. The value returned to Run
  // is whatever result the act's clicks left on the dialog, so an act that clicks Apply on invalid
  // input still returns a rejection.
  return [act](QDialog& dialog) {
    act(static_cast<T&>(dialog));
    return dialog.result();
  };
}

// kPassword is given to users; kConfigPassword protects the configuration itself. Both are at
// least eight characters long and contain no blank, so the password rules tested below accept
// them.
constexpr const char* kPassword = "Secret123";
constexpr const char* kConfigPassword = "Config99";

// The row of `rows` that shows `item`.
int RowOf(const TOVNEditList& rows, const TOVNConfigData& item) {
  // Compares addresses and not values, so `item` must be the very object the table rows point to.
  // Returns -1 when no row shows it; some callers check for that before use.
  for (int32_t i = 0; i < rows.Count(); ++i) {
    if (rows.DataAt(i)->Item == &item) return i;
  }
  return -1;
}

// A new item of class T, for a row of a data table.
template <typename T>
std::shared_ptr<const TOVNConfigData> Item() {
  return std::make_shared<const T>();
}

void SelectRow(QTreeWidget* list, int row) {
  // A failing QVERIFY here returns only from SelectRow, and the calling test then goes on with
  // whatever row is current.
  list->setCurrentItem(list->topLevelItem(row));
  QVERIFY(list->currentItem()->isSelected());
}

}  // namespace

// Each private slot is run by QtTest between init and cleanup; the slots ending in _data supply
// the rows for the slot of the same name.
class FormsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void FirstStartBuildsTheStoreAndRunsTheQuickStart();
  void SecondInstanceIsRefused();
  void SkipPasswordLeavesSavingDisabledAndTheStatusLineRed();
  void ShortOrBlankPasswordsAreRefusedByBothPasswordDialogs_data();
  void ShortOrBlankPasswordsAreRefusedByBothPasswordDialogs();
  void ApplyPasswordNeedsUpdatesAllowedAndAMatchingConfirmation();
  void ClearingThePasswordAsksFirst();
  void ClosingAfterAChangeAsksToSave();
  void AddQueueStaysDisabledWithoutADefaultTaskFolder();
  void EditingATimeOptionStoresTheChosenTime();
  void EditorPagesFollowTheItemClass_data();
  void EditorPagesFollowTheItemClass();
  void EditorRefusesBadValuesAndKeepsNoClearPassword();
  void PasswordEditorRefusesBadPasswords_data();
  void PasswordEditorRefusesBadPasswords();
  void FirstUserIsAnAdministratorWithoutTheForceFlag();
  void DeletingADeletedUserReinstatesItWithoutAQuestion();
  void OneUserDisablesTheProfileButtons();
  void QueueOptionsEditTheSelectedQueue();
  void NestedDialogsLeaveTheMainWindowUsable();
  void QuickStartSurvivesACancelledNewUser();
  void DatesAreShownAndEditedAsDates();
  void GroupItemsWithoutAStoreSayWhy();

 private:
  // Nothing modal is left open, and the main window still takes a person's clicks: a click
  // on each queue row selects it.
  void ExpectMainWindowUsable(TFMainForm& form, const char* after);
  // Opens the main form on data_, with a short update-lock wait and the test's task folder for the
  // quick start. Any dialogs the form opens on first start have run before it returns.
  std::unique_ptr<TFMainForm> OpenForm();
  // A saved store with the user "admin", the task folder and one queue; with a configuration
  // password when asked.
  void PrepareStore(bool withPassword);
  void AnswerQuickStart();

  // A new temporary folder for each test; data_ and tasks_ are paths inside it.
  std::unique_ptr<ScopedTempFolder> temp_;
  std::string data_;
  std::string tasks_;
  // The interaction that records everything; installed_ makes it the one the forms use until
  // cleanup.
  std::unique_ptr<ScriptedInteraction> ui_;
  std::unique_ptr<gui::ScopedInteraction> installed_;
};

// Only the data folder is created here. The tasks folder must be made by the quick start, by
// SetUpTaskFolder or by the test itself, and FirstStart checks that it appears.
void FormsTest::init() {
  temp_ = std::make_unique<ScopedTempFolder>();
  data_ = temp_->File("data");
  tasks_ = temp_->File("tasks");
  std::filesystem::create_directory(data_);
  ui_ = std::make_unique<ScriptedInteraction>();
  // Installed after ui_ exists, because the scope holds a reference to it.
  installed_ = std::make_unique<gui::ScopedInteraction>(*ui_);
}

void FormsTest::cleanup() {
  // Reverse order of init: the interaction is uninstalled before it is destroyed, and both go
  // before the temporary folder is removed.
  installed_.reset();
  ui_.reset();
  temp_.reset();
}

std::unique_ptr<TFMainForm> FormsTest::OpenForm() {
  auto form = std::make_unique<TFMainForm>(data_);
  // Set before show and processEvents, so the quick start and any save see these values.
  form->Session().SetQuickStartFolder(tasks_);
  // A 1 ms wait and a count of 2 keep a held update lock from stalling the test;
  // ClosingAfterAChangeAsksToSave relies on this to get a fast timeout.
  form->Session().SetUpdateLockWait({std::chrono::milliseconds(1), 2});
  form->show();
  // Lets queued events run, so the first-start work and the password prompt are over when the test
  // resumes.
  QCoreApplication::processEvents();
  return form;
}

void FormsTest::PrepareStore(bool withPassword) {
  // A separate session with a silent sink writes the store directly. It goes out of scope at the
  // end, before any form opens on the same folder. A failing QVERIFY returns only from this
  // helper.
  QuietSink sink;
  TConfigSession session(sink, data_);
  QVERIFY(session.AcquireConfigLock());
  QVERIFY(session.Load());
  QVERIFY(
      session.AddUser("admin", "The Administrator", UserProfile::kAdministrator, false, kPassword));
  QVERIFY(session.SetUpTaskFolder(tasks_));
  QVERIFY(session.AddQueue());
  // The password is applied last, after the user, the folder and the queue have been added while
  // updates are still allowed.
  if (withPassword) QVERIFY(session.ApplyPassword(kConfigPassword, kConfigPassword));
  QVERIFY(session.Save());
}

void FormsTest::AnswerQuickStart() {
  // Next on the wizard opens TFNewUser through Run, which this second handler fills with matching
  // passwords and submits.
  ui_->handlers["TFQuickStart"] = On<TFQuickStart>([](TFQuickStart& d) { d.rzBNextClick(); });
  ui_->handlers["TFNewUser"] = On<TFNewUser>([](TFNewUser& d) {
    d.rzEUserId()->setText("admin");
    d.rzEDescription()->setText("The Administrator");
    d.rzEPassword()->setText(kPassword);
    d.rzEConfirm()->setText(kPassword);
    d.rzBAddUserClick();
  });
}

void FormsTest::FirstStartBuildsTheStoreAndRunsTheQuickStart() {
  AnswerQuickStart();
  std::unique_ptr<TFMainForm> form = OpenForm();
  TConfigSession& session = form->Session();
  QVERIFY(session.Loaded());
  // An empty data folder gets a new store file on first start, before any save.
  QVERIFY(std::filesystem::exists(data_ + "/SelvaneScheduler.SSA"));
  // The wizard opened first and the new user dialog second, nested inside it.
  QCOMPARE(ui_->opened, QStringList({"TFQuickStart", "TFNewUser"}));
  QVERIFY(ui_->Said("New User = admin Successfully Added"));
  QVERIFY(std::filesystem::is_directory(tasks_));
  QCOMPARE(session.Manager().DefaultTaskFolder.Value.str(), tasks_);

  QTreeWidget* queues = form->VSTQueues();
  QCOMPARE(queues->topLevelItemCount(), 1);
  // Queue columns: id, title, status, a count, the default poll and the task folder. The single
  // queue comes from the quick start.
  const QStringList expected = {"1",
                                "Queue # 1",
                                "Held",
                                "0",
                                QString::number(session.Manager().DefaultPoll.Value),
                                gui::ToQText(tasks_)};
  QStringList shown;
  for (int column = 0; column < expected.size(); ++column) {
    shown << queues->topLevelItem(0)->text(column);
  }
  QCOMPARE(shown, expected);
  QCOMPARE(form->VSTOptions()->topLevelItemCount(), session.Directory().Count());
  QCOMPARE(form->VSTOptions()->topLevelItem(0)->text(0), QString("Access Rights"));

  // Before the first save the status line shows the modified text in olive; after the save, with
  // no password set, it shows the not-protected text in lime.
  QCOMPARE(form->StatusLine()->text(), QString(texts::kStatusModified));
  QCOMPARE(form->StatusLine()->property("colour").toString(), QString("olive"));
  QVERIFY(form->GroupItem(texts::kSaveChanges)->isEnabled());
  QVERIFY(form->GroupItem(texts::kAddQueue)->isEnabled());
  // The quick start item is disabled once the store has its user, and customer support is both
  // disabled and hidden.
  QVERIFY(!form->GroupItem(texts::kQuickStartItem)->isEnabled());
  QVERIFY(!form->GroupItem(texts::kCustomerSupport)->isEnabled());
  QVERIFY(form->GroupItem(texts::kCustomerSupport)->isHidden());

  form->SaveChangesClick();
  QCOMPARE(form->StatusLine()->text(), QString(texts::kStatusNotProtected));
  QCOMPARE(form->StatusLine()->property("colour").toString(), QString("lime"));
  QVERIFY(!form->GroupItem(texts::kSaveChanges)->isEnabled());
  QVERIFY(form->close());
  // Nothing was left unsaved, so closing asks no question.
  QVERIFY(ui_->questions.isEmpty());
}

void FormsTest::SecondInstanceIsRefused() {
  PrepareStore(false);
  std::unique_ptr<TFMainForm> first = OpenForm();
  QVERIFY(first->Session().Loaded());
  std::unique_ptr<TFMainForm> second = OpenForm();
  // The first form holds the configuration lock, so the second neither loads nor shows itself, and
  // the first stays loaded.
  QVERIFY(!second->Session().Loaded());
  QVERIFY(!second->isVisible());
  QCOMPARE(ui_->messages,
           QStringList({"*** Configuration File Is Locked - Please Retry Later ***"}));
  QCOMPARE(ui_->icons.back(), QMessageBox::Critical);
  QVERIFY(first->Session().Loaded());
}

void FormsTest::SkipPasswordLeavesSavingDisabledAndTheStatusLineRed() {
  PrepareStore(true);
  // Skipping leaves the session read-only: saving and setting a password are refused, but clearing
  // stays available because that path asks for the password first.
  ui_->handlers["TFSupplyPassword"] =
      On<TFSupplyPassword>([](TFSupplyPassword& d) { d.rzBSkipClick(); });
  std::unique_ptr<TFMainForm> form = OpenForm();
  QCOMPARE(ui_->opened, QStringList({"TFSupplyPassword"}));
  QCOMPARE(form->StatusLine()->text(), QString(texts::kStatusLocked));
  QCOMPARE(form->StatusLine()->property("colour").toString(), QString("red"));
  QVERIFY(!form->GroupItem(texts::kSaveChanges)->isEnabled());
  QVERIFY(!form->GroupItem(texts::kSetPassword)->isEnabled());
  QVERIFY(form->GroupItem(texts::kClearPassword)->isEnabled());
  QCOMPARE(form->VSTOptions()->topLevelItemCount(), form->Session().Directory().Count());
  QCOMPARE(form->VSTQueues()->topLevelItemCount(), 1);

  // A change in memory is still refused by the save.
  form->Session().Manager().MaxExecs.Value = 2;
  form->SaveChangesClick();
  // The save shows two messages, refusal and then not saved, and the status line stays red.
  QCOMPARE(ui_->messages.mid(ui_->messages.size() - 2),
           QStringList({texts::kUpdatesNotAllowed, texts::kNotSaved}));
  QCOMPARE(form->StatusLine()->property("colour").toString(), QString("red"));

  // A click on the status line asks again.
  ui_->handlers["TFSupplyPassword"] = On<TFSupplyPassword>([](TFSupplyPassword& d) {
    d.rzEPassword()->setText(kConfigPassword);
    d.rzBSuppliedClick();
  });
  // The status line reacts to a click by running the supply dialog again, now with the correct
  // password.
  QTest::mouseClick(form->StatusLine(), Qt::LeftButton);
  QCOMPARE(ui_->opened.size(), 2);
  // The change made above is still in memory, so the status is modified and not supplied.
  QCOMPARE(form->StatusLine()->text(), QString(texts::kStatusModified));
  // With the change reverted the save leaves the supplied status in lime, and setting a password
  // becomes possible.
  form->Session().Manager().MaxExecs.Revert();
  form->SaveChangesClick();
  QCOMPARE(form->StatusLine()->text(), QString(texts::kStatusSupplied));
  QCOMPARE(form->StatusLine()->property("colour").toString(), QString("lime"));
  QVERIFY(form->GroupItem(texts::kSetPassword)->isEnabled());
}

void FormsTest::ShortOrBlankPasswordsAreRefusedByBothPasswordDialogs_data() {
  // Both rows fit within the 12-character limit of the field, so the refusal has to come from the
  // dialogs' rules and not from the line edit.
  QTest::addColumn<QString>("password");
  QTest::newRow("seven characters") << QString("Short12");
  QTest::newRow("a blank") << QString("has blank1");
}

void FormsTest::ShortOrBlankPasswordsAreRefusedByBothPasswordDialogs() {
  QFETCH(QString, password);
  PrepareStore(true);
  std::unique_ptr<TFMainForm> form = OpenForm();  // the supply dialog is skipped
  TConfigSession& session = form->Session();
  // The dialogs are built directly and never passed through Run, so they add nothing to opened;
  // the tests call their slots and read result().
  TFSupplyPassword supply(session);
  QCOMPARE(supply.rzEPassword()->maxLength(), 12);
  QCOMPARE(supply.rzEPassword()->echoMode(), QLineEdit::Password);
  supply.rzEPassword()->setText(password);
  supply.rzBSuppliedClick();
  QCOMPARE(supply.result(), int(QDialog::Rejected));
  QCOMPARE(ui_->messages.back(), gui::ToQParagraphs(texts::kSupplyRule));
  // The refused supply leaves the session read-only.
  QVERIFY(!session.UpdatesAllowed());

  // The apply dialog is tried only after a correct supply, because it does nothing while updates
  // are not allowed.
  QVERIFY(session.SupplyPassword(kConfigPassword));
  TFApplyPassword apply(session);
  QCOMPARE(apply.rzEPassword()->maxLength(), 12);
  QCOMPARE(apply.rzEConfirm()->maxLength(), 12);
  apply.rzEPassword()->setText(password);
  apply.rzEConfirm()->setText(password);
  apply.rzBApplyClick();
  QCOMPARE(apply.result(), int(QDialog::Rejected));
  QCOMPARE(ui_->messages.back(), gui::ToQParagraphs(texts::kApplyRule));
}

void FormsTest::ApplyPasswordNeedsUpdatesAllowedAndAMatchingConfirmation() {
  PrepareStore(true);
  std::unique_ptr<TFMainForm> form = OpenForm();  // the supply dialog is skipped
  TConfigSession& session = form->Session();
  // While updates are not allowed "Apply" does nothing.
  TFApplyPassword locked(session);
  locked.rzEPassword()->setText("NewPass12");
  locked.rzEConfirm()->setText("NewPass12");
  // The message count is taken before the click and compared after it, which proves that nothing
  // was said.
  const int shown = ui_->messages.size();
  locked.rzBApplyClick();
  QCOMPARE(locked.result(), int(QDialog::Rejected));
  QCOMPARE(ui_->messages.size(), shown);

  QVERIFY(session.SupplyPassword(kConfigPassword));
  TFApplyPassword apply(session);
  apply.rzEPassword()->setText("NewPass12");
  // A confirmation one character off is refused with the mismatch message, and the dialog stays
  // open for a second try.
  apply.rzEConfirm()->setText("NewPass13");
  apply.rzBApplyClick();
  QCOMPARE(ui_->messages.back(), QString(texts::kConfirmMismatch));
  apply.rzEConfirm()->setText("NewPass12");
  apply.rzBApplyClick();
  QCOMPARE(apply.result(), int(QDialog::Accepted));
  QCOMPARE(ui_->messages.back(), QString(texts::kPasswordSet));
  // The new password counts as an unsaved change to the session.
  QVERIFY(session.IsModified());
}

void FormsTest::ClearingThePasswordAsksFirst() {
  PrepareStore(true);
  std::unique_ptr<TFMainForm> form = OpenForm();  // skipped: read-only
  // Not supplied yet: the supply dialog comes first; skipping it clears nothing.
  form->ClearPasswordClick();
  QCOMPARE(ui_->opened, QStringList({"TFSupplyPassword", "TFSupplyPassword"}));
  QVERIFY(ui_->questions.isEmpty());
  QVERIFY(form->Session().HasPassword());

  ui_->handlers["TFSupplyPassword"] = On<TFSupplyPassword>([](TFSupplyPassword& d) {
    d.rzEPassword()->setText(kConfigPassword);
    d.rzBSuppliedClick();
  });
  // The first clear is declined at the question and the second is confirmed. The second click
  // needs no supply, because the password is already supplied.
  ui_->answers = {false, true};
  form->ClearPasswordClick();
  QCOMPARE(ui_->questions, QStringList({texts::kClearQuestion}));
  QVERIFY(form->Session().HasPassword());
  form->ClearPasswordClick();
  QVERIFY(!form->Session().HasPassword());
  // The event text is kept as data and size, so it is converted with its explicit length.
  QCOMPARE(ui_->messages.back(),
           QString::fromLatin1(
               events::config_utility::kPasswordCleared.text.data(),
               static_cast<qsizetype>(events::config_utility::kPasswordCleared.text.size())));
  // With no password left, the clear item is disabled and the status shows modified until the next
  // save.
  QVERIFY(!form->GroupItem(texts::kClearPassword)->isEnabled());
  QCOMPARE(form->StatusLine()->text(), QString(texts::kStatusModified));
}

void FormsTest::ClosingAfterAChangeAsksToSave() {
  PrepareStore(false);
  {
    std::unique_ptr<TFMainForm> form = OpenForm();
    form->Session().Manager().MaxExecs.Value = 2;
    // No at the save question closes without saving, so the reopened form shows the value from
    // PrepareStore.
    ui_->answers = {false};
    QVERIFY(form->close());
    QCOMPARE(ui_->questions, QStringList({texts::kSaveQuestion}));
    QCOMPARE(ui_->icons.back(), QMessageBox::Warning);
  }
  std::unique_ptr<TFMainForm> form = OpenForm();
  QCOMPARE(form->Session().Manager().MaxExecs.Value, 1);
  form->Session().Manager().MaxExecs.Value = 2;

  // Yes with a failing save keeps the window open.
  TFileLockList other;
  std::error_code error;
  QVERIFY(other.AcquireUpdateLock(data_, {}, error) != nullptr);
  ui_->answers = {true};
  // A close whose save fails is refused and the window stays up, with the timeout message shown.
  QVERIFY(!form->close());
  QVERIFY(form->isVisible());
  QCOMPARE(ui_->messages.back(), QString("Timed out waiting for a lock"));

  other.ReleaseAllLocks();
  ui_->answers = {true};
  QVERIFY(form->close());
  // The form is destroyed first, so the checking session can take the configuration lock and read
  // what was saved.
  form.reset();
  QuietSink sink;
  TConfigSession check(sink, data_);
  QVERIFY(check.AcquireConfigLock() && check.Load());
  QCOMPARE(check.Manager().MaxExecs.Value, 2);
}

void FormsTest::AddQueueStaysDisabledWithoutADefaultTaskFolder() {
  // Done without Next leaves the store with no user and no default task folder.
  ui_->handlers["TFQuickStart"] = On<TFQuickStart>([](TFQuickStart& d) { d.rzBDoneClick(); });
  std::unique_ptr<TFMainForm> form = OpenForm();
  TConfigSession& session = form->Session();
  QVERIFY(session.Manager().DefaultTaskFolder.Value.empty());
  QVERIFY(!form->GroupItem(texts::kAddQueue)->isEnabled());
  QVERIFY(form->GroupItem(texts::kQuickStartItem)->isEnabled());
  // The item is disabled, but calling its slot directly still adds no queue.
  form->AddQueueClick();
  QCOMPARE(session.Manager().QueueCount(), 0);

  // The folder set through its option enables it.
  std::filesystem::create_directory(tasks_);
  // Browse picks up this value from ChooseFolder, and Apply stores it.
  ui_->chosenFolder = gui::ToQText(tasks_);
  ui_->handlers["TFModifyConfig"] = On<TFModifyConfig>([](TFModifyConfig& d) {
    QCOMPARE(d.ShownPage(), TFModifyConfig::Page::kFolder);
    d.rzBBrowseClick();
    d.rzBApplyClick();
  });
  // The form edits the currently selected option row, so the row showing DefaultTaskFolder is
  // selected first.
  SelectRow(form->VSTOptions(), RowOf(session.Directory(), session.Manager().DefaultTaskFolder));
  form->VSTOptionsDblClick(nullptr);
  QCOMPARE(ui_->folderTitles, QStringList({"Select Default Queue Task Folder"}));
  QCOMPARE(session.Manager().DefaultTaskFolder.Value.str(), tasks_);
  QVERIFY(form->GroupItem(texts::kAddQueue)->isEnabled());
  form->AddQueueClick();
  QCOMPARE(form->VSTQueues()->topLevelItemCount(), 1);
}

void FormsTest::EditingATimeOptionStoresTheChosenTime() {
  PrepareStore(false);
  std::unique_ptr<TFMainForm> form = OpenForm();
  TConfigSession& session = form->Session();
  // With no row selected, the double click only asks the user to select an option.
  form->VSTOptionsDblClick(nullptr);
  QCOMPARE(ui_->messages.back(), QString(texts::kSelectOption));

  ui_->handlers["TFModifyConfig"] = On<TFModifyConfig>([](TFModifyConfig& d) {
    QCOMPARE(d.ShownPage(), TFModifyConfig::Page::kTime);
    QVERIFY(d.rzBApply()->isEnabled());
    // The editor's Apply is enabled because this store has no configuration password.
    d.rzTTime()->setTime(QTime(13, 45, 30));
    d.rzBApplyClick();
  });
  const int row = RowOf(session.Directory(), session.Manager().PurgeTimeOfDay);
  QVERIFY(row >= 0);
  SelectRow(form->VSTOptions(), row);
  form->VSTOptionsDblClick(nullptr);
  // The time is stored as the decimal digits of hours, minutes, seconds and two trailing zeros:
  // 13:45:30 becomes 13453000. The list shows it again as hh:mm:ss.
  QCOMPARE(session.Manager().PurgeTimeOfDay.Value, 13453000);
  QCOMPARE(form->VSTOptions()->topLevelItem(row)->text(2), QString("13:45:30"));
  QCOMPARE(form->StatusLine()->text(), QString(texts::kStatusModified));
}

void FormsTest::EditorPagesFollowTheItemClass_data() {
  using Page = TFModifyConfig::Page;
  // Custom column types need the Q_DECLARE_METATYPE lines above the namespace.
  QTest::addColumn<std::shared_ptr<const TOVNConfigData>>("item");
  QTest::addColumn<Page>("page");
  // Item<T> needs each class to be default-constructible. The page follows only from the class of
  // the item, and the address class gets no editor page.
  QTest::newRow("time") << Item<TOVNPurgeTimeOfDay>() << Page::kTime;
  QTest::newRow("boolean") << Item<TOVNLogSecurity>() << Page::kBoolean;
  QTest::newRow("integer set") << Item<TOVNQueueStatus>() << Page::kIntegerSet;
  QTest::newRow("integer") << Item<TOVNMaxRunning>() << Page::kInteger;
  QTest::newRow("date") << Item<TOVNLastPurgeDate>() << Page::kDate;
  QTest::newRow("folder") << Item<TOVNDefaultTaskFolder>() << Page::kFolder;
  QTest::newRow("password hash") << Item<TOVNPasswordHash>() << Page::kPassword;
  QTest::newRow("text") << Item<TOVNQueueTitle>() << Page::kString;
  QTest::newRow("address") << Item<TOVNIPV4Address>() << Page::kNone;
}

void FormsTest::EditorPagesFollowTheItemClass() {
  QFETCH(std::shared_ptr<const TOVNConfigData>, item);
  QFETCH(TFModifyConfig::Page, page);
  // PageFor takes only the item, so this needs no session and no dialog.
  QCOMPARE(TFModifyConfig::PageFor(*item), page);
}

void FormsTest::EditorRefusesBadValuesAndKeepsNoClearPassword() {
  PrepareStore(true);
  std::unique_ptr<TFMainForm> form = OpenForm();  // skipped: read-only
  TConfigSession& session = form->Session();
  QVERIFY(session.Rights().FindUser("admin"));
  TOVNUserRights& user = *session.Rights().CurrentUser();
  // Row 0 of a user's edit items is the title and row 1 the password hash; the tests below depend
  // on that order.
  const TOVNEditItem& titleRow = *user.EditItems.DataAt(0);
  const TOVNEditItem& passwordRow = *user.EditItems.DataAt(1);
  {
    // Built before the password is supplied, so the editor opens with Apply disabled.
    TFModifyConfig readOnly(session, titleRow);
    QVERIFY(!readOnly.rzBApply()->isEnabled());
  }
  QVERIFY(session.SupplyPassword(kConfigPassword));

  TFModifyConfig title(session, titleRow);
  QCOMPARE(title.windowTitle(), QString("User Access Rights Configuration"));
  // "ab" is refused as an invalid string and the dialog stays open; the longer title is accepted
  // and stored.
  title.rzEString()->setText("ab");
  title.rzBApplyClick();
  QCOMPARE(ui_->messages.back(), QString(texts::kInvalidString));
  QCOMPARE(title.result(), int(QDialog::Rejected));
  title.rzEString()->setText("Chief Administrator");
  title.rzBApplyClick();
  QCOMPARE(title.result(), int(QDialog::Accepted));
  QCOMPARE(user.UserTitle.Value.str(), std::string("Chief Administrator"));

  TFModifyConfig editor(session, passwordRow);
  // The help is that of the clear password typed, not of the stored hash.
  QVERIFY(editor.findChild<QPlainTextEdit*>("memHelp")->toPlainText().startsWith(
      "Passwords must be from 8 to 16 "));
  editor.rzEPassword()->setText("NewSecret1");
  editor.rzEConfirm()->setText("NewSecret1");
  editor.rzBApplyClick();
  QCOMPARE(editor.result(), int(QDialog::Accepted));
  TOVNPassword typed;
  typed.Value = "NewSecret1";
  // After Apply only the hash of the typed password is kept: it matches a fresh hash of the same
  // text, and the clear password value is left empty.
  QVERIFY(user.PasswordMatches(typed.HashText()));
  QVERIFY(user.PasswordHash.Password.Value.empty());
  QVERIFY(user.IsModified());
}

void FormsTest::PasswordEditorRefusesBadPasswords_data() {
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("confirmation");
  QTest::addColumn<QString>("message");
  // Empty and seven-character passwords fail the length rule; two valid but differing entries fail
  // the confirmation check.
  QTest::newRow("empty") << QString() << QString() << QString(texts::kInvalidPassword);
  QTest::newRow("seven characters")
      << QString("Short12") << QString("Short12") << QString(texts::kInvalidPassword);
  QTest::newRow("confirmation differs")
      << QString("NewSecret1") << QString("NewSecret2") << QString(texts::kPasswordMismatch);
}

void FormsTest::PasswordEditorRefusesBadPasswords() {
  QFETCH(QString, password);
  QFETCH(QString, confirmation);
  QFETCH(QString, message);
  PrepareStore(true);
  std::unique_ptr<TFMainForm> form = OpenForm();  // skipped: read-only
  TConfigSession& session = form->Session();
  QVERIFY(session.SupplyPassword(kConfigPassword));
  QVERIFY(session.Rights().FindUser("admin"));
  TOVNUserRights& user = *session.Rights().CurrentUser();
  TFModifyConfig editor(session, *user.EditItems.DataAt(1));
  QCOMPARE(editor.ShownPage(), TFModifyConfig::Page::kPassword);
  // This editor allows 16 characters, against the 12 of the password dialogs.
  QCOMPARE(editor.rzEPassword()->maxLength(), 16);
  editor.rzEPassword()->setText(password);
  editor.rzEConfirm()->setText(confirmation);
  editor.rzBApplyClick();
  QCOMPARE(editor.result(), int(QDialog::Rejected));
  QCOMPARE(ui_->messages.back(), message);
  // Every refused password leaves the user unchanged.
  QVERIFY(!user.IsModified());
}

void FormsTest::FirstUserIsAnAdministratorWithoutTheForceFlag() {
  ui_->handlers["TFQuickStart"] = On<TFQuickStart>([](TFQuickStart& d) { d.rzBNextClick(); });
  ui_->handlers["TFNewUser"] = On<TFNewUser>([](TFNewUser& d) {
    // The first user must be an administrator: that profile is chosen and the choice locked, and
    // the force-new-password box is off and locked.
    QVERIFY(d.rzRBAdministrator()->isChecked());
    QVERIFY(!d.rzRGProfile()->isEnabled());
    QVERIFY(!d.rzCBForce()->isChecked());
    QVERIFY(!d.rzCBForce()->isEnabled());
    d.rzEUserId()->setText("admin");
    d.rzEDescription()->setText("The Administrator");
    d.rzEPassword()->setText(kPassword);
    // One wrong character in the confirmation is refused with the user-password mismatch message;
    // the corrected entry then adds the user.
    d.rzEConfirm()->setText("Secret124");
    d.rzBAddUserClick();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    d.rzEConfirm()->setText(kPassword);
    d.rzBAddUserClick();
  });
  std::unique_ptr<TFMainForm> form = OpenForm();
  QVERIFY(ui_->Said(texts::kUserPasswordMismatch));
  TOVNAccessRights& rights = form->Session().Rights();
  QVERIFY(rights.FindUser("admin"));
  QVERIFY(!rights.CurrentUser()->ForceNewPassword.Value);
  // The administrator profile includes the rights-user right.
  QVERIFY(rights.CurrentUser()->UserRights.HasRight(right_name::kRightsUser));

  // A later user starts as a standard operator, with every choice open.
  ui_->handlers["TFNewUser"] = On<TFNewUser>([](TFNewUser& d) {
    QVERIFY(d.rzRBStandard()->isChecked());
    QVERIFY(d.rzRGProfile()->isEnabled());
    QVERIFY(d.rzCBForce()->isEnabled());
    // A user id with a blank is refused once with an "Invalid User Id - " message, and the dialog
    // stays open for the valid entry that follows.
    d.rzEUserId()->setText("bad name");
    d.rzBAddUserClick();
    d.rzEUserId()->setText("operator");
    d.rzEDescription()->setText("Night Operator");
    d.rzEPassword()->setText("Operator1");
    d.rzEConfirm()->setText("Operator1");
    d.rzCBForce()->setChecked(true);
    d.rzBAddUserClick();
  });
  // The user list's Add User click runs TFNewUser through Run, nested inside the list.
  ui_->handlers["TFUserList"] = On<TFUserList>([](TFUserList& d) { d.rzBAddUserClick(); });
  form->UserRightsClick();
  QVERIFY(ui_->messages.filter("Invalid User Id - ").size() == 1);
  QVERIFY(rights.FindUser("operator"));
  QVERIFY(rights.CurrentUser()->ForceNewPassword.Value);
  // A standard operator gets task scheduling but not core configuration, and keeps the force flag
  // that was checked.
  QVERIFY(rights.CurrentUser()->UserRights.HasRight(right_name::kTaskSchedule));
  QVERIFY(!rights.CurrentUser()->UserRights.HasRight(right_name::kCoreConfig));
}

void FormsTest::DeletingADeletedUserReinstatesItWithoutAQuestion() {
  PrepareStore(false);
  std::unique_ptr<TFMainForm> form = OpenForm();
  TConfigSession& session = form->Session();
  QVERIFY(
      session.AddUser("second", "Second User", UserProfile::kStandardOperator, false, kPassword));
  TFUserList list(session);
  QTreeWidget* users = list.VSTUsers();
  QCOMPARE(users->topLevelItemCount(), 2);
  // The right columns start at kRightColumnsFrom with "Core Config"; the column 11 places later is
  // hidden.
  QCOMPARE(users->headerItem()->text(TFUserList::kRightColumnsFrom), QString("Core Config"));
  QVERIFY(!users->isColumnHidden(TFUserList::kRightColumnsFrom));
  QVERIFY(users->isColumnHidden(TFUserList::kRightColumnsFrom + 11));
  QVERIFY(list.rzBDeleteUser()->isEnabled());

  // With no row selected, Delete only asks the user to select a user.
  list.rzBDeleteUserClick();
  QCOMPARE(ui_->messages.back(), QString(texts::kSelectUser));
  SelectRow(users, 1);
  QCOMPARE(users->topLevelItem(1)->text(0), QString("second"));
  // No keeps the user active; Yes marks it deleted. Each of these asks the delete question.
  ui_->answers = {false};
  list.rzBDeleteUserClick();
  QCOMPARE(users->topLevelItem(1)->text(1), QString("Active"));
  ui_->answers = {true};
  list.rzBDeleteUserClick();
  QCOMPARE(ui_->questions, QStringList({texts::kDeleteQuestion, texts::kDeleteQuestion}));
  QCOMPARE(users->topLevelItem(1)->text(1), QString("Deleted"));
  // Deleting a user already marked deleted reinstates it and asks nothing, so the question count
  // stays at two.
  list.rzBDeleteUserClick();
  QCOMPARE(ui_->questions.size(), 2);
  QCOMPARE(users->topLevelItem(1)->text(1), QString("Active"));
}

void FormsTest::OneUserDisablesTheProfileButtons() {
  PrepareStore(false);
  std::unique_ptr<TFMainForm> form = OpenForm();
  TConfigSession& session = form->Session();
  TOVNAccessRights& rights = session.Rights();
  // With only "admin" in the store, the three profile buttons are all disabled.
  QVERIFY(rights.SelectUser(1, true));
  {
    TFRightsConfig single(session);
    QVERIFY(single.windowTitle().endsWith("\"admin\""));
    const QList<bool> enabled = {single.rzBAdministrator()->isEnabled(),
                                 single.rzBPowerUser()->isEnabled(),
                                 single.rzBStndUser()->isEnabled()};
    QCOMPARE(enabled, (QList<bool>{false, false, false}));
  }
  QVERIFY(session.AddUser("second", "Second User", UserProfile::kAdministrator, false, kPassword));
  QVERIFY(rights.FindUser("second"));
  TOVNUserRights& user = *rights.CurrentUser();
  TFRightsConfig dialog(session);
  QVERIFY(dialog.rzBStndUser()->isEnabled());
  // The standard profile removes core configuration and keeps task status.
  dialog.rzBStndUserClick();
  QVERIFY(!user.UserRights.HasRight(right_name::kCoreConfig));
  QVERIFY(user.UserRights.HasRight(right_name::kTaskStatus));
  // The rights list rows follow the user's edit items, so RowOf on EditItems gives the row of the
  // core configuration right.
  const int row = RowOf(user.EditItems, *user.UserRights.FindRight(right_name::kCoreConfig));
  QCOMPARE(dialog.VSTRights()->topLevelItem(row)->text(1), QString("No"));
  // A double click on a yes/no row toggles the right in place without opening a dialog.
  dialog.VSTRightsDblClick(dialog.VSTRights()->topLevelItem(row));
  QVERIFY(user.UserRights.HasRight(right_name::kCoreConfig));
  QCOMPARE(dialog.VSTRights()->topLevelItem(row)->text(1), QString("Yes"));
  // Row 1, the password hash, shows a hidden marker instead of its value.
  QCOMPARE(dialog.VSTRights()->topLevelItem(1)->text(1), QString(texts::kPasswordHidden));
  // A row that is not yes/no opens the editor.
  dialog.VSTRightsDblClick(dialog.VSTRights()->topLevelItem(0));
  QCOMPARE(ui_->opened.back(), QString("TFModifyConfig"));
}

void FormsTest::QueueOptionsEditTheSelectedQueue() {
  PrepareStore(false);
  std::unique_ptr<TFMainForm> form = OpenForm();
  TConfigSession& session = form->Session();
  // With no queue selected, the click only asks the user to select a queue.
  form->ModifyQueueClick();
  QCOMPARE(ui_->messages.back(), QString(texts::kSelectQueue));

  ui_->handlers["TFModifyConfig"] = On<TFModifyConfig>([](TFModifyConfig& d) {
    QCOMPARE(d.ShownPage(), TFModifyConfig::Page::kIntegerSet);
    // The status editor lists the set with Ready at row 0 and Held at row 1, and starts on the
    // queue's current Held status.
    QCOMPARE(d.rzLBSet()->currentRow(), 1);  // Held
    d.rzLBSet()->setCurrentRow(0);
    d.rzBApplyClick();
  });
  ui_->handlers["TFQueueConfig"] = On<TFQueueConfig>([](TFQueueConfig& d) {
    QCOMPARE(d.windowTitle(), QString("Queue Id #1 Configuration"));
    QTreeWidget* options = d.VSTOptions();
    SelectRow(options, 1);
    QCOMPARE(options->topLevelItem(1)->text(1), QString("Held"));
    // Select runs TFModifyConfig through Run from inside the queue dialog, using the handler
    // installed above, and the options list shows the new status straight away.
    d.rzBSelectClick();
    QCOMPARE(options->topLevelItem(1)->text(1), QString("Ready"));
    d.rzBDoneClick();
  });
  SelectRow(form->VSTQueues(), 0);
  form->ModifyQueueClick();
  // The change reaches both the queue object and the main list.
  QCOMPARE(session.Manager().QueueAt(1)->Status.Value, int32_t(queue_status::kReady));
  QCOMPARE(form->VSTQueues()->topLevelItem(0)->text(2), QString("Ready"));
}

void FormsTest::ExpectMainWindowUsable(TFMainForm& form, const char* after) {
  // `after` labels each failure with the step that left the window unusable. A failing check
  // returns only from this helper.
  QVERIFY2(QApplication::activeModalWidget() == nullptr, after);
  QVERIFY2(form.isVisible() && form.isEnabled(), after);
  QTreeWidget& queues = *form.VSTQueues();
  // Real mouse clicks at each row's centre, from the last row up, prove that no leftover modal
  // blocks input. The loop leaves row 0 current.
  for (int row = queues.topLevelItemCount() - 1; row >= 0; --row) {
    const QRect cell = queues.visualItemRect(queues.topLevelItem(row));
    QTest::mouseClick(queues.viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY2(queues.currentItem() == queues.topLevelItem(row), after);
  }
}

void FormsTest::NestedDialogsLeaveTheMainWindowUsable() {
  PrepareStore(false);
  // ScriptedInteraction is uninstalled so the driver is the only interaction; its scope ends with
  // the test.
  installed_.reset();
  testing::ModalDriver driver;
  gui::ScopedInteraction scope(driver);
  std::unique_ptr<TFMainForm> form = OpenForm();
  QVERIFY(form->Session().Loaded());
  // A real click on the group item adds a second queue, and "bob" is added so the user list has a
  // row 1 to select.
  form->GroupItem(texts::kAddQueue)->click();
  QCOMPARE(form->VSTQueues()->topLevelItemCount(), 2);
  QVERIFY(form->Session().AddUser("bob", "Bob", UserProfile::kStandardOperator, false, kPassword));

  // choose returns a driver step that selects `row` in the named tree of whichever dialog the step
  // runs on.
  const auto choose = [](const char* list, int row) {
    return [list, row](QDialog& dialog) { SelectRow(dialog.findChild<QTreeWidget*>(list), row); };
  };
  struct Path {
    const char* name;
    const char* item;
    std::function<void()> steps;
  };
  // Each path queues its driver steps first and then clicks a group item; the clicks open the
  // dialogs that use the queued steps, one modal inside another.
  const Path paths[] = {
      {"queue options, editor cancelled", texts::kModifyQueue,
       [&] {
         driver.Then("TFQueueConfig", choose("VSTOptions", 0));
         driver.Click("TFQueueConfig", "rzBSelect");
         driver.Click("TFModifyConfig", "rzBCancel");
         driver.Click("TFQueueConfig", "rzBDone");
       }},
      {"queue options, editor applied", texts::kModifyQueue,
       [&] {
         driver.Then("TFQueueConfig", choose("VSTOptions", 0));
         driver.Click("TFQueueConfig", "rzBSelect");
         driver.Click("TFModifyConfig", "rzBApply");
         driver.Click("TFQueueConfig", "rzBDone");
       }},
      {"user list, rights closed", texts::kUserRights,
       [&] {
         // Every shown column is wide enough for its whole title.
         driver.Then("TFUserList", [](QDialog& dialog) {
           auto& users = *dialog.findChild<QTreeWidget*>("VSTUsers");
           for (int column = 0; column < users.columnCount(); ++column) {
             if (users.isColumnHidden(column)) continue;
             // The header's size hint is the width its title needs, so a narrower column would cut
             // the title off.
             QVERIFY2(users.columnWidth(column) >= users.header()->sectionSizeHint(column),
                      qPrintable(users.headerItem()->text(column)));
           }
         });
         driver.Then("TFUserList", choose("VSTUsers", 1));
         driver.Click("TFUserList", "rzBSelect");
         driver.Click("TFRightsConfig", "rzBDone");
         driver.Click("TFUserList", "rzBDone");
       }},
      {"rights, editor cancelled", texts::kUserRights,
       [&] {
         driver.Then("TFUserList", choose("VSTUsers", 1));
         driver.Click("TFUserList", "rzBSelect");
         driver.Then("TFRightsConfig", choose("VSTRights", 0));
         driver.Click("TFRightsConfig", "rzBSelect");
         driver.Click("TFModifyConfig", "rzBCancel");
         driver.Click("TFRightsConfig", "rzBDone");
         driver.Click("TFUserList", "rzBDone");
       }},
      {"user list, new user cancelled", texts::kUserRights,
       [&] {
         driver.Click("TFUserList", "rzBAddUser");
         driver.Click("TFNewUser", "rzBCancel");
         driver.Click("TFUserList", "rzBDone");
       }},
      {"user list, new user added", texts::kUserRights,
       [&] {
         driver.Click("TFUserList", "rzBAddUser");
         driver.Then("TFNewUser", [](QDialog& dialog) {
           auto& newUser = static_cast<TFNewUser&>(dialog);
           newUser.rzEUserId()->setText("carol");
           newUser.rzEDescription()->setText("Carol");
           newUser.rzEPassword()->setText(kPassword);
           newUser.rzEConfirm()->setText(kPassword);
         });
         driver.Click("TFNewUser", "rzBAddUser");
         driver.Click("TFUserList", "rzBDone");
       }},
  };
  for (const Path& path : paths) {
    // Modify Queue needs a selected queue, so row 0 is selected again before each path.
    SelectRow(form->VSTQueues(), 0);
    path.steps();
    form->GroupItem(path.item)->click();
    // Done is true only when every queued step was used; Waiting names the dialog the driver still
    // expects.
    QVERIFY2(driver.Done(),
             qPrintable(QString(path.name) + ": still waits for " + driver.Waiting()));
    ExpectMainWindowUsable(*form, path.name);
  }
  // What the nested dialogs changed reached the configuration.
  QCOMPARE(form->Session().Rights().UserCount(), 3);
  QVERIFY(form->Session().IsModified());
  driver.SaveShot(*form);
  // The close question is answered No, so the changes are not saved.
  driver.answer = false;
  QVERIFY(form->close());
}

void FormsTest::QuickStartSurvivesACancelledNewUser() {
  installed_.reset();
  testing::ModalDriver driver;
  // No store exists, so opening the form starts the quick start; its steps are queued before
  // OpenForm.
  gui::ScopedInteraction scope(driver);
  // The first start's wizard: the new user dialog cancelled, the wizard closed.
  driver.Click("TFQuickStart", "rzBNext");
  driver.Click("TFNewUser", "rzBCancel");
  driver.Click("TFQuickStart", "rzBDone");
  std::unique_ptr<TFMainForm> form = OpenForm();
  // Polls the event loop until the driver has used all three steps, or until QtTest's default
  // timeout.
  QTRY_VERIFY(driver.Done());
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QVERIFY(form->isVisible());
  // Again from the group bar, this time through to a new administrator.
  QVERIFY(form->GroupItem(texts::kQuickStartItem)->isEnabled());
  driver.Click("TFQuickStart", "rzBNext");
  driver.Click("TFNewUser", "rzBCancel");
  driver.Click("TFQuickStart", "rzBNext");
  driver.Then("TFNewUser", [](QDialog& dialog) {
    auto& newUser = static_cast<TFNewUser&>(dialog);
    newUser.rzEUserId()->setText("admin");
    newUser.rzEDescription()->setText("The Administrator");
    newUser.rzEPassword()->setText(kPassword);
    newUser.rzEConfirm()->setText(kPassword);
  });
  // No Done click is queued, so the wizard must close by itself once the administrator is added
  // for the check for open modals to pass.
  driver.Click("TFNewUser", "rzBAddUser");
  form->GroupItem(texts::kQuickStartItem)->click();
  QVERIFY2(driver.Done(), qPrintable("still waits for " + driver.Waiting()));
  QCOMPARE(form->Session().Rights().UserCount(), 1);
  ExpectMainWindowUsable(*form, "quick start");
  driver.answer = false;
  QVERIFY(form->close());
}

void FormsTest::DatesAreShownAndEditedAsDates() {
  PrepareStore(false);
  std::unique_ptr<TFMainForm> form = OpenForm();
  TConfigSession& session = form->Session();
  TOVNLastPurgeDate& date = session.Manager().LastPurgeDate;
  const int row = RowOf(session.Directory(), date);
  QVERIFY(row >= 0);
  // Zero means no date, and the list shows the not-set text for it.
  QCOMPARE(date.Value, 0);
  QCOMPARE(form->VSTOptions()->topLevelItem(row)->text(2), QString(texts::kDateNotSet));

  // The editor shows a date and takes another; the list then shows it as a date.
  QString shown;
  ui_->handlers["TFModifyConfig"] = On<TFModifyConfig>([&shown](TFModifyConfig& d) {
    QCOMPARE(d.ShownPage(), TFModifyConfig::Page::kDate);
    // The date editor shows the not-set text when the value is zero.
    shown = d.rzDDate()->text();
    d.rzDDate()->setDate(QDate(2026, 12, 1));
    d.rzBApplyClick();
  });
  SelectRow(form->VSTOptions(), row);
  form->VSTOptionsDblClick(nullptr);
  QCOMPARE(shown, QString(texts::kDateNotSet));
  // The stored date packs year, month and day as decimal digits, four, two and two, and the list
  // shows it formatted by FormatPackedDate.
  QCOMPARE(date.Value, 20261201);
  QCOMPARE(form->VSTOptions()->topLevelItem(row)->text(2),
           gui::ToQText(FormatPackedDate(20261201, false)));

  // "Not Set" takes the date away again.
  ui_->handlers["TFModifyConfig"] = On<TFModifyConfig>([&shown](TFModifyConfig& d) {
    shown = d.rzDDate()->date().toString(Qt::ISODate);
    // The minimum date stands for "not set", so applying it stores zero again.
    d.rzDDate()->setDate(d.rzDDate()->minimumDate());
    d.rzBApplyClick();
  });
  SelectRow(form->VSTOptions(), row);
  form->VSTOptionsDblClick(nullptr);
  QCOMPARE(shown, QString("2026-12-01"));
  QCOMPARE(date.Value, 0);
}

void FormsTest::GroupItemsWithoutAStoreSayWhy() {
  std::filesystem::create_directories(data_);
  // A store file with content that cannot be read makes the load fail with exactly one message.
  std::ofstream(data_ + "/SelvaneScheduler.SSA", std::ios::binary) << "not a store";
  std::unique_ptr<TFMainForm> form = OpenForm();
  QVERIFY(!form->Session().Loaded());
  QCOMPARE(ui_->messages.size(), 1);
  const QString failure = ui_->messages.first();
  // Both group items stay enabled; each click repeats the load failure message and opens no
  // dialog.
  for (const char* item : {texts::kModifyQueue, texts::kUserRights}) {
    QVERIFY(form->GroupItem(item)->isEnabled());
    ui_->messages.clear();
    form->GroupItem(item)->click();
    QVERIFY2(ui_->messages == QStringList({failure}), item);
    QVERIFY2(ui_->opened.isEmpty(), item);
  }
}

}  // namespace selvane::cfgutil

// Creates the QApplication and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(selvane::cfgutil::FormsTest)
#include "forms_test.moc"
