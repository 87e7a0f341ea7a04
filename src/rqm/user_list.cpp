/*
 * Two dialogs over the connection's model. TFUserList shows users in a table, with one column per
 * right slot that ShownRightSlots picks. From it, TFRightsConfig edits the chosen user, TFNewUser
 * adds one, and FlipDeleted is called on one. TFRightsConfig lists the user's RightsRows, with
 * profile buttons and per-row editing. Both rebuild their view from the model after every action,
 * whether or not it worked, and match table rows and tree items to the model by position only.
 */
#include "rqm/user_list.h"

#include <QHeaderView>

#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/form_parts.h"
#include "gui/interaction.h"
#include "rqm/form_parts.h"
#include "rqm/modify_config.h"
#include "rqm/new_user.h"
#include "rqm/user_rows.h"

namespace selvane::rqm {
namespace {

// Paired by index with kProfileButtons: entry i's letter goes to ApplyProfile and completes the
// button's object name.
constexpr char kProfileLetters[3] = {'A', 'P', 'S'};
constexpr const char* kProfileButtons[3] = {"&Administrator", "&Power User", "Stnd &User"};

}  // namespace

// Synchronizes the user list before the first ShowUsers. When that fails, the error is shown and
// the dialog still opens, with no rows and Select, Delete User and Add User disabled.
TFUserList::TFUserList(ClientConnection& connection, QWidget* parent)
    : QDialog(parent), connection_(connection) {
  setObjectName("TFUserList");
  setWindowTitle("User And Access Rights Management");
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, "User And Access Rights Management",
                  "Select A User And Click \"Select\" To View or Edit Properties - or Click \"Add "
                  "User\"");
  users_ = new QTableWidget;
  users_->setObjectName("lvUsers");
  users_->setSelectionBehavior(QAbstractItemView::SelectRows);
  users_->setSelectionMode(QAbstractItemView::SingleSelection);
  users_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  users_->verticalHeader()->hide();
  users_->setMinimumSize(900, 320);
  layout->addWidget(users_);
  // Double-clicking a row does what Select does, on the row the click selects.
  connect(users_, &QTableWidget::cellDoubleClicked, this, &TFUserList::SelectClick);

  QPushButton* help = gui::NewButton("Help", "btnHelp");
  select_ = gui::NewButton("&Select", "btnSelect");
  delete_ = gui::NewButton("&Delete User", "btnDelete");
  add_ = gui::NewButton("&Add User", "btnAdd");
  QPushButton* done = gui::NewButton("&Done", "btnDone");
  gui::AddButtonRow(*layout, {help, select_, delete_, add_, done});
  connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(select_, &QPushButton::clicked, this, &TFUserList::SelectClick);
  connect(delete_, &QPushButton::clicked, this, &TFUserList::DeleteClick);
  connect(add_, &QPushButton::clicked, this, &TFUserList::AddClick);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);

  TRequestResult result;
  synchronized_ = connection_.RequestUserListSync(result);
  if (!synchronized_) Say(this, result.Text.view(), QMessageBox::Critical);
  ShowUsers();
}

