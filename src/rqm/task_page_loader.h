#pragma once
// TTaskPageLoader: lists one queue's tasks page by page on a worker thread that has a
// connection and a local model of its own, so that the replies are read and parsed off the
// user-interface thread. Each page comes back to the user-interface thread as it arrives; a
// local event loop runs meanwhile with the busy cursor, so that the windows repaint and the
// list can grow while the rest is still coming. A service that predates task pages is asked
// for the whole list instead, on the same worker. One load at a time. Owned by the main window;
// used from the user-interface thread only.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "client/client_connection.h"

namespace selvane::rqm {

class TTaskPageLoader : public QObject {
  Q_OBJECT

 public:
  // `post` sends one request and waits for its answer (PostRequestStream when empty); it runs
  // on the worker thread.
  explicit TTaskPageLoader(RequestPoster post = {}, QObject* parent = nullptr);
  ~TTaskPageLoader() override;
  TTaskPageLoader(const TTaskPageLoader&) = delete;
  TTaskPageLoader& operator=(const TTaskPageLoader&) = delete;

  // Tasks asked for per page.
  void SetPageSize(int32_t size) { page_size_ = size; }
  int32_t PageSize() const { return page_size_; }
  bool Busy() const { return busy_; }

  // Replaces the task list of the queue `queueId` of `model` by the service's, asking as
  // `session`'s user. With `showPages` each page joins the list as it arrives and `shown` is
  // called after it (a listing taken again after a change starts the list again); otherwise
  // the list is replaced once the whole listing is in, and left as it was on a failure.
  // Whether the service answers pages is taken into `model`. False with `result` set as a
  // request's failure.
  bool Load(const ClientSession& session, ClientModel& model, int32_t queueId, bool showPages,
            const std::function<void()>& shown, TRequestResult& result);

 signals:
  void busyChanged(bool busy);

 private:
  // One page as it came: the tasks it added to the worker's list, taken out of it.
  struct Page {
    bool restart = false;
    TOLinkedList<ClientTask> tasks;
  };
  // On the user-interface thread.
  void Receive(const std::shared_ptr<Page>& page);
  // Moves `tasks` into the queue's list.
  static void Append(ClientQueue& queue, TOLinkedList<ClientTask>& tasks);

  RequestPoster post_;
  int32_t page_size_ = 2000;
  bool busy_ = false;
  // The load under way: where its pages go.
  ClientModel* model_ = nullptr;
  int32_t queue_id_ = 0;
  bool show_pages_ = false;
  std::function<void()> shown_;
  TOLinkedList<ClientTask> pending_;
};

}  // namespace selvane::rqm
