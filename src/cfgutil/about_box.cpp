/*
 * Builds the about dialog: a vertical layout with the product lines under the product name, then
 * one OK button, the dialog's default, that accepts and closes it, in a 380 by 160 window.
 */
#include "cfgutil/about_box.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "cfgutil/form_parts.h"
#include "cfgutil/texts.h"
#include "gui/form_parts.h"

namespace selvane::cfgutil {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("TAboutBox");
  setWindowTitle(texts::kAboutTitle);
  auto* layout = new QVBoxLayout(this);
  gui::AddProductLines(*layout, texts::kProductName);
  QPushButton* ok = NewButton("OK", "rzBOK");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  AddButtonRow(*layout, {ok});
  resize(380, 160);
}

}  // namespace selvane::cfgutil
