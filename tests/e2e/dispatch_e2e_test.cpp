// End-to-end tests of immediate dispatch: the real daemon with a base scan and queue polling
// interval of 600 seconds, so that only the events (a run ended, a task added, a trigger time
// reached) can explain a start within seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/date_routines.h"
#include "core/selvane_scheduler.h"
#include "support/await_lines.h"
#include "support/daemon_process.h"
#include "support/eventually.h"
#include "support/log_lines.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DaemonProcess;
using testing::Post;
using testing::ReadReply;
using testing::RequestHeader;
namespace kind = protocol::format::kind;

constexpr int32_t kLongInterval = 600;

class DispatchTest : public ::testing::Test {
 protected:
  // A store with a user, `queues` Ready queues, "MaxExecs" `maxExecs` and `tasks` tasks on
  // queue 1, each appending its number to "out.txt".
  void MakeStore(int queues, int32_t maxExecs, int tasks) {
    std::filesystem::create_directories(folder_.File("tasks"));
    std::ofstream(folder_.File("tasks/append.bat")) << "sleep \"$2\"\necho \"$1\" >> \"$3\"\n";
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(true);
    TOVNQueueManager& manager = cfg.QueueManager();
    ASSERT_TRUE(manager.SetDefaultTaskFolder(folder_.File("tasks")));
    ASSERT_TRUE(manager.SetStartDelay(1));
    ASSERT_TRUE(manager.SetBaseScan(kLongInterval));
    ASSERT_TRUE(manager.SetMaxExecs(maxExecs));
    for (int q = 0; q < queues; ++q) {
      ASSERT_TRUE(manager.AddQueue());
      manager.SelectedQueue()->SetStatus(queue_status::kReady);
      ASSERT_TRUE(manager.SelectedQueue()->SetPollSeconds(kLongInterval));
    }
    ASSERT_TRUE(cfg.AccessRights().AddUser("ann", "Ann Admin", 'A', false, false, "password1"));
    for (int i = 1; i <= tasks; ++i) {
      TaskSubmission s;
      s.queueId = 1;
      s.title = "Append " + std::to_string(i);
      s.command = "append.bat";
      s.params = Params("q1-" + std::to_string(i), "0");
      s.subUser = "ann";
      s.subIPV4 = "127.0.0.1";
      ASSERT_TRUE(manager.AddTask(s)) << manager.ResultText();
    }
    cfg.Save(true);
  }

  std::string Params(const std::string& mark, const std::string& sleep) {
    return mark + " " + sleep + " \"" + folder_.File("out.txt") + "\"";
  }

  // Starts the daemon and waits until its start-up delay is over.
  std::unique_ptr<DaemonProcess> Start(std::vector<std::string> extra = {}) {
    auto daemon = std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path(), extra);
    EXPECT_TRUE(daemon->Listening()) << daemon->Output();
    AwaitPolling();
    return daemon;
  }

  void AwaitPolling() {
    ++pollings_;
    testing::Eventually(
        [&] {
          return testing::CountLoggedEvents(folder_.Path(),
                                            "Startup Delay Expired - Polling Begins") >= pollings_;
        },
        10s);
  }

  // Adds a Ready task of priority 5 on `queue` over HTTP; true when the daemon said so.
  bool AddTask(int port, int32_t queue, const std::string& params, int32_t trigDate = 0,
               int32_t trigTime = 0) {
    protocol::ATRB task;
    task.queue_number = queue;
    task.status = task_status::kReady;
    task.priority = 5;
    task.trigger_date = trigDate;
    task.trigger_time = trigTime;
    task.texts.title = "Added";
    task.texts.command = "append.bat";
    task.texts.parameters = params;
    task.texts.week_mask = "0";
    task.texts.month_mask = "0,0,0,0";
    protocol::BlockWriter writer;
    if (!writer.Write(RequestHeader("ann", "password1", kind::kAddNew, 3)) || !writer.Write(task)) {
      return false;
    }
    writer.Write(protocol::kTerminator);
    const testing::HttpResult added = Post(port, protocol::EncipherMessage(writer.Body()));
    return added.status == 200 &&
           ReadReply(added.body).header.status_text == "Add New Operation Successful";
  }

  // The lines of "out.txt" once it has `count` of them, or what it has after `limit`.
  std::vector<std::string> AwaitLines(std::size_t count, std::chrono::milliseconds limit) {
    return testing::AwaitLines(folder_.File("out.txt"), count, limit, 5ms);
  }

  testing::ScopedTempFolder folder_;
  int pollings_ = 0;
};

