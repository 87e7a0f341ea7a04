#include "core/selvane_scheduler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "crypto/store_key.h"
#include "platform/file_fault.h"
#include "store/data_stream.h"
#include "store/structured_storage.h"
#include "support/eventually.h"
#include "support/fake_clock.h"
#include "support/file_text.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() { fs::create_directories(TaskFolder()); }

  std::string TaskFolder() const { return folder_.File("tasks"); }
  std::string Store() const { return folder_.File("SelvaneScheduler.SSA"); }

  // A store made by the configuration utility with one queue, two tasks and a user.
  void MakeStore() {
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(true);
    TOVNQueueManager& manager = cfg.QueueManager();
    ASSERT_TRUE(manager.SetDefaultTaskFolder(TaskFolder()));
    ASSERT_TRUE(manager.AddQueue());
    manager.SelectedQueue()->SetStatus(queue_status::kReady);
    std::ofstream(TaskFolder() + "/run.bat") << "exit 0\n";
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(manager.AddTask(Submission("Task " + std::to_string(i)))) << manager.ResultText();
    }
    ASSERT_TRUE(cfg.AccessRights().AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false,
                                           false, "password1"));
    cfg.Save(true);
  }

  // A task for queue 1 that runs "run.bat".
  static TaskSubmission Submission(const std::string& title) {
    TaskSubmission s;
    s.queueId = 1;
    s.title = title;
    s.command = "run.bat";
    s.subUser = "ann";
    s.subIPV4 = "127.0.0.1";
    return s;
  }

  // The documents of the store, by path.
  std::vector<std::string> Documents(const std::string& folder) {
    MemoryDataStream data;  // outlives the container that reads it
    TZtStructuredStorage container;
    const std::string bytes = testing::ReadFile(Store());
    data.WriteAt(0, bytes.data(), bytes.size());
    container.Initialize(data);
    std::vector<std::string> names;
    container.FileNames(folder, names);
    return names;
  }

  std::string Journal() const { return folder_.File("SelvaneScheduler.SSJ"); }

  // The store files as a process killed now would leave them, copied to `to`.
  void CopyDataFiles(const std::string& to) {
    for (const char* name :
         {"SelvaneScheduler.SSA", "SelvaneScheduler.SSJ", "SelvaneScheduler.Key"}) {
      if (fs::exists(folder_.File(name))) fs::copy_file(folder_.File(name), to + "/" + name);
    }
  }

  // The title of task `position` (0-based) of queue 1 when the store in `folder` is activated.
  static std::string StoredTitle(const std::string& folder, int32_t position) {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder);
    service.Activate(false);
    return service.QueueManager().QueueAt(1)->Tasks().DataAt(position)->task->Title.Value.str();
  }

  // The titles of queue 1's tasks, in `scheduler` or (with `folder`) in the store a crash would
  // leave now.
  static std::vector<std::string> Titles(TOVNSelvaneScheduler& scheduler) {
    std::vector<std::string> titles;
    for (const QueueTaskEntry& entry : scheduler.QueueManager().QueueAt(1)->Tasks().Values()) {
      titles.push_back(entry.task->Title.Value.str());
    }
    return titles;
  }
  std::vector<std::string> TitlesAfterACrash() {
    testing::ScopedTempFolder crashed;
    CopyDataFiles(crashed.Path());
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, crashed.Path());
    service.Activate(false);
    return Titles(service);
  }

  // How many events of the store's folder begin with `beginning` and hold `part`.
  int Events(const std::string& beginning, const std::string& part = {}) const {
    int count = 0;
    for (const testing::LoggedEvent& event : testing::ReadLoggedEvents(folder_.Path())) {
      count +=
          event.message.starts_with(beginning) && event.message.find(part) != std::string::npos;
    }
    return count;
  }

  testing::ScopedFakeClock clock_{20240131, 14000000};
  testing::ScopedTempFolder folder_;
};

TEST_F(SchedulerTest, ServiceWithoutStoreIsNotConfigured) {
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  try {
    service.Activate(false);
    FAIL();
  } catch (const SelvaneError& e) {
    EXPECT_STREQ(e.what(), "(98) SelvaneScheduler not configured - run SelvaneSchedCfg");
  }
  EXPECT_EQ(service.ResultCode(), 98);
  EXPECT_FALSE(service.Running());
  EXPECT_FALSE(fs::exists(Store()));
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().message, "Begin SelvaneScheduler Service Activation");
  EXPECT_EQ(events.back().number, 11);
  EXPECT_EQ(events.back().message,
            "Failed SelvaneScheduler Initialization - (98) SelvaneScheduler not configured - "
            "run SelvaneSchedCfg");
}

TEST_F(SchedulerTest, ConfigUtilityBuildsADefaultStore) {
  TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
  TOVNEditList directory;
  ASSERT_NO_THROW(cfg.Activate(true, &directory));
  EXPECT_TRUE(cfg.Running());
  EXPECT_EQ(cfg.QueueManager().QueueCount(), 0);
  EXPECT_EQ(cfg.Backup().Folder.Value, folder_.Path());
  EXPECT_EQ(cfg.Backup().Cycle.Value, 3);
  EXPECT_GT(directory.Count(), 20);
  EXPECT_TRUE(fs::exists(Store()));
  EXPECT_TRUE(fs::exists(Store() + ".0"));  // the start-up backup
  cfg.Deactivate();
  EXPECT_EQ(Documents("\\").size(), 3u);
  MemoryDataStream data;  // outlives the container that reads it
  TZtStructuredStorage container;
  const std::string bytes = testing::ReadFile(Store());
  data.WriteAt(0, bytes.data(), bytes.size());
  container.Initialize(data);
  for (const char* folder : {"\\Queues", "\\Tasks", "\\Archive"}) {
    EXPECT_TRUE(container.FolderExists(folder)) << folder;
  }
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  std::vector<int32_t> numbers;
  for (const auto& e : events) numbers.push_back(e.number);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 200, 300, 400, 500, 2, 99}));
  EXPECT_EQ(events.front().message, "Begin Configuration Applet Execution");
  EXPECT_EQ(events.back().message, "Configuration Applet Completed");
}

