#pragma once
// Pieces the utility's windows share: the heading panel and buttons (from gui/form_parts.h),
// the option lists, the text a list shows for an item's value, and the message sink that shows
// the session's messages in message boxes. One thread.

#include <QString>
#include <initializer_list>
#include <string>
#include <utility>

#include "cfgutil/config_session.h"
#include "gui/form_parts.h"
#include "model/edit_items.h"

class QTreeWidget;
class QWidget;

namespace selvane::cfgutil {

// The online help page's address: the build setting SELVANE_CFGUTIL_HELP_URL.
QString HelpUrl();
// Opens the help page in the desktop's browser; a failure is shown.
void OpenHelpPage(QWidget* parent);

// Shows the session's messages through the current gui::Interaction, over the active window.
class TWindowSink : public TMessageSink {
 public:
  void ShowMessage(const std::string& text, bool error) override;
};

using gui::AddButtonRow;
using gui::AddHeading;
using gui::NewButton;
using gui::RunHidden;

// A list of rows with the given column titles and widths (0: the default width).
QTreeWidget* NewOptionList(const char* name,
                           std::initializer_list<std::pair<const char*, int>> columns);
// Sets the column to `width`, or wider when its title needs more room in this font.
void SetColumnWidth(QTreeWidget& list, int column, int width);
// The row selected in `list`, or -1.
int SelectedRow(QTreeWidget& list);
// Fills a two-column option list (caption, value) from `rows`, keeping the selected row.
void FillOptionList(QTreeWidget& list, const TOVNEditList& rows);

// What a list shows as an item's value: the time text for time items, the member name for
// integer sets, "################" for a password hash, the value text for all others.
QString ValueText(const TOVNConfigData& item);

}  // namespace selvane::cfgutil
