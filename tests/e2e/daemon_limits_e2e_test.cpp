// End-to-end tests of how SelvaneSchedSrv holds up against hostile or broken clients: malformed
// HTTP, connection floods with few file descriptors, and a bounded load of many clients. The
// real daemon on 127.0.0.1, a temporary data folder, real sockets.

#include <sys/resource.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "core/selvane_scheduler.h"
#include "support/daemon_process.h"
#include "support/eventually.h"
#include "support/log_lines.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using namespace std::chrono_literals;
using testing::ConnectLoopback;
using testing::DaemonProcess;
using testing::HeaderOnlyRequest;
using testing::Post;
using testing::ReadReply;
using testing::ReceiveFor;
using testing::RequestHeader;
namespace kind = protocol::format::kind;

// The daemon's peak resident memory in KiB.
long PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

// How many of the connections `fds` the daemon has closed: end of file waits on them.
int ClosedByTheDaemon(const std::vector<int>& fds) {
  int closed = 0;
  for (int fd : fds) {
    char byte = 0;
    closed += ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  return closed;
}

class DaemonLimitsTest : public ::testing::Test {
 protected:
  // A store with the administrator ann and one Held queue (nothing runs).
  void MakeStore() {
    std::filesystem::create_directories(folder_.File("tasks"));
    std::ofstream(folder_.File("tasks/job.bat")) << "exit 0\n";
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(true);
    TOVNQueueManager& manager = cfg.QueueManager();
    ASSERT_TRUE(manager.SetDefaultTaskFolder(folder_.File("tasks")));
    ASSERT_TRUE(manager.AddQueue());
    manager.SelectedQueue()->SetStatus(queue_status::kHeld);
    ASSERT_TRUE(cfg.AccessRights().AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false,
                                           false, "password1"));
    cfg.Save(true);
  }

  std::unique_ptr<DaemonProcess> Start() {
    auto daemon = std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path());
    EXPECT_TRUE(daemon->Listening()) << daemon->Output();
    return daemon;
  }

  static std::string LogonRequest() {
    return HeaderOnlyRequest(RequestHeader("ann", "password1", kind::kLogon, 0));
  }

  static std::string AddTaskRequest(int32_t number) {
    return testing::AddHeldTaskRequest("ann", "password1", 1, "Load " + std::to_string(number),
                                       "job.bat");
  }

  // The time a logon takes to be answered; the best of three, as the machine may be busy.
  static std::chrono::milliseconds LogonTime(int port) {
    auto best = std::chrono::milliseconds::max();
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const testing::HttpResult result = Post(port, LogonRequest());
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      if (result.status == 200 && ReadReply(result.body).header.status_code == 200) {
        best = std::min(best, took);
      }
    }
    return best;
  }

  testing::ScopedTempFolder folder_;
};

TEST_F(DaemonLimitsTest, MalformedHttpIsAnswered400AndClosed) {
  MakeStore();
  auto daemon = Start();
  const std::string tail = "Host: x\r\nContent-Length: 3\r\n\r\nabc";
  const struct {
    const char* name;
    std::string request;
  } cases[] = {
      {"bad version", "POST / HTTP/7.3\r\n" + tail},
      {"NUL in a header", std::string("POST / HTTP/1.1\r\nX-Bad: a") + '\0' + "b\r\n" + tail},
      {"bare line feeds", "POST / HTTP/1.1\nHost: x\nContent-Length: 3\n\nabc"},
      {"bad Content-Length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3x\r\n\r\nabc"},
      {"header of 20 KB", "POST / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::HttpResult result = testing::SendRaw(daemon->Port(), {c.request});
    EXPECT_EQ(result.status, 400) << result.statusLine;
  }
  EXPECT_EQ(ReadReply(Post(daemon->Port(), LogonRequest()).body).header.status_code, 200);
}

TEST_F(DaemonLimitsTest, PlainNotFoundAnswersCarryNoReasonPhrase) {
  MakeStore();
  auto daemon = Start();
  const testing::HttpResult shortBody = Post(daemon->Port(), "too short");
  EXPECT_EQ(shortBody.statusLine, "HTTP/1.0 404 ");
  EXPECT_EQ(shortBody.body, "Invalid Message Content");
  const testing::HttpResult get =
      testing::SendRaw(daemon->Port(), {"GET / HTTP/1.0\r\nHost: x\r\n\r\n"});
  EXPECT_EQ(get.statusLine, "HTTP/1.0 404 ");
  const testing::HttpResult ok = Post(daemon->Port(), LogonRequest());
  EXPECT_EQ(ok.statusLine, "HTTP/1.0 200 OK");
}

TEST_F(DaemonLimitsTest, ExpectContinueIsAnsweredAtOnce) {
  MakeStore();
  auto daemon = Start();
  const std::string body = LogonRequest();
  const int fd = ConnectLoopback(daemon->Port());
  ASSERT_GE(fd, 0);
  const std::string head =
      "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: 100-continue\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  // A client waits about a second for the interim answer before it sends the body anyway.
  EXPECT_EQ(ReceiveFor(fd, 900ms), "HTTP/1.1 100 Continue\r\n\r\n");
  ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
  const std::string answer = ReceiveFor(fd, 2000ms);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 80);
}