TEST_F(SchedulerTest, ServiceLoadsWhatTheUtilityStored) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  ASSERT_NO_THROW(service.Activate(false));
  EXPECT_FALSE(service.IsModified());
  ASSERT_EQ(service.QueueManager().QueueCount(), 1);
  TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  EXPECT_EQ(queue.TaskCount(), 2);
  EXPECT_EQ(queue.Tasks().DataAt(1)->task->Title.Value, "Task 1");
  EXPECT_TRUE(service.AccessRights().FindUser("ANN"));
  EXPECT_EQ(service.RunningQueueCount(), 0);
}

TEST_F(SchedulerTest, SaveWithNothingChangedTouchesNothing) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  fs::remove(Store() + ".1");
  const std::string before = testing::ReadFile(Store());
  struct stat statBefore {};
  ::stat(Store().c_str(), &statBefore);
  ASSERT_NO_THROW(service.Save(false));
  struct stat statAfter {};
  ::stat(Store().c_str(), &statAfter);
  EXPECT_EQ(statBefore.st_ino, statAfter.st_ino);  // not replaced
  EXPECT_EQ(testing::ReadFile(Store()), before);
  EXPECT_FALSE(fs::exists(Store() + ".1"));
}

TEST_F(SchedulerTest, PurgedTaskDocumentIsGoneAfterTheSave) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  EXPECT_EQ(Documents("\\Tasks").size(), 2u);
  TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  queue.MarkPurged(*queue.Tasks().DataAt(0));
  ASSERT_NO_THROW(service.Save(false));
  EXPECT_EQ(queue.TaskCount(), 1);
  EXPECT_EQ(Documents("\\Tasks").size(), 2u);  // the journal holds the removal
  ASSERT_NO_THROW(service.Checkpoint());
  EXPECT_EQ(Documents("\\Tasks"), std::vector<std::string>{"T00000002.TCF"});
  service.Deactivate();
  TOVNSelvaneScheduler again(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  ASSERT_NO_THROW(again.Activate(false));
  EXPECT_EQ(again.QueueManager().QueueAt(1)->TaskCount(), 1);
}

