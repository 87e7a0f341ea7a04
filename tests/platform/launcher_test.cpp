/*
 * Tests the POSIX launcher. CommandArguments turns a LaunchRequest into the argument vector.
 * TPosixLauncher::Launch starts it in the requested folder, with only the request's variables plus
 * HOME and the task search path, an optional output file and no inherited descriptors beyond the
 * standard streams. The returned TProcess reports an exit code or kStillActive. Given an
 * io_context, the launcher reaps ended children and calls the ended handler; released processes
 * are reaped later. Helpers poll with testing::Eventually because process ends come
 * asynchronously.
 */
#include "platform/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/eventually.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

// The program and its arguments: the parameters split as a shell splits words, never expanded;
// parameters stored before an open quote was refused are read to the end of the text.
TEST(CommandArgumentsTest, ParametersAreSplitAsShellWords) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* file;
    const char* parameters;
    Args arguments;
  };
  // Files ending .exe or with no such ending run directly with the split words. The .bat and .cmd
  // files run through /bin/sh, with the file as its first argument. $HOME and * stay literal
  // because words are never expanded, and an unterminated quote takes the rest of the text as one
  // word.
  const Case cases[] = {
      {"/t/train", "--name 'a b' --lr 0.1", {"/t/train", "--name", "a b", "--lr", "0.1"}},
      {"/t/run.exe", "\"a b\" '' $HOME", {"/t/run.exe", "a b", "", "$HOME"}},
      {"/t/job.bat", "it\\'s *", {"/bin/sh", "/t/job.bat", "it's", "*"}},
      {"/t/old.cmd", "\"unterminated quote", {"/bin/sh", "/t/old.cmd", "unterminated quote"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    LaunchRequest request;
    request.file = c.file;
    request.parameters = c.parameters;
    EXPECT_EQ(CommandArguments(request), c.arguments);
  }
}

// Polls until the process ends (ten seconds at most); its exit code.
uint32_t WaitForExit(TProcess& process) {
  // code starts as kStillActive, which is what is returned if the process never ends in time.
  uint32_t code = TProcess::kStillActive;
  const bool ended = testing::Eventually(
      [&] {
        std::error_code error;
        // A failed ReadExitCode is recorded, but polling goes on until the deadline.
        EXPECT_TRUE(process.ReadExitCode(code, error)) << error;
        return code != TProcess::kStillActive;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(10));
  if (!ended) ADD_FAILURE() << "the process did not end";
  return code;
}

// Whether a process that is not ours to reap ends within five seconds: it is gone (or a zombie
// of init) once killed.
bool EndsSoon(pid_t pid) {
  return testing::Eventually(
      [pid] {
        // kill with signal 0 only asks whether the pid exists. Once killed, an orphan adopted by
        // init may linger as a zombie until init reaps it, and the stat line then shows state Z.
        return ::kill(pid, 0) != 0 ||
               testing::ReadFile("/proc/" + std::to_string(pid) + "/stat").find(" Z ") !=
                   std::string::npos;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(10));
}

// Whether every released child of this process has been reaped within five seconds.
bool NoChildLeft() {
  return testing::Eventually(
      [] {
        ReapReleasedProcesses();
        // waitpid(-1) failing with ECHILD means no child is left at all, running or zombie.
        return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(10));
}

class LauncherTest : public ::testing::Test {
 protected:
  // The script is written without the execute bit; tests that need it chmod it.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = folder_.File(name);
    std::ofstream(path) << body;
    return path;
  }

  testing::ScopedTempFolder folder_;
  TPosixLauncher launcher_;
};

TEST_F(LauncherTest, BatchScriptGetsArgumentsEnvironmentAndFolder) {
  // The script prints each argument followed by '|', then the three variables and the working
  // folder. It exits 3, so the test checks that the exit status comes through.
  const std::string script =
      Script("RUN.BAT",
             "printf '%s|' \"$@\" > out.txt\n"
             "printf '%s|%s|%s|' \"$SelvaneSchedTIdn\" \"$TaskFailedPath\" \"$TaskBatchBlock\" >> "
             "out.txt\n"
             "pwd >> out.txt\nexit 3\n");
  // The quotes group "two words", while $HOME and the semicolon reach the script literally:
  // one|two words|$HOME;x|.
  LaunchRequest request{
      script,
      "one \"two words\" $HOME;x",
      folder_.Path(),
      {{"SelvaneSchedTIdn", "42"}, {"TaskFailedPath", "/data/42.Abt"}, {"TaskBatchBlock", "QUJD"}}};
  // error starts as EIO, so EXPECT_FALSE(error) shows a successful Launch clears it.
  std::error_code error(EIO, std::system_category());
  auto process = launcher_.Launch(request, error);
  ASSERT_NE(process, nullptr) << error;
  EXPECT_FALSE(error) << error;
  EXPECT_EQ(WaitForExit(*process), 3u);
  EXPECT_EQ(testing::ReadFile(folder_.File("out.txt")),
            "one|two words|$HOME;x|42|/data/42.Abt|QUJD|" + folder_.Path() + "\n");
  // The daemon's own environment is untouched.
  EXPECT_EQ(std::getenv("SelvaneSchedTIdn"), nullptr);
}

// A launch that fails says why in words its user can act on, and leaves no output file (the
// scheduler writes the reason there).
TEST_F(LauncherTest, ALaunchThatFailsSaysWhatWasWrong) {
  const std::string plain = Script("plain", "echo hi\n");
  const std::string runnable = Script("runnable", "#!/bin/sh\necho hi\n");
  // Executable but without a #! line, so the system has no way to run it.
  const std::string headless = Script("headless", "\x7f\x01\x02 not a program\n");
  std::filesystem::permissions(runnable, std::filesystem::perms::owner_all);
  std::filesystem::permissions(headless, std::filesystem::perms::owner_all);
  std::filesystem::create_directory(folder_.File("sub"));
  struct Case {
    std::string file;
    std::string startFolder;
    std::string why;
  };
  const Case cases[] = {
      {folder_.File("gone.exe"), folder_.Path(),
       "the command file " + folder_.File("gone.exe") + " does not exist"},
      {plain, folder_.Path(), "the command file " + plain + " is not executable (chmod +x)"},
      {folder_.File("sub"), folder_.Path(),
       "the command file " + folder_.File("sub") + " is not a file"},
      {runnable, folder_.File("nowhere"),
       "the folder " + folder_.File("nowhere") + " it starts in does not exist"},
      {headless, folder_.Path(),
       "the command file " + headless +
           " is no program this system runs (a script needs a #! line)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LaunchRequest request{c.file, "", c.startFolder, {}};
    // The output file lies in a queue folder that does not exist yet, and a failed launch must not
    // make it.
    request.outputFile = folder_.File("Output/Q001/T00000001-R0001.log");
    std::error_code error;
    EXPECT_EQ(launcher_.Launch(request, error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(LaunchFailureText(request, error), c.why);
    EXPECT_FALSE(std::filesystem::exists(request.outputFile));
  }
}

TEST_F(LauncherTest, TaskSeesOnlyItsOwnVariables) {
  // Variables of the daemon's own, a secret among them, and a search path of its own.
  ::setenv("SELVANE_TEST_SECRET", "hush", 1);
  // getenv returns null when PATH is unset, so an absent PATH is saved as empty.
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/opt/daemon-only/bin:" + savedPath).c_str(), 1);
  const std::string script = Script("ENV.BAT", "env | sort > env.txt\n");
  LaunchRequest request{script, "", folder_.Path(), {{"SelvaneSchedTIdn", "7"}, {"LANG", "C"}}};
  std::error_code error(EIO, std::system_category());
  auto process = launcher_.Launch(request, error);
  ::unsetenv("SELVANE_TEST_SECRET");
  ::setenv("PATH", savedPath.c_str(), 1);
  ASSERT_NE(process, nullptr) << error;
  EXPECT_EQ(WaitForExit(*process), 0u);
  std::vector<std::string> names;
  std::string path;
  std::istringstream lines(testing::ReadFile(folder_.File("env.txt")));
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find('='));
    // What the shell sets for itself.
    if (name == "PWD" || name == "SHLVL" || name == "_" || name.empty()) continue;
    names.push_back(name);
    // substr(5) skips "PATH=".
    if (name == "PATH") path = line.substr(5);
    if (name == "LANG") {
      EXPECT_EQ(line, "LANG=C");  // the task's own value wins
    }
  }
  // sort orders the lines, so the names compare as a sorted list. The secret and every other
  // daemon variable are absent, and PATH is kTaskSearchPath rather than the daemon's.
  EXPECT_EQ(names, (std::vector<std::string>{"HOME", "LANG", "PATH", "SelvaneSchedTIdn"}));
  EXPECT_EQ(path, kTaskSearchPath);
}

TEST_F(LauncherTest, ExecutableRunsDirectly) {
  // With #! and mode 0755 the .exe runs directly, so $0 is the program's path and $1 is "arg".
  const std::string program = Script("tool.exe", "#!/bin/sh\necho \"$0 $1\" > direct.txt\n");
  ::chmod(program.c_str(), 0755);
  std::error_code error;
  auto process = launcher_.Launch({program, "arg", folder_.Path(), {}}, error);
  ASSERT_NE(process, nullptr) << error;
  EXPECT_EQ(WaitForExit(*process), 0u);
  EXPECT_EQ(testing::ReadFile(folder_.File("direct.txt")), program + " arg\n");
}

// Missing file and missing start folder give ENOENT; a file without the execute bit gives EACCES.
TEST_F(LauncherTest, FailuresComeBackAsErrorCodes) {
  std::error_code error;
  EXPECT_EQ(launcher_.Launch({folder_.File("missing.bat"), "", folder_.Path(), {}}, error),
            nullptr);
  EXPECT_EQ(error, std::error_code(ENOENT, std::system_category()));
  const std::string notExecutable = Script("plain.exe", "data");
  EXPECT_EQ(launcher_.Launch({notExecutable, "", folder_.Path(), {}}, error), nullptr);
  EXPECT_EQ(error, std::error_code(EACCES, std::system_category()));
  const std::string script = Script("ok.bat", "exit 0\n");
  EXPECT_EQ(launcher_.Launch({script, "", folder_.File("no-such-folder"), {}}, error), nullptr);
  EXPECT_EQ(error, std::error_code(ENOENT, std::system_category()));
}

TEST_F(LauncherTest, TerminateKillsTheWholeProcessGroup) {
  // The task starts a child of its own that would outlive it.
  const std::string script = Script("long.bat", "sleep 30 &\necho $! > child.pid\nwait\n");
  std::error_code error;
  auto process = launcher_.Launch({script, "", folder_.Path(), {}}, error);
  ASSERT_NE(process, nullptr) << error;
  pid_t child = 0;
  ASSERT_TRUE(testing::Eventually(
      [&] {
        std::istringstream(testing::ReadFile(folder_.File("child.pid"))) >> child;
        return child > 0;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(10)));
  uint32_t code = 0;
  ASSERT_TRUE(process->ReadExitCode(code, error));
  EXPECT_EQ(code, TProcess::kStillActive);
  // Terminate's argument becomes the exit code read afterwards, which is 1 here.
  ASSERT_TRUE(process->Terminate(1, error)) << error;
  EXPECT_EQ(WaitForExit(*process), 1u);
  // The background sleep ends too, which shows the whole group was signalled.
  EXPECT_TRUE(EndsSoon(child));
}

TEST_F(LauncherTest, WithAnEventLoopTheEndOfEachProcessIsReported) {
  boost::asio::io_context events;
  TPosixLauncher watching(&events);
  int reports = 0;
  watching.SetEndedHandler([&] { ++reports; });
  // Runs the loop until `count` reports came, for at most ten seconds.
  const auto awaitReports = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reports < count && std::chrono::steady_clock::now() < deadline) {
      events.run_one_for(std::chrono::milliseconds(100));
    }
  };
  std::error_code error;
  auto quick = watching.Launch({Script("quick.bat", "exit 3\n"), "", folder_.Path(), {}}, error);
  auto slow = watching.Launch({Script("slow.bat", "sleep 0.5\n"), "", folder_.Path(), {}}, error);
  ASSERT_NE(quick, nullptr);
  ASSERT_NE(slow, nullptr);
  // quick exits at once while slow sleeps 0.5 s, so the first report belongs to quick and slow is
  // still active.
  awaitReports(1);
  ASSERT_EQ(reports, 1);
  uint32_t code = 0;
  ASSERT_TRUE(quick->ReadExitCode(code, error));
  EXPECT_EQ(code, 3u);
  ASSERT_TRUE(slow->ReadExitCode(code, error));
  EXPECT_EQ(code, TProcess::kStillActive);
  awaitReports(2);
  EXPECT_EQ(reports, 2);
  ASSERT_TRUE(slow->ReadExitCode(code, error));
  EXPECT_EQ(code, 0u);
  // A process released before its end is reported no more.
  auto released = watching.Launch({Script("more.bat", "exit 0\n"), "", folder_.Path(), {}}, error);
  // Releasing the process before it ends stops it from being reported. NoChildLeft then makes sure
  // it was reaped.
  released.reset();
  ASSERT_TRUE(NoChildLeft());
  // restart clears the stopped state the earlier runs may have left, so poll can run any pending
  // handler.
  events.restart();
  events.poll();
  EXPECT_EQ(reports, 2);
}

// Many processes ending together: each SIGCHLD reaps every process that has ended, so once the
// loop has run, none is left unreaped, however the signals were merged.
TEST_F(LauncherTest, WithAnEventLoopEveryEndOfABurstIsReapedAndReported) {
  boost::asio::io_context events;
  TPosixLauncher watching(&events);
  int reports = 0;
  watching.SetEndedHandler([&] { ++reports; });
  // Each run exits with its first argument, and i % 7 gives the codes 0 to 6.
  const std::string script = Script("burst.bat", "sleep 0.2\nexit \"$1\"\n");
  constexpr int kProcesses = 100;
  std::vector<std::unique_ptr<TProcess>> processes;
  for (int i = 0; i < kProcesses; ++i) {
    std::error_code error;
    processes.push_back(
        watching.Launch({script, std::to_string(i % 7), folder_.Path(), {}}, error));
    ASSERT_NE(processes.back(), nullptr) << error;
  }
  // No child of ours is left, ended or not, once every end was reaped by the loop.
  const auto childrenLeft = [] {
    siginfo_t info{};
    // WNOWAIT only peeks, without reaping. waitid returns 0 while any child exists, ended or not,
    // and fails with ECHILD once none is left.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (childrenLeft() && std::chrono::steady_clock::now() < deadline) {
    events.run_one_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(childrenLeft());
  // Signals that arrive together may merge into one, so only at least one report is certain.
  EXPECT_GE(reports, 1);
  for (int i = 0; i < kProcesses; ++i) {
    uint32_t code = 0;
    std::error_code error;
    // Each exit code is still readable after the loop reaped it.
    ASSERT_TRUE(processes[i]->ReadExitCode(code, error)) << error;
    EXPECT_EQ(code, static_cast<uint32_t>(i % 7));
  }
}

// Whatever the starter holds open, close-on-exec or not, a started program sees only its
// standard streams (and the folder `ls` opens to list them).
TEST_F(LauncherTest, AStartedProgramInheritsNoDescriptorButItsStandardStreams) {
  int leaked[2];
  // Both the pipe and the folder descriptor below are open in the test process when it launches.
  ASSERT_EQ(::pipe(leaked), 0);  // not close-on-exec
  const int file = ::open(folder_.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(file, 0);
  const std::string seen = folder_.File("seen.txt");
  const std::string script =
      Script("fds.bat", "ls /proc/self/fd | tr '\\n' ' ' > '" + seen + "'\n");
  struct Case {
    const char* name;
    std::string outputFile;
  };
  const Case cases[] = {
      {"output to the starter's own streams", ""},
      {"output to a run file", folder_.File("run.log")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    auto process = launcher_.Launch({script, "", folder_.Path(), {}, c.outputFile}, error);
    ASSERT_NE(process, nullptr) << error;
    EXPECT_EQ(WaitForExit(*process), 0u);
    // Descriptor 3 is the folder ls opens to list /proc/self/fd, so the pipe and the folder never
    // reach the program.
    EXPECT_EQ(testing::ReadFile(seen), "0 1 2 3 ");
  }
  const CapturedRun run =
      RunCaptured({"/bin/ls", "/proc/self/fd"}, {}, std::chrono::seconds(10), 100);
  // RunCaptured passes no extra descriptor either; ls writes one name per line because its output
  // is not a terminal.
  EXPECT_EQ(run.output, "0\n1\n2\n3\n");
  ::close(leaked[0]);
  ::close(leaked[1]);
  ::close(file);
}

TEST_F(LauncherTest, ReleasedRunningProcessIsReapedLater) {
  const std::string script = Script("short.bat", "sleep 0.2\n");
  std::error_code error;
  auto process = launcher_.Launch({script, "", folder_.Path(), {}}, error);
  ASSERT_NE(process, nullptr);
  // Released while sleep 0.2 still runs, so reaping must wait until the process ends.
  process.reset();  // released while it runs
  // Reaped once it ends: no child of ours is left, zombie or not.
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunCapturedTest, BothStreamsAreReadUpToTheCapWithTheExitCode) {
  struct Case {
    const char* name;
    const char* script;
    std::size_t cap;
    std::string output;
    int exitCode;
  } const cases[] = {
      {"both streams in the order written", "printf out; printf err >&2; exit 3", 100, "outerr", 3},
      {"output beyond the cap dropped", "printf 0123456789", 4, "0123", 0},
      {"ended by a signal", "printf x; kill -9 $$", 100, "x", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CapturedRun run =
        RunCaptured({"/bin/sh", "-c", c.script}, {}, std::chrono::seconds(10), c.cap);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

TEST(RunCapturedTest, AProgramPastItsTimeIsKilledWithWhatItStarted) {
  // The script prints the pid of a background sleep 30 and then waits for it, so only the 500 ms
  // limit can end it.
  const CapturedRun run = RunCaptured({"/bin/sh", "-c", "sleep 30 & echo $!; wait"}, {},
                                      std::chrono::milliseconds(500), 100);
  ASSERT_TRUE(run.started) << run.error;
  EXPECT_TRUE(run.timedOut);
  EXPECT_EQ(run.exitCode, -1);
  pid_t child = 0;
  std::istringstream(run.output) >> child;
  ASSERT_GT(child, 0);
  // The background sleep is killed with its parent, not left running.
  EXPECT_TRUE(EndsSoon(child));
}

}  // namespace
}  // namespace selvane
