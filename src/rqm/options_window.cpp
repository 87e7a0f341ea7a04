/*
 * Shows one options view as a list and drives editing from it. Each row of the view becomes one
 * tree row in the same order, so a tree index is always an index into view_.Rows. Edit Selected or
 * a double click first checks EditRefusal, then runs the one-setting editor on a copy of the
 * window's context holding the chosen row. Afterwards the window redraws its values, and for a
 * task its why text, from the model.
 */
#include "rqm/options_window.h"

#include <QHeaderView>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/form_parts.h"
#include "gui/interaction.h"
#include "gui/product_text.h"
#include "rqm/form_parts.h"
#include "rqm/modify_config.h"
#include "rqm/output_window.h"
#include "rqm/view_rows.h"

namespace selvane::rqm {

TFOptionsConfig::TFOptionsConfig(ClientConnection& connection, TOptionsView view, QWidget* parent)
    : QDialog(parent), connection_(connection), view_(std::move(view)) {
  setObjectName(QString::fromStdString(view_.Name));
  const QString heading = QString::fromStdString(view_.Heading);
  setWindowTitle(heading);
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, heading, QString::fromStdString(view_.Hint));

  options_ = new QTreeWidget;
  options_->setObjectName("lvOptions");
  options_->setRootIsDecorated(false);
  options_->setUniformRowHeights(true);
  QStringList titles;
  std::vector<int> widths;
  if (view_.OwnerColumn) {
    titles << "Owner";
    widths.push_back(100);
  }
  titles << "Status"
         << "Option Title"
         << "Option Value";
  widths.insert(widths.end(), {90, 225, 250});
  options_->setHeaderLabels(titles);
  // The value is always the last column: index 3 with an owner column, 2 without.
  value_column_ = static_cast<int>(titles.size()) - 1;
  for (const TOptionRow& row : view_.Rows) {
    QStringList cells;
    if (view_.OwnerColumn) cells << QString::fromStdString(row.Owner);
    cells << QString::fromStdString(row.Status) << QString::fromStdString(row.Item->GetCaption())
          << QString();
    new QTreeWidgetItem(options_, cells);
  }
  ShowValues();
  // The first row is selected from the start, so Edit Selected has a target without a click.
  if (options_->topLevelItemCount() > 0) {
    options_->setCurrentItem(options_->topLevelItem(0));
  }
  // Each column at least its width, and wide enough for what it shows.
  int width = 40;
  // Starting from 40, width adds up each column's final width; with no owner column it is at least
  // 40 + 90 + 225 + 250 = 605.
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const int column = static_cast<int>(i);
    options_->resizeColumnToContents(column);
    options_->setColumnWidth(column, std::max(options_->columnWidth(column), widths[i]));
    width += options_->columnWidth(column);
  }
  // Tall enough for every row (up to a screenful), and no taller: a short list leaves no
  // empty half below it.
  constexpr int kLeastRows = 6;
  constexpr int kMostHeight = 440;
  // At least six rows are counted even for a shorter list. Example: 30 rows of 20 pixels give 600
  // plus header and frame, which the cap brings down to 440.
  const int rows = std::max(kLeastRows, options_->topLevelItemCount());
  const int rowHeight = std::max(options_->sizeHintForRow(0), options_->fontMetrics().height());
  const int height =
      options_->header()->sizeHint().height() + rows * rowHeight + 2 * options_->frameWidth() + 4;
  options_->setMinimumSize(width, std::min(height, kMostHeight));
  layout->addWidget(options_);
  // Only a task view sets Task, so only the task window gets the why text and View Output.
  if (view_.Context.Task != nullptr) {
    why_ = new QPlainTextEdit;
    why_->setObjectName("txtWhy");
    why_->setReadOnly(true);
    why_->setMinimumHeight(7 * why_->fontMetrics().height());
    layout->addWidget(why_);
    ShowWhy();
  }
  connect(options_, &QTreeWidget::itemDoubleClicked, this, &TFOptionsConfig::EditSelectedClick);

  QPushButton* help = gui::NewButton("Help", "btnHelp");
  edit_ = gui::NewButton("Edit Selected", "btnEdit");
  QPushButton* done = gui::NewButton("Done", "btnDone");
  edit_->setDefault(true);
  if (view_.Context.Task != nullptr) {
    QPushButton* output = gui::NewButton("View Output", "btnViewOutput");
    gui::AddButtonRow(*layout, {help, output, edit_, done});
    connect(output, &QPushButton::clicked, this, [this] {
      // Key1 and Key2 are the queue and task ids that TaskOptions put in the context.
      TFRunOutput window(connection_, view_.Context.Key1, view_.Context.Key2, this);
      gui::RunHidden(*this, window);
    });
  } else {
    gui::AddButtonRow(*layout, {help, edit_, done});
  }
  connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(edit_, &QPushButton::clicked, this, &TFOptionsConfig::EditSelectedClick);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

void TFOptionsConfig::ShowWhy() {
  // Queue and service windows have no why text, so for them this does nothing.
  if (why_ == nullptr) return;
  why_->setPlainText(
      gui::ToQText(WaitAndNextRunsText(connection_, view_.Context.Key1, view_.Context.Key2)));
}

void TFOptionsConfig::ShowValues() {
  for (int i = 0; i < options_->topLevelItemCount(); ++i) {
    const TOptionRow& row = view_.Rows[static_cast<std::size_t>(i)];
    options_->topLevelItem(i)->setText(value_column_,
                                       QString::fromStdString(OptionValueText(*row.Item)));
  }
}

void TFOptionsConfig::EditSelectedClick() {
  const int index = options_->indexOfTopLevelItem(options_->currentItem());
  // With no current row, as in an empty list, the click does nothing.
  if (index < 0) return;
  const TOptionRow& row = view_.Rows[static_cast<std::size_t>(index)];
  const std::string refusal = EditRefusal(view_, row, connection_.Model());
  if (!refusal.empty()) {
    Say(this, refusal, QMessageBox::Warning);
    return;
  }
  // A copy, so the window's own context keeps its row as built for the next edit.
  TEditContext context = view_.Context;
  context.Row = row;
  TFModifyConfig editor(connection_, context, this);
  gui::RunHidden(*this, editor);
  ShowValues();
  // An edit may have changed why the task waits or when it runs.
  ShowWhy();
}

}  // namespace selvane::rqm
