#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "support/temp_folder.h"

extern char** environ;

namespace selvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Takes the lock on `path` in `list` without waiting; nullptr when it is not taken.
TFileLock* Take(TFileLockList& list, const std::string& path) {
  std::error_code error;
  return list.AcquireLock(path, error);
}

// A separate process that takes a lock with a list of its own and holds it until told to let go
// or killed.
class LockHolderProcess {
 public:
  explicit LockHolderProcess(const std::string& path) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      TFileLockList list;
      TFileLock* lock = Take(list, path);
      const char state = lock != nullptr ? 'H' : 'R';
      char ignored = 0;
      if (write(ready[1], &state, 1) == 1 && lock != nullptr) {
        static_cast<void>(read(release[0], &ignored, 1));  // a byte, or end of file
      }
      list.ReleaseLock(lock);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char state = 0;
    holds_ = read(ready[0], &state, 1) == 1 && state == 'H';
    close(ready[0]);
  }
  ~LockHolderProcess() {
    LetGo();
    Wait();
  }
  LockHolderProcess(const LockHolderProcess&) = delete;
  LockHolderProcess& operator=(const LockHolderProcess&) = delete;

  bool Holds() const { return holds_; }
  // Tells the holder to give the lock back and end.
  void LetGo() {
    if (release_ >= 0) close(release_);
    release_ = -1;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }
  void Wait() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

// Whether a separate process, with a list of its own, can take the lock right now.
bool AnotherProcessCanAcquire(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    TFileLockList list;
    _exit(Take(list, path) != nullptr ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FileLockTest : public ::testing::Test {
 protected:
  testing::ScopedTempFolder folder_;
  const std::string path_ = folder_.File("Test.Lck");
  TFileLockList list_;
};

TEST_F(FileLockTest, AcquireCreatesTheFileAndReleaseDeletesIt) {
  TFileLock* lock = Take(list_, path_);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->Path(), path_);
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_EQ(list_.Count(), 1u);

  list_.ReleaseLock(lock);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_TRUE(AnotherProcessCanAcquire(path_));
}

TEST_F(FileLockTest, SecondHolderInTheSameProcessIsRefused) {
  TFileLock* lock = Take(list_, path_);
  ASSERT_NE(lock, nullptr);
  std::error_code error;
  EXPECT_EQ(list_.AcquireLock(path_, error), nullptr);
  EXPECT_EQ(error, LockError::kHeld);
  EXPECT_EQ(LockFailureText(path_, error), "Lock file held elsewhere: " + path_);
  TFileLockList other;
  EXPECT_EQ(Take(other, path_), nullptr);
  EXPECT_EQ(list_.Count(), 1u);

  list_.ReleaseLock(lock);
  EXPECT_NE(Take(other, path_), nullptr);
}

TEST_F(FileLockTest, HolderInAnotherProcessRefusesThisOneAndTheReverse) {
  {
    LockHolderProcess holder(path_);
    ASSERT_TRUE(holder.Holds());
    EXPECT_EQ(Take(list_, path_), nullptr);
  }
  TFileLock* lock = Take(list_, path_);
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(AnotherProcessCanAcquire(path_));
  list_.ReleaseLock(lock);
  EXPECT_TRUE(AnotherProcessCanAcquire(path_));
}

// A crashed holder leaves its file behind; the next acquirer takes it all the same.
TEST_F(FileLockTest, FileLeftByAKilledHolderCanBeTaken) {
  LockHolderProcess holder(path_);
  ASSERT_TRUE(holder.Holds());
  holder.Kill();
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_NE(Take(list_, path_), nullptr);
}

TEST_F(FileLockTest, WaitingFormTimesOutWithItsText) {
  ASSERT_NE(Take(list_, path_), nullptr);
  TFileLockList other;
  std::error_code error;
  EXPECT_EQ(other.AcquireLockWaiting(path_, LockWait{milliseconds(1), 3}, error), nullptr);
  EXPECT_EQ(error, std::errc::timed_out);
  EXPECT_EQ(LockFailureText(path_, error), "Timed out waiting for a lock");
  EXPECT_EQ(other.Count(), 0u);
}

TEST_F(FileLockTest, WaitingFormSucceedsWhenTheHolderLetsGo) {
  LockHolderProcess holder(path_);
  ASSERT_TRUE(holder.Holds());
  ASSERT_EQ(Take(list_, path_), nullptr);
  holder.LetGo();  // the holder gives the lock back while we wait
  std::error_code error;
  TFileLock* lock = list_.AcquireLockWaiting(path_, LockWait{milliseconds(5), 2000}, error);
  ASSERT_NE(lock, nullptr) << error.message();
  EXPECT_FALSE(error);
  EXPECT_FALSE(AnotherProcessCanAcquire(path_));
}

// Holders that keep taking and giving back the lock (which deletes and recreates its file) must
// never overlap: each adds one to a counter with a read, a pause and a write, so an overlap loses
// an increment.
TEST_F(FileLockTest, ContendingProcessesNeverHoldTheLockTogether) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 150;
  const std::string counter = folder_.File("counter");
  std::ofstream(counter) << 0;
  pid_t children[kProcesses];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) {
      TFileLockList list;
      for (int round = 0; round < kRounds; ++round) {
        std::error_code error;
        TFileLock* lock =
            list.AcquireLockWaiting(path_, LockWait{milliseconds(0), 1'000'000}, error);
        if (lock == nullptr) _exit(1);
        int value = 0;
        std::ifstream(counter) >> value;
        usleep(50);
        std::ofstream(counter) << value + 1;
        list.ReleaseLock(lock);
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int total = 0;
  std::ifstream(counter) >> total;
  EXPECT_EQ(total, kProcesses * kRounds);
  EXPECT_FALSE(fs::exists(path_));
}

// A file that cannot be opened is not worth waiting for: no retries, no timeout.
TEST_F(FileLockTest, UnopenableFileFailsAtOnceInBothForms) {
  const std::string missing = folder_.File("no such folder/Test.Lck");
  const std::string cause = "Unable to open lock file " + missing + " - No such file or directory";
  std::error_code error;
  EXPECT_EQ(list_.AcquireLock(missing, error), nullptr);
  EXPECT_EQ(error, std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(LockFailureText(missing, error), cause);
  error.clear();
  EXPECT_EQ(list_.AcquireLockWaiting(missing, LockWait{milliseconds(1000), 5000}, error), nullptr);
  EXPECT_EQ(error, std::error_code(ENOENT, std::system_category()));

  // A symbolic link in the lock file's place is not followed.
  fs::create_symlink(folder_.File("elsewhere"), path_);
  EXPECT_EQ(list_.AcquireLock(path_, error), nullptr);
  EXPECT_EQ(error, std::error_code(ELOOP, std::system_category()));
  EXPECT_FALSE(fs::exists(folder_.File("elsewhere")));
}

// Every cause of a failed acquisition reads as the programs show it, the system's message after
// the path where the system said why.
TEST(LockFailureTextTest, EachCauseHasItsText) {
  const std::string path = "/data/SelvaneSchedCfg.Lck";
  struct Case {
    std::error_code error;
    std::string text;
  };
  const Case cases[] = {
      {LockError::kHeld, "Lock file held elsewhere: " + path},
      {LockError::kChangingHands, "Lock file keeps changing hands: " + path},
      {LockError::kNoDataFolder, "No data folder for the lock file"},
      {std::make_error_code(std::errc::timed_out), "Timed out waiting for a lock"},
      {std::error_code(EACCES, std::system_category()),
       "Unable to open lock file " + path + " - Permission denied"},
      {std::error_code(ELOOP, std::system_category()),
       "Unable to open lock file " + path + " - Too many levels of symbolic links"},
      {std::error_code(ENOLCK, std::system_category()),
       "Unable to lock file " + path + " - No locks available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    EXPECT_EQ(LockFailureText(path, c.error), c.text);
  }
}

TEST_F(FileLockTest, ConfigAndUpdateLocksLieInTheDataFolder) {
  std::error_code error;
  TFileLock* config = list_.AcquireConfigLock(folder_.Path(), error);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->Path(), folder_.File("SelvaneSchedCfg.Lck"));
  EXPECT_EQ(config->Path(), file_lock::ConfigLockPath(folder_.Path()));
  EXPECT_EQ(list_.AcquireConfigLock(folder_.Path(), error), nullptr);
  EXPECT_EQ(error, LockError::kHeld);

  TFileLock* update = list_.AcquireUpdateLock(folder_.Path(), LockWait{milliseconds(1), 1}, error);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->Path(), folder_.File("SelvaneSchedUpd.Lck"));
  EXPECT_EQ(list_.AcquireUpdateLock(folder_.Path(), LockWait{milliseconds(1), 1}, error), nullptr);
  EXPECT_EQ(error, std::errc::timed_out);

  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "update lock" : "configuration lock");
    error.clear();
    EXPECT_EQ(waiting ? list_.AcquireUpdateLock("", {}, error) : list_.AcquireConfigLock("", error),
              nullptr);
    EXPECT_EQ(error, LockError::kNoDataFolder);
    EXPECT_EQ(LockFailureText("", error), "No data folder for the lock file");
  }
}

