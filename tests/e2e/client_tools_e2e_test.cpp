// End-to-end tests of selvanectl and selvane-bts against the real SelvaneSchedSrv: a
// temporary data folder, the daemon on 127.0.0.1, the tools run as programs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "cli/exit_codes.h"
#include "client/client_connection.h"
#include "client/http_post.h"
#include "common/date_routines.h"
#include "core/selvane_scheduler.h"
#include "crypto/md5_text.h"
#include "crypto/store_key.h"
#include "model/batch_block.h"
#include "model/wait_reasons.h"
#include "platform/file_lock.h"
#include "platform/run_output.h"
#include "server/request_handling.h"
#include "support/daemon_process.h"
#include "support/daemon_store.h"
#include "support/eventually.h"
#include "support/file_text.h"
#include "support/log_lines.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"
#include "support/test_pki.h"

extern char** environ;

namespace selvane {
namespace {

using namespace std::chrono_literals;

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class ClientToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_.File("client"));
    // A small output limit: 4,096 bytes of head, the rest for the newest output.
    std::ofstream(folder_.File("SelvaneSchedSrv.conf")) << "OutputLimitKiB = 8\n";
    testing::StorePlan plan;
    plan.taskFolder = folder_.File("tasks");
    plan.commandFiles = {{"touch.bat", "echo ran > \"$1\"\n"}};
    plan.startDelay = 1;
    plan.baseScan = 5;
    plan.pollSeconds = 5;
    plan.users.push_back({"sam", "Sam Operator", UserProfile::kStandardOperator, "password2"});
    plan.more = [this](TOVNSelvaneScheduler& cfg) { Populate(cfg); };
    ASSERT_EQ(testing::MakeDaemonStore(folder_.Path(), plan), "");
    std::string program = SELVANE_DAEMON_PATH;
    std::vector<std::string> wrapper;
    BeforeStart(program, wrapper);
    daemon_ = std::make_unique<testing::DaemonProcess>(
        program, folder_.Path(), std::vector<std::string>{}, std::chrono::seconds(10), wrapper);
    ASSERT_TRUE(daemon_->Listening()) << daemon_->Output();
    host_ = "127.0.0.1:" + std::to_string(daemon_->Port());
  }

  // Runs a tool with the test's session file, client data folder and `environment` added.
  ToolRun Run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& environment = {}) {
    std::map<std::string, std::string> variables = {
        {"SELVANECTL_SESSION", folder_.File("client/session")},
        {"SELVANE_DATA_DIR", folder_.File("client")},
        {"XDG_CONFIG_HOME", folder_.File("config")},
        {"ANN_PASSWORD", "password1"},
        {"SAM_PASSWORD", "password2"}};
    for (const auto& [name, value] : environment) variables[name] = value;
    std::vector<std::string> envText;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (variables.count(text.substr(0, text.find('='))) == 0) envText.push_back(text);
    }
    for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);

    const std::string outPath = folder_.File("client/out");
    const std::string errPath = folder_.File("client/err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    ToolRun run;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = testing::ReadFile(outPath);
    run.err = testing::ReadFile(errPath);
    return run;
  }

  ToolRun Ctl(const std::vector<std::string>& args) { return Run(SELVANECTL_PATH, args); }

  // Adds to the store before the daemon starts.
  virtual void Populate(TOVNSelvaneScheduler&) {}
  // Once the store is written: may change the folder and how the daemon is started.
  virtual void BeforeStart(std::string& /*program*/, std::vector<std::string>& /*wrapper*/) {}

  void Login() {
    const ToolRun login = Ctl({"login", host_, "ann", "--password-env", "ANN_PASSWORD"});
    ASSERT_EQ(login.exitCode, 0) << login.err;
  }

  // A field of `show QUEUE TASK`, as text.
  std::string TaskField(const std::string& queue, const std::string& task,
                        const std::string& name) {
    const ToolRun show = Ctl({"show", queue, task});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    std::istringstream lines(show.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
    }
    return {};
  }

  // Waits until the task's run status is `status` (about 30 seconds at most).
  bool WaitForRunStatus(const std::string& queue, const std::string& task,
                        const std::string& status) {
    return testing::Eventually([&] { return TaskField(queue, task, "RunStatus") == status; }, 30s,
                               500ms);
  }

  testing::ScopedTempFolder folder_;
  std::unique_ptr<testing::DaemonProcess> daemon_;
  std::string host_;
  PackedDateTime trigger_{};
};

