/*
 * Shows every user of the access rights in a table: four fixed columns, then one column per rights
 * slot headed by that slot's right name. A slot's column is hidden when its name is empty or
 * equals kNoRemote. Refresh makes each user current in turn to read it, so it changes which user
 * is current. For that reason Select makes the chosen user current again just before opening the
 * rights dialog. Add runs the new user dialog, and Delete flips a user's deleted state through the
 * session. Button enabling follows one rule set on opening and another after a change.
 */
#include "cfgutil/user_list.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "cfgutil/config_session.h"
#include "cfgutil/form_parts.h"
#include "cfgutil/new_user.h"
#include "cfgutil/rights_config.h"
#include "cfgutil/texts.h"
#include "gui/interaction.h"
#include "gui/product_text.h"

namespace selvane::cfgutil {

using gui::ToQText;

namespace {

// The width of each right column.
constexpr int kRightColumnWidth = 100;

// Whether right column `slot` is shown: the right has a name other than "No Remote".
bool RightShown(const TOVNSchedulerRights& rights, int32_t slot) {
  // A slot with an empty name is hidden, as is the kNoRemote right.
  const std::string name = rights.RightNameAt(slot);
  return !name.empty() && name != kNoRemote;
}

}  // namespace

TFUserList::TFUserList(TConfigSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TFUserList");
  setWindowTitle(texts::kUserListHeading);
  auto* layout = new QVBoxLayout(this);
  AddHeading(*layout, texts::kUserListHeading, texts::kUserListHint);
  vst_users_ = NewOptionList("VSTUsers", {{"User Id", 100},
                                          {"User Status", 75},
                                          {"User Description", 200},
                                          {"Force New Password", 75}});
  // A default-constructed rights object is used only for the slot names, so the headers and hidden
  // columns are set up once, the same for every user.
  const TOVNSchedulerRights names;
  vst_users_->setColumnCount(kRightColumnsFrom + TOVNSchedulerRights::kSlots);
  for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
    // Slots count from 1, so slot 1 lands in column 4, the first after the fixed columns.
    const int column = kRightColumnsFrom + slot - 1;
    vst_users_->headerItem()->setText(column, ToQText(names.RightNameAt(slot)));
    SetColumnWidth(*vst_users_, column, kRightColumnWidth);
    vst_users_->setColumnHidden(column, !RightShown(names, slot));
  }
  connect(vst_users_, &QTreeWidget::itemDoubleClicked, this, &TFUserList::VSTUsersDblClick);
  layout->addWidget(vst_users_, 1);

  QPushButton* help = NewButton(texts::kHelp, "rzBHelp");
  rz_b_delete_user_ = NewButton(texts::kDeleteUser, "rzBDeleteUser");
  rz_b_add_user_ = NewButton(texts::kAddUserAmp, "rzBAddUser");
  rz_b_select_ = NewButton(texts::kSelectAmp, "rzBSelect");
  rz_b_select_->setDefault(true);
  QPushButton* done = NewButton(texts::kDoneAmp, "rzBDone");
  AddButtonRow(*layout, {help, rz_b_delete_user_, rz_b_add_user_, rz_b_select_, done});
  connect(help, &QPushButton::clicked, this, &TFUserList::rzBHelpClick);
  connect(rz_b_delete_user_, &QPushButton::clicked, this, &TFUserList::rzBDeleteUserClick);
  connect(rz_b_add_user_, &QPushButton::clicked, this, &TFUserList::rzBAddUserClick);
  connect(rz_b_select_, &QPushButton::clicked, this, &TFUserList::rzBSelectClick);
  connect(done, &QPushButton::clicked, this, &TFUserList::rzBDoneClick);
  Refresh();
  // Runs after Refresh. It reads only the session's user count and MaxUsers.
  EnableOnOpening();
  resize(760, 420);
}

