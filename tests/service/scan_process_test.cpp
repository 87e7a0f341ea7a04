// The scan with real processes: tasks are started by TPosixLauncher and their ends are found by
// later scans. The clock is the fake one; only process ends are waited for, by polling with
// short sleeps up to a bound.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text_routines.h"
#include "model/batch_block.h"
#include "platform/launcher.h"
#include "service/scan.h"
#include "support/fake_clock.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The short pause keeps polling responsive. The bound is reached only when a process never ends,
// so a failing test stops instead of hanging.
constexpr auto kPollPause = std::chrono::milliseconds(2);
constexpr auto kPollBound = std::chrono::seconds(10);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline stops at the end of input, so a trailing line feed adds no empty last line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Polls `done` with short pauses; false when it is still not true after kPollBound.
template <typename Done>
bool PollUntil(Done done) {
  // The deadline uses the real steady clock, not the fake one, because process ends happen in real
  // time. done is evaluated at least once before the deadline is consulted.
  const Clock::time_point end = Clock::now() + kPollBound;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(kPollPause);
  }
  return true;
}

// Whether process `pid` has ended (gone, or a zombie waiting for a parent that is not us).
bool ProcessEnded(pid_t pid) {
  // Signal 0 delivers nothing and only probes whether the process exists. ESRCH means it is gone;
  // any other error, such as EPERM, counts as still running.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The command name in the stat line is in parentheses and may itself contain ')' or spaces, so
  // the last ')' is used, and the state letter sits two characters after it. An unreadable or
  // empty stat line yields npos and counts as ended.
  const auto close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

// Each test gets a fresh temporary folder, queue 1 in the ready state and two users, the second of
// whom lacks the "Schedule Task" right. All scans share context_, which ties the manager, rights,
// log and real launcher together.
class ScanProcessTest : public ::testing::Test {
 protected:
  ScanProcessTest() {
    fs::create_directories(TaskFolder());
    log_.SetLogFolder(folder_.Path());
    NamingParts naming;
    naming.dataFolder = folder_.Path();
    manager_.SetNaming(naming);
    manager_.PurgeTasks.Value = false;
    Script("placeholder.bat", "exit 0\n");
    EXPECT_TRUE(manager_.SetDefaultTaskFolder(TaskFolder()));
    EXPECT_TRUE(manager_.AddQueue());
    manager_.SelectedQueue()->SetStatus(queue_status::kReady);
    rights_.AddUser("ann", "Ann Operator", UserProfile::kStandardOperator, false, false,
                    "password1");
    rights_.AddUser("bob", "Bob Reader", UserProfile::kStandardOperator, false, false, "password2");
    // FindUser makes the found user current, which the next line relies on.
    EXPECT_TRUE(rights_.FindUser("bob"));
    rights_.CurrentUser()->UserRights.SetRightByName("Schedule Task", false);
  }

  std::string TaskFolder() const { return folder_.File("tasks"); }
  std::string InTaskFolder(const std::string& name) const { return TaskFolder() + "/" + name; }

  void Script(const std::string& name, const std::string& text) {
    std::ofstream(InTaskFolder(name)) << text;
  }

  TOVNQueueDetails& Queue() { return *manager_.QueueAt(1); }

  // Returns the id the manager gave the new task. The submitting user decides what the run's batch
  // block carries.
  int32_t Add(const std::string& command, const std::string& params = "",
              const std::string& user = "ann") {
    TaskSubmission s;
    s.queueId = 1;
    s.title = "Real " + command;
    s.command = command;
    s.params = params;
    s.subUser = user;
    s.subIPV4 = "10.0.0.5";
    EXPECT_TRUE(manager_.AddTask(s)) << manager_.ResultText();
    return manager_.AddedTaskId();
  }

  TOVNTaskDetails& Task(int32_t taskId) {
    EXPECT_TRUE(Queue().SelectTaskById(taskId));
    return *Queue().SelectedTask();
  }

  void Scan() {
    ScanQueues(context_);
    // Moves the fake clock forward by one base scan interval after each scan.
    clock_.AdvanceSeconds(manager_.BaseScan.Value);
  }

  // Starts the task with one scan and scans until its run has ended; false on the bound.
  bool RunToEnd(int32_t taskId) {
    Scan();
    EXPECT_EQ(Task(taskId).Status.Value, task_status::kRunning);
    return PollUntil([&] {
      Scan();
      return Task(taskId).Status.Value != task_status::kRunning;
    });
  }

  testing::ScopedFakeClock clock_{20240131, 14000000};
  testing::ScopedTempFolder folder_;
  TOVNLoggingManager log_;
  TOVNQueueManager manager_{log_};
  TOVNAccessRights rights_;
  TPosixLauncher launcher_;
  std::string saveFailure_;
  ScanContext context_{manager_, rights_,     log_, launcher_, [](std::string&) { return true; },
                       nullptr,  saveFailure_};
};

TEST_F(ScanProcessTest, BatScriptGetsItsEnvironmentArgumentsAndFolder) {
  // The script writes five values, then one bracketed line per argument, so the argument
  // boundaries stay visible.
  Script("env.bat",
         "printf '%s\\n' \"$SelvaneSchedTIdn\" \"$TaskFailedPath\" \"$TaskBatchBlock\" \"$PWD\" "
         "\"$TaskBatchKey\" > seen.txt\n"
         "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> seen.txt; done\n");
  const int32_t id = Add("env.bat", "-x \"a b\" last");
  ASSERT_TRUE(RunToEnd(id));
  EXPECT_EQ(Task(id).RunStatus.GetValueName(), "Completed");

  const std::vector<std::string> seen = Lines(testing::ReadFile(InTaskFolder("seen.txt")));
  // Five values plus three arguments make 8 lines. "a b" arrives as one argument, which shows the
  // parameters are split with their quotes respected.
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[0], std::to_string(id));
  EXPECT_EQ(seen[1], Task(id).FailSemaphorePath());
  EXPECT_EQ(fs::canonical(seen[3]), fs::canonical(TaskFolder()));
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 5, seen.end()),
            (std::vector<std::string>{"[-x]", "[a b]", "[last]"}));

  // The batch block: queue id in 4 digits, task id in 8, the user blank-padded to 16 and the
  // run's token (never the user's password hash), enciphered under the run's own key.
  ASSERT_TRUE(rights_.FindUser("ann"));
  const std::string hash = rights_.CurrentUser()->PasswordHash.Value.str();
  // seen[4] is the run's key and seen[2] is the Base64 block enciphered under it.
  const BlowfishKey key(seen[4]);
  const DecipherResult plain = key.DecipherFromBase64(seen[2]);
  ASSERT_TRUE(plain.ok);
  // Queue 1 becomes "0001", the id is zero-padded to 8 digits and the user is blank-padded to 16,
  // giving 28 characters. A 32-character token follows, so the plain text is 60 characters long.
  const std::string fixed = "0001" + IntToTextZeroPadded(8, id) + PadRight("ann", ' ', 16);
  ASSERT_EQ(plain.plain.size(), fixed.size() + 32);
  EXPECT_EQ(plain.plain.substr(0, fixed.size()), fixed);
  BatchBlock block;
  std::string error;
  ASSERT_TRUE(ReadBatchBlock(seen[2], key, block, error)) << error;
  EXPECT_EQ(block.queueId, 1);
  EXPECT_EQ(block.taskId, id);
  EXPECT_EQ(block.user, "ann");
  EXPECT_NE(block.passwordHash, hash);
}