// Each checkpoint keeps the store file it replaces, unchanged, as the next cycle backup.
TEST_F(SchedulerTest, CheckpointsKeepTheReplacedStoreAsCycleBackups) {
  MakeStore();  // the utility's checkpoint made .1
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  for (int32_t expected : {2, 3, 1, 2}) {
    const int32_t baseScan = service.QueueManager().BaseScan.Value;
    ASSERT_TRUE(service.QueueManager().SetBaseScan(baseScan + 1));
    ASSERT_NO_THROW(service.Save(false));
    EXPECT_EQ(service.Backup().LastCycle(), expected - 1 == 0 ? 3 : expected - 1);
    struct stat before {};
    ::stat(Store().c_str(), &before);
    const std::string replaced = testing::ReadFile(Store());
    ASSERT_NO_THROW(service.Checkpoint());
    EXPECT_EQ(service.Backup().LastCycle(), expected);
    const std::string backup = Store() + "." + std::to_string(expected);
    struct stat kept {};
    ::stat(backup.c_str(), &kept);
    EXPECT_EQ(kept.st_ino, before.st_ino);  // a link to the replaced file
    EXPECT_EQ(testing::ReadFile(backup), replaced);
    // The backup is a whole store: it loads, without the change the checkpoint folded in.
    testing::ScopedTempFolder restored;
    fs::copy_file(backup, restored.File("SelvaneScheduler.SSA"));
    if (fs::exists(folder_.File("SelvaneScheduler.Key"))) {
      fs::copy_file(folder_.File("SelvaneScheduler.Key"), restored.File("SelvaneScheduler.Key"));
    }
    TOVNSelvaneScheduler old(TOVNSelvaneScheduler::Program::kService, restored.Path());
    ASSERT_NO_THROW(old.Activate(false));
    EXPECT_EQ(old.QueueManager().BaseScan.Value, baseScan);
  }
  for (const char* suffix : {".1", ".2", ".3"}) EXPECT_TRUE(fs::exists(Store() + suffix));
  EXPECT_FALSE(fs::exists(Store() + ".4"));
  service.Deactivate();
  TOVNSelvaneScheduler again(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  again.Activate(false);
  EXPECT_EQ(again.Backup().LastCycle(), 2);
}

TEST_F(SchedulerTest, MissingQueueDocumentIsCode2WithItsPosition) {
  MakeStore();
  {
    // Take the queue document out of the store.
    TZtStructuredStorage container;
    container.Initialize(Store(), ZtOpenMode::kReadWrite);
    container.Delete("\\Queues\\Q00000001.QCF");
  }
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  EXPECT_THROW(service.Activate(false), SelvaneError);
  EXPECT_EQ(service.ResultCode(), 2);
  EXPECT_EQ(service.ResultText(), "(2) Unable To Locate Queue Details Configuration #1");
}

// A stored document that cannot be used fails the activation with its code: the cause is the
// owner's own result text when it refuses the document, the cipher's message when the bytes
// are no enciphered document. The text raised is the text logged.
TEST_F(SchedulerTest, AnUnusableDocumentFailsWithItsCodeAndItsCause) {
  MakeStore();
  const std::string original = testing::ReadFile(Store());
  const std::string taskPath = "\\Tasks\\" + Documents("\\Tasks").front();
  const std::string refused = "<?xml version=\"1.0\"?>\r\n<Unknown/>\r\n";
  // What each owner says of the refused document.
  const auto refusal = [&](auto& owner, auto load) {
    std::istringstream in(refused);
    EXPECT_FALSE(load(owner, in));
    return owner.ResultText();
  };
  TOVNAccessRights rights;
  TOVNLoggingManager log;
  TOVNQueueManager manager(log);
  TOVNMaxTaskId counter;
  TOVNQueueDetails queue(counter);
  TOVNTaskDetails task;
  const std::string notEnciphered(envelope::kBadLengthText);
  struct Case {
    const char* name;
    std::string path;
    bool enciphered;  // false: three bytes, no enciphered document
    std::string expected;
  };
  const Case cases[] = {
      {"access rights refused", "\\SelvaneScheduler.ACR", true,
       "(21) Failed Access Rights Validation - " +
           refusal(rights, [](auto& r, auto& in) { return r.LoadFromStream(in, nullptr, 0); })},
      {"queue manager refused", "\\SelvaneScheduler.QMC", true,
       "(22) Failed Queue Manager Validation - " +
           refusal(manager, [](auto& m, auto& in) { return m.LoadFromStream(in, nullptr); })},
      {"queue refused", "\\Queues\\Q00000001.QCF", true,
       "(24) Failed Queue Details Validation - " +
           refusal(queue, [](auto& q, auto& in) { return q.LoadFromStream(in); })},
      {"task refused", taskPath, true,
       "(24) Failed Queue Details Validation - " +
           refusal(task, [](auto& t, auto& in) { return t.LoadFromStream(in); })},
      {"task not enciphered", taskPath, false, "(25) Failed Task Details Read - " + notEnciphered},
      {"backup manager not enciphered", "\\SelvaneScheduler.BMC", false,
       "(23) Failed Backup Manager Validation - " + notEnciphered},
  };
  std::string keyText;
  std::string keyFailure;
  ASSERT_TRUE(StoreKeyText(folder_.Path(), keyText, keyFailure)) << keyFailure;
  const BlowfishKey key(keyText);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Store(), std::ios::binary | std::ios::trunc) << original;
    {
      TZtStructuredStorage container;
      container.Initialize(Store(), ZtOpenMode::kReadWrite);
      container.Delete(c.path);
      container.OpenFile(c.path, ZtOpenMode::kCreate)
          ->Write(c.enciphered ? key.Encipher(refused) : std::string("abc"));
    }
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
    try {
      service.Activate(false);
      ADD_FAILURE() << "activated";
    } catch (const SelvaneError& e) {
      EXPECT_EQ(e.what(), c.expected);
    }
    EXPECT_EQ(service.ResultText(), c.expected);
    EXPECT_FALSE(service.Running());
    EXPECT_EQ(testing::CountLoggedEvents(folder_.Path(),
                                         "Failed SelvaneScheduler Initialization - " + c.expected),
              1);
  }
}

TEST_F(SchedulerTest, LoadFailureNamesTheDocumentAndTheBackups) {
  MakeStore();
  {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
    service.Activate(false);  // writes the start-up backup ".0"
  }
  {
    TZtStructuredStorage container;
    container.Initialize(Store(), ZtOpenMode::kReadWrite);
    container.Delete("\\Queues\\Q00000001.QCF");
  }
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  EXPECT_THROW(service.Activate(false), SelvaneError);
  const std::string advice = service.LoadFailureAdvice();
  EXPECT_NE(advice.find("\"\\Queues\\Q00000001.QCF\""), std::string::npos) << advice;
  EXPECT_NE(advice.find("Backup files, newest first: \"" + Store() + ".0\""), std::string::npos)
      << advice;
  // A restore that keeps data: the journal goes aside with the damaged store, and the backup
  // arrives by rename, never by writing over the store file in place.
  EXPECT_NE(advice.find("journal \"" + Journal() + "\" aside together"), std::string::npos)
      << advice;
  EXPECT_NE(advice.find("rename that file to \"" + Store() + "\""), std::string::npos) << advice;

  // Without a store nothing is damaged: no advice.
  fs::remove(Store());
  EXPECT_THROW(service.Activate(false), SelvaneError);
  EXPECT_EQ(service.ResultCode(), 98);
  EXPECT_EQ(service.LoadFailureAdvice(), "");
}

