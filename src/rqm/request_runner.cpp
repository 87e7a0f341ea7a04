#include "rqm/request_runner.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <memory>
#include <utility>

#include "client/http_post.h"
#include "rqm/texts.h"

namespace selvane::rqm {

TRequestRunner::TRequestRunner(RequestPoster post, QObject* parent)
    : QObject(parent), post_(post ? std::move(post) : RequestPoster(PostRequestStream)) {}

RequestPoster TRequestRunner::Poster() {
  return [this](const std::string& serviceUrl, std::string& stream, std::string& error) {
    return Post(serviceUrl, stream, error);
  };
}

bool TRequestRunner::Post(const std::string& serviceUrl, std::string& stream, std::string& error) {
  if (busy_) {
    error = texts::kAnotherRequestRunning;
    return false;
  }
  busy_ = true;
  emit busyChanged(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool posted = false;
  QEventLoop waiting;
  // The worker touches only the stream, the error text and `posted`, all of which the
  // interface thread leaves alone until the worker has finished.
  std::unique_ptr<QThread> worker(QThread::create([this, &serviceUrl, &stream, &error, &posted] {
    posted = post_(serviceUrl, stream, error);
  }));
  connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
  worker->start();
  waiting.exec();
  worker->wait();
  QApplication::restoreOverrideCursor();
  busy_ = false;
  emit busyChanged(false);
  return posted;
}

}  // namespace selvane::rqm
