// End-to-end tests of SelvaneSchedSrv: the real daemon on 127.0.0.1, a temporary data folder,
// real HTTP.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <variant>

#include "core/selvane_scheduler.h"
#include "crypto/md5_text.h"
#include "server/request_handling.h"
#include "service/metrics_server.h"
#include "support/blocked_store.h"
#include "support/daemon_process.h"
#include "support/daemon_store.h"
#include "support/eventually.h"
#include "support/log_lines.h"
#include "support/notify_socket.h"
#include "support/prometheus_text.h"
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
  // A store with a user, a Ready queue (optionally with a task that runs `command` with the
  // path of "ran.txt") and the shortest start-up delay and scan interval. "touch.bat" writes
  // "ran" into the file; "hold.bat" writes the descriptors it holds into it and its process
  // id into "ran.txt.pid", then sleeps a minute.
  void MakeStore(bool withTask, const std::string& command = "touch.bat") {
    testing::StorePlan plan;
    plan.taskFolder = folder_.File("tasks");
    plan.commandFiles = {
        {"touch.bat", "echo ran > \"$1\"\n"},
        {"hold.bat",
         "ls /proc/self/fd | tr '\\n' ' ' > \"$1\"\necho $$ > \"$1.pid\"\nexec sleep 60\n"}};
    plan.startDelay = 1;
    plan.baseScan = 5;
    plan.pollSeconds = 5;
    if (withTask) {
      TaskSubmission s;
      s.queueId = 1;
      s.title = "Touch a file";
      s.command = command;
      s.params = "\"" + folder_.File("ran.txt") + "\"";
      s.subUser = "ann";
      s.subIPV4 = "127.0.0.1";
      plan.tasks.push_back(s);
    }
    ASSERT_EQ(testing::MakeDaemonStore(folder_.Path(), plan), "");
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

  // The run status of the first task of queue 1, as a synchronization reports it; -1 (and a
  // failure) when the reply cannot be read.
  int32_t FirstTaskRunStatus(int port) {
    const std::vector<protocol::STRB> tasks =
        testing::ReadTaskBlocks(Post(port, testing::SynchTasksRequest("ann", "password1", 1)).body);
    return tasks.empty() ? -1 : tasks.front().run_status;
  }

  testing::ScopedTempFolder folder_;
};

TEST_F(DaemonTest, LogonOverHttp) {
  MakeStore(false);
  auto daemon = Start();
  EXPECT_EQ(LogonStatus(daemon->Port()), request_status::kSuccess);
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
  EXPECT_EQ(LogonStatus(daemon->Port()), request_status::kSuccess);
}

TEST_F(DaemonTest, KeyFilesOthersMayReadAreReportedOnStart) {
  const std::string keyFile = folder_.File("SelvaneScheduler.Key");
  const std::string runKeyFile = folder_.File("SelvaneSchedSrv.RunKey");
  std::ofstream(keyFile) << "a key of our own\n";
  std::ofstream(runKeyFile) << std::string(64, 'A');
  for (const std::string& file : {keyFile, runKeyFile}) {
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::others_read);
  }
  MakeStore(false);
  auto daemon = Start();
  for (const std::string& warning : {"Store Key File Is Open To Other Users - " + keyFile,
                                     "Run Token Key File Is Open To Other Users - " + runKeyFile,
                                     std::string("Tasks Run As The Service's User")}) {
    SCOPED_TRACE(warning);
    EXPECT_NE(daemon->Output().find(warning), std::string::npos) << daemon->Output();
    bool logged = false;
    for (const auto& event : testing::ReadLoggedEvents(folder_.Path())) {
      logged = logged || event.message.starts_with(warning);
    }
    EXPECT_TRUE(logged);
  }
}

TEST_F(DaemonTest, SecondDaemonOnTheSameFolderIsRefused) {
  MakeStore(false);
  auto daemon = Start();
  DaemonProcess second(SELVANE_DAEMON_PATH, folder_.Path());
  EXPECT_FALSE(second.Listening());
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Output().find("*** Configuration File Is Locked - Please Retry Later *** - "
                                 "Lock file held elsewhere: " +
                                 folder_.File("SelvaneSchedCfg.Lck")),
            std::string::npos)
      << second.Output();
}

