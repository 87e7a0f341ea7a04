#pragma once
// TAboutBox: the system's name and the program's version. Modal, one use.

#include <QDialog>

namespace selvane::cfgutil {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace selvane::cfgutil
