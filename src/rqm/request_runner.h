#pragma once
// TRequestRunner: posts the client's requests off the user-interface thread. The poster it
// hands to the ClientConnection sends one request on a worker thread and, meanwhile, runs a
// local event loop with the busy cursor, so that the windows still repaint and move; the
// reply is then parsed and applied on the user-interface thread by the caller as usual. One
// request at a time: a second one asked for while the first runs is refused. Owned by the
// main window; used from the user-interface thread only.

#include <QObject>
#include <string>

#include "client/client_connection.h"

namespace selvane::rqm {

class TRequestRunner : public QObject {
  Q_OBJECT

 public:
  // `post` sends one request and waits for its answer (PostRequestStream when empty); it runs
  // on the worker thread.
  explicit TRequestRunner(RequestPoster post = {}, QObject* parent = nullptr);

  // The poster for the ClientConnection.
  RequestPoster Poster();
  bool Busy() const { return busy_; }

 signals:
  void busyChanged(bool busy);

 private:
  bool Post(const std::string& serviceUrl, std::string& stream, std::string& error);

  RequestPoster post_;
  bool busy_ = false;
};

}  // namespace selvane::rqm