TEST_F(DaemonTest, FailedStartSaysWhyOnStandardErrorAndInTheLog) {
  MakeStore(false);
  {
    // A start writes the start-up backup; then the store is damaged.
    auto daemon = Start();
    daemon->Signal(SIGTERM);
    EXPECT_EQ(daemon->Wait(), 0);
  }
  std::ofstream(folder_.File("SelvaneScheduler.SSA"), std::ios::trunc) << std::string(5000, 'x');
  DaemonProcess daemon(SELVANE_DAEMON_PATH, folder_.Path());
  EXPECT_FALSE(daemon.Listening());
  EXPECT_EQ(daemon.Wait(), 1);
  const std::string& output = daemon.Output();
  EXPECT_NE(output.find("(60) Failed SSA Initialization - Invalid Format"), std::string::npos)
      << output;
  EXPECT_NE(output.find("Backup files, newest first: \""), std::string::npos) << output;
  EXPECT_NE(output.find("\"" + folder_.File("SelvaneScheduler.SSA.0") + "\""), std::string::npos)
      << output;
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().number, 110);
  EXPECT_EQ(events.back().category, 2);
  EXPECT_EQ(events.back().severity, 19);
}

TEST_F(DaemonTest, ReadOnlyDataFolderIsNotCalledLocked) {
  const std::string data = folder_.File("readonly");
  std::filesystem::create_directory(data);
  testing::SmallTmpfs tmpfs(data, 1024 * 1024);
  if (!tmpfs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  ASSERT_TRUE(tmpfs.SetReadOnly(true));
  DaemonProcess daemon(SELVANE_DAEMON_PATH, data);
  EXPECT_FALSE(daemon.Listening());
  EXPECT_EQ(daemon.Wait(), 1);
  EXPECT_EQ(daemon.Output().find("Locked"), std::string::npos) << daemon.Output();
  EXPECT_NE(daemon.Output().find("Read-only file system"), std::string::npos) << daemon.Output();
}

TEST_F(DaemonTest, PauseContinueAndStop) {
  MakeStore(false);
  auto daemon = Start();
  const int port = daemon->Port();
  daemon->Signal(SIGUSR1);
  EXPECT_TRUE(
      testing::Eventually([&] { return LogonStatus(port) == request_status::kSuspended; }, 10s));
  daemon->Signal(SIGUSR2);
  EXPECT_TRUE(
      testing::Eventually([&] { return LogonStatus(port) == request_status::kSuccess; }, 10s));
  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait(), 0);
  // The store was saved and the lock given back: a new daemon starts.
  auto again = Start();
  EXPECT_EQ(LogonStatus(again->Port()), request_status::kSuccess);
}

// Under systemd (a notification socket of the test's own) the daemon says it is loading, then
// ready once its port accepts, pings the watchdog at half the interval asked for, reports a
// pause, a reload around the continue, and stopping on SIGTERM.
TEST_F(DaemonTest, SystemdHearsReadinessWatchdogReloadAndStopping) {
  MakeStore(false);
  testing::NotifySocket notify(folder_.File("notify"), 200ms);
  auto daemon = Start();
  std::string seen;
  ASSERT_TRUE(notify.WaitForLine("READY=1", 10s, seen)) << seen << daemon->Output();
  EXPECT_TRUE(testing::NotifySocket::HasLine(seen, "STATUS=Loading the store")) << seen;
  EXPECT_LT(seen.find("STATUS=Loading the store"), seen.find("READY=1")) << seen;
  // The ready notification names the port, which accepts by then.
  const std::string listening =
      "STATUS=Listening on 127.0.0.1:" + std::to_string(daemon->Port()) + "\n";
  EXPECT_NE(seen.find(listening), std::string::npos) << seen;
  const int connection = testing::ConnectLoopback(daemon->Port());
  EXPECT_GE(connection, 0);
  if (connection >= 0) ::close(connection);
  EXPECT_EQ(LogonStatus(daemon->Port()), request_status::kSuccess);

  // Every 100 ms: about ten in a second, at least a few on a loaded machine.
  const int pings = notify.CountLines("WATCHDOG=1", 1s);
  EXPECT_GE(pings, 4);
  EXPECT_LE(pings, 15);

  daemon->Signal(SIGUSR1);
  EXPECT_TRUE(notify.WaitForLine("STATUS=Suspended", 10s, seen)) << seen;
  daemon->Signal(SIGUSR2);
  EXPECT_TRUE(notify.WaitForLine("RELOADING=1", 10s, seen)) << seen;
  EXPECT_TRUE(notify.WaitForLine("READY=1", 10s, seen)) << seen;
  EXPECT_EQ(LogonStatus(daemon->Port()), request_status::kSuccess);
  // The watchdog went on while suspended and goes on after.
  EXPECT_GE(notify.CountLines("WATCHDOG=1", 500ms), 2);

  daemon->Signal(SIGTERM);
  EXPECT_TRUE(notify.WaitForLine("STOPPING=1", 10s, seen)) << seen;
  EXPECT_EQ(daemon->Wait(), 0);
}

