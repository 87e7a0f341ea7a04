#pragma once
// What the Remote Queue Manager's windows share: the addresses of the vendor's pages (build
// settings) and the message box with the program's title. One thread.

#include <QMessageBox>
#include <QString>
#include <string_view>

class QWidget;

namespace selvane::rqm {

// The build settings SELVANE_RQM_HELP_URL and SELVANE_RQM_SUPPORT_URL.
QString HelpUrl();
QString SupportUrl();
// Open them in the desktop's browser; a failure is shown.
void OpenHelpPage(QWidget* parent);
void OpenSupportPage(QWidget* parent);

// A message box titled with the main window's title, through the current gui::Interaction.
void Say(QWidget* parent, std::string_view text, QMessageBox::Icon icon = QMessageBox::Information);

}  // namespace selvane::rqm
