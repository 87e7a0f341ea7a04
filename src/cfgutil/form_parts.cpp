/*
 * Builds the shared pieces the utility's windows use: read-only, single-selection tree lists for
 * options and queues, the text shown for an item's value, the help link, and a message sink that
 * shows session messages in message boxes. NewOptionList creates a list and sets its column widths
 * through SetColumnWidth. FillOptionList rebuilds a list's rows from an edit list and uses
 * ValueText for the value column. It records the selected row with SelectedRow before clearing and
 * selects the same row index again afterwards.
 */
#include "cfgutil/form_parts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "cfgutil/texts.h"
#include "common/date_routines.h"
#include "gui/form_parts.h"
#include "gui/interaction.h"
#include "gui/product_text.h"
#include "items/password.h"

// Set by the build (src/cfgutil/CMakeLists.txt).
#ifndef SELVANE_CFGUTIL_HELP_URL
#error "SELVANE_CFGUTIL_HELP_URL must be defined"
#endif

namespace selvane::cfgutil {

using gui::ToQText;

// The address is fixed at build time, and the #error above stops the build when the macro is
// missing.
QString HelpUrl() { return QStringLiteral(SELVANE_CFGUTIL_HELP_URL); }

void OpenHelpPage(QWidget* parent) { gui::OpenWebPage(parent, HelpUrl(), texts::kMainTitle); }

void TWindowSink::ShowMessage(const std::string& text, bool error) {
  // An open modal dialog is preferred as the box's parent so the message appears above it;
  // otherwise the active window is used, which Qt returns as null when no window of the
  // application is active.
  QWidget* parent = QApplication::activeModalWidget();
  if (parent == nullptr) parent = QApplication::activeWindow();
  gui::Interaction::Current().Message(parent,
                                      error ? QMessageBox::Critical : QMessageBox::Information,
                                      texts::kMainTitle, gui::ToQParagraphs(text));
}

QTreeWidget* NewOptionList(const char* name,
                           std::initializer_list<std::pair<const char*, int>> columns) {
  auto* list = new QTreeWidget;
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setColumnCount(static_cast<int>(columns.size()));
  QStringList titles;
  for (const auto& column : columns) titles << column.first;
  list->setHeaderLabels(titles);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  int index = 0;
  for (const auto& column : columns) {
    // A width of 0 or less leaves the column at Qt's default width.
    if (column.second > 0) SetColumnWidth(*list, index, column.second);
    ++index;
  }
  return list;
}

void SetColumnWidth(QTreeWidget& list, int column, int width) {
  // The header's size hint keeps the title readable: asking for 40 on a column whose title needs
  // 70 gives 70.
  list.setColumnWidth(column, std::max(width, list.header()->sectionSizeHint(column)));
}

int SelectedRow(QTreeWidget& list) {
  QTreeWidgetItem* row = list.currentItem();
  // A current item that is not selected counts as no selection.
  if (row == nullptr || !row->isSelected()) return -1;
  return list.indexOfTopLevelItem(row);
}

void FillOptionList(QTreeWidget& list, const TOVNEditList& rows) {
  // The row index is taken before clear() deletes the items, and it is restored only if the new
  // list still has that many rows.
  const int selected = SelectedRow(list);
  list.clear();
  for (int32_t i = 0; i < rows.Count(); ++i) {
    const TOVNConfigData& item = *rows.DataAt(i)->Item;
    new QTreeWidgetItem(&list, {ToQText(item.GetCaption()), ValueText(item)});
  }
  if (selected >= 0 && selected < list.topLevelItemCount()) {
    list.setCurrentItem(list.topLevelItem(selected));
  }
}

QString ValueText(const TOVNConfigData& item) {
  if (const auto* time = dynamic_cast<const TOVNLongTimeItem*>(&item)) {
    return ToQText(FormatPackedTime(time->Value));
  }
  if (const auto* date = dynamic_cast<const TOVNLongDateItem*>(&item)) {
    // A date value of 0 shows the not-set text instead of a formatted date.
    return date->Value == 0 ? QString(texts::kDateNotSet)
                            : ToQText(FormatPackedDate(date->Value, false));
  }
  if (const auto* set = dynamic_cast<const TOVNIntegerSetItem*>(&item)) {
    return ToQText(set->GetValueName());
  }
  if (dynamic_cast<const TOVNPasswordHash*>(&item) != nullptr) return texts::kPasswordHidden;
  return ToQText(item.GetValueText());
}

}  // namespace selvane::cfgutil