TEST_F(SchedulerTest, ActivationRemovesTheTemporaryFilesOfInterruptedSaves) {
  MakeStore();
  const std::vector<std::string> leftovers = {Store() + ".Ab12cD", Journal() + ".Xy34zW"};
  for (const std::string& path : leftovers) std::ofstream(path) << "half a file";
  const std::vector<std::string> kept = {Store() + ".1", Store() + ".10", Store() + ".notes",
                                         folder_.File("other.Ab12cD"), Journal() + ".1"};
  for (const std::string& path : kept) std::ofstream(path) << "keep";
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  for (const std::string& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(SchedulerTest, ActivationGoesOnWhenNoEventCanBeWritten) {
  MakeStore();
  fs::remove(folder_.File("SelvaneScheduler.Log"));
  fs::create_directory(folder_.File("SelvaneScheduler.Log"));  // no event can be written
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  ASSERT_NO_THROW(service.Activate(false));
  EXPECT_TRUE(service.Running());
  ASSERT_TRUE(service.QueueManager().AddQueue());
  EXPECT_NO_THROW(service.Save(false));
}

TEST_F(SchedulerTest, FileThatIsNoContainerIsCode60) {
  std::ofstream(Store()) << std::string(5000, 'x');
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  EXPECT_THROW(service.Activate(false), SelvaneError);
  EXPECT_EQ(service.ResultCode(), 60);
  EXPECT_EQ(service.ResultText(),
            "(60) Failed SSA Initialization - Invalid Format For SelvaneScheduler Configuration "
            "File");
  EXPECT_EQ(testing::ReadFile(Store()), std::string(5000, 'x'));  // left as it was
}

TEST_F(SchedulerTest, WrongKeyFileIsRefused) {
  MakeStore();
  std::ofstream(folder_.File("SelvaneScheduler.Key")) << "another key\n";
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  EXPECT_THROW(service.Activate(false), SelvaneError);
  EXPECT_EQ(service.ResultCode(), 21);
}

TEST_F(SchedulerTest, RunningOnLoadIsStoredOnce) {
  MakeStore();
  {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
    service.Activate(false);
    TOVNTaskDetails& task = *service.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
    task.Status.Value = task_status::kRunning;
    task.MarkChanged();
    service.Save(true);
  }
  for (int round = 0; round < 2; ++round) {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
    service.Activate(false);
    const TOVNTaskDetails& task = *service.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
    EXPECT_EQ(task.Status.Value, task_status::kCompleted);
    EXPECT_EQ(task.WasRunningOnLoad(), round == 0);
    service.Save(true);
  }
}

// A save is one append to the journal: the store file stays as it is, and a process that
// activates what a crash would leave finds the change.
TEST_F(SchedulerTest, SavedChangeIsInTheJournalUntilTheCheckpoint) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  const std::string store = testing::ReadFile(Store());
  const uintmax_t emptyJournal = fs::file_size(Journal());
  ASSERT_TRUE(service.QueueManager().QueueAt(1)->Tasks().DataAt(1)->task->SetTitle("Edited"));
  ASSERT_NO_THROW(service.Save(false));
  EXPECT_EQ(testing::ReadFile(Store()), store);
  EXPECT_GT(fs::file_size(Journal()), emptyJournal);
  EXPECT_FALSE(service.IsModified());

  testing::ScopedTempFolder crashed;
  CopyDataFiles(crashed.Path());
  EXPECT_EQ(StoredTitle(crashed.Path(), 1), "Edited");
  EXPECT_EQ(fs::file_size(crashed.File("SelvaneScheduler.SSJ")), emptyJournal);  // folded in

  service.Save(true);  // the checkpoint at the end empties the journal
  EXPECT_EQ(fs::file_size(Journal()), emptyJournal);
  EXPECT_EQ(StoredTitle(folder_.Path(), 1), "Edited");
}

// Adding or purging a task journals the task's document and its id, not the queue's list: the
// record is as large at thousands of tasks as at two, and a crash replays the ids into the
// queue's document with the version clients saw.
TEST_F(SchedulerTest, TaskListChangesAreJournalledByTheirSize) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  TOVNQueueManager& manager = service.QueueManager();
  TOVNQueueDetails& queue = *manager.QueueAt(1);
  auto addOne = [&] {
    const uint64_t before = service.JournalSize();
    EXPECT_TRUE(manager.AddTask(Submission("Same length"))) << manager.ResultText();
    service.Save(false);
    return service.JournalSize() - before;
  };
  const uint64_t small = addOne();
  for (int i = 0; i < 4500; ++i) ASSERT_TRUE(manager.AddTask(Submission("Filler")));
  service.Checkpoint();
  const uint64_t large = addOne();
  EXPECT_LT(large, small + 16) << "at " << queue.TaskCount() << " tasks";

  // Purges and removals, mixed with adds, in records of their own.
  queue.MarkPurged(*queue.Tasks().DataAt(0));
  queue.MarkPurged(*queue.Tasks().DataAt(5));
  service.Save(false);
  const int32_t last = queue.Tasks().DataAt(queue.TaskCount() - 1)->taskId;
  ASSERT_TRUE(queue.RemoveTask(last));
  addOne();
  const int32_t version = queue.Version.Value;
  std::vector<int32_t> ids;
  for (const QueueTaskEntry& entry : queue.Tasks().Values()) ids.push_back(entry.taskId);

  testing::ScopedTempFolder crashed;
  CopyDataFiles(crashed.Path());
  TOVNSelvaneScheduler replayed(TOVNSelvaneScheduler::Program::kService, crashed.Path());
  ASSERT_NO_THROW(replayed.Activate(false));
  const TOVNQueueDetails& again = *replayed.QueueManager().QueueAt(1);
  std::vector<int32_t> replayedIds;
  for (const QueueTaskEntry& entry : again.Tasks().Values()) replayedIds.push_back(entry.taskId);
  EXPECT_EQ(replayedIds, ids);
  EXPECT_EQ(again.Version.Value, version);
  EXPECT_EQ(again.Tasks().DataAt(0)->task->Title.Value, "Task 1");  // task 1 was purged

  // Stopped cleanly, the journal is of the format every build reads.
  service.Save(true);
  const JournalContents closed = TStoreJournal(Journal()).Read();
  ASSERT_TRUE(closed.header);
  EXPECT_EQ(closed.header->format, kPlainJournalFormat);
  EXPECT_TRUE(closed.records.empty());
  // An activation that only reads folds the journal in at a quarter of the store's size, as
  // one that wrote the store would.
  service.Deactivate();
  TOVNSelvaneScheduler reopened(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  reopened.Activate(false);
  ASSERT_GT(fs::file_size(Store()) / 4, kCheckpointFloor);
  EXPECT_EQ(reopened.CheckpointThreshold(), fs::file_size(Store()) / 4);
}

// A save that fails keeps the purged entries, so that a change taken back still finds its task;
// the next save stores the purge.
TEST_F(SchedulerTest, PurgedEntriesStayUntilTheSaveIsStored) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  queue.MarkPurged(*queue.Tasks().DataAt(0));
  std::string cause;
  file_fault::Arm(1);  // the journal's write
  EXPECT_FALSE(service.TrySave(cause));
  file_fault::Disarm();
  EXPECT_EQ(queue.TaskCount(), 2);
  ASSERT_TRUE(queue.Tasks().DataAt(0)->purged);
  queue.UnmarkPurged(*queue.Tasks().DataAt(0));
  queue.MarkPurged(*queue.Tasks().DataAt(0));
  ASSERT_TRUE(service.TrySave(cause)) << cause;
  EXPECT_EQ(queue.TaskCount(), 1);
  service.Deactivate();
  EXPECT_EQ(StoredTitle(folder_.Path(), 0), "Task 1");
}