TEST_F(DaemonLimitsTest, OversizedChunkedBodyIsLoggedWithTheSizeItAnnounced) {
  MakeStore();
  auto daemon = Start();
  const std::string request =
      "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n100\r\n" +
      std::string(256, 'x') + "\r\n11000\r\n" + std::string(1000, 'y');
  EXPECT_EQ(testing::SendRaw(daemon->Port(), {request}).status, 413);
  EXPECT_EQ(testing::CountLoggedEvents(folder_.Path(),
                                       "Oversized HTTP Message Content (69888 bytes) Refused"),
            1);
}

TEST_F(DaemonLimitsTest, ValidRequestsAreAnsweredWhileIdleConnectionsExceedTheCap) {
  // With the cap below the file limit the cap closes the connection idle longest; with the cap
  // above it, accepting fails for want of descriptors and must neither spin nor starve.
  const struct {
    const char* name;
    int maxConnections;
  } cases[] = {{"cap below the file limit", 16}, {"cap above the file limit", 256}};
  constexpr rlim_t kFileLimit = 64;
  constexpr int kIdle = 150;
  MakeStore();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers test memory through a pipe: without a free descriptor they report faults
    // that are not there.
    if (static_cast<rlim_t>(c.maxConnections) > kFileLimit) continue;
#endif
    std::ofstream(folder_.File("SelvaneSchedSrv.conf"))
        << "MaxConnections = " << c.maxConnections << "\n";
    auto daemon = Start();
    const rlimit limit{kFileLimit, kFileLimit};
    ASSERT_EQ(::prlimit(daemon->Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) idle.push_back(ConnectLoopback(daemon->Port()));
    // Every one accepted: it keeps at most the cap, or what the file limit leaves it.
    const int kept = std::min<int>(c.maxConnections, static_cast<int>(kFileLimit));
    EXPECT_TRUE(testing::Eventually([&] { return ClosedByTheDaemon(idle) >= kIdle - kept; }, 10s));
    EXPECT_LE(LogonTime(daemon->Port()), 1000ms);
    for (int fd : idle) ::close(fd);
    daemon->Signal(SIGTERM);
    EXPECT_EQ(daemon->Wait(), 0);
  }
}

// Clients that ask for a queue's whole task list (about 13 MB each) and never read the answer
// cannot pin the daemon's memory: once the answers waiting for their clients hold 64 MiB, the
// next is refused as busy (and not built further than the room left), and a logon is still
// answered at once.
TEST_F(DaemonLimitsTest, UnreadAnswersCannotPinTheDaemonsMemory) {
  constexpr int kTasks = 14000;
  // Below the daemon's default cap of 256 connections, with room for the logon; fewer under the
  // address sanitizer, which makes each listing several times slower to build.
#ifdef __SANITIZE_ADDRESS__
  constexpr int kReaders = 20;
#else
  constexpr int kReaders = 200;
#endif
  MakeStore();
  {
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(false);
    TOVNQueueManager& manager = cfg.QueueManager();
    for (int32_t i = 1; i <= kTasks; ++i) {
      TaskSubmission s;
      s.queueId = 1;
      s.title = std::string(30, 't');
      s.command = "job.bat";
      s.params = std::string(255, 'p');
      s.trigPath = "/" + std::string(254, 'q');
      s.status = task_status::kHeld;
      s.subUser = std::string(16, 'u');
      s.subIPV4 = "192.168.100.200";
      ASSERT_TRUE(manager.AddTask(s)) << manager.ResultText();
    }
    cfg.Save(true);
  }
  auto daemon = Start();
  const int port = daemon->Port();
  const long before = PeakResidentKiB(daemon->Pid());
  const std::string request = testing::SynchTasksRequest("ann", "password1", 1);
  std::vector<int> readers;
  for (int i = 0; i < kReaders; ++i) {
    const int fd = ConnectLoopback(port);
    // A small window, so that the kernel takes little of the answer off the daemon's hands.
    const int window = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    const std::string sent = testing::PostHead(request.size()) + request;
    ::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
    readers.push_back(fd);
  }
  // Every request handled: the logon after them is answered in order.
  const auto logon = LogonTime(port);
  EXPECT_LT(logon, 2000ms);
  const long growth = PeakResidentKiB(daemon->Pid()) - before;
  std::cout << "[ figures  ] " << kReaders << " unread answers: peak resident memory grew by "
            << growth / 1024 << " MiB; a logon then took " << logon.count() << " ms\n";
#ifndef __SANITIZE_ADDRESS__
  // (The address sanitizer keeps freed memory in quarantine: the refused replies stay resident.)
  EXPECT_LT(growth, 128 * 1024) << "KiB";
#endif
  // The last reader was told to come back later.
  const testing::HttpResult last = [&] {
    const int fd = readers.back();
    readers.pop_back();
    const std::string answer = testing::ReceiveFor(fd, 10s);
    ::close(fd);
    testing::HttpResult result;
    const auto headEnd = answer.find("\r\n\r\n");
    if (headEnd != std::string::npos) result.body = answer.substr(headEnd + 4);
    return result;
  }();
  EXPECT_EQ(ReadReply(last.body).header.status_text, "Server Busy - Try Again");
  for (int fd : readers) ::close(fd);
}

