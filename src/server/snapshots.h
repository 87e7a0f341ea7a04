#pragma once
// The snapshot lists from which synchronization requests are answered: flat copies of the
// queues, the users and one queue's tasks, kept between requests and rebuilt by the requests
// that need them. Each record carries the reply block it feeds and a sent flag for the
// not-yet-sent rule. Used by the request handler only, one request at a time.

#include <cstdint>
#include <string>

#include "common/linked_list.h"
#include "model/access_rights.h"
#include "model/queue_manager.h"
#include "protocol/message_blocks.h"

namespace selvane {

struct QueueSnapshot {
  protocol::SQRB block;
  bool sent = false;
};

struct UserSnapshot {
  protocol::SURB block;
  bool sent = false;
};

struct TaskSnapshot {
  protocol::STRB block;
  bool sent = false;
  bool purged = false;
};

using QueueSnapshotList = TOLinkedList<QueueSnapshot>;
using UserSnapshotList = TOLinkedList<UserSnapshot>;
using TaskSnapshotList = TOLinkedList<TaskSnapshot>;

// The keys: queue and user numbers in 5 digits, task numbers in 8.
std::string QueueSnapshotKey(int32_t number);
std::string TaskSnapshotKey(int32_t number);

void RebuildQueueSnapshot(TOVNQueueManager& manager, QueueSnapshotList& list);
void RebuildUserSnapshot(TOVNAccessRights& rights, UserSnapshotList& list);
// The tasks of queue `queueNumber`; false (the list emptied) when there is no such queue.
bool RebuildTaskSnapshot(TOVNQueueManager& manager, int32_t queueNumber, TaskSnapshotList& list);

// The STRB of a task, texts included.
protocol::STRB TaskBlock(const TOVNTaskDetails& task);

}  // namespace selvane