TEST_F(ScanProcessTest, BatchBlockOfAUserWithoutTheRightIsTheRefusal) {
  Script("block.bat",
         "printf '%s' \"$TaskBatchBlock\" > block.txt\nprintf '%s' \"$TaskBatchKey\" > key.txt\n");
  // The submitting user lacks the "Schedule Task" right, so the block deciphers to the fixed
  // refusal text, and ReadBatchBlock reports that text as its error.
  ASSERT_TRUE(RunToEnd(Add("block.bat", "", "bob")));
  const std::string text = testing::ReadFile(InTaskFolder("block.txt"));
  const BlowfishKey key(testing::ReadFile(InTaskFolder("key.txt")));
  EXPECT_EQ(key.DecipherFromBase64(text).plain, kBatchRefusalText);
  BatchBlock block;
  std::string error;
  EXPECT_FALSE(ReadBatchBlock(text, key, block, error));
  EXPECT_EQ(error, "Batch Submissions Not Allowed");
}

TEST_F(ScanProcessTest, RunStatusFollowsTheFailSemaphoreNotTheExitCode) {
  struct Case {
    const char* script;
    const char* runStatus;
  };
  // Only the existence of the fail semaphore file gives Failed. A non-zero exit, or even the
  // script killing itself, still ends as Completed.
  const Case cases[] = {
      {": > \"$TaskFailedPath\"\nexit 0\n", "Failed"},
      {": > \"$TaskFailedPath\"\nexit 4\n", "Failed"},
      {"exit 3\n", "Completed"},
      {"kill -9 $$\n", "Completed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Script("end.bat", c.script);
    const int32_t id = Add("end.bat");
    ASSERT_TRUE(RunToEnd(id));
    EXPECT_EQ(Task(id).Status.Value, task_status::kCompleted);
    EXPECT_EQ(Task(id).RunStatus.GetValueName(), c.runStatus);
    // The semaphore file no longer exists once the run has ended.
    EXPECT_FALSE(fs::exists(Task(id).FailSemaphorePath()));
  }
}

TEST_F(ScanProcessTest, ShortcutStartsItsTargetWithItsOwnArguments) {
  // The output file lives outside the task folder and is written by absolute path, because the
  // working folder differs between the two cases.
  const std::string seen = folder_.File("seen.txt");
  Script("tool.bat", "pwd > '" + seen + "'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" +
                         seen + "'; done\n");
  const std::string work = folder_.File("work");
  fs::create_directories(work);
  // Here a .lnk file is a desktop-entry text: Exec gives the target and its arguments, and Path
  // gives the working folder. The task's own "--from-task" parameter reaches neither target.
  Script("entry.lnk", "[Desktop Entry]\nExec=" + InTaskFolder("tool.bat") +
                          " --from-shortcut \"x y\"\nPath=" + work + "\n");
  // A symbolic link with an upper-case extension is also treated as a shortcut, so the extension
  // is matched regardless of case.
  fs::create_symlink(InTaskFolder("tool.bat"), InTaskFolder("link.LNK"));
  struct Case {
    const char* command;
    std::string folder;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"entry.lnk", work, {"[--from-shortcut]", "[x y]"}},
      {"link.LNK", TaskFolder(), {}},  // a link has no arguments; it runs in its target's folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove(seen);
    ASSERT_TRUE(RunToEnd(Add(c.command, "--from-task")));
    const std::vector<std::string> lines = Lines(testing::ReadFile(seen));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(fs::canonical(lines[0]), fs::canonical(c.folder));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.arguments);
  }
}

