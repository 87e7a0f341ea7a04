// SelvaneSchedCfg: the Configuration Utility. Without arguments it opens its window; with
// "--quick-start ..." it prepares the store headless, without a display (see headless.h);
// "--version" says which build it is.

#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "cfgutil/headless.h"
#include "cfgutil/main_form.h"
#include "cfgutil/texts.h"
#include "cli/program_info.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (selvane::AsksForVersion(args)) {
    std::cout << selvane::VersionText("SelvaneSchedCfg");
    return 0;
  }
  if (selvane::cfgutil::IsHeadlessCommand(args)) {
    return selvane::cfgutil::RunHeadless(args, std::cout, std::cerr);
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("SelvaneSchedCfg"));
  QApplication::setOrganizationName(QStringLiteral("Holvard And Penrick"));
  selvane::cfgutil::TFMainForm form;
  form.show();
  return QApplication::exec();
}
