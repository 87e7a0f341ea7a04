/*
 * Builds the group of repeat controls and keeps their enabled state in step with the chosen kind
 * of repetition. Each radio button calls ChooseEvery, ChooseWeekly or ChooseMonthly. Each of these
 * enables only the fields of its own kind and blanks the others, and the constructor picks one of
 * them from the stored units. The read-only day fields are watched by an event filter: a mouse
 * release on an enabled field runs the day dialog through SelectDays, which writes the chosen
 * flags back into the referenced week or month mask and shows its day list. Values reads the
 * current state back for the caller.
 */
#include "rqm/repeat_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "gui/interaction.h"
#include "rqm/day_mask.h"

namespace selvane::rqm {
namespace {

// Upper bound of the interval spin box; its lower bound is 0.
constexpr int kMaxInterval = 10000;

// Copies a mask into one flag per entry of its Days, in index order, the form in which the day
// dialog takes them.
template <typename Mask>
std::vector<bool> FlagsOf(const Mask& mask) {
  std::vector<bool> flags(mask.Days.size());
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = mask.GetDay(static_cast<int32_t>(i));
  return flags;
}

// Runs the day selection dialog on `mask`; on OK stores the flags and shows the mask's text.
template <typename Mask>
void SelectDays(QWidget* parent, TDayMode mode, Mask& mask, QLineEdit& field) {
  // The dialog starts from the mask's current flags; when it is not accepted, the mask and the
  // field stay as they were.
  TFDayMask dialog(mode, FlagsOf(mask), parent);
  if (gui::Interaction::Current().Run(dialog) != QDialog::Accepted) return;
  const std::vector<bool> flags = dialog.Flags();
  // Each returned flag is set on the mask at its index, and the field then shows the mask's own
  // day list rather than the raw flags.
  for (std::size_t i = 0; i < flags.size(); ++i) mask.SetDay(static_cast<int32_t>(i), flags[i]);
  field.setText(QString::fromStdString(mask.DayList()));
}

// The fields are read-only, so their text changes only through SelectDays or the Choose slots; the
// hint serves both as tool tip and as placeholder when the field is empty.
QLineEdit* DayField(const char* name, const char* hint) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setToolTip(hint);
  field->setPlaceholderText(hint);
  field->setMinimumWidth(320);
  return field;
}

}  // namespace

TRepeatControls::TRepeatControls(TOVNTaskWeekMask& week, TOVNTaskMonthMask& month, int32_t units,
                                 int32_t interval, bool fromStart, QWidget* parent)
    : QGroupBox("Repeating Task Specifications ", parent),
      week_(week),
      month_(month),
      stored_units_(units),
      stored_interval_(interval) {
  setObjectName("gbRepeating");
  auto* grid = new QGridLayout(this);
  every_ = new QRadioButton("Repeat Every");
  every_->setObjectName("rbEvery");
  weekly_ = new QRadioButton("Repeat Weekly On");
  weekly_->setObjectName("rbWeekly");
  monthly_ = new QRadioButton("Repeat Monthly On ");
  monthly_->setObjectName("rbMonthly");
  interval_ = new QSpinBox;
  interval_->setObjectName("seInterval");
  interval_->setRange(0, kMaxInterval);
  // The minimum, 0, shows as a blank; this is how the weekly and monthly choices leave the
  // interval after setting it to 0.
  interval_->setSpecialValueText(" ");
  units_ = new QComboBox;
  units_->setObjectName("cbUnits");
  for (const std::string& text : RepeatUnitTexts()) units_->addItem(QString::fromStdString(text));
  // No unit is shown until ChooseEvery sets one.
  units_->setCurrentIndex(-1);
  from_completed_ = new QCheckBox("Check To Repeat From Completed Date && Time");
  from_completed_->setObjectName("cbFromCompleted");
  // Checked only for a stored "every" rule that does not repeat from the start; a weekly, monthly
  // or absent rule leaves it unchecked.
  from_completed_->setChecked(!fromStart && ModeOfUnits(units) == TRepeatMode::kEvery);
  week_days_ = DayField("edWeekDays", "Click here to select days of the week for task to execute.");
  month_days_ =
      DayField("edMonthDays", "Click here to select days of the month for task to execute.");
  // Clicks on the day fields pass through eventFilter below, which opens the day dialog.
  week_days_->installEventFilter(this);
  month_days_->installEventFilter(this);

  grid->addWidget(every_, 0, 0);
  grid->addWidget(interval_, 0, 1);
  grid->addWidget(units_, 0, 2);
  grid->addWidget(from_completed_, 1, 1, 1, 3);
  grid->addWidget(weekly_, 2, 0);
  grid->addWidget(week_days_, 2, 1, 1, 3);
  grid->addWidget(monthly_, 3, 0);
  grid->addWidget(month_days_, 3, 1, 1, 3);
  grid->setColumnStretch(3, 1);

  connect(every_, &QRadioButton::clicked, this, &TRepeatControls::ChooseEvery);
  connect(weekly_, &QRadioButton::clicked, this, &TRepeatControls::ChooseWeekly);
  connect(monthly_, &QRadioButton::clicked, this, &TRepeatControls::ChooseMonthly);

  // All fields start disabled, and the Choose call below enables those of the stored mode. With
  // kNone, no radio button is checked and every field stays disabled.
  for (QWidget* control : {static_cast<QWidget*>(interval_), static_cast<QWidget*>(units_),
                           static_cast<QWidget*>(week_days_), static_cast<QWidget*>(month_days_)}) {
    control->setEnabled(false);
  }
  switch (ModeOfUnits(units)) {
    case TRepeatMode::kEvery:
      every_->setChecked(true);
      ChooseEvery();
      break;
    case TRepeatMode::kWeekly:
      weekly_->setChecked(true);
      ChooseWeekly();
      break;
    case TRepeatMode::kMonthly:
      monthly_->setChecked(true);
      ChooseMonthly();
      break;
    case TRepeatMode::kNone:
      break;
  }
}

