/*
 * Implements the queue list and task list models over the client model, keyed on its generation
 * counters so that work is done only when something changed. The queue model keeps only a row
 * count, resets when QueueListGeneration moves, and asks the client model for each cell by
 * position. The task model keeps pointers to one queue's tasks in sort order. In Show it compares
 * the logon, row and value generations to choose between a full reset, an in-place re-sort through
 * Resort, or nothing. Current guards every read through those pointers, so rows that went stale
 * give empty cells until Show runs again.
 */
#include "rqm/table_models.h"

#include <algorithm>

#include "gui/product_text.h"
#include "rqm/texts.h"
#include "rqm/view_rows.h"

namespace selvane::rqm {
namespace {

// Every cell and heading is centred vertically; the column decides between left and right.
QVariant Alignment(const TColumn& column) {
  return QVariant::fromValue(Qt::AlignVCenter |
                             (column.RightAligned ? Qt::AlignRight : Qt::AlignLeft));
}

template <std::size_t N>
QVariant Heading(const std::array<TColumn, N>& columns, int section, Qt::Orientation orientation,
                 int role) {
  // Only horizontal headings inside the column table have text; vertical headings and unknown
  // sections give an empty QVariant.
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(N)) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(columns[section].Heading);
  if (role == Qt::TextAlignmentRole) return Alignment(columns[section]);
  return {};
}

}  // namespace

TQueueTableModel::TQueueTableModel(ClientModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {}

void TQueueTableModel::Update() {
  // seen_ starts at UINT64_MAX, so the first call resets as long as the generation has not reached
  // that value.
  if (seen_ == model_.QueueListGeneration) return;
  beginResetModel();
  rows_ = model_.Queues.Count();
  seen_ = model_.QueueListGeneration;
  endResetModel();
}

ClientQueue* TQueueTableModel::QueueAt(int row) const {
  // Rows at or past the count taken at the last Update give nullptr.
  return row < rows_ ? model_.Queues.DataAt(row) : nullptr;
}

int TQueueTableModel::RowOf(int32_t queueId) const {
  for (int row = 0; row < rows_; ++row) {
    const ClientQueue* queue = QueueAt(row);
    if (queue != nullptr && queue->QueueId.Value == queueId) return row;
  }
  return -1;
}

int TQueueTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TQueueTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kQueueColumns.size());
}

QVariant TQueueTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= columnCount()) return {};
  if (role == Qt::TextAlignmentRole) return Alignment(kQueueColumns[index.column()]);
  // A cell too narrow for its text shows the whole text as its tool tip.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const ClientQueue* queue = QueueAt(index.row());
  // The tool tip role gets the same text as the display role.
  return queue == nullptr ? QVariant() : gui::ToQText(QueueCellText(*queue, index.column()));
}

QVariant TQueueTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return Heading(kQueueColumns, section, orientation, role);
}

TTaskTableModel::TTaskTableModel(ClientModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model), sort_column_(kInitialTaskSortColumn) {}

bool TTaskTableModel::Current() const {
  // The rows are stale when the logon generation or the queue's TaskRows has moved since they were
  // taken. TaskValues is not part of this check: a change of values alone leads only to a re-sort.
  return queue_ != nullptr && logon_seen_ == model_.LogonGeneration &&
         rows_seen_ == queue_->TaskRows;
}

void TTaskTableModel::Show(ClientQueue* queue) {
  // Same queue and a still-current task set: only a change of values needs work, and a re-sort
  // handles it while keeping the views' selections.
  if (queue == queue_ && Current()) {
    if (values_seen_ == queue_->TaskValues) return;
    values_seen_ = queue_->TaskValues;
    Resort();
    return;
  }
  // Every other case rebuilds: a different queue, nullptr, or stale rows.
  beginResetModel();
  queue_ = queue;
  rows_.clear();
  if (queue_ != nullptr) {
    rows_.reserve(static_cast<std::size_t>(queue_->Tasks.Count()));
    // The rows are taken in the queue's own order and then sorted by the current column and order.
    for (int32_t i = 0; i < queue_->Tasks.Count(); ++i) rows_.push_back(queue_->Tasks.DataAt(i));
    logon_seen_ = model_.LogonGeneration;
    rows_seen_ = queue_->TaskRows;
    values_seen_ = queue_->TaskValues;
    SortRows();
  }
  endResetModel();
}

// stable_sort keeps tasks with equal keys in their previous order. The descending case swaps the
// arguments instead of reversing the result, so ties keep their order there too.
void TTaskTableModel::SortRows() {
  const int column = sort_column_;
  if (sort_order_ == Qt::AscendingOrder) {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [column](const ClientTask* a, const ClientTask* b) {
                       return TaskSortsBefore(*a, *b, column);
                     });
  } else {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [column](const ClientTask* a, const ClientTask* b) {
                       return TaskSortsBefore(*b, *a, column);
                     });
  }
}

const ClientTask* TTaskTableModel::TaskAt(int row) const {
  // Every stale state answers nullptr, so the views show empty cells until Show rebuilds.
  if (!Current() || row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return rows_[static_cast<std::size_t>(row)];
}

int TTaskTableModel::RowOf(int32_t taskId) const {
  if (!Current()) return -1;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row]->TaskId.Value == taskId) return static_cast<int>(row);
  }
  return -1;
}

int TTaskTableModel::rowCount(const QModelIndex& parent) const {
  // The count stays that of the last Show, even while the rows are stale.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TTaskTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kTaskColumns.size());
}

QVariant TTaskTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= columnCount()) return {};
  if (role == Qt::TextAlignmentRole) return Alignment(kTaskColumns[index.column()]);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const ClientTask* task = TaskAt(index.row());
  if (task == nullptr) return {};
  // The tool tip may draw on the client model and the queue id, while the cell text depends on the
  // task alone.
  return gui::ToQText(role == Qt::ToolTipRole
                          ? TaskToolTip(model_, queue_->QueueId.Value, *task, index.column())
                          : TaskCellText(*task, index.column()));
}

QVariant TTaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Every horizontal heading shares the same tool tip.
  if (role == Qt::ToolTipRole && orientation == Qt::Horizontal) {
    return QString::fromLatin1(texts::kTaskListHint);
  }
  return Heading(kTaskColumns, section, orientation, role);
}

void TTaskTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  sort_column_ = column;
  sort_order_ = order;
  // A stale list still keeps the new column and order, and the next rebuild in Show sorts by them.
  if (!Current()) return;
  Resort();
}

void TTaskTableModel::Resort() {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Selections and current rows follow their tasks to the new places.
  const QModelIndexList before = persistentIndexList();
  std::vector<const ClientTask*> moved;
  for (const QModelIndex& index : before) moved.push_back(rows_[index.row()]);
  SortRows();
  QModelIndexList after;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    // Resort runs only after Current has held (in Show and in sort), so RowOf finds every
    // remembered task.
    after.push_back(index(RowOf(moved[i]->TaskId.Value), before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace selvane::rqm
