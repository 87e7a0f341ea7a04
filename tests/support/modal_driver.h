#pragma once
// Drives the windows programs' real modal windows the way a person does: every dialog runs its
// own modal loop (QDialog::exec), and a list of steps, each waiting for a named window to be
// the one in front, clicks its buttons. Message boxes and questions are answered without
// showing them. A test installs the driver with gui::ScopedInteraction. One thread (the Qt
// event loop's); header-only, for the QtTest programs. With SELVANE_SHOT_DIR set, each window a
// step acts on is saved there as a picture first, for a person to look at.

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

#include "gui/interaction.h"

namespace selvane::testing {

class ModalDriver : public gui::Interaction {
 public:
  using Action = std::function<void(QDialog&)>;

  ModalDriver() {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { TakeStep(); });
  }

  // Once `window` (an object name) is the modal window in front and visible, runs `action`
  // on it; steps are taken in the order given.
  void Then(const QString& window, Action action) { steps_.push_back({window, std::move(action)}); }
  // Once `window` is in front, clicks its button named `button`.
  void Click(const QString& window, const char* button) {
    Then(window, [window, button](QDialog& dialog) {
      auto* target = dialog.findChild<QPushButton*>(button);
      QVERIFY2(target != nullptr, qPrintable(window + " has no button " + button));
      QVERIFY2(target->isEnabled(), qPrintable(window + ": " + button + " is disabled"));
      target->click();
    });
  }
  bool Done() const { return steps_.empty(); }
  // The window a step still waits for, for a failure message.
  QString Waiting() const { return steps_.empty() ? QString() : steps_.front().window; }

  // With SELVANE_SHOT_DIR set, saves a picture of `window` there, numbered in order.
  void SaveShot(QWidget& window) {
    const QString shots = qEnvironmentVariable("SELVANE_SHOT_DIR");
    if (shots.isEmpty()) return;
    window.grab().save(QString("%1/%2-%3.png")
                           .arg(shots)
                           .arg(++shot_, 2, 10, QChar('0'))
                           .arg(window.objectName()));
  }

  int Run(QDialog& dialog) override {
    opened.push_back(dialog.objectName());
    poll_.start();
    return dialog.exec();
  }
  void Message(QWidget*, QMessageBox::Icon, const QString&, const QString& text) override {
    messages.push_back(text);
  }
  bool Question(QWidget*, QMessageBox::Icon, const QString&, const QString& text) override {
    questions.push_back(text);
    return answer;
  }

  QStringList opened;
  QStringList messages;
  QStringList questions;
  bool answer = true;

 private:
  struct Step {
    QString window;
    Action action;
  };

  void TakeStep() {
    if (steps_.empty()) {
      poll_.stop();
      return;
    }
    auto* front = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (front == nullptr || !front->isVisible() || front->objectName() != steps_.front().window) {
      return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    SaveShot(*front);
    step.action(*front);
  }

  std::deque<Step> steps_;
  int shot_ = 0;
  QTimer poll_;
};

}  // namespace selvane::testing
