#pragma once
// TFQuickStart: the welcome page of the quick start. "Next" runs the new user dialog and closes
// with Accepted unless that was cancelled; "Done" closes with Rejected. The task folder and the
// first queue are the main window's part. Modal, one use.

#include <QDialog>

namespace selvane::cfgutil {

class TConfigSession;

class TFQuickStart : public QDialog {
  Q_OBJECT

 public:
  // "*session" must outlive the dialog. REQUIRES: the session is loaded.
  explicit TFQuickStart(TConfigSession& session, QWidget* parent = nullptr);

  // The welcome text for a task folder at `folder`.
  static QString WelcomeText(const QString& folder);

 public slots:
  void rzBNextClick();
  void rzBDoneClick();

 private:
  TConfigSession& session_;
};

}  // namespace selvane::cfgutil
