#include "service/scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/batch_block.h"
#include "support/fake_clock.h"
#include "support/fake_launcher.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() {
    log_.SetLogFolder(folder_.Path());
    NamingParts naming;
    naming.dataFolder = folder_.Path();
    manager_.SetNaming(naming);
    manager_.PurgeTasks.Value = false;
    std::ofstream(folder_.File("run.bat")) << "exit 0";
    manager_.SetDefaultTaskFolder(folder_.Path());
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(manager_.AddQueue());
      manager_.SelectedQueue()->SetStatus(queue_status::kReady);
    }
    rights_.AddUser("ann", "Ann Operator", 'S', false, false, "password1");
    rights_.AddUser("bob", "Bob Reader", 'S', false, false, "password2");
    EXPECT_TRUE(rights_.FindUser("bob"));
    rights_.CurrentUser()->UserRights.SetRightByName("Schedule Task", false);
  }

  int32_t Add(int32_t queueId, int32_t priority = 5, const std::string& user = "ann") {
    TaskSubmission s;
    s.queueId = queueId;
    s.title = "Task on " + std::to_string(queueId);
    s.command = "run.bat";
    s.params = "-x \"a b\"";
    s.priority = priority;
    s.subUser = user;
    s.subIPV4 = "10.0.0.5";
    EXPECT_TRUE(manager_.AddTask(s)) << manager_.ResultText();
    return manager_.AddedTaskId();
  }

  TOVNTaskDetails& Task(int32_t queueId, int32_t taskId) {
    EXPECT_TRUE(manager_.SelectQueueById(queueId));
    EXPECT_TRUE(manager_.SelectedQueue()->SelectTaskById(taskId));
    return *manager_.SelectedQueue()->SelectedTask();
  }

  void Scan() {
    ScanQueues(context_);
    clock_.AdvanceSeconds(manager_.BaseScan.Value);
  }

  testing::ScopedFakeClock clock_{20240131, 14000000};
  testing::ScopedTempFolder folder_;
  TOVNLoggingManager log_;
  TOVNQueueManager manager_{log_};
  TOVNAccessRights rights_;
  testing::FakeLauncher launcher_;
  BlowfishKey key_{"store key"};
  int saves_ = 0;
  ScanContext context_{manager_, rights_, log_, launcher_, key_, [this] { return ++saves_ > 0; },
                       nullptr};
};

TEST_F(ScanTest, MaxExecsOneStartsQueueTwoOnlyAfterQueueOneEnds) {
  const int32_t first = Add(1);
  const int32_t second = Add(2);
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(Task(1, first).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(2, second).Status.Value, task_status::kReady);
  EXPECT_EQ(saves_, 1);
  Scan();  // queue 1 still runs; queue 2 is examined but MaxExecs is reached
  EXPECT_EQ(launcher_.requests.size(), 1u);
  launcher_.EndAll();
  Scan();  // queue 1 completes in the completion pass; queue 2's interval has elapsed again
  EXPECT_EQ(Task(1, first).Status.Value, task_status::kCompleted);
  EXPECT_EQ(launcher_.requests.size(), 2u);
  EXPECT_EQ(Task(2, second).Status.Value, task_status::kRunning);
}

TEST_F(ScanTest, RelativeTriggerPathIsLookedForInTheQueuesTaskFolder) {
  const std::filesystem::path tasks = folder_.File("tasks");
  std::filesystem::create_directories(tasks);
  std::ofstream(tasks / "run.bat") << "exit 0";
  ASSERT_TRUE(manager_.SelectQueueById(1));
  manager_.SelectedQueue()->SetStatus(queue_status::kDisabled);
  ASSERT_TRUE(manager_.SelectedQueue()->SetTaskFolder(tasks.string()));
  manager_.SelectedQueue()->SetStatus(queue_status::kReady);
  const int32_t id = Add(1);
  Task(1, id).TrigPath.Value = "go.flag";
  // Present in the daemon's working folder and the default task folder, not in the queue's own.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_.Path());
  std::ofstream(folder_.File("go.flag")) << "x";
  Scan();
  std::filesystem::current_path(before);
  EXPECT_TRUE(launcher_.requests.empty());
  std::ofstream(tasks / "go.flag") << "x";
  Scan();
  EXPECT_EQ(launcher_.requests.size(), 1u);
}

TEST_F(ScanTest, PriorityThenLowestId) {
  manager_.MaxExecs.Value = 2;
  Add(1, 3);
  const int32_t urgent = Add(1, 2);
  const int32_t a = Add(2, 3);
  Add(2, 3);
  Scan();
  EXPECT_EQ(Task(1, urgent).Status.Value, task_status::kRunning);
  EXPECT_EQ(Task(2, a).Status.Value, task_status::kRunning);
}

TEST_F(ScanTest, HeldAndDisabledNeverStart) {
  manager_.MaxExecs.Value = 2;
  const int32_t onHeldQueue = Add(1);
  const int32_t held = Add(2);
  ASSERT_TRUE(Task(2, held).SetStatus(task_status::kHeld));
  ASSERT_TRUE(manager_.SelectQueueById(1));
  manager_.SelectedQueue()->SetStatus(queue_status::kHeld);
  for (int i = 0; i < 3; ++i) Scan();
  EXPECT_TRUE(launcher_.requests.empty());
  ASSERT_TRUE(manager_.SelectQueueById(1));
  manager_.SelectedQueue()->SetStatus(queue_status::kDisabled);
  Scan();
  EXPECT_TRUE(launcher_.requests.empty());
  EXPECT_EQ(Task(1, onHeldQueue).Status.Value, task_status::kReady);
}

