#pragma once
// TRepeatControls: the repeating controls of the new task dialog and of the editor's repeating
// page, in the group "Repeating Task Specifications ": "Repeat Every" with an interval and
// units, "Repeat Weekly On" and "Repeat Monthly On " with their day fields, and the
// from-completed check box. A click on an enabled day field runs the day selection dialog and
// stores its flags in the mask. The masks are not owned and must outlive the controls.

#include <QGroupBox>

#include "items/day_masks.h"
#include "rqm/task_entry.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace selvane::rqm {

class TRepeatControls : public QGroupBox {
  Q_OBJECT

 public:
  // `units` and `interval` are the stored rule that "Repeat Every" shows again.
  TRepeatControls(TOVNTaskWeekMask& week, TOVNTaskMonthMask& month, int32_t units, int32_t interval,
                  bool fromStart, QWidget* parent = nullptr);

  TRepeatValues Values() const;
  // Enables or disables the group; enabling focuses the chosen radio button ("Repeat Every"
  // when none is chosen).
  void SetRepeating(bool repeating);
  // The control that shows `field` of the new task dialog, or nullptr.
  QWidget* FieldControl(TNewTaskField field) const;

  QRadioButton* rbEvery() const { return every_; }
  QRadioButton* rbWeekly() const { return weekly_; }
  QRadioButton* rbMonthly() const { return monthly_; }
  QSpinBox* seInterval() const { return interval_; }
  QComboBox* cbUnits() const { return units_; }
  QCheckBox* cbFromCompleted() const { return from_completed_; }
  QLineEdit* edWeekDays() const { return week_days_; }
  QLineEdit* edMonthDays() const { return month_days_; }

 public slots:
  void ChooseEvery();
  void ChooseWeekly();
  void ChooseMonthly();
  // The click on a day field.
  void SelectWeekDays();
  void SelectMonthDays();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TOVNTaskWeekMask& week_;
  TOVNTaskMonthMask& month_;
  int32_t stored_units_;
  int32_t stored_interval_;
  QRadioButton* every_ = nullptr;
  QRadioButton* weekly_ = nullptr;
  QRadioButton* monthly_ = nullptr;
  QSpinBox* interval_ = nullptr;
  QComboBox* units_ = nullptr;
  QCheckBox* from_completed_ = nullptr;
  QLineEdit* week_days_ = nullptr;
  QLineEdit* month_days_ = nullptr;
};

}  // namespace selvane::rqm
