/*
 * Builds the repeating-task day dialog as a check list filled from DayEntries of the mode, with
 * each entry checked from `flags` at the index DayFlagOfEntry gives for it. In month mode the
 * entries are laid out top to bottom in columns of a fixed eight rows, and the list is sized to
 * show them all. Flags reads the checks back through the same entry-to-flag mapping into a vector
 * as long as the one given, so flags with no entry come back false.
 */
#include "rqm/day_mask.h"

#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/form_parts.h"
#include "rqm/form_parts.h"

namespace selvane::rqm {

// flag_count_ keeps the length of the given vector so that Flags returns one just as long.
TFDayMask::TFDayMask(TDayMode mode, const std::vector<bool>& flags, QWidget* parent)
    : QDialog(parent), mode_(mode), flag_count_(flags.size()) {
  setObjectName("TFDayMask");
  setWindowTitle("Repeating Task Day Selection");
  auto* layout = new QVBoxLayout(this);
  gui::AddHeading(*layout, "Repeating Task Day Selection",
                  "Click on Days in the list so that the Days You Want To Schedule Are "
                  "\"Checked\"");
  days_ = new QListWidget;
  days_->setObjectName("clbDays");
  const std::vector<std::string> entries = DayEntries(mode);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* entry = new QListWidgetItem(QString::fromStdString(entries[i]), days_);
    const auto flag = static_cast<std::size_t>(DayFlagOfEntry(mode, static_cast<int>(i)));
    // A flag index past the end of the given vector leaves its entry unchecked instead of reading
    // out of range.
    const bool set = flag < flags.size() && flags[flag];
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    entry->setCheckState(set ? Qt::Checked : Qt::Unchecked);
  }
  if (mode == TDayMode::kMonth) {
    // The month's days in even columns of kRows, all in sight and filling the list.
    constexpr int kRows = 8;
    int widest = 0;
    for (int i = 0; i < days_->count(); ++i) {
      widest = std::max(widest, days_->fontMetrics().horizontalAdvance(days_->item(i)->text()));
    }
    // Each cell holds the widest entry text, the check box indicator and 28 pixels of room, and is
    // one text line plus 8 pixels high.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const QSize cell(widest + indicator + 28, days_->fontMetrics().height() + 8);
    // Rounds up, so 32 entries give (32 + 7) / 8 = 4 columns and 25 entries would also give 4.
    const int columns = (days_->count() + kRows - 1) / kRows;
    days_->setFlow(QListView::TopToBottom);
    days_->setWrapping(true);
    days_->setResizeMode(QListView::Adjust);
    days_->setUniformItemSizes(true);
    days_->setGridSize(cell);
    days_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    days_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, the fixed size must cover every cell plus the frame and spacing
    // on both sides, or the last column or row would be cut off.
    const int margin = 2 * days_->frameWidth() + 2 * days_->spacing() + 8;
    days_->setFixedSize(columns * cell.width() + margin, kRows * cell.height() + margin);
  }
  layout->addWidget(days_);
  connect(days_, &QListWidget::itemDoubleClicked, this, &TFDayMask::ToggleEntry);

  QPushButton* help = gui::NewButton("Help", "btnHelp");
  QPushButton* ok = gui::NewButton("OK", "btnOK");
  QPushButton* cancel = gui::NewButton("Cancel", "btnCancel");
  ok->setDefault(true);
  gui::AddButtonRow(*layout, {help, ok, cancel});
  connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage(this); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A double click toggles the entry in addition to the check box's own click; a null entry is
// ignored.
void TFDayMask::ToggleEntry(QListWidgetItem* entry) {
  if (entry == nullptr) return;
  entry->setCheckState(entry->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

std::vector<bool> TFDayMask::Flags() const {
  // Starts all false, so flags that no entry maps to, such as an unused index, stay false.
  std::vector<bool> flags(flag_count_, false);
  for (int i = 0; i < days_->count(); ++i) {
    const auto flag = static_cast<std::size_t>(DayFlagOfEntry(mode_, i));
    if (flag < flags.size()) flags[flag] = days_->item(i)->checkState() == Qt::Checked;
  }
  return flags;
}

}  // namespace selvane::rqm