TEST_F(ClientToolsTest, LogonListsQueuesAndKeepsThePrivateSession) {
  const ToolRun wrong = Ctl({"login", host_, "ann", "--password-env", "SAM_PASSWORD"});
  EXPECT_EQ(wrong.exitCode, 4);
  EXPECT_NE(wrong.err.find("(102) Failed User Validation"), std::string::npos) << wrong.err;
  const ToolRun before = Ctl({"queues"});
  EXPECT_EQ(before.exitCode, 6);

  Login();
  const std::string session = folder_.File("client/session");
  EXPECT_EQ(std::filesystem::status(session).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(testing::ReadFile(session).find("password1"), std::string::npos);

  const ToolRun queues = Ctl({"queues"});
  ASSERT_EQ(queues.exitCode, 0) << queues.err;
  EXPECT_EQ(queues.out.substr(0, queues.out.find('\n')),
            "Id\tStatus\tRunStatus\tPoll\tTitle\tTaskFolder\tType");
  EXPECT_EQ(queues.out.find("1\tReady\tIdle\t5\t"), queues.out.find('\n') + 1) << queues.out;
  const ToolRun json = Ctl({"--json", "queues"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out.rfind("[{\"Id\":1,\"Status\":\"Ready\",\"RunStatus\":false,\"Poll\":5,", 0),
            0u)
      << json.out;

  // The client's own settings, in the user's settings folder, remember the host and the user.
  const std::string ini = testing::ReadFile(folder_.File("config/selvane/SelvaneSchedulerRQM.Ini"));
  EXPECT_NE(ini.find("LAST_LOGON_USER=ann\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("HOST_1=" + host_ + "\r\n"), std::string::npos) << ini;

  std::filesystem::permissions(session, std::filesystem::perms::group_read,
                               std::filesystem::perm_options::add);
  const ToolRun exposed = Ctl({"queues"});
  EXPECT_EQ(exposed.exitCode, 6);
  EXPECT_NE(exposed.err.find("may be read by other users"), std::string::npos);
  EXPECT_EQ(Ctl({"logout"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(session));
}

TEST_F(ClientToolsTest, SubmittedTaskRuns) {
  Login();
  const std::string ran = folder_.File("ran.txt");
  const ToolRun submit = Ctl({"submit", "1", "--command", "touch.bat", "--params", ran, "--title",
                              "Touch it", "--priority", "3"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  const std::string id = Trimmed(submit.out);
  EXPECT_TRUE(WaitForRunStatus("1", id, "Completed")) << daemon_->Output();
  EXPECT_TRUE(std::filesystem::exists(ran));
  EXPECT_EQ(TaskField("1", id, "Title"), "Touch it");
  EXPECT_EQ(TaskField("1", id, "Priority"), "3");
  EXPECT_EQ(TaskField("1", id, "SubUser"), "ann");

  const ToolRun tasks = Ctl({"--json", "tasks", "1"});
  ASSERT_EQ(tasks.exitCode, 0) << tasks.err;
  EXPECT_NE(tasks.out.find("\"Id\":" + id + ","), std::string::npos) << tasks.out;
  EXPECT_EQ(Ctl({"tasks", "9"}).exitCode, 5);
  EXPECT_EQ(Ctl({"show", "1", "999"}).exitCode, 5);
}

// The kept output of run 1 of a task of queue 1.
std::string RunOutputFile(const testing::ScopedTempFolder& data, const std::string& task) {
  char name[40];
  std::snprintf(name, sizeof name, "Output/Q001/T%08d-R0001.log", std::stoi(task));
  return data.File(name);
}

// Parameters reach the program as a shell would split them, unexpanded; one that a shell could
// not split is refused when submitted, where it went wrong.
TEST_F(ClientToolsTest, ParametersAreSplitAsAShellSplitsWords) {
  std::ofstream(folder_.File("tasks/args.bat")) << "for a in \"$@\"; do echo \"<$a>\"; done\n";
  Login();
  const ToolRun submit =
      Ctl({"submit", "1", "--command", "args.bat", "--params", "--name 'a b' \"\" $HOME \\*"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  const std::string id = Trimmed(submit.out);
  ASSERT_TRUE(WaitForRunStatus("1", id, "Completed")) << daemon_->Output();
  EXPECT_TRUE(testing::ReadFile(RunOutputFile(folder_, id))
                  .starts_with("<--name>\n<a b>\n<>\n<$HOME>\n<*>\n"))
      << testing::ReadFile(RunOutputFile(folder_, id));
  EXPECT_EQ(TaskField("1", id, "Title"), "args.bat --name 'a b' \"\" $HOME");

  const ToolRun open = Ctl({"submit", "1", "--command", "args.bat", "--params", "--name 'a b"});
  EXPECT_EQ(open.exitCode, exit_code::kUsage);
  EXPECT_NE(open.err.find("the single quote at character 8 is not closed"), std::string::npos)
      << open.err;
  // And so is a change to such parameters.
  const ToolRun held = Ctl({"submit", "1", "--command", "args.bat", "--held"});
  ASSERT_EQ(held.exitCode, 0) << held.err;
  const ToolRun set = Ctl({"set", "task", "1", Trimmed(held.out), "Params", "\"a"});
  EXPECT_EQ(set.exitCode, exit_code::kUsage) << set.err;
  EXPECT_NE(set.err.find("the double quote at character 1 is not closed"), std::string::npos)
      << set.err;
  EXPECT_EQ(Ctl({"set", "task", "1", Trimmed(held.out), "Params", "\"a\""}).exitCode,
            exit_code::kSuccess);
}

// A run whose program cannot be started fails, and its output says why.
TEST_F(ClientToolsTest, WhyARunDidNotStartIsItsOutput) {
  std::ofstream(folder_.File("tasks/tool.exe")) << "#!/bin/sh\necho hi\n";
  std::filesystem::permissions(
      folder_.File("tasks/tool.exe"),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  Login();
  struct Case {
    std::string command;
    std::string why;
  };
  const Case cases[] = {
      {"missing.bat", "the command file " + folder_.File("tasks/missing.bat") + " does not exist"},
      {"tool.exe",
       "the command file " + folder_.File("tasks/tool.exe") + " is not executable (chmod +x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const ToolRun submit = Ctl({"submit", "1", "--command", c.command});
    ASSERT_EQ(submit.exitCode, 0) << submit.err;
    const std::string id = Trimmed(submit.out);
    ASSERT_TRUE(WaitForRunStatus("1", id, "Failed")) << daemon_->Output();
    const ToolRun output = Ctl({"output", "1", id, "--follow"});
    EXPECT_EQ(output.exitCode, exit_code::kRunFailed) << output.err;
    EXPECT_TRUE(output.out.starts_with("\n--- run not started: " + c.why + "; tried at "))
        << output.out;
    EXPECT_EQ(Ctl({"wait", "1", id}).exitCode, exit_code::kTasksFailed);
  }
}

TEST_F(ClientToolsTest, RunOutputKeptReadRemotelyRefusedWithoutTheRightAndPurged) {
  std::ofstream(folder_.File("tasks/both.bat")) << "echo to-out\necho to-err >&2\nexit 3\n";
  Login();
  const ToolRun submit = Ctl({"submit", "1", "--command", "both.bat"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  const std::string id = Trimmed(submit.out);
  ToolRun output;
  testing::Eventually(
      [&] {
        output = Ctl({"output", "1", id});
        return output.out.find("--- run exited") != std::string::npos;
      },
      30s, 500ms);
  ASSERT_EQ(output.exitCode, 0) << output.err;
  EXPECT_TRUE(output.out.starts_with("to-out\nto-err\n\n--- run exited with status 3 at "))
      << output.out;
  const std::string file = RunOutputFile(folder_, id);
  EXPECT_EQ(testing::ReadFile(file), output.out);
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0400u);
  ASSERT_EQ(::stat(folder_.File("Output").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_NE(Ctl({"show", "1", id}).out.find("OutputRuns: 1 to 1"), std::string::npos);
  EXPECT_EQ(Ctl({"output", "1", id, "--run", "1"}).out, output.out);
  EXPECT_EQ(Ctl({"output", "1", id, "--run", "2"}).exitCode, 4);
  EXPECT_EQ(Ctl({"output", "1", id, "--follow"}).exitCode, 8);  // the run failed

  // Sam did not submit it; without "Task Status" he may not read it.
  ASSERT_EQ(Ctl({"set", "user", "sam", "Task Status", "No"}).exitCode, 0);
  Ctl({"logout"});
  ASSERT_EQ(Ctl({"login", host_, "sam", "--password-env", "SAM_PASSWORD"}).exitCode, 0);
  const ToolRun refused = Ctl({"output", "1", id});
  EXPECT_EQ(refused.exitCode, 4);
  EXPECT_NE(refused.err.find("Output Read Rejected"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");

  // Purged, the task's output goes with it.
  Login();
  ASSERT_EQ(Ctl({"set", "system", "PurgeTasks", "Yes"}).exitCode, 0);
  for (const char* keep : {"PurgeKeepDone", "PurgeKeepFailed"}) {
    ASSERT_EQ(Ctl({"set", "system", keep, "0"}).exitCode, 0);
  }
  ASSERT_EQ(Ctl({"purge"}).exitCode, 0);
  EXPECT_TRUE(testing::Eventually([&] { return !std::filesystem::exists(file); }, 20s, 500ms))
      << daemon_->Output();
}

TEST_F(ClientToolsTest, FollowShowsLinesAsTheyComeAndTheLimitKeepsHeadAndTail) {
  std::ofstream(folder_.File("tasks/slow.bat"))
      << "for i in 1 2 3 4; do echo line $i; sleep 1; done\n";
  // 20,000 numbered lines: far past the 8 KiB limit.
  std::ofstream(folder_.File("tasks/loud.bat")) << "seq 1 20000\n";
  Login();
  const ToolRun slow = Ctl({"submit", "1", "--command", "slow.bat"});
  ASSERT_EQ(slow.exitCode, 0) << slow.err;
  const std::string id = Trimmed(slow.out);
  // Follow starts before the run does and waits for it.
  const auto started = std::chrono::steady_clock::now();
  const ToolRun follow = Ctl({"output", "1", id, "--follow"});
  EXPECT_EQ(follow.exitCode, 0) << follow.err;
  EXPECT_TRUE(
      follow.out.starts_with("line 1\nline 2\nline 3\nline 4\n\n--- run exited with "
                             "status 0 at "))
      << follow.out;
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);

  const ToolRun loud = Ctl({"submit", "1", "--command", "loud.bat"});
  ASSERT_EQ(loud.exitCode, 0) << loud.err;
  // Followed once the run has ended: a follow that reads while the output passes the limit
  // sees the newest output move under its offset, which is not what this part shows.
  ASSERT_TRUE(WaitForRunStatus("1", Trimmed(loud.out), "Completed")) << daemon_->Output();
  const ToolRun all = Ctl({"output", "1", Trimmed(loud.out), "--follow"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_LE(all.out.size(), 8192u + 128u);
  EXPECT_TRUE(all.out.starts_with("1\n2\n3\n")) << all.out.substr(0, 100);
  EXPECT_NE(all.out.find(" bytes of output dropped ...]\n"), std::string::npos);
  EXPECT_NE(all.out.find("\n19999\n20000\n\n--- run exited with status 0 at "), std::string::npos);
}

// The numbers 1, 2, 3, ... one a line, as a counting task writes them, up to `bytes` bytes.
std::string Counted(std::size_t bytes) {
  std::string text;
  for (int64_t i = 1; text.size() < bytes; ++i) text += std::to_string(i) + "\n";
  text.resize(bytes);
  return text;
}

// A daemon killed while a run writes far past the limit: after the restart the run's output is
// exactly what was stored, the head, the mark and the newest bytes it counts to, closed with
// the line of a run nobody watches; the runs are found by the listing at the restart.
TEST_F(ClientToolsTest, TailExactAfterTheDaemonIsKilledWhileARunWritesPastTheLimit) {
  std::ofstream(folder_.File("tasks/count.bat")) << "i=0\nwhile :; do i=$((i+1)); echo $i; done\n";
  Login();
  const ToolRun submit = Ctl({"submit", "1", "--command", "count.bat"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  const std::string id = Trimmed(submit.out);
  const std::string file =
      folder_.File("Output/Q001/T" + std::string(8 - id.size(), '0') + id + "-R0001.log");
  // The newest output has filled both tail files at least once.
  ASSERT_TRUE(testing::Eventually(
      [&] {
        return std::filesystem::exists(file + ".b") && std::filesystem::file_size(file + ".b") > 0;
      },
      30s, 20ms))
      << daemon_->Output();
  daemon_->Signal(SIGKILL);
  daemon_->Wait();
  daemon_ = std::make_unique<testing::DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path());
  ASSERT_TRUE(daemon_->Listening()) << daemon_->Output();
  host_ = "127.0.0.1:" + std::to_string(daemon_->Port());
  Login();
  const ToolRun output = Ctl({"output", "1", id});
  ASSERT_EQ(output.exitCode, 0) << output.err;
  const std::string& out = output.out;
  const std::string closing = "\n--- the scheduler stopped watching this run ---\n";
  const std::size_t head = 4096;
  ASSERT_TRUE(out.ends_with(closing))
      << out.substr(out.size() - std::min<std::size_t>(out.size(), 200));
  const std::string markStart = "\n[... ";
  const std::string markEnd = " bytes of output dropped ...]\n";
  ASSERT_EQ(out.compare(head, markStart.size(), markStart), 0);
  const std::size_t countEnd = out.find(markEnd, head);
  ASSERT_NE(countEnd, std::string::npos);
  const std::size_t dropped =
      std::stoull(out.substr(head + markStart.size(), countEnd - head - markStart.size()));
  const std::string tail = out.substr(countEnd + markEnd.size(),
                                      out.size() - closing.size() - countEnd - markEnd.size());
  // The newest bytes take what a mark of every byte past the head leaves of the limit's second
  // half; the closing line follows them.
  const std::string wholeMark = markStart + std::to_string(dropped + tail.size()) + markEnd;
  EXPECT_EQ(tail.size(), head - wholeMark.size());
  const std::string counted = Counted(head + dropped + tail.size());
  EXPECT_EQ(out.substr(0, head), counted.substr(0, head));
  EXPECT_EQ(tail, counted.substr(head + dropped));
}

TEST_F(ClientToolsTest, HoldReleaseAndCancel) {
  Login();
  const std::string nextYear = std::to_string(DateYear(TodayPacked()) + 1) + "-01-01";
  const ToolRun submit =
      Ctl({"submit", "1", "--command", "touch.bat", "--date", nextYear, "--held"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  const std::string id = Trimmed(submit.out);
  EXPECT_EQ(TaskField("1", id, "Status"), "Held");
  EXPECT_EQ(TaskField("1", id, "TrigDate"), nextYear);
  struct Step {
    const char* command;
    int exitCode;
    const char* status;
  };
  const Step steps[] = {
      {"release", 0, "Ready"},    {"hold", 0, "Held"},         {"release", 0, "Ready"},
      {"cancel", 0, "Cancelled"}, {"release", 1, "Cancelled"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    const ToolRun run = Ctl({step.command, "1", id});
    EXPECT_EQ(run.exitCode, step.exitCode) << run.err;
    EXPECT_EQ(TaskField("1", id, "Status"), step.status);
  }
}

TEST_F(ClientToolsTest, SetIsACompareAndSet) {
  Login();
  const ToolRun set = Ctl({"set", "queue", "1", "Title", "Night Jobs"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const ToolRun settings = Ctl({"--json", "settings", "queue", "1"});
  EXPECT_NE(settings.out.find("\"Title\":\"Night Jobs\""), std::string::npos) << settings.out;

  // A value last seen that the queue no longer holds is refused by the service.
  const ToolRun stale = Ctl({"set", "queue", "1", "Title", "Day Jobs", "--expect", "Old Title"});
  EXPECT_EQ(stale.exitCode, 1);
  EXPECT_NE(stale.err.find("Queue Title - Current Value Mismatch - Update Rejected"),
            std::string::npos)
      << stale.err;
  EXPECT_NE(Ctl({"settings", "queue", "1"}).out.find("Title: Night Jobs\n"), std::string::npos);

  const ToolRun system = Ctl({"set", "system", "MaxRunning", "2"});
  EXPECT_EQ(system.exitCode, 0) << system.err;
  EXPECT_NE(Ctl({"settings", "system"}).out.find("MaxRunning: 2\n"), std::string::npos);
  // A number out of the setting's range is refused before it is sent, with the range.
  const ToolRun outOfRange = Ctl({"set", "system", "StartUpDelay", "0"});
  EXPECT_EQ(outOfRange.exitCode, 2);
  EXPECT_NE(outOfRange.err.find("0 is out of range for "), std::string::npos) << outOfRange.err;
  EXPECT_NE(outOfRange.err.find(": it takes 1 to 1800"), std::string::npos) << outOfRange.err;
  const ToolRun unknown = Ctl({"set", "system", "SystemPol", "30"});
  EXPECT_EQ(unknown.exitCode, 5);
  EXPECT_NE(unknown.err.find("no setting SystemPol; did you mean SystemPoll?"), std::string::npos)
      << unknown.err;
  EXPECT_EQ(Ctl({"set", "system", "LastPurgeDate", "2024-01-01"}).exitCode, 2);

  // A right, by its right name; the operator then lacks it.
  const ToolRun right = Ctl({"set", "user", "sam", "Schedule Task", "No"});
  EXPECT_EQ(right.exitCode, 0) << right.err;
  EXPECT_NE(Ctl({"settings", "user", "sam"}).out.find("Schedule Task: No\n"), std::string::npos);
}

// Every exit code of the table, from a real command that meets its case; each program's --help
// prints its rows of the table.
TEST_F(ClientToolsTest, EachExitCodeComesFromTheCaseTheTableGivesIt) {
  std::ofstream(folder_.File("tasks/fails.bat")) << "exit 3\n";
  EXPECT_EQ(Ctl({"queues"}).exitCode, exit_code::kNoCredentials);
  Login();
  const ToolRun failing = Ctl({"submit", "1", "--command", "fails.bat"});
  ASSERT_EQ(failing.exitCode, 0) << failing.err;
  ASSERT_TRUE(testing::Eventually(
      [&] { return TaskField("1", Trimmed(failing.out), "Status") == "Completed"; }, 30s, 500ms))
      << daemon_->Output();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string error;  // a part of standard error
  };
  const Case cases[] = {
      {{"queues"}, exit_code::kSuccess, ""},
      {{"set", "queue", "1", "Title", "New", "--expect", "Not This"},
       exit_code::kRejected,
       "Current Value Mismatch"},
      {{"tasks", "1", "2"}, exit_code::kUsage, "tasks takes a queue number"},
      {{"queues", "--no-such-option"}, exit_code::kUsage, "unknown option --no-such-option"},
      {{"login", "127.0.0.1:1", "ann", "--password-env", "ANN_PASSWORD"},
       exit_code::kNoAnswer,
       "Failed To Connect To "},
      {{"login", host_, "ann", "--password-env", "SAM_PASSWORD"},
       exit_code::kRefused,
       "Failed User Validation"},
      {{"show", "9", "1"}, exit_code::kNotFound, "no queue 9"},
      {{"output", "1", Trimmed(failing.out), "--follow"}, exit_code::kRunFailed, ""},
      {{"--session", folder_.File("client/none"), "queues"},
       exit_code::kNoCredentials,
       "not logged in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const ToolRun run = Ctl(c.args);
    EXPECT_EQ(run.exitCode, c.code) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
  // A change the daemon cannot store is taken back and exits 9.
  const std::string journal = folder_.File("SelvaneScheduler.SSJ");
  if (std::system(("chattr +i '" + journal + "' 2>/dev/null").c_str()) == 0) {
    const ToolRun notSaved = Ctl({"set", "queue", "1", "Title", "Unsaved"});
    std::system(("chattr -i '" + journal + "'").c_str());
    EXPECT_EQ(notSaved.exitCode, exit_code::kNotSaved) << notSaved.err;
    EXPECT_NE(notSaved.err.find("Change Not Saved - Rejected"), std::string::npos) << notSaved.err;
  }
  // Each program prints its rows of the one table.
  const std::pair<std::string, exit_code::Program> programs[] = {
      {SELVANECTL_PATH, exit_code::kSelvanectl},
      {SELVANE_BTS_PATH, exit_code::kSelvaneBts},
      {SELVANE_DAEMON_PATH, exit_code::kDaemon}};
  for (const auto& [program, bit] : programs) {
    SCOPED_TRACE(program);
    const ToolRun help = Run(program, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.ends_with(exit_code::ExitCodesHelp(bit))) << help.out;
  }
}

// Options before or after the command and its arguments, "--" ending them, each form read the
// same; --version of every program.
TEST_F(ClientToolsTest, OptionsStandAnywhereAndEveryProgramTellsItsVersion) {
  Login();
  const ToolRun submit = Ctl({"submit", "--held", "1", "--command", "touch.bat"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  const std::string id = Trimmed(submit.out);
  const ToolRun reference = Ctl({"--json", "why", "1", id});
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  EXPECT_TRUE(reference.out.starts_with("{\"Queue\":1,\"Task\":" + id)) << reference.out;
  const std::vector<std::string> forms[] = {
      {"why", "1", id, "--json"},
      {"why", "--json", "1", id},
      {"why", "1", id, "--session=" + folder_.File("client/session"), "--json"},
  };
  for (const std::vector<std::string>& form : forms) {
    SCOPED_TRACE(form[2] + " " + form[3]);
    const ToolRun run = Ctl(form);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, reference.out);
  }
  EXPECT_EQ(Ctl({"tasks", "1", "--json"}).out, Ctl({"--json", "tasks", "1"}).out);
  // A value after "--" is an argument, even one that starts with "-".
  ASSERT_EQ(Ctl({"set", "queue", "1", "Title", "--", "-dash-"}).exitCode, 0);
  EXPECT_NE(Ctl({"settings", "queue", "1"}).out.find("\nTitle: -dash-\n"), std::string::npos);

  for (const std::string& program : {std::string(SELVANECTL_PATH), std::string(SELVANE_BTS_PATH),
                                     std::string(SELVANE_DAEMON_PATH)}) {
    SCOPED_TRACE(program);
    const ToolRun version = Run(program, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    const std::string name = std::filesystem::path(program).filename().string();
    EXPECT_TRUE(version.out.starts_with(name + " (SelvaneScheduler) ")) << version.out;
    EXPECT_NE(version.out.find("\nbuild: "), std::string::npos);
    EXPECT_NE(version.out.find("\nprotocol: base with extension targets 15, "), std::string::npos);
    EXPECT_NE(version.out.find("\nstore: container version 0x"), std::string::npos);
  }
}

// Every queue's tasks at once, a whole queue held and released, and refusals that say what to
// do: a running task is stopped with abort.
TEST_F(ClientToolsTest, EveryQueuesTasksWholeQueuesAndAdviceOnRunningTasks) {
  std::ofstream(folder_.File("tasks/wait.bat")) << "sleep 30\n";
  Login();
  ASSERT_EQ(Trimmed(Ctl({"add-queue"}).out), "2");
  ASSERT_EQ(Ctl({"set", "queue", "2", "TaskFolder", folder_.File("tasks")}).exitCode, 0);
  ASSERT_EQ(Ctl({"hold", "2"}).exitCode, 0);
  EXPECT_NE(Ctl({"settings", "queue", "2"}).out.find("\nStatus: Held\n"), std::string::npos);
  const std::string inTwo = Trimmed(Ctl({"submit", "2", "--command", "touch.bat"}).out);
  const std::string inOne = Trimmed(Ctl({"submit", "1", "--command", "wait.bat"}).out);
  ASSERT_TRUE(
      testing::Eventually([&] { return TaskField("1", inOne, "Status") == "Running"; }, 30s, 500ms))
      << daemon_->Output();
  const ToolRun all = Ctl({"tasks"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_TRUE(all.out.starts_with("Queue\tId\tStatus\t")) << all.out;
  EXPECT_NE(all.out.find("\n1\t" + inOne + "\tRunning\t"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("\n2\t" + inTwo + "\tReady\t"), std::string::npos) << all.out;
  EXPECT_NE(Ctl({"--json", "tasks"}).out.find("{\"Queue\":2,\"Id\":" + inTwo + ","),
            std::string::npos);

  for (const char* command : {"cancel", "hold"}) {
    SCOPED_TRACE(command);
    const ToolRun refused = Ctl({command, "1", inOne});
    EXPECT_EQ(refused.exitCode, exit_code::kRejected);
    EXPECT_NE(refused.err.find("is running; to stop it: selvanectl abort 1 " + inOne),
              std::string::npos)
        << refused.err;
  }
  ASSERT_EQ(Ctl({"abort", "1", inOne}).exitCode, 0);
  ASSERT_EQ(Ctl({"release", "2"}).exitCode, 0);
  EXPECT_NE(Ctl({"settings", "queue", "2"}).out.find("\nStatus: Ready\n"), std::string::npos);
}

// The queue type is a queue setting like the others: listed, shown with a task, switched by a
// compare-and-set, and refused while the queue runs a task.
TEST_F(ClientToolsTest, QueueTypeSwitchedRemotely) {
  std::ofstream(folder_.File("tasks/wait.bat")) << "sleep 30\n";
  Login();
  const auto queueLine = [&] {
    const std::string out = Ctl({"queues"}).out;
    const std::size_t start = out.find('\n') + 1;
    return out.substr(start, out.find('\n', start) - start);
  };
  EXPECT_TRUE(queueLine().ends_with("\tStandard")) << queueLine();

  const ToolRun submit = Ctl({"submit", "1", "--command", "wait.bat"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  const std::string id = Trimmed(submit.out);
  ASSERT_TRUE(
      testing::Eventually([&] { return TaskField("1", id, "Status") == "Running"; }, 30s, 500ms))
      << daemon_->Output();
  const ToolRun busy = Ctl({"set", "queue", "1", "Type", "Shared"});
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_NE(busy.err.find("Unable to Reset Queue Processing Type - Update Rejected"),
            std::string::npos)
      << busy.err;
  EXPECT_EQ(TaskField("1", id, "QueueType"), "Standard");
  ASSERT_EQ(Ctl({"abort", "1", id}).exitCode, 0);

  const ToolRun shared = Ctl({"set", "queue", "1", "type", "shared"});
  ASSERT_EQ(shared.exitCode, 0) << shared.err;
  EXPECT_TRUE(queueLine().ends_with("\tShared")) << queueLine();
  EXPECT_NE(Ctl({"settings", "queue", "1"}).out.find("\nType: Shared\n"), std::string::npos);
  EXPECT_EQ(TaskField("1", id, "QueueType"), "Shared");
  const ToolRun json = Ctl({"--json", "show", "1", id});
  EXPECT_NE(json.out.find(",\"QueueType\":true}"), std::string::npos) << json.out;

  // Set as from a session that last saw it Standard.
  const ToolRun stale = Ctl({"set", "queue", "1", "Type", "Shared", "--expect", "Standard"});
  EXPECT_EQ(stale.exitCode, 1);
  EXPECT_NE(stale.err.find("Queue Processing Type - Current Value Mismatch - Update Rejected"),
            std::string::npos)
      << stale.err;
  EXPECT_EQ(Ctl({"set", "queue", "1", "Type", "Grid"}).exitCode, 2);
  ASSERT_EQ(Ctl({"set", "queue", "1", "Type", "Standard"}).exitCode, 0);
  EXPECT_TRUE(queueLine().ends_with("\tStandard")) << queueLine();
}

TEST_F(ClientToolsTest, QueuesUsersPasswordsAndPurge) {
  Login();
  const ToolRun queue = Ctl({"add-queue"});
  ASSERT_EQ(queue.exitCode, 0) << queue.err;
  EXPECT_EQ(Trimmed(queue.out), "2");
  const ToolRun user = Ctl({"add-user", "bob", "--profile", "S", "--title", "Bob Builder",
                            "--password-env", "SAM_PASSWORD"});
  ASSERT_EQ(user.exitCode, 0) << user.err;
  const ToolRun duplicate =
      Ctl({"add-user", "BOB", "--profile", "S", "--password-env", "SAM_PASSWORD"});
  EXPECT_EQ(duplicate.exitCode, 1) << duplicate.err;
  const ToolRun users = Ctl({"--json", "users"});
  ASSERT_EQ(users.exitCode, 0) << users.err;
  EXPECT_NE(users.out.find("\"Name\":\"bob\""), std::string::npos) << users.out;
  EXPECT_NE(users.out.find("\"Title\":\"Bob Builder\""), std::string::npos);
  EXPECT_EQ(Ctl({"purge"}).exitCode, 0);

  // Sam changes his own password; his saved session follows.
  Ctl({"logout"});
  ASSERT_EQ(Ctl({"login", host_, "sam", "--password-env", "SAM_PASSWORD"}).exitCode, 0);
  const ToolRun own =
      Run(SELVANECTL_PATH, {"set", "user", "sam", "PasswordHash", "--password-env", "NEW_PASSWORD"},
          {{"NEW_PASSWORD", "password3"}});
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(Ctl({"queues"}).exitCode, 0);
  // Sam may not purge.
  const ToolRun purge = Ctl({"purge"});
  EXPECT_EQ(purge.exitCode, 4);
  EXPECT_NE(purge.err.find("(111) Invalid Purge Request"), std::string::npos) << purge.err;
  EXPECT_EQ(Ctl({"login", host_, "sam", "--password-env", "SAM_PASSWORD"}).exitCode, 4);
}

TEST_F(ClientToolsTest, TaskSubmitsAFollowUpWithTheBatchUtility) {
  // The first task saves its batch block and submits a follow-up that touches a file.
  const std::string followUp = folder_.File("follow-up.txt");
  std::ofstream(folder_.File("tasks/chain.bat"))
      << "echo \"$TaskBatchBlock\" > '" << folder_.File("block.txt") << "'\n"
      << "echo \"$TaskBatchKey\" > '" << folder_.File("key.txt") << "'\n"
      << "'" << SELVANE_BTS_PATH << "' --host " << host_ << " --command touch.bat --params '"
      << followUp << "' > '" << folder_.File("id.txt") << "' 2>&1\n";
  Login();
  const ToolRun submit = Ctl({"submit", "1", "--command", "chain.bat"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  ASSERT_TRUE(WaitForRunStatus("1", Trimmed(submit.out), "Completed")) << daemon_->Output();
  const std::string followUpId = Trimmed(testing::ReadFile(folder_.File("id.txt")));
  ASSERT_FALSE(followUpId.empty());
  EXPECT_TRUE(WaitForRunStatus("1", followUpId, "Completed")) << followUpId << "\n"
                                                              << daemon_->Output();
  EXPECT_TRUE(std::filesystem::exists(followUp));
  EXPECT_EQ(TaskField("1", followUpId, "SubUser"), "ann");
  EXPECT_EQ(TaskField("1", followUpId, "ClientType"), "BTS");
  EXPECT_EQ(TaskField("1", followUpId, "Title"), "BTS Run Of touch.bat");

  // Once its task has ended, the same block is refused.
  const std::string block = Trimmed(testing::ReadFile(folder_.File("block.txt")));
  const std::string key = Trimmed(testing::ReadFile(folder_.File("key.txt")));
  const std::vector<std::string> args = {"--host",       host_,       "--data-dir",
                                         folder_.Path(), "--command", "touch.bat"};
  // The block opens with the run's key alone, not the store's.
  const ToolRun wrongKey = Run(SELVANE_BTS_PATH, args, {{"TaskBatchBlock", block}});
  EXPECT_EQ(wrongKey.exitCode, 6) << wrongKey.err;
  const ToolRun late =
      Run(SELVANE_BTS_PATH, args, {{"TaskBatchBlock", block}, {"TaskBatchKey", key}});
  EXPECT_EQ(late.exitCode, 4);
  EXPECT_NE(late.err.find("(198) Failed Batch Authenticate"), std::string::npos) << late.err;

  // Without a block, and with the refusal text as block (under the store key, as a service
  // that gives no key of the run's own enciphers it).
  EXPECT_EQ(Run(SELVANE_BTS_PATH, args).exitCode, 6);
  std::string storeKey;
  std::string failure;
  ASSERT_TRUE(StoreKeyText(folder_.Path(), storeKey, failure)) << failure;
  const std::string refusal = BlowfishKey(storeKey).EncipherToBase64(kBatchRefusalText);
  const ToolRun refused = Run(SELVANE_BTS_PATH, args, {{"TaskBatchBlock", refusal}});
  EXPECT_EQ(refused.exitCode, 7);
  EXPECT_NE(refused.err.find("Batch Submissions Not Allowed"), std::string::npos);
}

// Run control: time limits, retries and tasks that wait for other tasks, through selvanectl.
class RunControlTest : public ClientToolsTest {
 protected:
  void Populate(TOVNSelvaneScheduler&) override {
    std::ofstream(folder_.File("tasks/hang.bat")) << "sleep 60\n";
    std::ofstream(folder_.File("tasks/fail.bat")) << "touch \"$TaskFailedPath\"\n";
    // Fails on its first two runs, then completes; each run prints its number.
    std::ofstream(folder_.File("tasks/flaky.bat"))
        << "n=$(cat \"$1\" 2>/dev/null || echo 0); n=$((n + 1)); echo \"$n\" > \"$1\"\n"
        << "echo \"run $n\"\n"
        << "if [ \"$n\" -le 2 ]; then touch \"$TaskFailedPath\"; fi\n";
  }

  std::string Submit(std::vector<std::string> args) {
    args.insert(args.begin(), {"submit", "1"});
    const ToolRun submit = Ctl(args);
    EXPECT_EQ(submit.exitCode, 0) << submit.err;
    return Trimmed(submit.out);
  }

  int Logged(const std::string& message) {
    return testing::CountLoggedEvents(folder_.Path(), message);
  }
};

// A run past its limit is stopped and fails; the queue's next task then starts.
TEST_F(RunControlTest, TimeLimitEndsAHangingRunAsFailedAndTheQueueMovesOn) {
  Login();
  const auto submitted = std::chrono::steady_clock::now();
  const std::string hang = Submit({"--command", "hang.bat", "--time-limit", "2s"});
  const std::string next = Submit({"--command", "touch.bat", "--params", folder_.File("next")});
  ASSERT_TRUE(testing::Eventually([&] { return TaskField("1", hang, "RunStatus") == "Failed"; },
                                  10s, 100ms))
      << daemon_->Output();
  EXPECT_LT(std::chrono::steady_clock::now() - submitted, 4s);
  EXPECT_TRUE(WaitForRunStatus("1", next, "Completed")) << daemon_->Output();
  EXPECT_EQ(TaskField("1", hang, "TimeLimit"), "2");
  EXPECT_NE(testing::ReadFile(RunOutputFile(folder_, hang))
                .find("--- run killed after its time limit of 2s at "),
            std::string::npos);
  EXPECT_EQ(Logged("Task # " + hang + " on Queue #1 Killed After Its Time Limit of 2s"), 1);
}

// Each attempt is a run of its own with its own output; the third completes the task.
TEST_F(RunControlTest, FailedRunsAreRetriedAfterTheirDelayUntilOneCompletes) {
  Login();
  const std::string id = Submit({"--command", "flaky.bat", "--params", folder_.File("count"),
                                 "--retries", "2", "--retry-delay", "1"});
  ASSERT_TRUE(WaitForRunStatus("1", id, "Completed")) << daemon_->Output();
  EXPECT_EQ(TaskField("1", id, "Attempts"), "attempt 3 of 3");
  for (const char* run : {"R0001", "R0002", "R0003"}) {
    SCOPED_TRACE(run);
    std::string path = RunOutputFile(folder_, id);
    path.replace(path.find("R0001"), 5, run);
    EXPECT_NE(testing::ReadFile(path).find("run " + std::string(run).substr(4) + "\n"),
              std::string::npos);
  }
  // One event for each retry, with the attempt it makes and when.
  std::vector<std::string> retries;
  for (const testing::LoggedEvent& event : testing::ReadLoggedEvents(folder_.Path())) {
    if (event.number == 1316)
      retries.push_back(event.message.substr(0, event.message.find(" at ")));
  }
  EXPECT_EQ(retries,
            (std::vector<std::string>{"Task # " + id + " on Queue #1 Retried - Attempt 2 of 3",
                                      "Task # " + id + " on Queue #1 Retried - Attempt 3 of 3"}));
}

// A waiting chain A -> B -> C: A fails, so B and C can never start and are cancelled, each
// with an event that names what it waited for.
TEST_F(RunControlTest, ChainIsCancelledWhenItsFirstTaskFails) {
  Login();
  const std::string a = Submit({"--command", "fail.bat", "--held"});
  const std::string b = Submit({"--command", "touch.bat", "--after", "1:" + a});
  const std::string c = Submit({"--command", "touch.bat", "--after", "1:" + b});
  // Nothing of the chain starts while A waits.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(TaskField("1", b, "Status"), "Ready");
  EXPECT_EQ(TaskField("1", c, "After"), "1:" + b);
  ASSERT_EQ(Ctl({"release", "1", a}).exitCode, 0);
  EXPECT_TRUE(WaitForRunStatus("1", c, "Cancelled")) << daemon_->Output();
  EXPECT_EQ(TaskField("1", a, "RunStatus"), "Failed");
  EXPECT_EQ(TaskField("1", b, "Status"), "Cancelled");
  EXPECT_EQ(Logged("Task # " + b + " on Queue # 1 Cancelled - Waited For Task # " + a +
                   " on Queue # 1 Ended Failed"),
            1);
  EXPECT_EQ(Logged("Task # " + c + " on Queue # 1 Cancelled - Waited For Task # " + b +
                   " on Queue # 1 Ended Cancelled"),
            1);
}

// wait returns once every task named has ended, and its exit code says how they ended.
TEST_F(RunControlTest, WaitTellsHowTheTasksEndedOrThatTheTimeRanOut) {
  Login();
  const std::string held = Submit({"--command", "touch.bat", "--held"});
  const auto started = std::chrono::steady_clock::now();
  const ToolRun timedOut = Ctl({"wait", "1", held, "--timeout", "1"});
  EXPECT_EQ(timedOut.exitCode, exit_code::kWaitTimedOut) << timedOut.err;
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_NE(timedOut.err.find("still to end on queue 1: " + held), std::string::npos)
      << timedOut.err;

  const std::string done = Submit({"--command", "touch.bat", "--params", folder_.File("done")});
  const std::string failing = Submit({"--command", "fail.bat"});
  // Waits through the runs, started before they end.
  const ToolRun good = Ctl({"wait", "1", done});
  EXPECT_EQ(good.exitCode, exit_code::kSuccess) << good.err;
  EXPECT_EQ(TaskField("1", done, "RunStatus"), "Completed");
  const ToolRun bad = Ctl({"wait", "--timeout=30s", "1", done, failing});
  EXPECT_EQ(bad.exitCode, exit_code::kTasksFailed) << bad.err;
  EXPECT_NE(bad.err.find("task " + failing + " on queue 1 ended Completed (run Failed)"),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(bad.err.find("task " + done + " "), std::string::npos) << bad.err;

  ASSERT_EQ(Ctl({"cancel", "1", held}).exitCode, 0);
  EXPECT_EQ(Ctl({"wait", "1", held}).exitCode, exit_code::kTasksFailed);
  EXPECT_EQ(Ctl({"wait", "1", done, "999"}).exitCode, exit_code::kNotFound);
  EXPECT_EQ(Ctl({"wait", "1"}).exitCode, exit_code::kUsage);
  EXPECT_EQ(Ctl({"wait", "1", done, "--timeout", "soon"}).exitCode, exit_code::kUsage);
}

// The After list is a setting like the others, and one that could never be met is refused.
TEST_F(RunControlTest, AfterListsThatCanNeverBeMetAreRefused) {
  Login();
  const std::string a = Submit({"--command", "touch.bat", "--held"});
  const std::string b = Submit({"--command", "touch.bat", "--held", "--after", "1:" + a});
  struct Case {
    const char* name;
    std::string task;
    std::string value;
    std::string refusal;
  };
  const Case cases[] = {
      {"cycle", a, "1:" + b,
       "After Makes A Cycle: Task # " + b + " on Queue # 1 Waits For This Task"},
      {"itself", a, "1:" + a, "After Names The Task Itself"},
      {"unknown task", a, "1:9999", "After Names Task # 9999 on Queue # 1, Which Does Not Exist"},
      {"unknown queue", a, "7:" + b,
       "After Names Task # " + b + " on Queue # 7, Which Does Not Exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun set = Ctl({"set", "task", "1", c.task, "After", c.value});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find(c.refusal), std::string::npos) << set.err;
    EXPECT_EQ(TaskField("1", c.task, "After"), "");
  }
  // Refused on submission too.
  const ToolRun refused = Ctl({"submit", "1", "--command", "touch.bat", "--after", "1:9999"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("After Names Task # 9999 on Queue # 1, Which Does Not Exist"),
            std::string::npos)
      << refused.err;
  // A change is a compare-and-set with its event, as any task setting.
  const ToolRun limit = Ctl({"set", "task", "1", b, "TimeLimit", "90m"});
  EXPECT_EQ(limit.exitCode, 0) << limit.err;
  EXPECT_EQ(TaskField("1", b, "TimeLimit"), "5400");
  const ToolRun stale = Ctl({"set", "task", "1", b, "TimeLimit", "60", "--expect", "30"});
  EXPECT_EQ(stale.exitCode, 1);
  EXPECT_NE(stale.err.find("Task Time Limit - Current Value Mismatch - Update Rejected"),
            std::string::npos);
  EXPECT_EQ(Logged("Task # " + b + " : Task Time Limit Changed From \"0s\" to \"1h30m\""), 1);
}

// The attempt made and the time of the next survive a restart of the daemon.
TEST_F(RunControlTest, RestartWhileARetryWaitsKeepsItsTime) {
  Login();
  const std::string id = Submit({"--command", "fail.bat", "--retries", "1", "--retry-delay", "1h"});
  std::string attempts;
  ASSERT_TRUE(testing::Eventually(
      [&] {
        attempts = TaskField("1", id, "Attempts");
        return attempts.rfind("attempt 2 of 2, next at ", 0) == 0;
      },
      10s, 200ms))
      << attempts << daemon_->Output();
  daemon_->Signal(SIGTERM);
  ASSERT_EQ(daemon_->Wait(), 0);
  daemon_ = std::make_unique<testing::DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path());
  ASSERT_TRUE(daemon_->Listening()) << daemon_->Output();
  host_ = "127.0.0.1:" + std::to_string(daemon_->Port());
  Login();
  EXPECT_EQ(TaskField("1", id, "Attempts"), attempts);
  EXPECT_EQ(TaskField("1", id, "Status"), "Ready");
  EXPECT_EQ(TaskField("1", id, "RunStatus"), "Failed");
}

// A Shared queue whose cluster cannot be reached: the daemon finds no Slurm tools.
class UnreachableClusterTest : public ClientToolsTest {
 protected:
  void Populate(TOVNSelvaneScheduler& cfg) override {
    ASSERT_TRUE(cfg.QueueManager().QueueAt(1)->SetQueueType(true));
    std::ofstream(folder_.File("SelvaneSchedSrv.conf"))
        << "SlurmToolFolder = " << folder_.File("no-slurm") << "\n";
  }
};

// The queue listing keeps its columns and says beside them, and show says in a field of its
// own, that the queue's cluster is out of reach, since when and why.
TEST_F(UnreachableClusterTest, QueuesAndShowSayThatTheClusterIsOutOfReachAndSinceWhen) {
  Login();
  const ToolRun submit = Ctl({"submit", "1", "--command", "touch.bat"});
  ASSERT_EQ(submit.exitCode, 0) << submit.err;
  const std::string id = Trimmed(submit.out);
  const std::string since = "unreachable since " + FormatPackedDateShort(TodayPacked(), false);
  ToolRun queues;
  ASSERT_TRUE(testing::Eventually(
      [&] {
        queues = Ctl({"queues"});
        return queues.err.find("queue 1: its cluster is " + since) != std::string::npos;
      },
      30s, 500ms))
      << queues.err << daemon_->Output();
  EXPECT_EQ(queues.exitCode, 0);
  EXPECT_NE(queues.err.find("(Slurm's sbatch was not found in " + folder_.File("no-slurm") + ")"),
            std::string::npos)
      << queues.err;
  EXPECT_EQ(queues.out.substr(0, queues.out.find('\n')),
            "Id\tStatus\tRunStatus\tPoll\tTitle\tTaskFolder\tType");
  EXPECT_TRUE(queues.out.ends_with("\tShared\n")) << queues.out;
  const ToolRun json = Ctl({"--json", "queues"});
  EXPECT_NE(json.out.find(",\"Type\":true,\"Cluster\":\"" + since), std::string::npos) << json.out;
  EXPECT_TRUE(TaskField("1", id, "QueueCluster").starts_with(since));
  EXPECT_EQ(TaskField("1", id, "Status"), "Ready");
}

// A queue of more tasks with longest texts than one reply holds (queue 2, which runs nothing):
// every third task Held, the others Ready.
class LargeQueueTest : public ClientToolsTest {
 protected:
  static constexpr int32_t kTasks = 20000;

  void Populate(TOVNSelvaneScheduler& cfg) override {
    TOVNQueueManager& manager = cfg.QueueManager();
    ASSERT_TRUE(manager.AddQueue());
    const std::string command = std::string(251, 'c') + ".bat";
    std::ofstream(folder_.File("tasks/" + command)) << "exit 0\n";
    for (int32_t i = 1; i <= kTasks; ++i) {
      TaskSubmission s;
      s.queueId = 2;
      s.title = std::string(30 - std::to_string(i).size(), 't') + std::to_string(i);
      s.command = command;
      s.params = std::string(255, 'p');
      s.trigPath = "/" + std::string(254, 'q');
      s.status = i % 3 == 0 ? task_status::kHeld : task_status::kReady;
      s.subUser = std::string(16, 'u');
      s.subIPV4 = "192.168.100.200";
      ASSERT_TRUE(manager.AddTask(s)) << manager.ResultText();
    }
  }

  // The ids of a text listing, in order.
  static std::vector<int32_t> ListedIds(const std::string& text) {
    std::vector<int32_t> ids;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) ids.push_back(std::stoi(line.substr(0, line.find('\t'))));
    return ids;
  }
};

// Listed whole in text and JSON, filtered and cut by the daemon, and single tasks found in it.
TEST_F(LargeQueueTest, ListedWholePageByPageByTheToolAndTheClientLibrary) {
  Login();
  std::vector<int32_t> all(kTasks);
  for (int32_t i = 0; i < kTasks; ++i) all[static_cast<std::size_t>(i)] = kTasks - i;
  const ToolRun text = Ctl({"tasks", "2"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(ListedIds(text.out), all);
  EXPECT_NE(text.out.find(std::string(251, 'c') + ".bat"), std::string::npos);

  const ToolRun json = Ctl({"--json", "tasks", "2"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::vector<int32_t> jsonIds;
  for (std::size_t at = json.out.find("\"Id\":"); at != std::string::npos;
       at = json.out.find("\"Id\":", at + 1)) {
    jsonIds.push_back(std::stoi(json.out.substr(at + 5)));
  }
  EXPECT_EQ(jsonIds, all);
  EXPECT_EQ(json.out.front(), '[');
  EXPECT_EQ(Trimmed(json.out).back(), ']');

  const ToolRun held = Ctl({"tasks", "2", "--status", "Held", "--limit", "4"});
  ASSERT_EQ(held.exitCode, 0) << held.err;
  EXPECT_EQ(ListedIds(held.out), (std::vector<int32_t>{19998, 19995, 19992, 19989}));
  EXPECT_EQ(Ctl({"tasks", "2", "--limit", "0"}).exitCode, 2);
  EXPECT_EQ(Ctl({"tasks", "2", "--status", "Sleeping"}).exitCode, 2);

  EXPECT_EQ(TaskField("2", "1", "Status"), "Ready");
  EXPECT_EQ(TaskField("2", "9999", "Status"), "Held");
  EXPECT_EQ(Ctl({"show", "2", "20001"}).exitCode, 5);

  // The client library: a task added between two pages makes it list the queue again.
  ClientModel model;
  ClientConnection connection(model);
  ClientModel otherModel;
  ClientConnection other(otherModel);
  TRequestResult result;
  for (ClientConnection* c : {&connection, &other}) {
    c->Session().ServiceUrl = host_;
    c->Session().UserName = "ann";
    c->Session().PasswordHash = Md5HexText("password1");
    ASSERT_TRUE(c->RequestLogon(result)) << result.Text.str();
    ASSERT_TRUE(c->RequestQueueListSync(result)) << result.Text.str();
  }
  int32_t pages = 0;
  int32_t added = 0;
  bool changed = true;
  ClientConnection::TaskListing listing;
  listing.PageSize = 5000;
  ASSERT_TRUE(connection.RequestQueueTaskPages(2, listing, changed, result,
                                               [&](const ClientQueue&) {
                                                 if (++pages != 1) return;
                                                 protocol::ATRB task;
                                                 task.queue_number = 2;
                                                 task.status = task_status::kHeld;
                                                 task.priority = 5;
                                                 task.texts.title = "between pages";
                                                 task.texts.command = "touch.bat";
                                                 task.texts.week_mask = "0";
                                                 task.texts.month_mask = "0,0,0,0";
                                                 ASSERT_TRUE(
                                                     other.RequestAddTask(task, added, result));
                                                 ASSERT_EQ(result.Code, 0) << result.Text.str();
                                               }))
      << result.Text.str();
  EXPECT_FALSE(changed);
  EXPECT_EQ(pages, 4 + 5);  // a pass that saw the change, then one that did not
  const ClientQueue& queue = *model.FindQueue(2);
  ASSERT_EQ(queue.Tasks.Count(), kTasks + 1);
  EXPECT_EQ(queue.Tasks.DataAt(0)->TaskId.Value, added);
  EXPECT_EQ(queue.Tasks.DataAt(0)->Title.Value.str(), "between pages");
  EXPECT_EQ(queue.Tasks.DataAt(kTasks)->TaskId.Value, 1);
}

// Local runs under a task account of their own (TaskUser): the daemon's folder, store, keys,
// logs and output are out of their reach, they hold no capability, and they see only their own
// variables; the batch utility and the fail semaphore still work. Switching accounts needs
// root, which the test has in CI.
class TaskAccountTest : public ClientToolsTest {
 protected:
  // Group and user numbers need no name; "nobody" is the task account.
  static constexpr gid_t kServiceGroup = 4242;
  static constexpr uid_t kServiceUser = 4243;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "switching accounts needs root";
    ClientToolsTest::SetUp();
  }

  void Populate(TOVNSelvaneScheduler&) override {
    WriteSettings("TaskUser = nobody\nTaskGroup = " + std::to_string(kServiceGroup) + "\n");
    // The probe lists what it can read of the daemon's folder ($1) and what it was given.
    std::ofstream(folder_.File("tasks/probe.bat"))
        << "echo \"uid=$(id -u)\"\n"
           "for f in \"$1\"/* \"$1\"/Output/*/*; do\n"
           "  if [ -f \"$f\" ] && cat \"$f\" > /dev/null 2>&1; then echo \"read:$f\"; fi\n"
           "done\n"
           "env | sed 's/^/env:/'\n"
           "grep '^Cap' /proc/self/status\n"
           "./selvane-bts --host \"$2\" --command touch.bat --params '' > /dev/null 2>&1 &&"
           " echo submitted\n";
    std::ofstream(folder_.File("tasks/fail.bat")) << ": > \"$TaskFailedPath\"\n";
    std::ofstream(folder_.File("tasks/sleep.bat")) << "sleep 30\n";
    std::ofstream(folder_.File("tasks/ok.bat")) << "exit 0\n";
    // Plants, for the next four task ids, a file, a FIFO, a dangling link and a folder with a
    // file in it, each at the old name "<id>.Abt" and at its own semaphore's name with the id
    // changed; then fills the folder with junk.
    std::ofstream(folder_.File("tasks/plant.bat"))
        << "dir=$(dirname \"$TaskFailedPath\")\n"
           "own=$(basename \"$TaskFailedPath\")\n"
           "id=${own%%.*}\n"
           "rest=${own#*.}\n"
           "for n in 1 2 3 4; do\n"
           "  v=$((id + n))\n"
           "  for p in \"$dir/$v.Abt\" \"$dir/$v.$rest\"; do\n"
           "    case $n in\n"
           "      1) : > \"$p\" ;;\n"
           "      2) mkfifo \"$p\" ;;\n"
           "      3) ln -s /nonexistent \"$p\" ;;\n"
           "      4) mkdir -p \"$p/d\" && : > \"$p/d/f\" && chmod 700 \"$p/d\" \"$p\" ;;\n"
           "    esac\n"
           "  done\n"
           "done\n"
           "i=0\n"
           "while [ $i -lt 2000 ]; do : > \"$dir/junk$i\"; i=$((i + 1)); done\n"
           "echo planted\n";
    std::filesystem::copy_file(SELVANE_BTS_PATH, folder_.File("tasks/selvane-bts"));
  }

  void WriteSettings(const std::string& text) {
    const std::string path = folder_.File("SelvaneSchedSrv.conf");
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0600);
  }

  void BeforeStart(std::string&, std::vector<std::string>&) override {
    // The daemon's folder: its group, which the task account is given, may pass through.
    ASSERT_EQ(::chown(folder_.Path().c_str(), 0, kServiceGroup), 0);
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0750), 0);
  }

  // The output of the task's only run.
  std::string RunOutput(const std::string& task) {
    const int32_t id = std::stoi(task);
    const std::vector<int32_t> runs = KeptRuns(folder_.Path(), 1, id);
    return runs.empty() ? std::string()
                        : testing::ReadFile(RunOutputPath(folder_.Path(), 1, id, runs.back()));
  }

  // Runs the probe to its end; its output.
  std::string Probe() {
    const ToolRun submit = Ctl({"submit", "1", "--command", "probe.bat", "--params",
                                "\"" + folder_.Path() + "\" " + host_});
    EXPECT_EQ(submit.exitCode, 0) << submit.err;
    const std::string id = Trimmed(submit.out);
    EXPECT_TRUE(WaitForRunStatus("1", id, "Completed")) << daemon_->Output();
    return RunOutput(id);
  }
};

TEST_F(TaskAccountTest, TasksRunApartAndCannotReadTheDaemonsSecrets) {
  Login();
  const std::string seen = Probe();
  EXPECT_NE(seen.find("uid=65534\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("read:"), std::string::npos) << seen;
  // Its own variables only: no data folder, the run's batch key, the account's home.
  EXPECT_EQ(seen.find("SELVANE_DATA_DIR"), std::string::npos) << seen;
  EXPECT_NE(seen.find("env:TaskBatchKey="), std::string::npos) << seen;
  EXPECT_NE(seen.find("env:HOME=/nonexistent\n"), std::string::npos) << seen;
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
    EXPECT_NE(seen.find(std::string(set) + ":\t0000000000000000"), std::string::npos) << set << "\n"
                                                                                      << seen;
  }
  // The batch utility opens the block with the run's key, without the store's.
  EXPECT_NE(seen.find("submitted"), std::string::npos) << seen;

  // The fail semaphore is where the task account can leave it.
  const ToolRun fail = Ctl({"submit", "1", "--command", "fail.bat"});
  ASSERT_EQ(fail.exitCode, 0) << fail.err;
  EXPECT_TRUE(WaitForRunStatus("1", Trimmed(fail.out), "Failed")) << daemon_->Output();
  const std::string failFolder = folder_.File("TaskFailed");
  struct stat status {};
  ASSERT_EQ(::stat(failFolder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 01730u);
}

// A task cannot fail another run through its semaphore: whatever it plants at the names it can
// know or guess is no other run's, and the daemon clears the folder of it at its next start.
TEST_F(TaskAccountTest, APlantingTaskCannotFailOtherRuns) {
  Login();
  const ToolRun plant = Ctl({"submit", "1", "--command", "plant.bat"});
  ASSERT_EQ(plant.exitCode, 0) << plant.err;
  const std::string planter = Trimmed(plant.out);
  ASSERT_TRUE(WaitForRunStatus("1", planter, "Completed")) << daemon_->Output();
  ASSERT_NE(RunOutput(planter).find("planted"), std::string::npos) << RunOutput(planter);
  const std::string failFolder = folder_.File("TaskFailed");
  const auto entries = [&] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(failFolder)) {
      ++count;
    }
    return count;
  };
  EXPECT_GE(entries(), 2008u);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const ToolRun victim = Ctl({"submit", "1", "--command", "ok.bat"});
    ASSERT_EQ(victim.exitCode, 0) << victim.err;
    ASSERT_EQ(Trimmed(victim.out), std::to_string(std::stoi(planter) + n));
    EXPECT_TRUE(WaitForRunStatus("1", Trimmed(victim.out), "Completed")) << daemon_->Output();
  }
  // A task's own semaphore still fails its run.
  const ToolRun fail = Ctl({"submit", "1", "--command", "fail.bat"});
  ASSERT_EQ(fail.exitCode, 0) << fail.err;
  EXPECT_TRUE(WaitForRunStatus("1", Trimmed(fail.out), "Failed")) << daemon_->Output();

  daemon_->Signal(SIGTERM);
  ASSERT_EQ(daemon_->Wait(), 0);
  daemon_ = std::make_unique<testing::DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path());
  ASSERT_TRUE(daemon_->Listening()) << daemon_->Output();
  EXPECT_TRUE(testing::Eventually([&] { return entries() == 0; }, 10s, 100ms)) << entries();
}

// The packaged form: the daemon under an account of its own with only CAP_SETUID and
// CAP_SETGID, granted as ambient capabilities; the tasks it starts hold none.
class CapableServiceTest : public TaskAccountTest {
 protected:
  void BeforeStart(std::string& program, std::vector<std::string>& wrapper) override {
    TaskAccountTest::BeforeStart(program, wrapper);
    // A copy of the program the service account can surely reach.
    ASSERT_EQ(::chmod(programs_.Path().c_str(), 0755), 0);
    program = programs_.File("SelvaneSchedSrv");
    std::filesystem::copy_file(SELVANE_DAEMON_PATH, program);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kServiceUser, kServiceGroup), 0);
    }
    ASSERT_EQ(::chown(folder_.Path().c_str(), kServiceUser, kServiceGroup), 0);
    wrapper = {"/usr/bin/setpriv",
               "--reuid=" + std::to_string(kServiceUser),
               "--regid=" + std::to_string(kServiceGroup),
               "--clear-groups",
               "--inh-caps=+setuid,+setgid,+kill",
               "--ambient-caps=+setuid,+setgid,+kill"};
  }

  testing::ScopedTempFolder programs_;
};

TEST_F(CapableServiceTest, TasksHoldNoneOfTheServicesCapabilities) {
  Login();
  const std::string seen = Probe();
  EXPECT_NE(seen.find("uid=65534\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("read:"), std::string::npos) << seen;
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
    EXPECT_NE(seen.find(std::string(set) + ":\t0000000000000000"), std::string::npos) << set << "\n"
                                                                                      << seen;
  }
  EXPECT_NE(seen.find("submitted"), std::string::npos) << seen;

  // The service still reaches runs under the other account: an abort and a time limit end them.
  const ToolRun aborted = Ctl({"submit", "1", "--command", "sleep.bat"});
  ASSERT_EQ(aborted.exitCode, 0) << aborted.err;
  ASSERT_TRUE(testing::Eventually(
      [&] { return TaskField("1", Trimmed(aborted.out), "Status") == "Running"; }, 30s, 200ms))
      << daemon_->Output();
  const ToolRun abort = Ctl({"abort", "1", Trimmed(aborted.out)});
  EXPECT_EQ(abort.exitCode, 0) << abort.err;
  EXPECT_TRUE(WaitForRunStatus("1", Trimmed(aborted.out), "Aborted")) << daemon_->Output();
  const ToolRun limited = Ctl({"submit", "1", "--command", "sleep.bat", "--time-limit", "1"});
  ASSERT_EQ(limited.exitCode, 0) << limited.err;
  EXPECT_TRUE(WaitForRunStatus("1", Trimmed(limited.out), "Failed")) << daemon_->Output();
}

// A task account that cannot be used stops the daemon at its start with the reason.
TEST(TaskAccountRefusalTest, UnusableTaskAccountStopsTheStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching accounts needs root";
  struct Case {
    const char* settings;
    mode_t folderMode;
    bool withoutCapabilities;
    const char* reason;
  };
  const Case cases[] = {
      {"TaskUser = root\n", 0750, false, "TaskUser may not be root"},
      {"TaskUser = no-such-account-here\n", 0750, false, "does not exist"},
      {"TaskGroup = 4242\n", 0750, false, "TaskGroup needs a TaskUser"},
      {"TaskUser = nobody\n", 0700, false, "cannot enter the data folder"},
      {"TaskUser = nobody\n", 0755, true,
       "needs the service to run as root or with CAP_SETUID, CAP_SETGID and CAP_KILL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    testing::ScopedTempFolder folder;
    std::ofstream(folder.File("SelvaneSchedSrv.conf")) << c.settings;
    ASSERT_EQ(::chmod(folder.Path().c_str(), c.folderMode), 0);
    std::string program = SELVANE_DAEMON_PATH;
    std::vector<std::string> wrapper;
    if (c.withoutCapabilities) {
      program = folder.File("SelvaneSchedSrv");
      std::filesystem::copy_file(SELVANE_DAEMON_PATH, program);
      ASSERT_EQ(::chown(folder.Path().c_str(), 4243, 4242), 0);
      ASSERT_EQ(::chown(folder.File("SelvaneSchedSrv.conf").c_str(), 4243, 4242), 0);
      wrapper = {"/usr/bin/setpriv", "--reuid=4243", "--regid=4242", "--clear-groups"};
    }
    testing::DaemonProcess daemon(program, folder.Path(), {}, std::chrono::seconds(10), wrapper);
    EXPECT_FALSE(daemon.Listening());
    EXPECT_EQ(daemon.Wait(), 1);
    EXPECT_NE(daemon.Output().find(c.reason), std::string::npos) << daemon.Output();
  }
}

// TLS on the management port: the daemon restarted with a certificate of a CA the test made.
class TlsToolsTest : public ClientToolsTest {
 protected:
  void SetUp() override {
    ClientToolsTest::SetUp();
    ca_.WriteCa(folder_.File("ca.pem"));
    ca_.WriteServer(folder_.File("server.pem"), folder_.File("server.key"));
    testing::TestPki("Another CA").WriteCa(folder_.File("other-ca.pem"));
  }
  void TearDown() override { SetHttpsCaFile({}); }

  // Starts the daemon again with `settings` added to its settings file; false (with the
  // daemon's output) when it did not listen.
  ::testing::AssertionResult Restart(const std::string& settings) {
    daemon_.reset();
    std::ofstream(folder_.File("SelvaneSchedSrv.conf"), std::ios::app) << settings;
    daemon_ = std::make_unique<testing::DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path());
    if (!daemon_->Listening()) return ::testing::AssertionFailure() << daemon_->Output();
    port_ = std::to_string(daemon_->Port());
    return ::testing::AssertionSuccess();
  }
  std::string TlsSettings(const std::string& key, bool only) {
    return "TlsCertificateFile = " + folder_.File("server.pem") + "\nTlsKeyFile = " + key +
           "\nTlsOnly = " + (only ? "yes" : "no") + "\n";
  }

  // A logon posted through the client library to `url`: the reply's status, or the error.
  std::string LibraryLogon(const std::string& url) {
    std::string stream =
        testing::HeaderOnlyRequest(testing::RequestHeader("ann", "password1", 1, 0));
    std::string error;
    if (!PostRequestStream(url, stream, error)) return error;
    return std::to_string(testing::ReadReply(stream).header.status_code);
  }

  testing::TestPki ca_{"Test CA"};
  std::string port_;
};

// An end-to-end session over TLS, with selvanectl and with the client library; with TlsOnly off
// plain HTTP is answered on the same port too.
TEST_F(TlsToolsTest, SessionOverTlsWithToolAndLibrary) {
  ASSERT_TRUE(Restart(TlsSettings(folder_.File("server.key"), false)));
  const std::string url = "https://localhost:" + port_;
  const ToolRun login = Ctl(
      {"--ca-file", folder_.File("ca.pem"), "login", url, "ann", "--password-env", "ANN_PASSWORD"});
  ASSERT_EQ(login.exitCode, 0) << login.err;
  const ToolRun queues = Ctl({"queues", "--ca-file", folder_.File("ca.pem")});
  EXPECT_EQ(queues.exitCode, 0) << queues.err;
  EXPECT_NE(queues.out.find("Queue # 1"), std::string::npos) << queues.out;
  // The session keeps the CA file given at login; one given on the command line wins.
  const ToolRun remembered = Ctl({"queues"});
  EXPECT_EQ(remembered.exitCode, 0) << remembered.err;
  const ToolRun other = Ctl({"queues", "--ca-file", folder_.File("other-ca.pem")});
  EXPECT_EQ(other.exitCode, exit_code::kNoAnswer);
  EXPECT_NE(other.err.find("TLS Certificate Not Trusted From "), std::string::npos) << other.err;
  // Logging on again to the same service keeps it.
  ASSERT_EQ(Ctl({"login", url, "ann", "--password-env", "ANN_PASSWORD"}).exitCode, 0);
  EXPECT_EQ(Ctl({"queues"}).exitCode, 0);
  // The CA file from the environment serves as well.
  const ToolRun fromEnvironment =
      Run(SELVANECTL_PATH, {"queues"}, {{"SELVANE_CA_FILE", folder_.File("ca.pem")}});
  EXPECT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err;

  SetHttpsCaFile(folder_.File("ca.pem"));
  EXPECT_EQ(LibraryLogon(url), std::to_string(request_status::kSuccess));
  EXPECT_EQ(LibraryLogon("https://127.0.0.1:" + port_), std::to_string(request_status::kSuccess));
  EXPECT_EQ(LibraryLogon("127.0.0.1:" + port_), std::to_string(request_status::kSuccess));
}

// Refused with a clear message, nothing sent in clear: a certificate of another CA, an expired
// one, a plain client of a TlsOnly daemon, a TLS client of a daemon without TLS.
TEST_F(TlsToolsTest, FailedVerificationAndPlainClientsAreRefusedClearly) {
  struct Case {
    const char* name;
    std::string settings;
    std::string caFile;
    bool https;
    std::string error;  // the start of the error; the URL follows
  };
  ca_.WriteServer(folder_.File("expired.pem"), folder_.File("expired.key"), -7200, -3600);
  const std::string expired = "TlsCertificateFile = " + folder_.File("expired.pem") +
                              "\nTlsKeyFile = " + folder_.File("expired.key") + "\n";
  const Case cases[] = {
      {"another CA", TlsSettings(folder_.File("server.key"), true), "other-ca.pem", true,
       "TLS Certificate Not Trusted From "},
      {"the system's trust store", TlsSettings(folder_.File("server.key"), true), "", true,
       "TLS Certificate Not Trusted From "},
      {"expired certificate", expired, "ca.pem", true, "TLS Certificate Not Trusted From "},
      {"plain client, TLS only", TlsSettings(folder_.File("server.key"), true), "ca.pem", false,
       "TLS Required By The Service - Use https:// - "},
      {"TLS client, no TLS", "", "ca.pem", true, "TLS Handshake Failed With "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_.File("SelvaneSchedSrv.conf"), std::ios::trunc) << c.settings;
    ASSERT_TRUE(Restart(""));
    const std::string url = (c.https ? "https://localhost:" : "127.0.0.1:") + port_;
    SetHttpsCaFile(c.caFile.empty() ? "" : folder_.File(c.caFile));
    const std::string error = LibraryLogon(url);
    EXPECT_TRUE(error.starts_with(c.error + url)) << error;
    std::vector<std::string> args = {"login", url, "ann", "--password-env", "ANN_PASSWORD"};
    if (!c.caFile.empty()) args.insert(args.begin(), {"--ca-file", folder_.File(c.caFile)});
    const ToolRun login = Ctl(args);
    EXPECT_EQ(login.exitCode, 3) << login.err;
    EXPECT_NE(login.err.find(c.error + url), std::string::npos) << login.err;
  }
  // The expired certificate says so.
  std::ofstream(folder_.File("SelvaneSchedSrv.conf"), std::ios::trunc) << expired;
  ASSERT_TRUE(Restart(""));
  SetHttpsCaFile(folder_.File("ca.pem"));
  EXPECT_NE(LibraryLogon("https://localhost:" + port_).find("certificate has expired"),
            std::string::npos);
}

// A key file that others may read, or that is a link, stops the start with the reason.
// A continue that cannot load the TLS key leaves the daemon suspended, its store unloaded and
// the lock file given back (the Configuration Utility may open the store meanwhile); a continue
// once the key is fixed starts it whole.
TEST_F(TlsToolsTest, AContinueThatFailsLeavesTheDaemonSuspendedAndTheStoreFree) {
  using std::filesystem::perms;
  ASSERT_TRUE(Restart(TlsSettings(folder_.File("server.key"), false)));
  const std::string url = "127.0.0.1:" + port_;
  const std::string suspended = std::to_string(request_status::kSuspended);
  const std::string lock = file_lock::ConfigLockPath(folder_.Path());
  daemon_->Signal(SIGUSR1);
  ASSERT_TRUE(testing::Eventually([&] { return LibraryLogon(url) == suspended; }, 10s, 100ms));
  std::filesystem::permissions(folder_.File("server.key"),
                               perms::owner_read | perms::owner_write | perms::group_read);
  daemon_->Signal(SIGUSR2);
  ASSERT_TRUE(testing::Eventually(
      [&] { return daemon_->Output().find("Open To Other Users") != std::string::npos; }, 10s,
      100ms));
  EXPECT_EQ(LibraryLogon(url), suspended) << daemon_->Output();
  EXPECT_FALSE(std::filesystem::exists(lock));
  std::filesystem::permissions(folder_.File("server.key"), perms::owner_read | perms::owner_write);
  daemon_->Signal(SIGUSR2);
  EXPECT_TRUE(testing::Eventually(
      [&] { return LibraryLogon(url) == std::to_string(request_status::kSuccess); }, 10s, 100ms))
      << daemon_->Output();
  EXPECT_TRUE(std::filesystem::exists(lock));
}

TEST_F(TlsToolsTest, AKeyFileOthersMayReadIsRefused) {
  struct Case {
    const char* name;
    std::filesystem::perms mode;
    const char* reason;
  };
  using std::filesystem::perms;
  const Case cases[] = {
      {"group may read", perms::owner_read | perms::owner_write | perms::group_read,
       "Open To Other Users (chmod 600 it)"},
      {"others may read", perms::owner_read | perms::others_read,
       "Open To Other Users (chmod 600 it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::permissions(folder_.File("server.key"), c.mode);
    daemon_.reset();
    std::ofstream(folder_.File("SelvaneSchedSrv.conf"), std::ios::trunc)
        << TlsSettings(folder_.File("server.key"), true);
    testing::DaemonProcess refused(SELVANE_DAEMON_PATH, folder_.Path());
    EXPECT_FALSE(refused.Listening());
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(
        refused.Output().find("TLS Key File " + folder_.File("server.key") + " - " + c.reason),
        std::string::npos)
        << refused.Output();
  }
  std::filesystem::permissions(folder_.File("server.key"), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(folder_.File("server.key"), folder_.File("link.key"));
  std::ofstream(folder_.File("SelvaneSchedSrv.conf"), std::ios::trunc)
      << TlsSettings(folder_.File("link.key"), true);
  testing::DaemonProcess linked(SELVANE_DAEMON_PATH, folder_.Path());
  EXPECT_FALSE(linked.Listening());
  EXPECT_NE(linked.Output().find("TLS Key File " + folder_.File("link.key")), std::string::npos)
      << linked.Output();
  // Mode 0600: the daemon starts.
  std::ofstream(folder_.File("SelvaneSchedSrv.conf"), std::ios::trunc)
      << TlsSettings(folder_.File("server.key"), true);
  EXPECT_TRUE(Restart(""));
}

// Why a task waits, on the real daemon: each scenario's explanation is exact, and taking its
// cause away starts the task. Three queues, MaxExecs 2, a start-up delay of 3 seconds.
class WhyTest : public ClientToolsTest {
 public:
  using ClientToolsTest::Ctl;
  using ClientToolsTest::trigger_;

 protected:
  void Populate(TOVNSelvaneScheduler& cfg) override {
    std::ofstream(folder_.File("tasks/quick.bat")) << "exit 0\n";
    std::ofstream(folder_.File("tasks/long.bat")) << "sleep 60\n";
    TOVNQueueManager& manager = cfg.QueueManager();
    ASSERT_TRUE(manager.SetStartDelay(3));
    ASSERT_TRUE(manager.SetMaxExecs(2));
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(manager.AddQueue());
      manager.SelectedQueue()->SetStatus(queue_status::kReady);
      manager.SelectedQueue()->SetPollSeconds(5);
    }
  }

 public:
  std::string Submit(const std::string& queue, std::vector<std::string> options) {
    options.insert(options.begin(), {"submit", queue});
    const ToolRun submit = Ctl(options);
    EXPECT_EQ(submit.exitCode, 0) << submit.err;
    return Trimmed(submit.out);
  }

  // What `why` says: the lines after the first, or the first when there is no other.
  std::string Why(const std::string& queue, const std::string& task) {
    const ToolRun why = Ctl({"why", queue, task});
    EXPECT_EQ(why.exitCode, 0) << why.err;
    const std::string head = "Task " + task + " on queue " + queue;
    EXPECT_EQ(why.out.rfind(head, 0), 0u) << why.out;
    const std::string rest = why.out.substr(std::min(why.out.size(), head.size()));
    return rest.starts_with(" has not started:\n") ? rest.substr(18) : rest;
  }

  // `options` with the trigger date and time `at`.
  static std::vector<std::string> At(const PackedDateTime& at, std::vector<std::string> options) {
    const std::string text = IsoDateTimeText(at);
    options.insert(options.end(), {"--date", text.substr(0, 10), "--time", text.substr(11)});
    return options;
  }

  bool Starts(const std::string& queue, const std::string& task) {
    return testing::Eventually(
        [&] {
          const std::string status = TaskField(queue, task, "Status");
          return status == "Running" || status == "Completed";
        },
        20s, 200ms);
  }

  void SetQueue(const std::string& queue, const std::string& status) {
    ASSERT_EQ(Ctl({"set", "queue", queue, "Status", status}).exitCode, 0);
  }
};

TEST_F(WhyTest, EachScenarioIsExplainedExactlyAndRemovingItsCauseStartsTheTask) {
  Login();
  // The start-up delay: the only reason of a task due at once.
  {
    const std::string id = Submit("1", {"--command", "quick.bat"});
    const std::string why = Why("1", id);
    EXPECT_EQ(why.rfind("  - The service's start-up delay runs until 20", 0), 0u) << why;
    EXPECT_EQ(std::count(why.begin(), why.end(), '\n'), 1) << why;
    EXPECT_TRUE(Starts("1", id));
    EXPECT_EQ(Why("1", id), "  - The task has ended (Completed): it does not start again\n");
  }
  struct Case {
    const char* name;
    std::function<std::string(WhyTest&)> make;  // the task explained, on queue 1
    std::function<std::string(const std::string&)> expected;
    std::function<void(WhyTest&, const std::string&)> remove;
  };
  const std::string flag = folder_.File("tasks/go.flag");
  std::string occupant;
  const Case cases[] = {
      {"held queue",
       [](WhyTest& t) {
         t.SetQueue("1", "Held");
         return t.Submit("1", {"--command", "quick.bat"});
       },
       [](const std::string&) { return std::string("  - Queue #1 is Held\n"); },
       [](WhyTest& t, const std::string&) { t.SetQueue("1", "Ready"); }},
      {"disabled queue",
       [](WhyTest& t) {
         t.SetQueue("1", "Held");
         const std::string id = t.Submit("1", {"--command", "quick.bat"});
         t.SetQueue("1", "Disabled");
         return id;
       },
       [](const std::string&) { return std::string("  - Queue #1 is Disabled\n"); },
       [](WhyTest& t, const std::string&) { t.SetQueue("1", "Ready"); }},
      {"held task",
       [](WhyTest& t) {
         return t.Submit("1", {"--command", "quick.bat", "--held"});
       },
       [](const std::string&) { return std::string("  - The task is Held\n"); },
       [](WhyTest& t, const std::string& id) {
         ASSERT_EQ(t.Ctl({"release", "1", id}).exitCode, 0);
       }},
      {"future trigger",
       [](WhyTest& t) {
         const PackedDateTime at = AddSeconds(TodayPacked(), NowPacked() - NowPacked() % 100, 3);
         t.trigger_ = at;
         return t.Submit("1", At(at, {"--command", "quick.bat"}));
       },
       [this](const std::string&) {
         return "  - The trigger time has not come: it comes at " + IsoDateTimeText(trigger_) +
                "\n";
       },
       [](WhyTest&, const std::string&) {}},
      {"missing trigger file",
       [](WhyTest& t) {
         return t.Submit("1", {"--command", "quick.bat", "--trigger-path", "go.flag"});
       },
       [flag](const std::string&) { return "  - The trigger file " + flag + " does not exist\n"; },
       [flag](WhyTest&, const std::string&) { std::ofstream(flag) << "go"; }},
      {"busy queue",
       [&occupant](WhyTest& t) {
         occupant = t.Submit("1", {"--command", "long.bat"});
         EXPECT_TRUE(t.Starts("1", occupant));
         return t.Submit("1", {"--command", "quick.bat"});
       },
       [&occupant](const std::string&) {
         return "  - The queue is busy running task #" + occupant +
                " (one task per queue at a time)\n";
       },
       [&occupant](WhyTest& t, const std::string&) {
         ASSERT_EQ(t.Ctl({"abort", "1", occupant}).exitCode, 0);
       }},
      {"MaxRunning reached",
       [&occupant](WhyTest& t) {
         occupant = t.Submit("2", {"--command", "long.bat"});
         const std::string other = t.Submit("3", {"--command", "long.bat"});
         EXPECT_TRUE(t.Starts("2", occupant));
         EXPECT_TRUE(t.Starts("3", other));
         return t.Submit("1", {"--command", "quick.bat"});
       },
       [](const std::string&) {
         return std::string("  - MaxRunning reached: 2 of at most 2 tasks run\n");
       },
       [&occupant](WhyTest& t, const std::string&) {
         ASSERT_EQ(t.Ctl({"abort", "2", occupant}).exitCode, 0);
       }},
      {"priority ahead on a held queue",
       [&occupant](WhyTest& t) {
         t.SetQueue("1", "Held");
         const std::string id = t.Submit("1", {"--command", "quick.bat", "--priority", "5"});
         occupant = t.Submit("1", {"--command", "quick.bat", "--priority", "2"});
         return id;
       },
       [&occupant](const std::string&) {
         return "  - Queue #1 is Held\n  - Task #" + occupant +
                " (priority 2) starts first: a lower priority number, or the same and a lower "
                "id\n";
       },
       [&occupant](WhyTest& t, const std::string&) {
         ASSERT_EQ(t.Ctl({"hold", "1", occupant}).exitCode, 0);
         t.SetQueue("1", "Ready");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = c.make(*this);
    EXPECT_EQ(Why("1", id), c.expected(id));
    c.remove(*this, id);
    EXPECT_TRUE(Starts("1", id));
  }
  // Suspended: a task that came due meanwhile starts once the service continues (after its
  // start-up delay again).
  const PackedDateTime at = AddSeconds(TodayPacked(), NowPacked() - NowPacked() % 100, 2);
  const std::string id = Submit("1", At(at, {"--command", "quick.bat"}));
  daemon_->Signal(SIGUSR1);
  ASSERT_TRUE(testing::Eventually(
      [&] {
        return Ctl({"why", "1", id}).out == "Task " + id +
                                                " on queue 1 has not started:\n  - The service is "
                                                "suspended: no task starts until it continues\n";
      },
      10s, 200ms));
  std::this_thread::sleep_for(2s);
  daemon_->Signal(SIGUSR2);
  EXPECT_TRUE(Starts("1", id));
}

TEST_F(WhyTest, JsonWaitingColumnAndNextTriggerTimes) {
  Login();
  const std::string id = Submit("1", {"--command", "quick.bat", "--held", "--date", "2030-01-30",
                                      "--time", "12:00", "--monthly", "30"});
  // Once the start-up delay is over, the column holds the task's own reasons.
  EXPECT_TRUE(testing::Eventually(
      [&] {
        const ToolRun tasks = Ctl({"tasks", "1", "--why"});
        return tasks.exitCode == 0 &&
               tasks.out.find("\tTask held, Trigger time ahead\n") != std::string::npos;
      },
      10s, 200ms));
  const ToolRun json = Ctl({"--json", "why", "1", id});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"Queue\":1,\"Task\":" + id +
                ",\"Due\":false,\"Reasons\":[{\"Kind\":5,\"Short\":\"Task held\",\"Text\":\"The "
                "task is Held\",\"Until\":null},{\"Kind\":10,\"Short\":\"Trigger time "
                "ahead\",\"Text\":\"The trigger time has not come: it comes at 2030-01-30 "
                "12:00:00\",\"Until\":\"2030-01-30 12:00:00\"}]}\n");
  const ToolRun tasks = Ctl({"tasks", "1", "--why"});
  EXPECT_EQ(tasks.out.substr(0, tasks.out.find('\n')),
            "Id\tStatus\tPriority\tTrigDate\tTrigTime\tRunStatus\tTitle\tCommand\tTimeLimit\t"
            "Retries\tAttempt\tAfter\tWaiting Because");
  // From 30 January the day counter wraps with January's length: 31 days later.
  EXPECT_EQ(TaskField("1", id, "NextTriggers"), "");
  const ToolRun show = Ctl({"show", "1", id, "--next", "3"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  EXPECT_NE(show.out.find("NextTriggers: 2030-01-30 12:00:00, 2030-03-02 12:00:00, 2030-03-30 "
                          "12:00:00\n"),
            std::string::npos)
      << show.out;
}

}  // namespace
}  // namespace selvane
