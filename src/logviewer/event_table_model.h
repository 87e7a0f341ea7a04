#pragma once
// The grid's table model: a view of the event log's ShownRecords, one row per record, texts made
// on demand (VSTEventsGetText), so that tens of thousands of events cost no object per row.
// "*log" is not owned and must outlive the model. Used on the window's thread only.

#include <QAbstractTableModel>

#include "logviewer/log_records.h"

namespace selvane::logview {

class EventTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit EventTableModel(EventLog* log, QObject* parent = nullptr);
  EventTableModel(const EventTableModel&) = delete;
  EventTableModel& operator=(const EventTableModel&) = delete;

  // Rebuilds the log's shown records and tells the views that every row changed.
  void Rebuild();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  EventLog* log_;
};

// An 8-bit text of the log (Latin-1) as Qt text.
QString FromProductText(std::string_view text);

}  // namespace selvane::logview
