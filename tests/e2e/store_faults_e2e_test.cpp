// The daemon when the store's file system fails it: a disk that is full when the daemon starts,
// and a journal that cannot be written for a while. The daemon keeps answering reads, refuses
// each change with its cause while the fault lasts, takes changes again once it is gone, and a
// restart finds every acknowledged change. Each test skips where this machine cannot make the
// fault (mounting a small file system, or `chattr +i`, needs root on a file system that has it).

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/selvane_scheduler.h"
#include "support/daemon_process.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;
using testing::DaemonProcess;

class StoreFaultsE2eTest : public ::testing::Test {
 protected:
  void TearDown() override {
    daemon_.reset();
    if (mounted_) ::umount2(data_.c_str(), MNT_DETACH);
  }

  // A store with the administrator ann and one Held queue in `data_`.
  void MakeStore() {
    fs::create_directories(folder_.File("tasks"));
    std::ofstream(folder_.File("tasks/job.bat")) << "exit 0\n";
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, data_);
    cfg.Activate(true);
    TOVNQueueManager& manager = cfg.QueueManager();
    ASSERT_TRUE(manager.SetDefaultTaskFolder(folder_.File("tasks")));
    ASSERT_TRUE(manager.AddQueue());
    manager.SelectedQueue()->SetStatus(queue_status::kHeld);
    ASSERT_TRUE(cfg.AccessRights().AddUser("ann", "Ann Admin", UserProfile::kAdministrator, false,
                                           false, "password1"));
    cfg.Save(true);
  }

  void Start() {
    daemon_ = std::make_unique<DaemonProcess>(SELVANE_DAEMON_PATH, data_);
    ASSERT_TRUE(daemon_->Listening()) << daemon_->Output();
  }

  // Adds a Held task; true when the daemon holds it afterwards (a change whose save failed is
  // taken back).
  bool AddTask(int32_t number) {
    const testing::HttpResult result = testing::Post(
        daemon_->Port(), testing::AddHeldTaskRequest("ann", "password1", 1,
                                                     "Task " + std::to_string(number), "job.bat"));
    if (result.status != 200) return false;
    const std::vector<std::string> titles = TaskTitles();
    return std::find(titles.begin(), titles.end(), "Task " + std::to_string(number)) !=
           titles.end();
  }

  // The titles of queue 1's tasks, in the daemon's order.
  std::vector<std::string> TaskTitles() {
    const testing::HttpResult result =
        testing::Post(daemon_->Port(), testing::SynchTasksRequest("ann", "password1", 1));
    std::vector<std::string> titles;
    if (result.status != 200) return titles;
    for (const protocol::STRB& task : testing::ReadTaskBlocks(result.body)) {
      titles.push_back(task.texts.title);
    }
    return titles;
  }

  testing::ScopedTempFolder folder_;
  std::string data_ = folder_.File("data");
  bool mounted_ = false;
  std::unique_ptr<DaemonProcess> daemon_;
};

TEST_F(StoreFaultsE2eTest, StartsOnAFullDiskServesReadsAndTakesChangesOnceThereIsRoom) {
  fs::create_directories(data_);
  if (::geteuid() != 0 || ::mount("tmpfs", data_.c_str(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  mounted_ = true;
  MakeStore();
  {
    // Fill what is left.
    std::ofstream filler(data_ + "/filler", std::ios::binary);
    const std::string block(1 << 16, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  Start();
  EXPECT_TRUE(TaskTitles().empty());
  // A small record may still fit in what the journal's file has already; soon one does not.
  std::vector<std::string> acknowledged;
  int32_t number = 1;
  for (; number <= 200; ++number) {
    if (!AddTask(number)) break;
    acknowledged.push_back("Task " + std::to_string(number));
  }
  ASSERT_LE(number, 200) << "the disk never filled";
  EXPECT_EQ(TaskTitles(), acknowledged);  // the refused one was taken back

  fs::remove(data_ + "/filler");
  for (const int32_t more : {number + 1, number + 2}) {
    EXPECT_TRUE(AddTask(more));
    acknowledged.push_back("Task " + std::to_string(more));
  }
  daemon_.reset();
  Start();
  EXPECT_EQ(TaskTitles(), acknowledged);
}

TEST_F(StoreFaultsE2eTest, AJournalThatCannotBeWrittenForAWhileBlocksNothingForGood) {
  fs::create_directories(data_);
  MakeStore();
  Start();
  ASSERT_TRUE(AddTask(1));
  const std::string journal = data_ + "/SelvaneScheduler.SSJ";
  const std::string immutable = "chattr +i '" + journal + "' 2>/dev/null";
  if (::geteuid() != 0 || std::system(immutable.c_str()) != 0) {
    GTEST_SKIP() << "chattr +i does not work here";
  }
  EXPECT_FALSE(AddTask(2));
  // A pause checkpoints the store: the store file moves on while its journal cannot be
  // emptied. The daemon goes on from there once the journal can be written again.
  ::kill(daemon_->Pid(), SIGUSR1);
  ::sleep(1);
  ::kill(daemon_->Pid(), SIGUSR2);
  ::sleep(1);
  EXPECT_FALSE(AddTask(3));
  const std::string writable = "chattr -i '" + journal + "'";
  ASSERT_EQ(std::system(writable.c_str()), 0);
  EXPECT_TRUE(AddTask(4));
  EXPECT_TRUE(AddTask(5));
  daemon_.reset();
  Start();
  EXPECT_EQ(TaskTitles(), (std::vector<std::string>{"Task 1", "Task 4", "Task 5"}));
}

}  // namespace
}  // namespace selvane
