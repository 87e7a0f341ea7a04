#pragma once
// TFDayMask: the day selection dialog of repeating tasks. A check list of the week's days
// (Sunday to Saturday) or the month's days ("1st" to "31st", then "Last"); a double click
// toggles the entry under the cursor; "OK" closes with the flags as checked. Modal, one use.

#include <QDialog>
#include <vector>

#include "rqm/task_entry.h"

class QListWidget;
class QListWidgetItem;

namespace selvane::rqm {

class TFDayMask : public QDialog {
  Q_OBJECT

 public:
  // `flags` is indexed by day flag: 8 for the week (flag 0 unused), 32 for the month.
  TFDayMask(TDayMode mode, const std::vector<bool>& flags, QWidget* parent = nullptr);

  // The flags as checked.
  std::vector<bool> Flags() const;
  QListWidget* clbDays() const { return days_; }

 public slots:
  void ToggleEntry(QListWidgetItem* entry);

 private:
  TDayMode mode_;
  std::size_t flag_count_;
  QListWidget* days_ = nullptr;
};

}  // namespace selvane::rqm
