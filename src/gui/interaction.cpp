/*
 * Provides the default Interaction, which opens real Qt message boxes, folder choosers and modal
 * dialogs, and the global slot that decides which Interaction Current returns. ScopedInteraction
 * swaps that slot for its own lifetime, so nested scopes must end in reverse order for each one to
 * restore the right previous value.
 */
#include "gui/interaction.h"

#include <QDialog>
#include <QFileDialog>

namespace selvane::gui {

void Interaction::Message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                          const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.exec();
}

bool Interaction::Question(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                           const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  // No is the default button, so pressing Enter declines.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QString Interaction::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start);
}

int Interaction::Run(QDialog& dialog) { return dialog.exec(); }

Interaction*& Interaction::Installed() {
  static Interaction* installed = nullptr;
  return installed;
}

Interaction& Interaction::Current() {
  // This one is used whenever nothing is installed, including after the last ScopedInteraction
  // ends.
  static Interaction standard;
  Interaction* installed = Installed();
  return installed != nullptr ? *installed : standard;
}

ScopedInteraction::ScopedInteraction(Interaction& interaction)
    : previous_(Interaction::Installed()) {
  Interaction::Installed() = &interaction;
}

ScopedInteraction::~ScopedInteraction() { Interaction::Installed() = previous_; }

}  // namespace selvane::gui