TEST_F(DispatchTest, AddedDueTaskStartsWithinASecond) {
  MakeStore(1, 1, 0);
  auto daemon = Start();
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("added", "0")));
  const auto added = Clock::now();
  EXPECT_EQ(AwaitLines(1, 5s).size(), 1u) << daemon->Output();
  EXPECT_LT(Clock::now() - added, 1s);
}

TEST_F(DispatchTest, ChainOfTwentyShortTasksCompletesWithinSeconds) {
  MakeStore(1, 1, 20);
  auto daemon = Start();
  const auto began = Clock::now();
  const std::vector<std::string> lines = AwaitLines(20, 10s);
  EXPECT_LT(Clock::now() - began, 4s);
  ASSERT_EQ(lines.size(), 20u) << daemon->Output();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[i], "q1-" + std::to_string(i + 1));
  // Each completion was saved: the stopped daemon's store has them all.
  daemon->Signal(SIGTERM);
  ASSERT_EQ(daemon->Wait(), 0);
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  const TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  for (int32_t i = 0; i < queue.Tasks().Count(); ++i) {
    EXPECT_EQ(queue.Tasks().DataAt(i)->task->Status.Value, task_status::kCompleted);
  }
}

TEST_F(DispatchTest, MaxExecsSlotGoesToTheWaitingQueueWhenARunEnds) {
  MakeStore(2, 1, 0);
  auto daemon = Start();
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("first", "0.5")));
  ASSERT_TRUE(AddTask(daemon->Port(), 2, Params("second", "0")));
  const auto added = Clock::now();
  const std::vector<std::string> lines = AwaitLines(2, 5s);
  EXPECT_LT(Clock::now() - added, 1500ms);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"})) << daemon->Output();
}

// A trigger time `ahead` from now, as the daemon's clock reads it.
PackedDateTime Ahead(int32_t seconds) {
  const PackedDateTime now = NowPackedDateTime();
  return AddSeconds(now.date, now.time, seconds);
}

TEST_F(DispatchTest, TriggerTimeAheadStartsOnTime) {
  MakeStore(1, 1, 0);
  auto daemon = Start();
  const auto added = Clock::now();
  const PackedDateTime at = Ahead(2);
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("timed", "0"), at.date, at.time));
  EXPECT_TRUE(AwaitLines(1, 1800ms).empty());
  EXPECT_EQ(AwaitLines(1, 5s).size(), 1u) << daemon->Output();
  EXPECT_LT(Clock::now() - added, 3s);
}

TEST_F(DispatchTest, SuspendedServiceStartsNothingUntilItContinues) {
  MakeStore(1, 1, 0);
  auto daemon = Start();
  const PackedDateTime at = Ahead(1);
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("timed", "0"), at.date, at.time));
  daemon->Signal(SIGUSR1);
  EXPECT_TRUE(AwaitLines(1, 2500ms).empty());
  daemon->Signal(SIGUSR2);
  AwaitPolling();
  EXPECT_EQ(AwaitLines(1, 2s).size(), 1u) << daemon->Output();
}

TEST_F(DispatchTest, ImmediateDispatchOffWaitsForTheBaseScan) {
  MakeStore(1, 1, 0);
  std::ofstream(folder_.File("SelvaneSchedSrv.conf")) << "ImmediateDispatch = Off\n";
  auto daemon = Start();
  ASSERT_TRUE(AddTask(daemon->Port(), 1, Params("added", "0")));
  EXPECT_TRUE(AwaitLines(1, 2s).empty());
}

}  // namespace
}  // namespace selvane