// Rebuilds the whole table: clear() drops items and headings, then four fixed columns are followed
// by one per shown slot, in the same list UserRowTexts is given, so cells line up with headings.
void TFUserList::ShowUsers() {
  const ClientModel& model = connection_.Model();
  const std::vector<int32_t> shown = ShownRightSlots(model.Rights);
  QStringList headings = {"User Id", "User Status", "User Description", "Force New Password"};
  for (const int32_t slot : shown) {
    headings << QString::fromStdString(model.Rights.RightNameAt(slot));
  }
  users_->clear();
  users_->setColumnCount(static_cast<int>(headings.size()));
  users_->setHorizontalHeaderLabels(headings);
  const int count = synchronized_ ? model.Users.Count() : 0;
  users_->setRowCount(count);
  for (int row = 0; row < count; ++row) {
    const std::vector<std::string> texts = UserRowTexts(*model.Users.DataAt(row), shown);
    for (std::size_t column = 0; column < texts.size(); ++column) {
      users_->setItem(row, static_cast<int>(column),
                      new QTableWidgetItem(QString::fromStdString(texts[column])));
    }
  }
  // Each column at least its width, and wide enough for its heading and cells.
  const int widths[] = {100, 75, 200, 75};
  users_->resizeColumnsToContents();
  for (int column = 0; column < users_->columnCount(); ++column) {
    // The four fixed columns keep at least 100, 75, 200 and 75 pixels, and each right column keeps
    // 100; a column whose contents need more keeps that, e.g. a heading needing 140 in column 1
    // gives max(140, 75) = 140.
    const int least = column < 4 ? widths[column] : 100;
    users_->setColumnWidth(column, std::max(users_->columnWidth(column), least));
  }
  users_->resizeRowsToContents();
  const TUserListStates states = UserListStates(model);
  // Each button is enabled only when the list is synchronized and UserListStates allows it.
  select_->setEnabled(synchronized_ && states.Select);
  delete_->setEnabled(synchronized_ && states.Delete);
  add_->setEnabled(synchronized_ && states.Add);
}

// Row i of the table was filled from Users.DataAt(i), so the selected row's number indexes the
// model directly; nullptr when nothing is selected.
TOVNUserRights* TFUserList::SelectedUser() const {
  const QModelIndexList rows = users_->selectionModel()->selectedRows();
  return rows.isEmpty() ? nullptr : connection_.Model().Users.DataAt(rows.first().row());
}

void TFUserList::SelectClick() {
  TOVNUserRights* user = SelectedUser();
  if (user == nullptr) {
    Say(this, "Please Select A User Id From the List");
    return;
  }
  // Runs the rights window until it closes, then redraws the table, since the user's rights may
  // have changed.
  TFRightsConfig window(connection_, *user, this);
  gui::Interaction::Current().Run(window);
  ShowUsers();
}

void TFUserList::AddClick() {
  TFNewUser dialog(connection_, this);
  // The list is synchronized again however the add dialog ended, so a user it created shows up.
  gui::RunHidden(*this, dialog);
  TRequestResult result;
  synchronized_ = connection_.RequestUserListSync(result);
  if (!synchronized_) Say(this, result.Text.view(), QMessageBox::Critical);
  ShowUsers();
}

void TFUserList::DeleteClick() {
  TOVNUserRights* user = SelectedUser();
  // user may be nullptr here; DeleteRefusal gets it unchecked, and *user is used only after it
  // returns an empty text.
  const std::string refusal = DeleteRefusal(user, connection_.Session().UserName);
  if (!refusal.empty()) {
    Say(this, refusal, QMessageBox::Warning);
    return;
  }
  TRequestResult result;
  if (!FlipDeleted(connection_, *user, result)) {
    Say(this, result.Text.view(), QMessageBox::Critical);
  }
  ShowUsers();
}

