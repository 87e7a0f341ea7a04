/*
 * Shows the settings of the queue manager's selected queue as an option list and opens the
 * one-setting editor on the chosen row. The Select button and a double click both go through
 * rzBSelectClick, which maps the list row to the same index in the queue's Directory and runs the
 * editor through RunHidden. After the editor it calls Refresh so the new value shows. The selected
 * queue is fetched again from the session on every use.
 */
#include "cfgutil/queue_config.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "cfgutil/config_session.h"
#include "cfgutil/form_parts.h"
#include "cfgutil/modify_config.h"
#include "cfgutil/texts.h"

namespace selvane::cfgutil {

TFQueueConfig::TFQueueConfig(TConfigSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TFQueueConfig");
  // The same text is both the title and the heading. For example, queue id 3 gives "Queue Id #3
  // Configuration".
  const QString heading = QString::fromLatin1(texts::kQueueHeadingPrefix) +
                          QString::number(session_.Manager().SelectedQueue()->QueueId.Value) +
                          texts::kConfigurationSuffix;
  setWindowTitle(heading);
  auto* layout = new QVBoxLayout(this);
  AddHeading(*layout, heading, texts::kQueueHint);
  vst_options_ =
      NewOptionList("VSTOptions", {{texts::kOptionColumn, 250}, {texts::kValueColumn, 350}});
  connect(vst_options_, &QTreeWidget::itemDoubleClicked, this, &TFQueueConfig::VSTOptionsDblClick);
  layout->addWidget(vst_options_, 1);
  QPushButton* help = NewButton(texts::kHelp, "rzBHelp");
  QPushButton* select = NewButton(texts::kSelectButton, "rzBSelect");
  select->setDefault(true);
  QPushButton* done = NewButton(texts::kDone, "rzBDone");
  AddButtonRow(*layout, {help, select, done});
  connect(help, &QPushButton::clicked, this, &TFQueueConfig::rzBHelpClick);
  connect(select, &QPushButton::clicked, this, &TFQueueConfig::rzBSelectClick);
  connect(done, &QPushButton::clicked, this, &TFQueueConfig::rzBDoneClick);
  // Filled here so the list has its rows before the dialog is first shown.
  Refresh();
  resize(660, 300);
}

void TFQueueConfig::Refresh() {
  FillOptionList(*vst_options_, session_.Manager().SelectedQueue()->Directory());
}

void TFQueueConfig::rzBSelectClick() {
  const int row = SelectedRow(*vst_options_);
  // A negative row means nothing is selected, so only the message is reported and no editor opens.
  if (row < 0) {
    session_.ReportEvent(texts::kSelectOption);
    return;
  }
  // The list row number is used directly as the index into the same Directory that Refresh listed.
  TFModifyConfig editor(session_, *session_.Manager().SelectedQueue()->Directory().DataAt(row),
                        this);
  RunHidden(*this, editor);
  // The list is refilled so that a value changed in the editor shows in its row.
  Refresh();
}

void TFQueueConfig::VSTOptionsDblClick(QTreeWidgetItem* row) {
  // Makes the clicked row current, so that SelectedRow inside rzBSelectClick finds it.
  vst_options_->setCurrentItem(row);
  rzBSelectClick();
}

void TFQueueConfig::rzBDoneClick() { accept(); }

void TFQueueConfig::rzBHelpClick() { OpenHelpPage(this); }

}  // namespace selvane::cfgutil
