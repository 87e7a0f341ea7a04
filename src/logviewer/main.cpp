// SelvaneSchedLog: the Event Log Viewer; "--version" says which build it is.

#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "cli/program_info.h"

#include "logviewer/main_form.h"

int main(int argc, char* argv[]) {
  // The version request is checked before QApplication is built, so --version prints and exits
  // without starting the GUI; argv + 1 skips the program name.
  if (selvane::AsksForVersion(std::vector<std::string>(argv + 1, argv + argc))) {
    std::cout << selvane::VersionText("SelvaneSchedLog");
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("SelvaneSchedLog"));
  QApplication::setOrganizationName(QStringLiteral("Holvard And Penrick"));
  selvane::logview::TFMainForm form;
  form.show();
  return QApplication::exec();
}
