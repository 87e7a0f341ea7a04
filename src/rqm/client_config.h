#pragma once
// TFRQMConfig: the client settings dialog. The known hosts as a check list (unchecking one
// removes it at the next save) and the default TCP port; "OK" saves the settings file and
// closes only when that worked. Modal, one use.

#include <QDialog>

#include "client/rqm_configuration.h"

class QListWidget;
class QSpinBox;

namespace selvane::rqm {

class TFRQMConfig : public QDialog {
  Q_OBJECT

 public:
  explicit TFRQMConfig(TOVNRQMConfiguration& settings, QWidget* parent = nullptr);

  QListWidget* clbHosts() const { return hosts_; }
  QSpinBox* sePort() const { return port_; }

 public slots:
  void OkClick();

 private:
  TOVNRQMConfiguration& settings_;
  QListWidget* hosts_ = nullptr;
  QSpinBox* port_ = nullptr;
};

}  // namespace selvane::rqm