// The last record, torn by a crash or failing its checksum, was never acknowledged: the store
// loads without it and with every record before it.
TEST_F(SchedulerTest, TornOrDamagedLastRecordIsLeftOut) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  TOVNTaskDetails& task = *service.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  ASSERT_TRUE(task.SetTitle("First edit"));
  ASSERT_NO_THROW(service.Save(false));
  const uintmax_t firstEnd = fs::file_size(Journal());
  ASSERT_TRUE(task.SetTitle("Second edit"));
  ASSERT_NO_THROW(service.Save(false));
  const uintmax_t secondEnd = fs::file_size(Journal());

  struct Damage {
    const char* what;
    std::function<void(const std::string& journal)> apply;
  };
  const Damage cases[] = {
      {"torn", [&](const std::string& j) { fs::resize_file(j, secondEnd - 3); }},
      {"half", [&](const std::string& j) { fs::resize_file(j, (firstEnd + secondEnd) / 2); }},
      {"checksum",
       [&](const std::string& j) {
         std::fstream file(j, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(static_cast<std::streamoff>(secondEnd - 20));
         file.put('\x7f');
       }},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.what);
    testing::ScopedTempFolder crashed;
    CopyDataFiles(crashed.Path());
    damage.apply(crashed.File("SelvaneScheduler.SSJ"));
    EXPECT_EQ(StoredTitle(crashed.Path(), 0), "First edit");
  }
}