TEST_F(ScanProcessTest, AbortKillsTheTaskAndWhatItStarted) {
  // The script starts a background sleep, records its pid and waits on it. Passing therefore needs
  // the abort to end that child as well, not only the script.
  Script("parent.bat", "sleep 30 &\necho $! > child.pid\nwait\n");
  const int32_t id = Add("parent.bat");
  Scan();
  ASSERT_EQ(Task(id).Status.Value, task_status::kRunning);
  const std::string pidFile = InTaskFolder("child.pid");
  // The pid file appears some time after the run starts, so it is polled rather than read once.
  ASSERT_TRUE(PollUntil([&] { return !testing::ReadFile(pidFile).empty(); }));
  const pid_t child = std::stoi(testing::ReadFile(pidFile));
  ASSERT_FALSE(ProcessEnded(child));

  ASSERT_TRUE(Queue().AbortTask(id)) << Queue().ResultText();
  // The child may still be ending when AbortTask returns, hence the poll.
  EXPECT_TRUE(PollUntil([&] { return ProcessEnded(child); }));
  EXPECT_EQ(Task(id).Status.Value, task_status::kAborted);
  EXPECT_EQ(Task(id).RunStatus.GetValueName(), "Aborted");
  EXPECT_FALSE(Queue().IsRunning());
}

}  // namespace
}  // namespace selvane
