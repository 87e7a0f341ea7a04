/*
 * Builds the quick start welcome page: a read-only text naming the task folder the session
 * reports, with Next and Done buttons. Next runs the new user dialog through RunHidden, passing on
 * the same session. This page closes with Accepted only when that dialog was accepted. Otherwise
 * the page stays open, so the user can press Next again or leave with Done.
 */
#include "cfgutil/quick_start.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "cfgutil/config_session.h"
#include "cfgutil/form_parts.h"
#include "cfgutil/new_user.h"
#include "cfgutil/texts.h"
#include "gui/product_text.h"

namespace selvane::cfgutil {

// %1 takes kTaskFolderName and %2 takes the folder path. The two-argument arg fills both markers
// in one pass, so a '%' inside the path is not replaced again.
QString TFQuickStart::WelcomeText(const QString& folder) {
  return QStringLiteral(
             "Welcome to SelvaneScheduler.\n\n"
             "This quick start gets a new installation running in two steps.\n\n"
             "1. A folder \"%1\" will be created in the system's shared documents folder:\n"
             "     %2\n"
             "   It becomes the default queue task folder: put the command files that your "
             "tasks run there.\n\n"
             "2. Choose a user id and a password for the system administrator. With them you "
             "log on with the Remote Queue Manager, add further users and give them their "
             "access rights.\n\n"
             "A first queue is then created for you. Click \"Next\" to choose the administrator's "
             "user id and password, or \"Done\" to leave the quick start now; you can run it "
             "again from the Help group.")
      .arg(QString::fromLatin1(texts::kTaskFolderName), folder);
}

TFQuickStart::TFQuickStart(TConfigSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TFQuickStart");
  setWindowTitle(texts::kQuickStartHeading);
  auto* layout = new QVBoxLayout(this);
  AddHeading(*layout, texts::kQuickStartHeading, texts::kQuickStartHint);
  // The session's folder is converted with gui::ToQText before it goes into the text.
  auto* welcome = new QPlainTextEdit(WelcomeText(gui::ToQText(session_.QuickStartFolder())));
  welcome->setObjectName("memWelcome");
  welcome->setReadOnly(true);
  layout->addWidget(welcome, 1);
  QPushButton* next = NewButton(texts::kNext, "rzBNext");
  // As the default button, Next is the one that Enter presses.
  next->setDefault(true);
  QPushButton* done = NewButton(texts::kDone, "rzBDone");
  AddButtonRow(*layout, {next, done});
  connect(next, &QPushButton::clicked, this, &TFQuickStart::rzBNextClick);
  connect(done, &QPushButton::clicked, this, &TFQuickStart::rzBDoneClick);
  resize(520, 380);
}

void TFQuickStart::rzBNextClick() {
  TFNewUser newUser(session_, this);
  // Any result other than Accepted, such as a cancel, leaves the welcome page open.
  if (RunHidden(*this, newUser) == QDialog::Accepted) accept();
}

void TFQuickStart::rzBDoneClick() { reject(); }

}  // namespace selvane::cfgutil