// Eight clients add tasks at once, so that their changes share saves, and the daemon is killed
// while they do: every task whose add was acknowledged is stored afterwards, none twice.
TEST_F(DaemonLimitsTest, ConcurrentAddsSurviveAKillWithEveryAcknowledgedTask) {
  constexpr int kClients = 8;
  MakeStore();
  auto daemon = Start();
  const int port = daemon->Port();
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::mutex merge;
  std::vector<std::string> acknowledged;
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&] {
      while (!stop) {
        const int n = next++;
        const testing::HttpResult result = Post(port, AddTaskRequest(n));
        if (result.status != 200) continue;  // the daemon is gone: the add was not acknowledged
        if (ReadReply(result.body).header.status_code == 200) {
          const std::lock_guard lock(merge);
          acknowledged.push_back("Load " + std::to_string(n));
        }
      }
    });
  }
  EXPECT_TRUE(testing::Eventually(
      [&] {
        const std::lock_guard lock(merge);
        return acknowledged.size() >= 300;
      },
      60s));
  daemon->Signal(SIGKILL);
  daemon->Wait();
  stop = true;
  for (std::thread& client : clients) client.join();

  TOVNSelvaneScheduler check(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
  ASSERT_NO_THROW(check.Activate(false));
  std::vector<std::string> stored;
  for (const QueueTaskEntry& entry : check.QueueManager().QueueAt(1)->Tasks().Values()) {
    stored.push_back(entry.task->Title.Value.str());
  }
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(std::adjacent_find(stored.begin(), stored.end()), stored.end()) << "a task twice";
  for (const std::string& title : acknowledged) {
    EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), title)) << title << " lost";
  }
  std::cout << "[ figures  ] " << acknowledged.size() << " acknowledged, " << stored.size()
            << " stored\n";
}

TEST_F(DaemonLimitsTest, ManyClientsAndIdleConnectionsLoseNoRequestAndNoTask) {
  // 50 clients send 2,000 requests, a third of them malformed, while 300 idle connections are
  // held open (more than the default cap of 256, so the idlest are closed).
  constexpr int kClients = 50;
  constexpr int kRequests = 2000;
  constexpr int kIdle = 300;
  // The daemon needs about 11 MB here; under the address sanitizer about 370 MB, as it keeps
  // up to 256 MB of freed memory in quarantine besides its shadow memory.
#ifdef __SANITIZE_ADDRESS__
  constexpr long kMemoryBoundKiB = 768 * 1024;
#else
  constexpr long kMemoryBoundKiB = 48 * 1024;
#endif
  MakeStore();
  auto daemon = Start();
  const int port = daemon->Port();
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) idle.push_back(ConnectLoopback(port));

  std::atomic<int> next{0};
  std::atomic<int> valid{0};
  std::atomic<int> answered{0};
  std::atomic<int> unanswered{0};
  std::atomic<int> added{0};
  const std::string logon = LogonRequest();
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&] {
      for (int n = next++; n < kRequests; n = next++) {
        switch (n % 6) {
          case 0:  // malformed HTTP
            testing::SendRaw(port, {"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n"});
            break;
          case 1:  // too short to be a message
            Post(port, "short");
            break;
          case 2: {
            ++valid;
            const testing::HttpResult result = Post(port, AddTaskRequest(n));
            if (result.status == 200 && ReadReply(result.body).header.status_code == 200) {
              ++added;
              ++answered;
            } else {
              ++unanswered;
            }
            break;
          }
          default: {
            ++valid;
            const testing::HttpResult result = Post(port, logon);
            if (result.status == 200 && ReadReply(result.body).header.status_code == 200) {
              ++answered;
            } else {
              ++unanswered;
            }
          }
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  for (int fd : idle) ::close(fd);
  EXPECT_EQ(unanswered.load(), 0);
  EXPECT_EQ(answered.load(), valid.load());
  const long peak = PeakResidentKiB(daemon->Pid());
  EXPECT_LT(peak, kMemoryBoundKiB) << "peak resident memory " << peak << " KiB";
  std::cout << "[ figures  ] daemon peak resident memory " << peak << " KiB\n";

  daemon->Signal(SIGTERM);
  ASSERT_EQ(daemon->Wait(), 0);
  TOVNSelvaneScheduler check(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
  ASSERT_NO_THROW(check.Activate(false));
  EXPECT_EQ(check.QueueManager().QueueAt(1)->TaskCount(), added.load());
}

}  // namespace
}  // namespace selvane