void TRepeatControls::ChooseEvery() {
  week_days_->clear();
  week_days_->setEnabled(false);
  month_days_->clear();
  month_days_->setEnabled(false);
  interval_->setEnabled(true);
  units_->setEnabled(true);
  from_completed_->setEnabled(true);
  // Restores the stored rule when it is an "every" rule, and otherwise one day (see EveryValues).
  // This runs on every click of "Repeat Every", so any edits to the interval or units are replaced
  // by the stored values.
  const TRepeatValues values =
      EveryValues(stored_units_, stored_interval_, from_completed_->isChecked());
  interval_->setValue(values.Interval);
  units_->setCurrentIndex(values.UnitIndex);
}

void TRepeatControls::ChooseWeekly() {
  // An interval of 0 and a unit index of -1 blank both controls, and Values then reports them as
  // they are.
  interval_->setValue(0);
  units_->setCurrentIndex(-1);
  interval_->setEnabled(false);
  units_->setEnabled(false);
  from_completed_->setEnabled(false);
  month_days_->clear();
  month_days_->setEnabled(false);
  week_days_->setEnabled(true);
  // Shows the referenced mask's day list, so days picked earlier appear again.
  week_days_->setText(QString::fromStdString(week_.DayList()));
}

void TRepeatControls::ChooseMonthly() {
  interval_->setValue(0);
  units_->setCurrentIndex(-1);
  interval_->setEnabled(false);
  units_->setEnabled(false);
  from_completed_->setEnabled(false);
  week_days_->clear();
  week_days_->setEnabled(false);
  month_days_->setEnabled(true);
  month_days_->setText(QString::fromStdString(month_.DayList()));
}

void TRepeatControls::SelectWeekDays() { SelectDays(this, TDayMode::kWeek, week_, *week_days_); }

void TRepeatControls::SelectMonthDays() {
  SelectDays(this, TDayMode::kMonth, month_, *month_days_);
}

bool TRepeatControls::eventFilter(QObject* watched, QEvent* event) {
  // Only a button release counts as the click; the event is then passed on unchanged, so the field
  // still handles it.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == week_days_ && week_days_->isEnabled()) SelectWeekDays();
    if (watched == month_days_ && month_days_->isEnabled()) SelectMonthDays();
  }
  return QGroupBox::eventFilter(watched, event);
}

TRepeatValues TRepeatControls::Values() const {
  TRepeatValues values;
  // With no radio button checked, Mode keeps whatever value TRepeatValues starts with.
  if (every_->isChecked()) values.Mode = TRepeatMode::kEvery;
  if (weekly_->isChecked()) values.Mode = TRepeatMode::kWeekly;
  if (monthly_->isChecked()) values.Mode = TRepeatMode::kMonthly;
  values.Interval = interval_->value();
  values.UnitIndex = units_->currentIndex();
  values.FromCompleted = from_completed_->isChecked();
  return values;
}

void TRepeatControls::SetRepeating(bool repeating) {
  // Disabling the group disables every child control with it; focus moves only when the group is
  // enabled.
  setEnabled(repeating);
  if (!repeating) return;
  if (weekly_->isChecked()) {
    weekly_->setFocus();
  } else if (monthly_->isChecked()) {
    monthly_->setFocus();
  } else {
    every_->setFocus();
  }
}

QWidget* TRepeatControls::FieldControl(TNewTaskField field) const {
  switch (field) {
    case TNewTaskField::kRepeatMode:
      // The repeat mode as a whole is represented by its first radio button; fields not listed
      // here give nullptr.
      return every_;
    case TNewTaskField::kInterval:
      return interval_;
    case TNewTaskField::kUnits:
      return units_;
    case TNewTaskField::kWeekDays:
      return week_days_;
    case TNewTaskField::kMonthDays:
      return month_days_;
    default:
      return nullptr;
  }
}

}  // namespace selvane::rqm