void TFUserList::Refresh() {
  // The selected row index is kept across clear(). If the refilled list is shorter than that
  // index, no row is selected.
  const int selected = SelectedRow(*vst_users_);
  vst_users_->clear();
  TOVNAccessRights& rights = session_.Rights();
  // Users count from 1, so user n fills row n-1.
  for (int32_t n = 1; n <= rights.UserCount(); ++n) {
    // The user is made current only so that CurrentUser below reads it.
    rights.SelectUser(n, false);
    const TOVNUserRights& user = *rights.CurrentUser();
    auto* row = new QTreeWidgetItem(vst_users_);
    row->setText(0, ToQText(user.UserName.Value));
    row->setText(1, ToQText(user.Deleted.GetValueText()));
    row->setText(2, ToQText(user.UserTitle.Value));
    row->setText(3, ToQText(user.ForceNewPassword.GetValueText()));
    for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
      // Each right's value text goes into its slot's column, including columns that stay hidden.
      row->setText(kRightColumnsFrom + slot - 1,
                   ToQText(user.UserRights.RightAt(slot)->GetValueText()));
    }
  }
  if (selected >= 0 && selected < vst_users_->topLevelItemCount()) {
    vst_users_->setCurrentItem(vst_users_->topLevelItem(selected));
  }
}

void TFUserList::EnableOnOpening() {
  const TOVNAccessRights& rights = session_.Rights();
  // On opening, Add needs fewer than MaxUsers users, and Delete needs more than one user, so a
  // single user cannot be deleted.
  rz_b_select_->setEnabled(rights.UserCount() > 0);
  rz_b_add_user_->setEnabled(rights.UserCount() < rights.MaxUsers);
  rz_b_delete_user_->setEnabled(rights.UserCount() > 1);
}

void TFUserList::EnableAfterChange() {
  // After a change, Add and Delete depend on UpdatesAllowed rather than the counts used on
  // opening, and Delete needs at least one user.
  const bool allowed = session_.UpdatesAllowed();
  rz_b_select_->setEnabled(session_.Rights().UserCount() > 0);
  rz_b_add_user_->setEnabled(allowed);
  rz_b_delete_user_->setEnabled(session_.Rights().UserCount() > 0 && allowed);
}

void TFUserList::rzBSelectClick() {
  const int row = SelectedRow(*vst_users_);
  if (row < 0) {
    session_.ReportEvent(texts::kSelectUserId);
    return;
  }
  // Row 0 is user 1. The user is selected again here because Refresh left another user current,
  // and TFRightsConfig reads CurrentUser.
  session_.Rights().SelectUser(row + 1, true);
  TFRightsConfig rights(session_, this);
  RunHidden(*this, rights);
  // The list is refilled so that rights changed in the dialog show in the user's row.
  Refresh();
}

void TFUserList::VSTUsersDblClick(QTreeWidgetItem* row) {
  // Makes the clicked row current, so that SelectedRow inside rzBSelectClick finds it.
  vst_users_->setCurrentItem(row);
  rzBSelectClick();
}

void TFUserList::rzBAddUserClick() {
  TFNewUser newUser(session_, this);
  // A cancelled dialog leaves both the list and the buttons as they were.
  if (RunHidden(*this, newUser) != QDialog::Accepted) return;
  Refresh();
  EnableAfterChange();
}

void TFUserList::rzBDeleteUserClick() {
  const int row = SelectedRow(*vst_users_);
  if (row < 0) {
    session_.ReportEvent(texts::kSelectUser);
    return;
  }
  TOVNAccessRights& rights = session_.Rights();
  // The row's user is made current so its Deleted flag can be read.
  rights.SelectUser(row + 1, false);
  // A deleted user is reinstated at once; deleting an active one needs a yes.
  if (!rights.CurrentUser()->Deleted.Value &&
      !gui::Interaction::Current().Question(this, QMessageBox::Warning, texts::kMainTitle,
                                            texts::kDeleteQuestion)) {
    return;
  }
  // When the session refuses the flip, the list and the buttons stay as they are.
  if (!session_.FlipUserDeleted(row + 1)) return;
  Refresh();
  EnableAfterChange();
}

void TFUserList::rzBDoneClick() { accept(); }

void TFUserList::rzBHelpClick() { OpenHelpPage(this); }

}  // namespace selvane::cfgutil