// A journal copied in from another store is refused, and the store is left as it was.
TEST_F(SchedulerTest, JournalOfAnotherStoreIsRefused) {
  MakeStore();
  testing::ScopedTempFolder other;
  {
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, other.Path());
    cfg.Activate(true);
    ASSERT_TRUE(cfg.QueueManager().SetDefaultTaskFolder(TaskFolder()));
    cfg.Save(false);  // leaves a record in its journal
  }
  fs::copy_file(other.File("SelvaneScheduler.SSJ"), Journal(),
                fs::copy_options::overwrite_existing);
  const std::string store = testing::ReadFile(Store());
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  try {
    service.Activate(false);
    FAIL() << "activated with another store's journal";
  } catch (const SelvaneError& e) {
    EXPECT_EQ(service.ResultCode(), 60);
    EXPECT_NE(std::string(e.what()).find("belongs to another store"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(testing::ReadFile(Store()), store);
}

// A crash after a checkpoint put its store file in place but before it emptied the journal:
// the records already in the store are neither lost nor applied twice, however many
// checkpoints the journal is behind.
TEST_F(SchedulerTest, JournalAlreadyFoldedInChangesNothing) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  TOVNQueueManager& manager = service.QueueManager();
  ASSERT_TRUE(manager.AddTask(Submission("Added"))) << manager.ResultText();
  TOVNQueueDetails& queue = *manager.QueueAt(1);
  queue.MarkPurged(*queue.Tasks().DataAt(0));
  ASSERT_NO_THROW(service.Save(false));
  const std::string journal = testing::ReadFile(Journal());
  ASSERT_NO_THROW(service.Checkpoint());
  ASSERT_NO_THROW(service.Checkpoint());
  service.Deactivate();
  std::ofstream(Journal(), std::ios::binary | std::ios::trunc) << journal;

  TOVNSelvaneScheduler again(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  ASSERT_NO_THROW(again.Activate(false));
  const TOLinkedList<QueueTaskEntry>& tasks = again.QueueManager().QueueAt(1)->Tasks();
  ASSERT_EQ(tasks.Count(), 2);
  EXPECT_EQ(tasks.DataAt(0)->task->Title.Value, "Task 1");
  EXPECT_EQ(tasks.DataAt(1)->task->Title.Value, "Added");
  EXPECT_EQ(Documents("\\Tasks").size(), 2u);
}

// With nothing in the journal, activation only reads: the store file is not written anew
// (the start-up backup ".0" is still made). With records, it folds them in.
TEST_F(SchedulerTest, ActivationRewritesTheStoreOnlyWhenTheJournalHoldsRecords) {
  MakeStore();
  const auto inode = [this] {
    struct stat info {};
    EXPECT_EQ(::stat(Store().c_str(), &info), 0);
    return info.st_ino;
  };
  const auto before = inode();
  {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
    service.Activate(false);
    EXPECT_EQ(inode(), before);
    EXPECT_TRUE(fs::exists(Store() + ".0"));
    ASSERT_TRUE(service.QueueManager().AddTask(Submission("Journalled")));
    service.Save(false);
  }
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  EXPECT_NE(inode(), before);
  EXPECT_EQ(service.QueueManager().QueueAt(1)->Tasks().Count(), 3);
}

// A backup put in the store file's place while its journal stays: the journal belongs to a later
// checkpoint and cannot be replayed on the backup. Refused, with advice that says so; moving
// the journal away loads the backup.
TEST_F(SchedulerTest, JournalOfALaterCheckpointIsRefusedWithAdvice) {
  MakeStore();
  {
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
    service.Activate(false);
    ASSERT_NO_THROW(service.Checkpoint());  // the file it replaces becomes ".N"
    ASSERT_TRUE(service.QueueManager().AddTask(Submission("Later")));
    ASSERT_NO_THROW(service.Save(false));
    const std::string backup = Store() + "." + std::to_string(service.Backup().LastCycle());
    service.Deactivate();
    fs::copy_file(backup, Store() + ".restoring");
    fs::rename(Store() + ".restoring", Store());
  }
  const std::string store = testing::ReadFile(Store());
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  EXPECT_THROW(service.Activate(false), SelvaneError);
  EXPECT_EQ(service.ResultCode(), 60);
  EXPECT_NE(service.LoadFailureAdvice().find("is older than its journal"), std::string::npos)
      << service.LoadFailureAdvice();
  EXPECT_EQ(testing::ReadFile(Store()), store);
  fs::rename(Journal(), folder_.File("journal.kept"));
  EXPECT_NO_THROW(service.Activate(false));
}

// A backup folder that no longer exists does not stop the checkpoints: the journal is folded in
// when it passes its threshold, as ever, without a cycle backup and with one warning naming the
// folder. Once the folder is back, backups are made again and an event says so.
TEST_F(SchedulerTest, MissingBackupFolderNeitherStopsNorPutsOffCheckpoints) {
  MakeStore();
  const std::string backups = folder_.File("backups");
  fs::create_directories(backups);
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  int checkpoints = 0;
  service.SetStoreObserver({nullptr, [&](double) { ++checkpoints; }});
  ASSERT_TRUE(service.Backup().SetFolder(backups));
  TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  // Enough tasks that a save of all of them appends a few hundred kilobytes.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(service.QueueManager().AddTask(Submission("Bulk")));
  ASSERT_NO_THROW(service.Save(false));
  fs::remove_all(backups);
  const int32_t lastCycle = service.Backup().LastCycle();
  uint64_t largest = 0;
  const int kSaves = 24;
  for (int save = 0; save < kSaves; ++save) {
    for (int32_t t = 0; t < queue.TaskCount(); ++t) {
      ASSERT_TRUE(queue.Tasks().DataAt(t)->task->SetTitle("Edit " + std::to_string(save)));
    }
    ASSERT_NO_THROW(service.Save(false));
    largest = std::max(largest, service.JournalSize());
  }
  EXPECT_GE(checkpoints, 3);
  EXPECT_LE(largest, service.CheckpointThreshold());
  EXPECT_EQ(service.Backup().LastCycle(), lastCycle);  // no number was used up
  EXPECT_EQ(Events("Failed Configuration Backup - "), 1);
  EXPECT_EQ(Events("Failed Configuration Backup - ", "\"" + backups + "\""), 1);
  EXPECT_EQ(TitlesAfterACrash().back(), "Edit " + std::to_string(kSaves - 1));

  fs::create_directories(backups);
  ASSERT_NO_THROW(service.Checkpoint());
  EXPECT_TRUE(fs::exists(backups + "/SelvaneScheduler.SSA." +
                         std::to_string(service.Backup().LastCycle())));
  EXPECT_EQ(Events("Configuration Backups Made Again In \"" + backups + "\""), 1);
  // Gone again: a warning of its own.
  fs::remove_all(backups);
  ASSERT_NO_THROW(service.Checkpoint());
  EXPECT_EQ(Events("Failed Configuration Backup - "), 2);
}

// A checkpoint that fails for another cause (here the store file cannot be read) leaves the
// save that asked for it standing, and is tried again only once the journal has grown by a step
// that doubles with each failure: not at every save. Once the fault is gone, the next try folds
// the journal in.
TEST_F(SchedulerTest, AFailingCheckpointIsTriedAgainAfterLongerAndLongerSteps) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(service.QueueManager().AddTask(Submission("Task")));
  ASSERT_NO_THROW(service.Save(false));
  const std::string failed = "Failed SelvaneScheduler Initialization - ";
  int edits = 0;
  // One save that rewrites every task's document: a record of some tens of kilobytes.
  const auto save = [&] {
    ++edits;
    for (int32_t t = 0; t < queue.TaskCount(); ++t) {
      EXPECT_TRUE(queue.Tasks().DataAt(t)->task->SetTitle("Edit " + std::to_string(edits)));
    }
    service.Save(false);
  };
  file_fault::FailEvery(file_fault::Operation::kOpen, Store(), EIO);
  while (service.JournalSize() <= service.CheckpointThreshold()) ASSERT_NO_THROW(save());
  ASSERT_EQ(Events(failed), 1);
  const int kSaves = 160;
  for (int i = 0; i < kSaves; ++i) ASSERT_NO_THROW(save());
  // Every save past the threshold would try without the steps.
  EXPECT_GE(Events(failed), 3);
  EXPECT_LE(Events(failed), kSaves / 8);
  file_fault::Disarm();
  const uint64_t grown = service.JournalSize();
  for (int i = 0; i < kSaves && service.JournalSize() >= grown; ++i) ASSERT_NO_THROW(save());
  EXPECT_LT(service.JournalSize(), service.CheckpointThreshold());
  service.Deactivate();
  EXPECT_EQ(StoredTitle(folder_.Path(), 0), "Edit " + std::to_string(edits));
}

// A store file that cannot be replaced (an immutable file, for one) refuses every change with
// the cause, logged in one event; a refused change does not try again until a wait has passed,
// so a refusal costs no file operation; the journal still holds what was acknowledged. Once
// the file can be replaced, a change goes through and one event says so.
TEST_F(SchedulerTest, AStoreFileThatCannotBeReplacedRefusesChangesWithTheCause) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  TOVNTaskDetails& task = *service.QueueManager().QueueAt(1)->Tasks().DataAt(0)->task;
  ASSERT_TRUE(task.SetTitle("Journalled"));
  ASSERT_NO_THROW(service.Save(false));
  file_fault::FailEvery(file_fault::Operation::kRename, Store(), EPERM);
  file_fault::StartCounting();
  EXPECT_THROW(service.Checkpoint(), SelvaneError);
  const uint64_t perTry = file_fault::Count();
  const std::string refusal = service.ResultText();
  EXPECT_NE(refusal.find("\"" + Store() + "\": Operation not permitted"), std::string::npos)
      << refusal;
  EXPECT_NE(service.ChangesRefused(), "");
  file_fault::StartCounting();
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(task.SetTitle("Refused " + std::to_string(i)));
    std::string cause;
    EXPECT_FALSE(service.TrySave(cause));
    EXPECT_EQ(cause, refusal);
  }
  // At most one try, should the machine stall past the first wait; ten without the waits.
  EXPECT_LT(file_fault::Count(), 2 * perTry);
  EXPECT_EQ(Events("Store File Cannot Be Replaced - Changes Refused - ", Store()), 1);
  EXPECT_EQ(Events("Failed SelvaneScheduler Initialization - "), 0);
  EXPECT_EQ(TitlesAfterACrash().front(), "Journalled");

  file_fault::Disarm();
  ASSERT_TRUE(task.SetTitle("Stored"));
  std::string cause;
  EXPECT_TRUE(testing::Eventually([&] { return service.TrySave(cause); }, std::chrono::seconds(10),
                                  std::chrono::milliseconds(50)))
      << cause;
  EXPECT_EQ(service.ChangesRefused(), "");
  EXPECT_EQ(Events("Store File Replaced Again - Changes Accepted"), 1);
  service.Deactivate();
  EXPECT_EQ(StoredTitle(folder_.Path(), 0), "Stored");
}