// GET /metrics on the metrics port, as a scraper asks.
testing::HttpResult Scrape(int port, const std::string& path = "/metrics") {
  return testing::SendRaw(port, {"GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n"});
}

// The metrics port the daemon printed (right after its listening line); 0 when it printed none.
int MetricsPort(DaemonProcess& daemon) {
  const std::string marker = "metrics on 127.0.0.1:";
  std::size_t at = std::string::npos;
  testing::Eventually([&] { return (at = daemon.Output().find(marker)) != std::string::npos; }, 5s);
  return at == std::string::npos ? 0 : std::atoi(daemon.Output().c_str() + at + marker.size());
}

// A port that cannot be bound stops the start with a message naming the listener, its address
// and port and what to do; metrics served to every address start with a warning.
TEST_F(DaemonTest, ListenersSayWhatCannotBeBoundAndMetricsForEveryAddressAreWarnedOf) {
  MakeStore(true);
  // A port of the test's own, held while the daemon tries it.
  const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(held, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  struct Case {
    const char* name;
    std::string settings;
    std::vector<std::string> options;
    std::string expected;
    bool starts;
  };
  const Case cases[] = {
      {"management port held",
       "",
       {"--port", port},
       "Unable To Listen On 127.0.0.1:" + port +
           " For The Management Port - Address already in use: another program holds the port; "
           "stop it or choose another port",
       false},
      {"metrics port held",
       "MetricsListen = 127.0.0.1:" + port + "\n",
       {},
       "Unable To Listen On 127.0.0.1:" + port +
           " For The Metrics - Address already in use: another program holds the port",
       false},
      {"metrics for every address",
       "MetricsListen = 0.0.0.0:0\n",
       {},
       "Metrics Are Served To Every Address - MetricsListen 0.0.0.0:0 - Give A Local Address "
       "(127.0.0.1) Unless A Firewall Guards The Port",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_.File("SelvaneSchedSrv.conf"), std::ios::trunc) << c.settings;
    DaemonProcess daemon(SELVANE_DAEMON_PATH, folder_.Path(), c.options);
    // The management port may have been bound before the metrics port failed.
    if (c.starts) {
      EXPECT_TRUE(daemon.Listening()) << daemon.Output();
      daemon.Signal(SIGTERM);
    }
    EXPECT_EQ(daemon.Wait(), c.starts ? 0 : 1);
    EXPECT_NE(daemon.Output().find(c.expected), std::string::npos) << daemon.Output();
  }
  ::close(held);
}

// A well-formed scrape after a known sequence (a logon, a refused logon, a task added, a run
// that completed) counts each; promtool, where installed, finds nothing either.
TEST_F(DaemonTest, MetricsCountAKnownSequence) {
  MakeStore(true);
  std::ofstream(folder_.File("SelvaneSchedSrv.conf")) << "MetricsListen = 127.0.0.1:0\n";
  auto daemon = Start();
  const int metrics = MetricsPort(*daemon);
  ASSERT_NE(metrics, 0) << daemon->Output();
  EXPECT_EQ(LogonStatus(daemon->Port()), request_status::kSuccess);
  const testing::HttpResult refused =
      Post(daemon->Port(), HeaderOnlyRequest(RequestHeader("ann", "wrong-one", kind::kLogon, 0)));
  EXPECT_NE(ReadReply(refused.body).header.status_code, request_status::kSuccess);
  const testing::HttpResult added =
      Post(daemon->Port(), testing::AddHeldTaskRequest("ann", "password1", 1, "Held", "touch.bat"));
  EXPECT_EQ(ReadReply(added.body).header.status_code, request_status::kSuccess);

  std::string text;
  ASSERT_TRUE(testing::Eventually(
      [&] {
        text = Scrape(metrics).body;
        return testing::PromValue(text, "selvane_runs_ended_total", {{"result", "completed"}}) ==
               1.0;
      },
      20s))
      << text << daemon->Output();
  const std::vector<std::string> problems = testing::CheckPromText(text);
  EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << text;
  struct Case {
    const char* name;
    std::map<std::string, std::string> labels;
    double value;
  };
  const Case cases[] = {
      {"selvane_requests_total", {{"kind", "logon"}, {"result", "success"}}, 1},
      {"selvane_requests_total", {{"kind", "logon"}, {"result", "logon_refused"}}, 1},
      {"selvane_requests_total", {{"kind", "add_new"}, {"result", "success"}}, 1},
      {"selvane_authentication_failures_total", {}, 1},
      {"selvane_runs_started_total", {}, 1},
      {"selvane_runs_ended_total", {{"result", "failed"}}, 0},
      {"selvane_run_duration_seconds_count", {}, 1},
      {"selvane_tasks", {{"queue", "1"}, {"status", "completed"}}, 1},
      {"selvane_tasks", {{"queue", "1"}, {"status", "held"}}, 1},
      {"selvane_scheduler_running", {}, 1},
      {"selvane_cluster_reachable", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::PromValue(text, c.name, c.labels), c.value);
  }
  // The add and the run's start and end were each made durable.
  EXPECT_GE(testing::PromValue(text, "selvane_journal_appends_total").value_or(0), 3);
  EXPECT_GE(testing::PromValue(text, "selvane_journal_flush_duration_seconds_count").value_or(0),
            3);
  EXPECT_GT(testing::PromValue(text, "selvane_store_size_bytes").value_or(0), 0);
  // Nothing of the tasks' texts or the users.
  EXPECT_EQ(text.find("touch.bat"), std::string::npos);
  EXPECT_EQ(text.find("ann"), std::string::npos);

  if (std::system("command -v promtool >/dev/null 2>&1") == 0) {
    const std::string file = folder_.File("scrape.txt");
    std::ofstream(file) << text;
    const std::string out = folder_.File("promtool.out");
    EXPECT_EQ(std::system(("promtool check metrics < '" + file + "' > '" + out + "' 2>&1").c_str()),
              0);
    std::ifstream in(out);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "");
  }
}

