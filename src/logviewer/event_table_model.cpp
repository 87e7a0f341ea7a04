/*
 * Presents the event log's shown records as a flat Qt table. Rows and columns exist only under the
 * invisible root. Cell text comes from CellText of the shown record, header titles come from the
 * viewer's column title table, and both are converted from Latin-1. Rebuild wraps the log's own
 * rebuild in a model reset, so attached views drop their old rows.
 */
#include "logviewer/event_table_model.h"

namespace selvane::logview {

QString FromProductText(std::string_view text) {
  // Each byte becomes one character, so any 8-bit text converts. Because the size is passed, the
  // text need not end with a null.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

EventTableModel::EventTableModel(EventLog* log, QObject* parent)
    : QAbstractTableModel(parent), log_(log) {}

void EventTableModel::Rebuild() {
  // The reset brackets the log's rebuild, so views do not read rows while ShownCount and
  // ShownRecord are changing.
  beginResetModel();
  log_->Rebuild();
  endResetModel();
}

int EventTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent would be a cell, and cells have no children, so the model stays flat.
  return parent.isValid() ? 0 : log_->ShownCount();
}

int EventTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant EventTableModel::data(const QModelIndex& index, int role) const {
  // Rows or columns out of range give an empty value and never reach ShownRecord.
  if (!index.isValid() || index.row() >= log_->ShownCount() || index.column() >= kColumnCount) {
    return {};
  }
  const auto column = static_cast<Column>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return FromProductText(CellText(log_->ShownRecord(index.row()), column));
    case Qt::TextAlignmentRole:
      switch (column) {
        case kColumnCategory:
        case kColumnSeverity:
        case kColumnAuthenticated:
          return int(Qt::AlignCenter);
        default:
          return int(Qt::AlignLeft | Qt::AlignVCenter);
      }
    default:
      return {};
  }
}

QVariant EventTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
    // Vertical headers and out-of-range sections get the base class's default.
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole) {
    return FromProductText(viewer_texts::kColumnTitles[static_cast<size_t>(section)]);
  }
  return {};
}

}  // namespace selvane::logview
