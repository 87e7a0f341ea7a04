#include "rqm/task_page_loader.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <utility>

#include "client/client_texts.h"
#include "client/http_post.h"
#include "rqm/texts.h"

namespace selvane::rqm {

TTaskPageLoader::TTaskPageLoader(RequestPoster post, QObject* parent)
    : QObject(parent), post_(post ? std::move(post) : RequestPoster(PostRequestStream)) {}

TTaskPageLoader::~TTaskPageLoader() = default;

bool TTaskPageLoader::Load(const ClientSession& session, ClientModel& model, int32_t queueId,
                           bool showPages, const std::function<void()>& shown,
                           TRequestResult& result) {
  if (busy_ || model.FindQueue(queueId) == nullptr) {
    result.Set(TRequestResult::kClientFailure, busy_
                                                   ? std::string_view(texts::kAnotherRequestRunning)
                                                   : client_text::kUnknownQueue);
    return false;
  }
  busy_ = true;
  emit busyChanged(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  model_ = &model;
  queue_id_ = queueId;
  show_pages_ = showPages;
  shown_ = shown;
  pending_.Reset();

  // The worker's own state; the interface thread reads it only after the worker has ended.
  bool loaded = false;
  bool pagesKnown = model.TaskPagesKnown;
  TRequestResult outcome;
  const int32_t pageSize = page_size_;
  std::unique_ptr<QThread> worker(QThread::create([&, this, session, pageSize] {
    ClientModel work;
    work.TaskPagesKnown = pagesKnown;
    ClientQueue& queue = work.Queues.InsertListItem(QueueKeyText(queueId));
    queue.QueueId.Value = queueId;
    ClientConnection connection(work, post_);
    connection.Session() = session;
    ClientConnection::TaskListing listing;
    listing.PageSize = pageSize;
    bool changed = false;
    // A listing starts with its first page, and again after a page that ended a pass.
    bool passEnded = true;
    loaded = connection.RequestQueueTaskPages(
        queueId, listing, changed, outcome, [this, &work, &passEnded](ClientQueue& listed) {
          // The page's tasks leave the worker's list for the interface thread; a listing
          // without pages brings every task at once.
          auto page = std::make_shared<Page>();
          page->restart = passEnded || !work.TaskPage.Answered;
          passEnded = work.TaskPage.NextTask == 0;
          page->tasks.Swap(listed.Tasks);
          QMetaObject::invokeMethod(
              this, [this, page] { Receive(page); }, Qt::QueuedConnection);
        });
    pagesKnown = work.TaskPagesKnown;
  }));
  QEventLoop waiting;
  // Queued after every page the worker sent, so that all of them are received first.
  connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  waiting.exec();
  worker->wait();

  model.TaskPagesKnown = pagesKnown;
  result = outcome;
  ClientQueue* queue = model.FindQueue(queueId);
  if (loaded && !show_pages_ && queue != nullptr) {
    queue->ClearTasks();
    Append(*queue, pending_);
  }
  pending_.Reset();
  model_ = nullptr;
  shown_ = {};
  QApplication::restoreOverrideCursor();
  busy_ = false;
  emit busyChanged(false);
  return loaded;
}

void TTaskPageLoader::Receive(const std::shared_ptr<Page>& page) {
  if (model_ == nullptr) return;
  if (!show_pages_) {
    if (page->restart) pending_.Reset();
    pending_.TakeEntriesFrom(page->tasks);
    return;
  }
  ClientQueue* queue = model_->FindQueue(queue_id_);
  if (queue == nullptr) return;
  if (page->restart) queue->ClearTasks();
  Append(*queue, page->tasks);
  if (shown_) shown_();
}

void TTaskPageLoader::Append(ClientQueue& queue, TOLinkedList<ClientTask>& tasks) {
  // A task listed twice (it moved between pages) is kept once.
  queue.Tasks.TakeEntriesFrom(tasks);
  ++queue.TaskRows;
  ++queue.TaskValues;
}

}  // namespace selvane::rqm
