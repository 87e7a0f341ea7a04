#include "rqm/about_box.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/form_parts.h"
#include "gui/product_text.h"
#include "rqm/texts.h"
#include "rqm/view_rows.h"

// Set by the build (src/rqm/CMakeLists.txt).
#ifndef SELVANE_VERSION
#error "SELVANE_VERSION must be defined"
#endif

namespace selvane::rqm {

TAboutBox::TAboutBox(const ClientModel& model, const ClientSession& session, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TAboutBox");
  setWindowTitle(texts::kAboutTitle);
  auto* layout = new QVBoxLayout(this);
  auto* product = new QLabel(texts::kProductName);
  product->setObjectName("lblProduct");
  QFont productFont = product->font();
  productFont.setBold(true);
  productFont.setPointSize(productFont.pointSize() + 3);
  product->setFont(productFont);
  product->setAlignment(Qt::AlignCenter);
  auto* version = new QLabel(QStringLiteral("Version ") + QStringLiteral(SELVANE_VERSION));
  version->setObjectName("lblVersion");
  version->setAlignment(Qt::AlignCenter);
  auto* maker = new QLabel(QStringLiteral("Copyright \u00A9 Holvard & Penrick"));
  maker->setAlignment(Qt::AlignCenter);
  layout->addWidget(product);
  layout->addWidget(version);
  layout->addWidget(maker);

  auto* connection = new QFormLayout;
  auto* system = new QLabel(gui::ToQText(AboutSystemText(model)));
  system->setObjectName("lblSystem");
  auto* user = new QLabel(gui::ToQText(AboutUserText(session)));
  user->setObjectName("lblUser");
  connection->addRow(texts::kConnectedTo, system);
  connection->addRow(texts::kConnectedAs, user);
  layout->addLayout(connection);

  QPushButton* ok = gui::NewButton("OK", "btnOK");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  gui::AddButtonRow(*layout, {ok});
}

}  // namespace selvane::rqm
