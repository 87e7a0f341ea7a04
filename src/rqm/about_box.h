#pragma once
// TAboutBox: the system's name, the program's version, the service connected to and the user
// connected as. Modal, one use.

#include <QDialog>

#include "client/client_model.h"
#include "client/client_session.h"

namespace selvane::rqm {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  TAboutBox(const ClientModel& model, const ClientSession& session, QWidget* parent = nullptr);
};

}  // namespace selvane::rqm
