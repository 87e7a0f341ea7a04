// How long one synchronization request holds the daemon's event loop on the largest store it
// supports, ten queues of 10,000 tasks, beside enciphering that request's reply alone (the
// least any answer of that size costs). Requests, each handled in full by the request handler:
//   - one queue with all its tasks (what a client asks when it first shows a queue);
//   - the costliest request the bounds still accept: the queue manager, every queue, the tasks
//     of one queue, 4,000 single tasks, every command list and every user, in 64 KiB;
//   - 4,080 times the tasks of one queue, refused at the second.
//
//   build/bench/synch_request_bench [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/selvane_scheduler.h"
#include "protocol/message_envelope.h"
#include "server/request_handling.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace {

using namespace selvane;
using selvane::bench::Milliseconds;
using SteadyClock = selvane::bench::Clock;
namespace target = protocol::format::target;

constexpr int32_t kTasksPerQueue = 10000;

struct Request {
  const char* name;
  std::string body;
};

std::string SynchRequest(const std::vector<std::pair<uint16_t, int32_t>>& asks) {
  protocol::BlockWriter writer;
  (void)writer.Write(
      selvane::testing::RequestHeader("ann", "password1", protocol::format::kind::kSynch, 1));
  for (const auto& [what, object] : asks) writer.Write(what, protocol::SRM{object, 0});
  writer.Write(protocol::kTerminator);
  return protocol::EncipherMessage(writer.Body());
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  selvane::testing::ScopedTempFolder folder;
  std::filesystem::create_directories(folder.File("tasks"));
  std::ofstream(folder.File("tasks/run.bat")) << "exit 0\n";
  TOVNSelvaneScheduler app(TOVNSelvaneScheduler::Program::kService, folder.Path());
  app.Activate(true);
  TOVNQueueManager& manager = app.QueueManager();
  manager.SetDefaultTaskFolder(folder.File("tasks"));
  app.AccessRights().AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false, false,
                             "password1");
  for (int32_t q = 1; q <= TOVNQueueManager::kMaxQueues; ++q) {
    manager.AddQueue();
    for (int32_t i = 0; i < kTasksPerQueue; ++i) {
      TaskSubmission s;
      s.queueId = q;
      s.title = "Stored task number " + std::to_string(i);
      s.command = "run.bat";
      s.params = "--verbose --input=/srv/data/file" + std::to_string(i);
      s.subUser = "ann";
      s.subIPV4 = "127.0.0.1";
      if (!manager.AddTask(s)) {
        std::fprintf(stderr, "cannot add a task: %s\n", manager.ResultText().c_str());
        return 1;
      }
    }
  }
  TRequestHandler handler(app, MonitorSettings{});

  std::vector<std::pair<uint16_t, int32_t>> costliest = {{target::kSyncQueueManager, 0},
                                                         {target::kSyncQueue, 0}};
  costliest.push_back({target::kSyncQueueTasks, 1});
  for (int32_t q = 1; q <= TOVNQueueManager::kMaxQueues; ++q) {
    costliest.push_back({target::kSyncCommandList, q});
  }
  for (int32_t id = 1; id <= 4000; ++id) costliest.push_back({target::kSyncTask, id});
  costliest.push_back({target::kSyncTask, 0});
  costliest.push_back({target::kSyncUser, 0});
  const Request requests[] = {
      {"one queue of 10,000 tasks", SynchRequest({{target::kSyncQueueManager, 0},
                                                  {target::kSyncQueue, 0},
                                                  {target::kSyncQueueTasks, 1},
                                                  {target::kSyncTask, 0}})},
      {"costliest accepted request", SynchRequest(costliest)},
      {"4,080 times one queue's tasks",
       SynchRequest(std::vector<std::pair<uint16_t, int32_t>>(4080, {target::kSyncQueueTasks, 1}))},
  };

  std::printf("%-32s %10s %12s %14s %8s\n", "request", "body (B)", "reply (B)", "handler (ms)",
              "ratio");
  for (const Request& request : requests) {
    double handled = 1e300;
    double enciphered = 1e300;
    std::size_t replySize = 0;
    for (int r = 0; r < repetitions; ++r) {
      const auto start = SteadyClock::now();
      const std::optional<HttpAnswer> answer =
          handler.ProcessPostedRequest(request.body, "127.0.0.1", "x");
      handled = std::min(handled, Milliseconds(SteadyClock::now() - start));
      if (!answer) return 1;
      replySize = answer->body.size();
      const std::string plain = protocol::DecipherMessage(answer->body).plain;
      const auto again = SteadyClock::now();
      const std::string wire = protocol::EncipherMessage(plain);
      enciphered = std::min(enciphered, Milliseconds(SteadyClock::now() - again));
    }
    std::printf("%-32s %10zu %12zu %14.1f %8.1f\n", request.name, request.body.size(), replySize,
                handled, handled / enciphered);
  }
  std::printf("(best of %d; ratio: handler time over enciphering the reply alone)\n", repetitions);
  return 0;
}