// The metrics port answers GET /metrics alone, refuses an oversized header, and holds a few
// connections at once: one more is closed at once, and scraping works again once they go.
TEST_F(DaemonTest, MetricsPortIsBounded) {
  MakeStore(false);
  std::ofstream(folder_.File("SelvaneSchedSrv.conf")) << "MetricsListen = 127.0.0.1:0\n";
  auto daemon = Start();
  const int metrics = MetricsPort(*daemon);
  ASSERT_NE(metrics, 0) << daemon->Output();
  EXPECT_EQ(Scrape(metrics, "/other").status, 404);
  EXPECT_EQ(testing::SendRaw(metrics, {"POST /metrics HTTP/1.1\r\nHost: x\r\n\r\n"}).status, 405);
  // A request with a body is not a scrape: refused without taking the body in.
  EXPECT_EQ(testing::SendRaw(metrics, {"GET /metrics HTTP/1.1\r\nHost: x\r\n"
                                       "Content-Length: 2\r\n\r\nab"})
                .status,
            400);
  const std::string longHeader =
      "GET /metrics HTTP/1.1\r\nX-Long: " + std::string(kMaxMetricsHeader, 'x') + "\r\n\r\n";
  EXPECT_EQ(testing::SendRaw(metrics, {longHeader}).status, 400);

  std::vector<int> idle;
  for (std::size_t i = 0; i < kMaxMetricsConnections; ++i) {
    idle.push_back(testing::ConnectLoopback(metrics));
  }
  // The accepted ones are counted once the daemon took them up.
  std::this_thread::sleep_for(300ms);
  const int extra = testing::ConnectLoopback(metrics);
  ASSERT_GE(extra, 0);
  ::send(extra, "GET /metrics HTTP/1.1\r\n\r\n", 25, MSG_NOSIGNAL);
  EXPECT_EQ(testing::ReceiveFor(extra, 3s), "");
  ::close(extra);
  for (const int fd : idle) ::close(fd);
  EXPECT_TRUE(testing::Eventually([&] { return Scrape(metrics).status == 200; }, 5s));
  // The management port is not held up meanwhile.
  EXPECT_EQ(LogonStatus(daemon->Port()), request_status::kSuccess);
}

