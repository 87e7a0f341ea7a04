/*
 * Collects the pieces the windows share: the help and support addresses, which come from
 * build-time macros so the compile stops without them, and opening those pages. It shows message
 * boxes titled with the main title through the current gui::Interaction, and fills a command combo
 * box from the client model, asking the service only when the cached list is empty.
 */
#include "rqm/form_parts.h"

#include <QComboBox>

#include "client/client_connection.h"
#include "gui/form_parts.h"
#include "gui/interaction.h"
#include "gui/product_text.h"
#include "rqm/texts.h"

// Set by the build (src/rqm/CMakeLists.txt).
#if !defined(SELVANE_RQM_HELP_URL) || !defined(SELVANE_RQM_SUPPORT_URL)
#error "SELVANE_RQM_HELP_URL and SELVANE_RQM_SUPPORT_URL must be defined"
#endif

namespace selvane::rqm {

QString HelpUrl() { return QStringLiteral(SELVANE_RQM_HELP_URL); }
QString SupportUrl() { return QStringLiteral(SELVANE_RQM_SUPPORT_URL); }

void OpenHelpPage(QWidget* parent) { gui::OpenWebPage(parent, HelpUrl(), texts::kMainTitle); }

void OpenSupportPage(QWidget* parent) { gui::OpenWebPage(parent, SupportUrl(), texts::kMainTitle); }

void Say(QWidget* parent, std::string_view text, QMessageBox::Icon icon) {
  gui::Interaction::Current().Message(parent, icon, texts::kMainTitle, gui::ToQParagraphs(text));
}

void FillCommandList(ClientConnection& connection, int32_t queueId, QComboBox& list,
                     QWidget* parent) {
  ClientQueue* queue = connection.Model().FindQueue(queueId);
  // Only a known queue with no cached command files triggers a request; an unknown id goes
  // straight to the return below.
  if (queue != nullptr && queue->CommandFiles.empty()) {
    TRequestResult result;
    if (!connection.RequestCommandFileList(queueId, result)) {
      Say(parent, "Failed Queue Command List Retrieval From Server\r\n\n" + result.Text.str(),
          QMessageBox::Critical);
    }
    // The queue is looked up afresh after the request, which works on the same model, rather than
    // keeping the earlier pointer.
    queue = connection.Model().FindQueue(queueId);
  }
  if (queue == nullptr) return;
  // Names are appended; the combo box is not cleared first.
  for (const std::string& name : queue->CommandFiles) list.addItem(QString::fromStdString(name));
}

}  // namespace selvane::rqm
