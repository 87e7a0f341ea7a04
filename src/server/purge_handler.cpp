// The manual purge request of the request handler.

#include <sstream>
#include <utility>
#include <vector>

#include "model/purging.h"
#include "protocol/protocol_format.h"
#include "server/request_events.h"
#include "server/request_handling.h"

namespace selvane {
namespace {

namespace status = request_status;
namespace f = protocol::format;
namespace code = protocol::format::reply_code;
using namespace request_events;

// Purges by hand and keeps what it takes to put back each task it purged: the save drops the
// purged tasks from their queues, so they are put back from their documents.
void KeepPurgedTasks(TOVNQueueManager& manager, const TOVNLogContext& context, ChangeUndo& undo) {
  // Records each queue entry not yet marked purged, so that after ManualPurge the entries this
  // purge marked can be told apart from ones purged before.
  std::vector<std::pair<TOVNQueueDetails*, int32_t>> kept;
  for (TOVNQueueDetails& queue : manager.Queues()) {
    for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
      if (!entry.purged) kept.emplace_back(&queue, entry.taskId);
    }
  }
  ManualPurge(manager, context);
  for (const auto& [queue, id] : kept) {
    const QueueTaskEntry* purged = queue->FindEntry(id);
    // Only entries this call marked get an undo step; entries that are gone or still unpurged are
    // skipped.
    if (purged == nullptr || !purged->purged) continue;
    // The task's document is written now, while the task still exists, because the save drops
    // purged tasks from their queues.
    std::ostringstream document;
    purged->task->SaveToStream(document);
    const int32_t queueId = queue->QueueId.Value;
    // The queue is captured by id and looked up again when the step runs.
    undo.Add([&manager, queueId, taskId = id, text = document.str()] {
      TOVNQueueDetails* owner = manager.FindQueue(queueId);
      if (owner == nullptr) return;
      // While the entry is still there, unmarking it is enough; once a save has dropped it, the
      // task is rebuilt from the kept document.
      if (QueueTaskEntry* entry = owner->FindEntry(taskId)) {
        owner->UnmarkPurged(*entry);
        return;
      }
      std::istringstream in(text);
      owner->RestoreTask(taskId, in);
    });
  }
}

}  // namespace

bool TRequestHandler::HandlePurge(RequestState& state, protocol::BlockReader& request,
                                  protocol::BlockWriter& reply) {
  protocol::NMB block;
  if (!StartRequest(
          state,
          {status::kPurgeFailed, "Invalid Purge Request", events::requests::kPurgeRequest, false},
          request, block)) {
    return false;
  }
  // Returning false makes DispatchChange take back the ids it kept.
  if (!state.user.HasRight(right_name::kPurgeTasks)) {
    (void)reply.Write(code::kPurgeRefused, protocol::URRB{0, 0, std::string(kNoUpdateRight)});
    return false;
  }
  // CommitPending runs these undo steps, last first, if the group's save fails.
  KeepPurgedTasks(app_.QueueManager(), state.ChangeLog(), state.undo);
  reply.Write(protocol::NMB{f::kind::kPurge, code::kPurgeDone, 0});
  reply.Write(protocol::kTerminator);
  LogEvent(state.ChangeLog(), events::requests::kPurgeDone);
  state.SetStatus(status::kSuccess, "Purge Operation Successful");
  return true;
}

}  // namespace selvane
