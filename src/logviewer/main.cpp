// SelvaneSchedLog: the Event Log Viewer.

#include <QApplication>

#include "logviewer/main_form.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("SelvaneSchedLog"));
  QApplication::setOrganizationName(QStringLiteral("Holvard And Penrick"));
  selvane::logview::TFMainForm form;
  form.show();
  return QApplication::exec();
}