TEST_F(DaemonTest, StoredTaskRunsAfterTheStartDelay) {
  MakeStore(true);
  auto daemon = Start();
  const std::string ran = folder_.File("ran.txt");
  EXPECT_TRUE(testing::Eventually([&] { return std::filesystem::exists(ran); }, 20s))
      << daemon->Output();
  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait(), 0);
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  const TOVNTaskDetails& task = *service.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  EXPECT_NE(task.RunId.Value, 0);
}

// A task holds nothing of the daemon: not its listening socket, so a daemon started again while
// the task of the one before still runs gets the same port, and finds that run as one that
// was running when the store was last saved.
TEST_F(DaemonTest, ATaskInheritsNothingAndOutlivesItsDaemonWithoutHoldingThePort) {
  MakeStore(true, "hold.bat");
  auto daemon = Start();
  const int port = daemon->Port();
  const std::string pidFile = folder_.File("ran.txt.pid");
  ASSERT_TRUE(testing::Eventually(
      [&] { return std::filesystem::exists(pidFile) && std::filesystem::file_size(pidFile) > 0; },
      20s))
      << daemon->Output();
  pid_t task = 0;
  std::ifstream(pidFile) >> task;
  ASSERT_GT(task, 0);
  struct KillTask {
    ~KillTask() { ::kill(pid, SIGKILL); }
    pid_t pid;
  } killTask{task};
  std::string fds;
  std::getline(std::ifstream(folder_.File("ran.txt")), fds);
  // Its standard streams, and the folder "ls" opened to list them.
  EXPECT_EQ(fds, "0 1 2 3 ");

  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait(), 0) << daemon->Output();
  ASSERT_EQ(::kill(task, 0), 0) << "the task ended with its daemon";
  auto again =
      std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path(),
                                      std::vector<std::string>{"--port", std::to_string(port)});
  ASSERT_TRUE(again->Listening()) << again->Output();
  EXPECT_EQ(again->Port(), port);
  EXPECT_EQ(again->Output().find("Address already in use"), std::string::npos);
  EXPECT_EQ(FirstTaskRunStatus(port), run_status::kUnknown);
  EXPECT_EQ(testing::CountLoggedEvents(
                folder_.Path(), "Task #1 Shown Running On Load Forced To \"Completed\" Status"),
            1);
  EXPECT_EQ(::kill(task, 0), 0);
}

