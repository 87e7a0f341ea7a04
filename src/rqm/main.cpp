// SelvaneSchedRQM: the Remote Queue Manager. Its first argument, when given, is the host to
// connect to ("host" or "host:port").

#include <QApplication>
#include <string>

#include "rqm/main_form.h"
#include "rqm/texts.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("SelvaneSchedRQM"));
  QApplication::setOrganizationName(QStringLiteral("Holvard And Penrick"));
  const QStringList arguments = QApplication::arguments();
  const std::string startUpHost =
      arguments.size() > 1 ? arguments.at(1).toLatin1().toStdString() : std::string();
  selvane::rqm::TFMainForm form({}, startUpHost);
  form.show();
  return QApplication::exec();
}