TEST_F(ScanTest, PollingIntervalCountsScansAndFreezesWhileRunning) {
  ASSERT_TRUE(manager_.SelectQueueById(1));
  TOVNQueueDetails& queue = *manager_.SelectedQueue();
  queue.SetPollSeconds(120);
  Add(1);
  Scan();
  EXPECT_EQ(queue.ElapsedSeconds, 60);
  EXPECT_TRUE(launcher_.requests.empty());
  Scan();
  EXPECT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(queue.ElapsedSeconds, 0);
  Add(1);
  Scan();
  Scan();
  EXPECT_EQ(queue.ElapsedSeconds, 0);  // frozen while the task runs
  launcher_.EndAll();
  Scan();  // completes the run, then examines: 60
  EXPECT_EQ(queue.ElapsedSeconds, 60);
  Scan();
  EXPECT_EQ(launcher_.requests.size(), 2u);
}

TEST_F(ScanTest, LauncherErrorLeavesTheTaskReadyAndIsLoggedAgain) {
  const int32_t id = Add(1);
  launcher_.failWith = 13;
  Scan();
  Scan();
  EXPECT_EQ(Task(1, id).Status.Value, task_status::kReady);
  EXPECT_EQ(saves_, 0);  // a failed scan saves nothing
  int failures = 0;
  for (const auto& e : testing::ReadLoggedEvents(folder_.Path())) {
    if (e.number == 150) {
      EXPECT_EQ(e.message, "Failed Task Execute - rc = 13");
      EXPECT_EQ(e.category, 2);
      ++failures;
    }
  }
  EXPECT_EQ(failures, 2);
  launcher_.failWith = 0;
  Scan();
  EXPECT_EQ(Task(1, id).Status.Value, task_status::kRunning);
}

TEST_F(ScanTest, LaunchRequestAndEvents) {
  const int32_t id = Add(1);
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  const LaunchRequest& request = launcher_.requests[0];
  EXPECT_EQ(request.file, folder_.File("run.bat"));
  EXPECT_EQ(request.parameters, "-x \"a b\"");
  EXPECT_EQ(request.startFolder, folder_.Path());
  ASSERT_EQ(request.environment.size(), 4u);
  EXPECT_EQ(request.environment[3],
            (std::pair<std::string, std::string>{"SELVANE_DATA_DIR", folder_.Path()}));
  EXPECT_EQ(request.environment[0].second, std::to_string(id));
  EXPECT_EQ(request.environment[1].second, folder_.File(std::to_string(id) + ".Abt"));
  BatchBlock block;
  std::string error;
  ASSERT_TRUE(ReadBatchBlock(request.environment[2].second, key_, block, error)) << error;
  EXPECT_EQ(block.queueId, 1);
  EXPECT_EQ(block.taskId, id);
  EXPECT_EQ(block.user, "ann");
  // The hash field carries the run's own token, never the user's password hash.
  ASSERT_TRUE(rights_.FindUser("ann"));
  EXPECT_NE(block.passwordHash, rights_.CurrentUser()->PasswordHash.Value.str());
  EXPECT_EQ(block.passwordHash.size(), 32u);
  EXPECT_EQ(block.passwordHash.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  ASSERT_TRUE(manager_.SelectQueueById(1));
  EXPECT_EQ(block.passwordHash, manager_.SelectedQueue()->RunToken());
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().number, 1);
  EXPECT_EQ(events.back().message, "Launched Task #" + std::to_string(id) + " - run.bat");
  EXPECT_EQ(Task(1, id).RunId.Value, 1);
}

TEST_F(ScanTest, ShortcutStartsItsTargetWithItsOwnArguments) {
  std::ofstream(folder_.File("job.LnK")) << "Exec=/opt/tool.exe --nightly\nPath=/var/tmp\n";
  TaskSubmission s;
  s.queueId = 1;
  s.title = "Shortcut";
  s.command = "job.LnK";
  s.params = "ignored";
  s.subIPV4 = "10.0.0.5";
  ASSERT_TRUE(manager_.AddTask(s));
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(launcher_.requests[0].file, "/opt/tool.exe");
  EXPECT_EQ(launcher_.requests[0].parameters, "--nightly");
  EXPECT_EQ(launcher_.requests[0].startFolder, "/var/tmp");
}

TEST_F(ScanTest, BatchBlockOfAUserWithoutTheRightIsTheRefusal) {
  Add(1, 5, "bob");
  Scan();
  ASSERT_EQ(launcher_.requests.size(), 1u);
  const std::string& text = launcher_.requests[0].environment[2].second;
  EXPECT_EQ(key_.DecipherFromBase64(text).plain, "*** Batch Submissions Not Allowed ***");
  BatchBlock block;
  std::string error;
  EXPECT_FALSE(ReadBatchBlock(text, key_, block, error));
  EXPECT_EQ(error, "Batch Submissions Not Allowed");
}

TEST_F(ScanTest, FailedSaveIsLogged) {
  context_.save = [] { return false; };
  std::vector<std::string> shown;
  context_.report = [&shown](const std::string& message) { shown.push_back(message); };
  Scan();
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().number, 153);
  EXPECT_EQ(events.back().message, "Failed Configuration Save");
  EXPECT_EQ(shown, std::vector<std::string>{"Failed Configuration Save"});
}

}  // namespace
}  // namespace selvane
