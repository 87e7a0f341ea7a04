/*
 * Lists the current user's EditItems and changes them in three ways. A profile button grants a
 * whole profile to UserRights. Select opens the one-setting editor on the chosen item. A double
 * click flips a boolean item in place and opens the editor for any other item. Each change is
 * followed by Refresh, which refills the list from EditItems. The current user is read through the
 * session on every call, so the same user must stay current while the dialog is open.
 */
#include "cfgutil/rights_config.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "cfgutil/config_session.h"
#include "cfgutil/form_parts.h"
#include "cfgutil/modify_config.h"
#include "cfgutil/texts.h"
#include "gui/product_text.h"

namespace selvane::cfgutil {

TFRightsConfig::TFRightsConfig(TConfigSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TFRightsConfig");
  // The user name is quoted after the prefix's trailing space. For example, user ADMIN gives:
  // Access Rights Configuration For User Id "ADMIN".
  const QString heading = QString::fromLatin1(texts::kRightsHeading) + '"' +
                          gui::ToQText(session_.Rights().CurrentUser()->UserName.Value) + '"';
  setWindowTitle(heading);
  auto* layout = new QVBoxLayout(this);
  AddHeading(*layout, heading, texts::kRightsHint);
  vst_rights_ =
      NewOptionList("VSTRights", {{texts::kOptionColumn, 250}, {texts::kValueColumn, 350}});
  connect(vst_rights_, &QTreeWidget::itemDoubleClicked, this, &TFRightsConfig::VSTRightsDblClick);
  layout->addWidget(vst_rights_, 1);

  QPushButton* help = NewButton(texts::kHelp, "rzBHelp");
  rz_b_administrator_ = NewButton(texts::kAdministratorButton, "rzBAdministrator");
  rz_b_power_user_ = NewButton(texts::kPowerUserButton, "rzBPowerUser");
  rz_b_stnd_user_ = NewButton(texts::kStandardUserButton, "rzBStndUser");
  QPushButton* select = NewButton(texts::kSelectButton, "rzBSelect");
  select->setDefault(true);
  QPushButton* done = NewButton(texts::kDoneAmp, "rzBDone");
  AddButtonRow(*layout,
               {help, rz_b_administrator_, rz_b_power_user_, rz_b_stnd_user_, select, done});
  // The profile buttons serve only when there is more than one user.
  const bool several = session_.Rights().UserCount() > 1;
  for (QPushButton* profile : {rz_b_administrator_, rz_b_power_user_, rz_b_stnd_user_}) {
    profile->setEnabled(several);
  }
  connect(help, &QPushButton::clicked, this, &TFRightsConfig::rzBHelpClick);
  connect(rz_b_administrator_, &QPushButton::clicked, this, &TFRightsConfig::rzBAdministratorClick);
  connect(rz_b_power_user_, &QPushButton::clicked, this, &TFRightsConfig::rzBPowerUserClick);
  connect(rz_b_stnd_user_, &QPushButton::clicked, this, &TFRightsConfig::rzBStndUserClick);
  connect(select, &QPushButton::clicked, this, &TFRightsConfig::rzBSelectClick);
  connect(done, &QPushButton::clicked, this, &TFRightsConfig::rzBDoneClick);
  Refresh();
  resize(680, 480);
}

void TFRightsConfig::Refresh() {
  FillOptionList(*vst_rights_, session_.Rights().CurrentUser()->EditItems);
}

void TFRightsConfig::SetProfile(UserProfile profile) {
  // The whole profile is granted in one call. Refresh then shows every right's new value.
  session_.Rights().CurrentUser()->UserRights.GrantProfile(profile);
  Refresh();
}

void TFRightsConfig::rzBAdministratorClick() { SetProfile(UserProfile::kAdministrator); }
void TFRightsConfig::rzBPowerUserClick() { SetProfile(UserProfile::kPowerUser); }
void TFRightsConfig::rzBStndUserClick() { SetProfile(UserProfile::kStandardOperator); }

void TFRightsConfig::EditRow(int row) {
  // The row number indexes EditItems directly, in the order Refresh listed them.
  TFModifyConfig editor(session_, *session_.Rights().CurrentUser()->EditItems.DataAt(row), this);
  RunHidden(*this, editor);
  Refresh();
}

void TFRightsConfig::rzBSelectClick() {
  const int row = SelectedRow(*vst_rights_);
  if (row < 0) {
    session_.ReportEvent(texts::kSelectOption);
    return;
  }
  EditRow(row);
}

void TFRightsConfig::VSTRightsDblClick(QTreeWidgetItem* item) {
  // indexOfTopLevelItem gives -1 for an item that is not a top-level row, and such a click does
  // nothing.
  const int row = vst_rights_->indexOfTopLevelItem(item);
  if (row < 0) return;
  // Item is the data behind the row. The dynamic_cast below yields non-null only for a boolean
  // item.
  TOVNConfigData& data = *session_.Rights().CurrentUser()->EditItems.DataAt(row)->Item;
  if (auto* boolean = dynamic_cast<TOVNBooleanItem*>(&data)) {
    // A boolean is flipped with no editor, so true becomes false and false becomes true.
    boolean->Value = !boolean->Value;
    Refresh();
    return;
  }
  // Unlike Select, this needs no current row, because the clicked row's index is passed straight
  // on.
  EditRow(row);
}

void TFRightsConfig::rzBDoneClick() { accept(); }

void TFRightsConfig::rzBHelpClick() { OpenHelpPage(this); }

}  // namespace selvane::cfgutil