// A journal of the plain format that holds records (a first save without a list edit) takes
// list edits at the first save with one: it is replaced by a journal of the newest format with
// the same records, the added task is journalled as its id, and a crash replays both.
TEST_F(SchedulerTest, APlainJournalWithRecordsTakesListEditsAtTheFirstOne) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  TOVNQueueManager& manager = service.QueueManager();
  const int32_t baseScan = manager.BaseScan.Value + 1;
  ASSERT_TRUE(manager.SetBaseScan(baseScan));
  ASSERT_NO_THROW(service.Save(false));
  JournalContents journal = TStoreJournal(Journal()).Read();
  ASSERT_TRUE(journal.header);
  EXPECT_EQ(journal.header->format, kPlainJournalFormat);
  EXPECT_EQ(journal.records.size(), 1u);

  ASSERT_TRUE(manager.AddTask(Submission("Added")));
  ASSERT_NO_THROW(service.Save(false));
  journal = TStoreJournal(Journal()).Read();
  EXPECT_EQ(journal.header->format, kJournalFormat);
  ASSERT_EQ(journal.records.size(), 2u);
  const JournalRecord& add = journal.records[1];
  EXPECT_TRUE(std::any_of(add.begin(), add.end(), [](const JournalChange& change) {
    return change.list && change.path.starts_with("\\Queues\\");
  }));
  EXPECT_FALSE(std::any_of(add.begin(), add.end(), [](const JournalChange& change) {
    return change.data && change.path.starts_with("\\Queues\\");
  }));

  testing::ScopedTempFolder crashed;
  CopyDataFiles(crashed.Path());
  TOVNSelvaneScheduler replayed(TOVNSelvaneScheduler::Program::kService, crashed.Path());
  ASSERT_NO_THROW(replayed.Activate(false));
  EXPECT_EQ(replayed.QueueManager().BaseScan.Value, baseScan);
  EXPECT_EQ(Titles(replayed), (std::vector<std::string>{"Task 0", "Task 1", "Added"}));
}

