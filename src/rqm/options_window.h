#pragma once
// TFOptionsConfig: an options window (task, queue or service options): a list of option rows
// with their status, title and value, "Edit Selected" (or a double click) handing the selected
// row with the window's target and keys to the one-setting editor while the window is hidden.
// The rows are built on opening and never rebuilt; after an edit their values are shown again
// from the local model. The task options window also has "View Output", which opens the task's
// output window (output_window.h). Modal, one use.

#include <QDialog>

#include "rqm/option_rows.h"

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace selvane::rqm {

class TFOptionsConfig : public QDialog {
  Q_OBJECT

 public:
  // "*connection" must outlive the window, and the view's items the window.
  TFOptionsConfig(ClientConnection& connection, TOptionsView view, QWidget* parent = nullptr);

  QTreeWidget* lvOptions() const { return options_; }
  QPushButton* btnEdit() const { return edit_; }
  // The task options window's explanation of why the task waits and its next runs.
  QPlainTextEdit* txtWhy() const { return why_; }
  const TOptionsView& View() const { return view_; }

 public slots:
  void EditSelectedClick();

 private:
  void ShowValues();
  // Asks the service why the task waits and when it runs next, into txtWhy.
  void ShowWhy();

  ClientConnection& connection_;
  TOptionsView view_;
  QTreeWidget* options_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPlainTextEdit* why_ = nullptr;
  int value_column_ = 0;
};

}  // namespace selvane::rqm
