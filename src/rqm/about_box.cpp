/*
 * Builds the whole About dialog in its constructor: the product lines, a two-row form naming the
 * connected system and user, and one default OK button that accepts.
 */
#include "rqm/about_box.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/form_parts.h"
#include "gui/product_text.h"
#include "rqm/texts.h"
#include "rqm/view_rows.h"

namespace selvane::rqm {

TAboutBox::TAboutBox(const ClientModel& model, const ClientSession& session, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TAboutBox");
  setWindowTitle(texts::kAboutTitle);
  auto* layout = new QVBoxLayout(this);
  gui::AddProductLines(*layout, texts::kProductName);

  auto* connection = new QFormLayout;
  // Both texts are read once here, so an open dialog does not follow later changes to the model or
  // the session.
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
