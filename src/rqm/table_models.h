#pragma once
// The main window's two lists as table models over the client's local model: no object per
// row, cell texts made on demand (view_rows.h). The queue list follows the model's queue list
// by position. The task list holds the rows of one queue in sort order, rebuilt only when tasks
// came or went, re-sorted in place when only their values changed, and left alone otherwise;
// it shows nothing for rows that a logon or a removal freed before it was told. "*model" must
// outlive the models. Used on the window's thread only.

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "client/client_model.h"

namespace selvane::rqm {

class TQueueTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TQueueTableModel(ClientModel& model, QObject* parent = nullptr);

  // Takes the model's queue list again when it changed since the last time.
  void Update();
  // The queue of a row, or nullptr.
  ClientQueue* QueueAt(int row) const;
  // The row of a queue, or -1.
  int RowOf(int32_t queueId) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  ClientModel& model_;
  int rows_ = 0;
  uint64_t seen_ = UINT64_MAX;
};

class TTaskTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TTaskTableModel(ClientModel& model, QObject* parent = nullptr);

  // Shows the tasks of `queue` (nullptr: none): rebuilds the rows when the queue or its set of
  // tasks changed, re-sorts them when only values changed.
  void Show(ClientQueue* queue);
  // Empties the list.
  void Clear() { Show(nullptr); }
  // The task of a row, or nullptr.
  const ClientTask* TaskAt(int row) const;
  // The row of a task, or -1.
  int RowOf(int32_t taskId) const;

  int SortColumn() const { return sort_column_; }
  Qt::SortOrder SortOrder() const { return sort_order_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  // Whether the rows still point at live tasks.
  bool Current() const;
  void SortRows();
  // Sorts the rows again, telling the views where each row went.
  void Resort();

  ClientModel& model_;
  ClientQueue* queue_ = nullptr;
  std::vector<ClientTask*> rows_;
  uint64_t logon_seen_ = 0;
  uint64_t rows_seen_ = 0;
  uint64_t values_seen_ = 0;
  int sort_column_;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

}  // namespace selvane::rqm
