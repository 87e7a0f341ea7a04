// End-to-end tests of SelvaneSchedSrv: the real daemon on 127.0.0.1, a temporary data folder,
// real HTTP.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/selvane_scheduler.h"
#include "support/daemon_process.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using namespace std::chrono_literals;
using testing::DaemonProcess;
using testing::HeaderOnlyRequest;
using testing::Post;
using testing::ReadReply;
using testing::RequestHeader;
namespace kind = protocol::format::kind;

class DaemonTest : public ::testing::Test {
 protected:
  // A store with a user, a Ready queue (optionally with a task that writes a file) and the
  // shortest start-up delay and scan interval.
  void MakeStore(bool withTask) {
    std::filesystem::create_directories(folder_.File("tasks"));
    std::ofstream(folder_.File("tasks/touch.bat")) << "echo ran > \"$1\"\n";
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(true);
    TOVNQueueManager& manager = cfg.QueueManager();
    ASSERT_TRUE(manager.SetDefaultTaskFolder(folder_.File("tasks")));
    ASSERT_TRUE(manager.SetStartDelay(1));
    ASSERT_TRUE(manager.SetBaseScan(5));
    ASSERT_TRUE(manager.AddQueue());
    manager.SelectedQueue()->SetStatus(queue_status::kReady);
    manager.SelectedQueue()->SetPollSeconds(5);
    ASSERT_TRUE(cfg.AccessRights().AddUser("ann", "Ann Admin", 'A', false, false, "password1"));
    if (withTask) {
      TaskSubmission s;
      s.queueId = 1;
      s.title = "Touch a file";
      s.command = "touch.bat";
      s.params = "\"" + folder_.File("ran.txt") + "\"";
      s.subUser = "ann";
      s.subIPV4 = "127.0.0.1";
      ASSERT_TRUE(manager.AddTask(s)) << manager.ResultText();
    }
    cfg.Save(true);
  }

  std::unique_ptr<DaemonProcess> Start() {
    auto daemon = std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path());
    EXPECT_TRUE(daemon->Listening()) << daemon->Output();
    return daemon;
  }

  int32_t LogonStatus(int port) {
    const testing::HttpResult result =
        Post(port, HeaderOnlyRequest(RequestHeader("ann", "password1", kind::kLogon, 0)));
    EXPECT_EQ(result.status, 200) << result.statusLine;
    return ReadReply(result.body).header.status_code;
  }

  testing::ScopedTempFolder folder_;
};

TEST_F(DaemonTest, LogonOverHttp) {
  MakeStore(false);
  auto daemon = Start();
  EXPECT_EQ(LogonStatus(daemon->Port()), 200);
  // A short body is answered in plain text.
  const testing::HttpResult shortBody = Post(daemon->Port(), "too short");
  EXPECT_EQ(shortBody.status, 404);
  EXPECT_EQ(shortBody.body, "Invalid Message Content");
  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait(), 0);
}

TEST_F(DaemonTest, BodyInPiecesIsHandedOverOnce) {
  MakeStore(false);
  auto daemon = Start();
  const std::string body = HeaderOnlyRequest(RequestHeader("ann", "password1", kind::kLogon, 0));
  const std::vector<std::string> pieces = {testing::PostHead(body.size()), body.substr(0, 10),
                                           body.substr(10, 100), body.substr(110)};
  const testing::HttpResult result = testing::SendRaw(daemon->Port(), pieces, 50ms);
  ASSERT_EQ(result.status, 200);
  EXPECT_EQ(ReadReply(result.body).header.status_text, "Successful Login");
}

TEST_F(DaemonTest, OversizedBodyIs413AndClosed) {
  MakeStore(false);
  auto daemon = Start();
  const testing::HttpResult result =
      testing::SendRaw(daemon->Port(), {testing::PostHead(65537) + std::string(1000, 'x')});
  EXPECT_EQ(result.status, 413);
  // The daemon still answers others.
  EXPECT_EQ(LogonStatus(daemon->Port()), 200);
}

TEST_F(DaemonTest, SecondDaemonOnTheSameFolderIsRefused) {
  MakeStore(false);
  auto daemon = Start();
  DaemonProcess second(SELVANE_DAEMON_PATH, folder_.Path(), {"--interactive"});
  EXPECT_FALSE(second.Listening());
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Output().find("*** Configuration File Is Locked - Please Retry Later ***"),
            std::string::npos)
      << second.Output();
}

TEST_F(DaemonTest, PauseContinueAndStop) {
  MakeStore(false);
  auto daemon = Start();
  const int port = daemon->Port();
  daemon->Signal(SIGUSR1);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(LogonStatus(port), 199);
  daemon->Signal(SIGUSR2);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(LogonStatus(port), 200);
  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait(), 0);
  // The store was saved and the lock given back: a new daemon starts.
  auto again = Start();
  EXPECT_EQ(LogonStatus(again->Port()), 200);
}

TEST_F(DaemonTest, StoredTaskRunsAfterTheStartDelay) {
  MakeStore(true);
  auto daemon = Start();
  const std::string ran = folder_.File("ran.txt");
  for (int i = 0; i < 200 && !std::filesystem::exists(ran); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(std::filesystem::exists(ran)) << daemon->Output();
  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait(), 0);
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  const TOVNTaskDetails& task = *service.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  EXPECT_NE(task.RunId.Value, 0);
}

}  // namespace
}  // namespace selvane
