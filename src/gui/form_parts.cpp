#include "gui/form_parts.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "gui/interaction.h"

// Set by the build (src/gui/CMakeLists.txt).
#ifndef SELVANE_VERSION
#error "SELVANE_VERSION must be defined"
#endif

namespace selvane::gui {
namespace {

// A dialog ends its own modal loop when it is hidden, so an owner that is itself a running
// dialog would return from its loop (and take the windows under it along) the moment it hid for
// the one it opens. An owner that is a dialog is therefore hidden and shown at the widget level,
// which takes it out of sight and out of the modal stack but keeps its loop running.
void SetOwnerVisible(QWidget& owner, bool visible) {
  if (qobject_cast<QDialog*>(&owner) != nullptr)
    owner.QWidget::setVisible(visible);
  else
    owner.setVisible(visible);
}

}  // namespace

void AddProductLines(QBoxLayout& layout, const QString& product) {
  auto* name = new QLabel(product);
  name->setObjectName("lblProduct");
  QFont nameFont = name->font();
  nameFont.setBold(true);
  nameFont.setPointSize(nameFont.pointSize() + 3);
  name->setFont(nameFont);
  name->setAlignment(Qt::AlignCenter);
  auto* version = new QLabel(QStringLiteral("Version ") + QStringLiteral(SELVANE_VERSION));
  version->setObjectName("lblVersion");
  version->setAlignment(Qt::AlignCenter);
  auto* maker = new QLabel(QStringLiteral("Copyright \u00A9 Holvard & Penrick"));
  maker->setAlignment(Qt::AlignCenter);
  layout.addWidget(name);
  layout.addWidget(version);
  layout.addWidget(maker);
}

void AddHeading(QBoxLayout& layout, const QString& heading, const QString& hint) {
  auto* panel = new QFrame;
  panel->setObjectName("pnlHeading");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(6, 3, 6, 3);
  panelLayout->setSpacing(1);
  auto* title = new QLabel(heading);
  title->setObjectName("lblHeading");
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPointSize(titleFont.pointSize() + 2);
  title->setFont(titleFont);
  title->setAlignment(Qt::AlignCenter);
  panelLayout->addWidget(title);
  if (!hint.isEmpty()) {
    auto* hintLabel = new QLabel(hint);
    hintLabel->setObjectName("lblHint");
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);
    panelLayout->addWidget(hintLabel);
  }
  layout.addWidget(panel);
}

QPushButton* NewButton(const char* text, const char* name) {
  auto* button = new QPushButton(text);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

void AddButtonRow(QBoxLayout& layout, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* button : buttons) row->addWidget(button);
  layout.addLayout(row);
}

int RunHidden(QWidget& owner, QDialog& dialog) {
  SetOwnerVisible(owner, false);
  const int result = Interaction::Current().Run(dialog);
  SetOwnerVisible(owner, true);
  return result;
}

void OpenWebPage(QWidget* parent, const QString& url, const QString& title) {
  if (QDesktopServices::openUrl(QUrl(url))) return;
  Interaction::Current().Message(parent, QMessageBox::Warning, title,
                                 QStringLiteral("Unable To Open The Help Page = ") + url);
}

}  // namespace selvane::gui
