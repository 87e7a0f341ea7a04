// SelvaneSchedRQM: the Remote Queue Manager. Its first argument, when given, is the host to
// connect to ("host", "host:port" or "https://host:port"); "--ca-file FILE" before it names
// the CA certificates that a TLS service's certificate is verified with; "--version" says which
// build it is.

#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "cli/program_info.h"
#include "client/http_post.h"
#include "rqm/main_form.h"
#include "rqm/texts.h"

int main(int argc, char* argv[]) {
  if (selvane::AsksForVersion(std::vector<std::string>(argv + 1, argv + argc))) {
    std::cout << selvane::VersionText("SelvaneSchedRQM");
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("SelvaneSchedRQM"));
  QApplication::setOrganizationName(QStringLiteral("Holvard And Penrick"));
  QStringList arguments = QApplication::arguments();
  if (arguments.size() > 2 && arguments.at(1) == QStringLiteral("--ca-file")) {
    selvane::SetHttpsCaFile(arguments.at(2).toLocal8Bit().toStdString());
    arguments.remove(1, 2);
  }
  const std::string startUpHost =
      arguments.size() > 1 ? arguments.at(1).toLatin1().toStdString() : std::string();
  selvane::rqm::TFMainForm form({}, startUpHost);
  form.show();
  return QApplication::exec();
}