// A save whose journal flush fails and whose record cannot be cut off again is refused, and the
// record is never replayed: the journal is replaced by a copy without it at once or, when that
// fails too, a start in the same process replays only what was acknowledged. The task's id is
// given to the next task.
TEST_F(SchedulerTest, ARefusedRecordIsNeverReplayed) {
  MakeStore();
  struct Case {
    const char* name;
    bool copyFails;
    const char* kept;  // the title of the task added before
  };
  const Case cases[] = {{"the copy replaces the journal", false, "Kept one"},
                        {"the copy fails too", true, "Kept two"}};
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.Activate(false);
    // An add acknowledged first makes the journal take list edits, so that the refused save's
    // first file operations are its record's write (1) and flush (2), then the cut-back (3).
    ASSERT_TRUE(service.QueueManager().AddTask(Submission(c.kept)));
    ASSERT_NO_THROW(service.Save(false));
    ASSERT_TRUE(service.QueueManager().AddTask(Submission("Refused")));
    const int32_t refusedId = service.QueueManager().AddedTaskId();
    file_fault::Arm(2, file_fault::Action::kFail, 3, file_fault::Action::kFail);
    if (c.copyFails) file_fault::FailEvery(file_fault::Operation::kRename, Journal(), EIO);
    std::string cause;
    EXPECT_FALSE(service.TrySave(cause));
    file_fault::Disarm();
    EXPECT_NE(cause.find("Cannot append to \"" + Journal() + "\""), std::string::npos) << cause;
    if (!c.copyFails) {
      EXPECT_EQ(TitlesAfterACrash().back(), c.kept);
    }

    service.Deactivate();
    service.Activate(false);
    EXPECT_EQ(Titles(service).back(), c.kept);
    ASSERT_TRUE(service.QueueManager().AddTask(Submission("Next")));
    EXPECT_EQ(service.QueueManager().AddedTaskId(), refusedId);
    ASSERT_NO_THROW(service.Save(false));
    const std::vector<std::string> titles = TitlesAfterACrash();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Refused"), 0);
    EXPECT_EQ(titles.back(), "Next");
    service.Deactivate();
  }
}

// Sets the immutable attribute of a file while it lives, where the system lets this process.
class ScopedImmutableFile {
 public:
  explicit ScopedImmutableFile(const std::string& path)
      : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    int flags = 0;
    set_ = descriptor_ >= 0 && ::ioctl(descriptor_, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags |= FS_IMMUTABLE_FL, ::ioctl(descriptor_, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~ScopedImmutableFile() {
    int flags = 0;
    if (set_ && ::ioctl(descriptor_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(descriptor_, FS_IOC_SETFLAGS, &flags);
    }
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  ScopedImmutableFile(const ScopedImmutableFile&) = delete;
  ScopedImmutableFile& operator=(const ScopedImmutableFile&) = delete;
  bool Set() const { return set_; }

 private:
  int descriptor_;
  bool set_ = false;
};

// A journal the system will not open is no damage to the store: the failure names the journal
// and the system's error, and the advice says what to mend rather than how to restore a backup.
TEST_F(SchedulerTest, AJournalThatCannotBeOpenedGetsAdviceThatFitsTheFault) {
  MakeStore();
  struct Case {
    const char* name;
    int error;  // through the fault seam; 0: a real immutable file
    const char* advice;
  };
  const Case cases[] = {
      {"immutable", 0, "chattr -i"},
      {"permission denied", EACCES, "permission bits and owner"},
      {"not permitted", EPERM, "chattr -i"},
      {"read-only file system", EROFS, "ReadWritePaths"},
      {"input/output error", EIO, "disk or file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedImmutableFile> immutable;
    if (c.error == 0) {
      immutable.emplace(Journal());
      if (!immutable->Set()) continue;  // this system does not let the test set the attribute
    } else {
      file_fault::FailEvery(file_fault::Operation::kOpen, Journal(), c.error);
    }
    TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
    EXPECT_THROW(service.Activate(false), SelvaneError);
    file_fault::Disarm();
    immutable.reset();
    const std::string message =
        std::error_code(c.error == 0 ? EPERM : c.error, std::system_category()).message();
    EXPECT_EQ(service.ResultCode(), 60);
    EXPECT_NE(service.ResultText().find("\"" + Journal() + "\": " + message), std::string::npos)
        << service.ResultText();
    const std::string advice = service.LoadFailureAdvice();
    EXPECT_NE(advice.find("\"" + Journal() + "\" cannot be opened or read: " + message),
              std::string::npos)
        << advice;
    EXPECT_NE(advice.find("do not restore a backup"), std::string::npos) << advice;
    EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
    EXPECT_EQ(advice.find("To restore one"), std::string::npos) << advice;
    EXPECT_NO_THROW(service.Activate(false));
  }
}

// Saves append until the journal passes its threshold; that save folds it into the store.
TEST_F(SchedulerTest, JournalPastItsThresholdIsFoldedIn) {
  MakeStore();
  TOVNSelvaneScheduler service(TOVNSelvaneScheduler::Program::kService, folder_.Path());
  service.Activate(false);
  EXPECT_EQ(service.CheckpointThreshold(), kCheckpointFloor);  // a small store
  TOVNQueueDetails& queue = *service.QueueManager().QueueAt(1);
  // Enough tasks that each save of all of them appends a few hundred kilobytes.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(service.QueueManager().AddTask(Submission("Bulk task")))
        << service.QueueManager().ResultText();
  }
  uintmax_t largest = 0;
  int saves = 0;
  for (; saves < 100; ++saves) {
    for (int32_t t = 0; t < queue.TaskCount(); ++t) {
      ASSERT_TRUE(queue.Tasks().DataAt(t)->task->SetTitle("Edit " + std::to_string(saves)));
    }
    const uint64_t before = service.JournalSize();
    ASSERT_NO_THROW(service.Save(false));
    largest = std::max<uintmax_t>(largest, service.JournalSize());
    if (service.JournalSize() < before) break;
  }
  EXPECT_LT(saves, 100) << "no checkpoint";
  EXPECT_GT(saves, 1);
  EXPECT_LE(largest, service.CheckpointThreshold());
  EXPECT_EQ(service.JournalSize(), fs::file_size(Journal()));
  EXPECT_EQ(service.Backup().LastCycle(), 2);  // the utility's checkpoint made .1
  service.Deactivate();
  EXPECT_EQ(StoredTitle(folder_.Path(), 0), "Edit " + std::to_string(saves));
}

}  // namespace
}  // namespace selvane
