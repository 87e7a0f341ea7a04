/*
 * Edits the client settings object in place. The constructor copies each host into a checked list
 * row and the default port into a spin box. OkClick writes the check states and the port back,
 * then saves the file. Only OkClick writes to the settings, so Cancel leaves them as they were.
 */
#include "rqm/client_config.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/form_parts.h"
#include "gui/product_text.h"
#include "rqm/form_parts.h"
#include "rqm/texts.h"

namespace selvane::rqm {
namespace {

// The spin box covers every TCP port number from 1 up and leaves out 0.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

}  // namespace

TFRQMConfig::TFRQMConfig(TOVNRQMConfiguration& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName("TFRQMConfig");
  setWindowTitle(texts::kClientConfigHeading);
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, texts::kClientConfigHeading, texts::kClientConfigHint);

  hosts_ = new QListWidget;
  hosts_->setObjectName("clbHosts");
  // Hosts are numbered from 1 and rows from 0, so host i fills row i-1; OkClick maps back with the
  // same offset.
  for (int32_t i = 1; i <= settings_.HostCount(); ++i) {
    auto* row = new QListWidgetItem(gui::ToQText(settings_.HostText(i)), hosts_);
    // Without the editable, selectable or drag flags, the user can only toggle a row. The row
    // order therefore keeps matching the host numbers.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Checked);
  }
  layout->addWidget(hosts_, 1);
  auto* uncheck = new QLabel(texts::kUncheckToRemove);
  uncheck->setWordWrap(true);
  layout->addWidget(uncheck);

  auto* portRow = new QHBoxLayout;
  auto* portLabel = new QLabel(texts::kDefaultPortLabel);
  port_ = new QSpinBox;
  port_->setObjectName("sePort");
  port_->setRange(kLowestPort, kHighestPort);
  port_->setValue(settings_.DefaultTcpPort());
  port_->setToolTip(texts::kDefaultPortHint);
  portLabel->setBuddy(port_);
  portRow->addWidget(portLabel);
  portRow->addWidget(port_);
  portRow->addStretch(1);
  layout->addLayout(portRow);

  QPushButton* help = gui::NewButton(texts::kHelpButton, "btnHelp");
  QPushButton* ok = gui::NewButton("OK", "btnOK");
  QPushButton* cancel = gui::NewButton(texts::kCancelButton, "btnCancel");
  ok->setDefault(true);
  gui::AddButtonRow(*layout, {help, ok, cancel});
  connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(ok, &QPushButton::clicked, this, &TFRQMConfig::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(440, 360);
}

void TFRQMConfig::OkClick() {
  for (int row = 0; row < hosts_->count(); ++row) {
    // Row 0 is host 1, so an unchecked third row marks host 3 as removed.
    settings_.SetRemoved(row + 1, hosts_->item(row)->checkState() != Qt::Checked);
  }
  settings_.SetDefaultTcpPort(port_->value());
  // When the save fails the dialog stays open, but the removal marks and the port set above are
  // already in the settings object.
  if (!settings_.Save({}, {})) {
    Say(this, settings_.LastErrorText(), QMessageBox::Critical);
    return;
  }
  accept();
}

}  // namespace selvane::rqm