TEST_F(FileLockTest, ReleasingAllAndDestroyingTheListGiveEveryLockBack) {
  const std::string second = folder_.File("Second.Lck");
  {
    TFileLockList list;
    ASSERT_NE(Take(list, path_), nullptr);
    ASSERT_NE(Take(list, second), nullptr);
  }
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_FALSE(fs::exists(second));

  ASSERT_NE(Take(list_, path_), nullptr);
  ASSERT_NE(Take(list_, second), nullptr);
  list_.ReleaseAllLocks();
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_FALSE(fs::exists(second));
}

// A forked copy of the program that ends normally destroys its copy of the list; that must not
// delete the file the parent still holds.
TEST_F(FileLockTest, ForkedCopyEndingDoesNotGiveBackTheParentsLock) {
  ASSERT_NE(Take(list_, path_), nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    list_.ReleaseAllLocks();
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_FALSE(AnotherProcessCanAcquire(path_));
}

// The service launches tasks that may outlive it; they must not keep its lock.
TEST_F(FileLockTest, LaunchedProgramsDoNotInheritTheLock) {
  ASSERT_NE(Take(list_, path_), nullptr);
  pid_t pid = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&pid, sleep_path, nullptr, nullptr, argv, environ), 0);
  bool inherited = false;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored) == path_) inherited = true;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(inherited);
}

// What the program-wide list holds is given back when the program exits normally.
TEST_F(FileLockTest, ProgramListGivesItsLocksBackAtExit) {
  std::fflush(nullptr);  // the child's exit must not write this process's buffers again
  const pid_t pid = fork();
  if (pid == 0) {
    const bool held = Take(TFileLockList::Program(), path_) != nullptr && fs::exists(path_);
    std::exit(held ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_TRUE(AnotherProcessCanAcquire(path_));
}

}  // namespace
}  // namespace selvane