// Adds one tree item per RightsRows row with only its caption; ShowValues then fills the value
// column, and later calls find rows again by the same position.
TFRightsConfig::TFRightsConfig(ClientConnection& connection, TOVNUserRights& user, QWidget* parent)
    : QDialog(parent), connection_(connection), user_(user) {
  setObjectName("TFRightsConfig");
  const QString heading = QString::fromStdString("Access Rights Configuration For User Id \"" +
                                                 user.UserName.Value.str() + "\"");
  setWindowTitle(heading);
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, heading,
                  "Select An Access Right From The List and Click \"Select\" To Edit Its Value");
  rights_ = new QTreeWidget;
  rights_->setObjectName("lvRights");
  rights_->setRootIsDecorated(false);
  rights_->setHeaderLabels({"Configuration Option", "Current Value"});
  rights_->setMinimumSize(640, 420);
  for (const TOptionRow& row : RightsRows(user_)) {
    new QTreeWidgetItem(rights_, {QString::fromStdString(row.Item->GetCaption()), QString()});
  }
  ShowValues();
  rights_->resizeColumnToContents(0);
  rights_->setColumnWidth(0, std::max(rights_->columnWidth(0), 250));
  rights_->setColumnWidth(1, 350);
  layout->addWidget(rights_);
  connect(rights_, &QTreeWidget::itemDoubleClicked, this, &TFRightsConfig::RowDoubleClick);

  QPushButton* help = gui::NewButton("Help", "btnHelp");
  for (int i = 0; i < 3; ++i) {
    // Each button gets its letter appended to its object name, e.g. btnProfileA, so the three stay
    // apart.
    profiles_[i] = gui::NewButton(kProfileButtons[i], "btnProfile");
    profiles_[i]->setObjectName(QString("btnProfile") + kProfileLetters[i]);
    const char letter = kProfileLetters[i];
    connect(profiles_[i], &QPushButton::clicked, this, [this, letter] { ProfileClick(letter); });
  }
  select_ = gui::NewButton("Select", "btnSelect");
  QPushButton* done = gui::NewButton("Done", "btnDone");
  select_->setDefault(true);
  gui::AddButtonRow(*layout, {help, profiles_[0], profiles_[1], profiles_[2], select_, done});
  connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(select_, &QPushButton::clicked, this, &TFRightsConfig::SelectClick);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

QPushButton* TFRightsConfig::btnProfile(char letter) const {
  for (int i = 0; i < 3; ++i) {
    if (kProfileLetters[i] == letter) return profiles_[i];
  }
  return nullptr;
}

// Takes the rows again and writes each one's RightsValueText into column 1 of the item at the same
// position.
void TFRightsConfig::ShowValues() {
  const std::vector<TOptionRow> rows = RightsRows(user_);
  for (int i = 0; i < rights_->topLevelItemCount(); ++i) {
    rights_->topLevelItem(i)->setText(
        1, QString::fromStdString(RightsValueText(*rows[static_cast<std::size_t>(i)].Item)));
  }
}

// Any non-empty text from OwnRecordRefusal stops the change and is shown as a warning;
// ProfileClick and ActOnRow both ask this before changing anything.
bool TFRightsConfig::MayChange() {
  const std::string refusal = OwnRecordRefusal(user_, connection_.Session().UserName);
  if (refusal.empty()) return true;
  Say(this, refusal, QMessageBox::Warning);
  return false;
}

void TFRightsConfig::ProfileClick(char letter) {
  if (!MayChange()) return;
  TRequestResult result;
  int sent = 0;
  if (!ApplyProfile(connection_, user_, letter, result, sent)) {
    Say(this, result.Text.view(), QMessageBox::Critical);
  }
  ShowValues();
}

void TFRightsConfig::SelectClick() { ActOnRow(false); }

void TFRightsConfig::RowDoubleClick() { ActOnRow(true); }

// flipYesNo is true only for a double click: a TOVNBooleanItem row is then flipped and sent at
// once, while Select, or a double click on any other row, opens TFModifyConfig on it.
void TFRightsConfig::ActOnRow(bool flipYesNo) {
  const int index = rights_->indexOfTopLevelItem(rights_->currentItem());
  if (index < 0) {
    Say(this, "Please Select A Configuration Option From the List");
    return;
  }
  if (!MayChange()) return;
  const TOptionRow row = RightsRows(user_)[static_cast<std::size_t>(index)];
  auto* flag = dynamic_cast<TOVNBooleanItem*>(row.Item);
  if (flipYesNo && flag != nullptr) {
    flag->Value = !flag->Value;
    TRequestResult result;
    if (!SendItemUpdate(connection_, UserContext(user_, row), result)) {
      Say(this, result.Text.view(), QMessageBox::Critical);
    }
  } else {
    TFModifyConfig editor(connection_, UserContext(user_, row), this);
    gui::RunHidden(*this, editor);
  }
  // Refreshes column 1 whether the flip was sent or failed, or however the editor ended.
  ShowValues();
}

}  // namespace selvane::rqm
