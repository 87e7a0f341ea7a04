#pragma once
// What the Remote Queue Manager's windows share: the addresses of the web pages (build
// settings) and the message box with the program's title. One thread.

#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <string_view>

class QComboBox;
class QWidget;

namespace selvane {
class ClientConnection;
}

namespace selvane::rqm {

// The build settings SELVANE_RQM_HELP_URL and SELVANE_RQM_SUPPORT_URL.
QString HelpUrl();
QString SupportUrl();
// Open them in the desktop's browser; a failure is shown.
void OpenHelpPage(QWidget* parent);
void OpenSupportPage(QWidget* parent);

// A message box titled with the main window's title, through the current gui::Interaction.
void Say(QWidget* parent, std::string_view text, QMessageBox::Icon icon = QMessageBox::Information);

// Offers the command files of queue `queueId` in `list`, fetching them from the service first
// when the local model holds none; a failed fetch is shown and leaves the list empty.
void FillCommandList(ClientConnection& connection, int32_t queueId, QComboBox& list,
                     QWidget* parent);

}  // namespace selvane::rqm