TEST_F(DaemonTest, AddedTaskRunsAndCompletes) {
  MakeStore(false);
  auto daemon = Start();
  protocol::BlockWriter writer;
  ASSERT_TRUE(writer.Write(RequestHeader("ann", "password1", kind::kAddNew, 3)));
  protocol::ATRB task;
  task.queue_number = 1;
  task.status = task_status::kReady;
  task.priority = 5;
  task.texts.title = "Added over HTTP";
  task.texts.command = "touch.bat";
  task.texts.parameters = "\"" + folder_.File("added.txt") + "\"";
  task.texts.week_mask = "0";
  task.texts.month_mask = "0,0,0,0";
  ASSERT_TRUE(writer.Write(task));
  writer.Write(protocol::kTerminator);
  const testing::HttpResult added = Post(daemon->Port(), protocol::EncipherMessage(writer.Body()));
  ASSERT_EQ(added.status, 200);
  EXPECT_EQ(ReadReply(added.body).header.status_text, "Add New Operation Successful");

  // Synchronize until the task's run status says it completed.
  int32_t runStatus = 0;
  testing::Eventually(
      [&] {
        runStatus = FirstTaskRunStatus(daemon->Port());
        return runStatus == run_status::kCompleted;
      },
      15s, 100ms);
  EXPECT_EQ(runStatus, run_status::kCompleted) << daemon->Output();
  EXPECT_TRUE(std::filesystem::exists(folder_.File("added.txt")));
}

TEST_F(DaemonTest, BaseScanChangeReArmsTheTimer) {
  MakeStore(false);
  {
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(true);
    ASSERT_TRUE(cfg.QueueManager().SetBaseScan(60));
    cfg.Save(true);
  }
  auto daemon = Start();
  ASSERT_TRUE(testing::Eventually(
      [&] {
        return testing::CountLoggedEvents(folder_.Path(),
                                          "Startup Delay Expired - Polling Begins") > 0;
      },
      10s));
  protocol::BlockWriter writer;
  ASSERT_TRUE(writer.Write(RequestHeader("ann", "password1", kind::kUpdate, 2)));
  writer.Write(protocol::format::target::kUpdateSystem, protocol::URM{0, 0, 1});
  writer.Write(protocol::URIV{60, 120});
  writer.Write(protocol::kTerminator);
  const testing::Reply reply =
      ReadReply(Post(daemon->Port(), protocol::EncipherMessage(writer.Body())).body);
  EXPECT_EQ(reply.header.status_text, "Update Operation Successful");
  EXPECT_EQ(testing::CountLoggedEvents(folder_.Path(), "Base Scan Interval Now 120 Seconds"), 1);
}

TEST_F(DaemonTest, MonitorMaySynchronizeButChangesNothing) {
  MakeStore(false);
  const std::string password = "monitor-secret";
  const std::string hash = Md5HexText(password);
  std::ofstream(folder_.File("SelvaneSchedSrv.conf"))
      << "MonitorEnabled = yes\nMonitorPasswordHash = " << hash << "\n";
  auto daemon = Start();
  auto send = [&](uint16_t requestKind, uint16_t headerTarget,
                  const std::function<void(protocol::BlockWriter&)>& blocks) {
    protocol::BlockWriter writer;
    EXPECT_TRUE(writer.Write(RequestHeader("Monitor", password, requestKind, headerTarget, 3)));
    blocks(writer);
    writer.Write(protocol::kTerminator);
    return ReadReply(Post(daemon->Port(), protocol::EncipherMessage(writer.Body())).body);
  };
  EXPECT_EQ(send(kind::kSynch, 1,
                 [](protocol::BlockWriter& w) {
                   w.Write(protocol::format::target::kSyncQueueManager, protocol::SRM{0, 0});
                 })
                .header.status_code,
            request_status::kSuccess);
  EXPECT_EQ(send(kind::kUpdate, 2,
                 [](protocol::BlockWriter& w) {
                   w.Write(protocol::format::target::kUpdateSystem, protocol::URM{0, 0, 1});
                   w.Write(protocol::URIV{5, 120});
                 })
                .header.status_code,
            request_status::kUpdateFailed);
  EXPECT_EQ(send(kind::kAddNew, 3,
                 [](protocol::BlockWriter& w) {
                   w.Write(protocol::NMB{kind::kAddNew, protocol::format::target::kAddQueue, 0});
                 })
                .header.status_code,
            request_status::kAddNewFailed);
  EXPECT_EQ(send(kind::kPurge, 5, [](protocol::BlockWriter&) {}).header.status_code,
            request_status::kPurgeFailed);
}

}  // namespace
}  // namespace selvane
