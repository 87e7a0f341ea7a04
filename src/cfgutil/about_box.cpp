#include "cfgutil/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cfgutil/form_parts.h"
#include "cfgutil/texts.h"

// Set by the build (src/cfgutil/CMakeLists.txt).
#ifndef SELVANE_VERSION
#error "SELVANE_VERSION must be defined"
#endif

namespace selvane::cfgutil {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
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
  QPushButton* ok = NewButton("OK", "rzBOK");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  AddButtonRow(*layout, {ok});
  resize(380, 160);
}

}  // namespace selvane::cfgutil
