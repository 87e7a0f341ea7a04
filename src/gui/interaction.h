#pragma once
// Interaction: how windows ask the person in front of them. Message boxes, yes/no questions,
// folder choices and modal dialogs all go through the current Interaction, so that tests can
// answer them without a person (install a subclass with ScopedInteraction). The default shows
// the real Qt dialogs. Used from the user-interface thread only.

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace selvane::gui {

class Interaction {
 public:
  Interaction() = default;
  Interaction(const Interaction&) = delete;
  Interaction& operator=(const Interaction&) = delete;
  virtual ~Interaction() = default;

  // A message box with one OK button.
  virtual void Message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text);
  // A message box with Yes and No; true for Yes.
  virtual bool Question(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                        const QString& text);
  // A folder chooser starting at `start`; the empty text when cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);
  // Runs `dialog` modally and returns its result (QDialog::Accepted or Rejected).
  virtual int Run(QDialog& dialog);

  // The interaction in force: the one installed last, else the default.
  static Interaction& Current();

 private:
  friend class ScopedInteraction;
  static Interaction*& Installed();
};

// Puts `interaction` in force for its own lifetime, then restores the previous one.
class ScopedInteraction {
 public:
  explicit ScopedInteraction(Interaction& interaction);
  ~ScopedInteraction();
  ScopedInteraction(const ScopedInteraction&) = delete;
  ScopedInteraction& operator=(const ScopedInteraction&) = delete;

 private:
  Interaction* previous_;
};

}  // namespace selvane::gui
