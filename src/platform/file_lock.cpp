#include "platform/file_lock.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "common/text_routines.h"

namespace selvane {

namespace {

// A holder that gives its lock back deletes the file while still holding it; an acquirer that
// opened the old file meanwhile then locks a file that no longer has the name, and must try
// again with the file now under the name. It gives up after this many such turns.
constexpr int kMaxReopens = 16;

// The causes a failed acquisition reports; the path, and for a system error its message, follow.
constexpr std::string_view kCannotOpenText = "Unable to open lock file ";
constexpr std::string_view kCannotLockText = "Unable to lock file ";
constexpr std::string_view kChangingHandsText = "Lock file keeps changing hands: ";
constexpr std::string_view kNoDataFolderText = "No data folder for the lock file";

class LockErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file lock"; }
  std::string message(int value) const override {
    switch (static_cast<LockError>(value)) {
      case LockError::kHeld:
        return "lock file held elsewhere";
      case LockError::kChangingHands:
        return "lock file keeps changing hands";
      case LockError::kNoDataFolder:
        return std::string(kNoDataFolderText);
    }
    return "unknown lock error";
  }
};

struct Attempt {
  TFile file;             // the locked file, or closed
  std::error_code error;  // why not taken
};

Attempt TryLock(const std::string& path) {
  FileOpening how;
  how.access = FileOpening::Access::kReadWrite;
  how.create = true;
  how.noFollow = true;
  how.permissions = 0600;
  for (int turn = 0; turn < kMaxReopens; ++turn) {
    std::error_code error;
    TFile file = OpenFile(path, how, error);
    if (!file.IsOpen()) return {TFile(), error};
    bool held = false;
    if (!file.TryLockExclusive(held, error)) {
      return {TFile(), held ? make_error_code(LockError::kHeld) : error};
    }
    if (file.IsNamed(path)) return {std::move(file), {}};
  }
  return {TFile(), make_error_code(LockError::kChangingHands)};
}

// Taken again later, perhaps: someone else has the lock now.
bool HeldElsewhere(const std::error_code& error) {
  return error == LockError::kHeld || error == LockError::kChangingHands;
}

}  // namespace

std::string file_lock::ConfigLockPath(std::string_view data_folder) {
  return JoinPath(data_folder, kConfigLockFileName);
}

std::string file_lock::UpdateLockPath(std::string_view data_folder) {
  return JoinPath(data_folder, kUpdateLockFileName);
}

const std::error_category& LockErrorCategory() {
  static const LockErrors category;
  return category;
}

std::error_code make_error_code(LockError error) {
  return {static_cast<int>(error), LockErrorCategory()};
}

std::string LockFailureText(std::string_view path, const std::error_code& error) {
  const std::string named(path);
  if (error == LockError::kHeld) return std::string(file_lock::kHeldText) + named;
  if (error == LockError::kChangingHands) return std::string(kChangingHandsText) + named;
  if (error == LockError::kNoDataFolder) return std::string(kNoDataFolderText);
  if (error == std::errc::timed_out) return std::string(file_lock::kTimedOutText);
  // Of the system's errors only locking an open file reports ENOLCK (the kernel's lock table
  // is full); any other is the opening's.
  const std::string_view what =
      error == std::errc::no_lock_available ? kCannotLockText : kCannotOpenText;
  return std::string(what) + named + " - " + error.message();
}

TFileLock::TFileLock(std::string path, TFile file)
    : path_(std::move(path)), file_(std::move(file)), owner_(getpid()) {}

TFileLock::~TFileLock() {
  // Delete first, while still holding the lock, so that nobody takes the file in between. A
  // file that cannot be deleted is no obstacle: holding the lock means holding it locked.
  std::error_code ignored;
  if (getpid() == owner_ && file_.IsNamed(path_)) RemoveFile(path_, ignored);
}

TFileLockList::~TFileLockList() { ReleaseAllLocks(); }

TFileLockList& TFileLockList::Program() {
  static TFileLockList list;
  return list;
}

TFileLock* TFileLockList::Keep(const std::string& path, TFile file) {
  std::unique_ptr<TFileLock> lock(new TFileLock(path, std::move(file)));
  std::lock_guard guard(mutex_);
  locks_.push_back(std::move(lock));
  return locks_.back().get();
}

TFileLock* TFileLockList::AcquireLock(const std::string& path, std::error_code& error) {
  Attempt attempt = TryLock(path);
  error = attempt.error;
  if (attempt.file.IsOpen()) return Keep(path, std::move(attempt.file));
  return nullptr;
}

TFileLock* TFileLockList::AcquireLockWaiting(const std::string& path, const LockWait& wait,
                                             std::error_code& error) {
  for (int32_t retry = 0;; ++retry) {
    TFileLock* lock = AcquireLock(path, error);
    if (lock != nullptr || !HeldElsewhere(error)) return lock;
    if (retry >= wait.max_retries) {
      error = std::make_error_code(std::errc::timed_out);
      return nullptr;
    }
    std::this_thread::sleep_for(wait.interval);
  }
}

// Without a data folder a lock file would land in the working folder, where the other programs
// never look.
TFileLock* TFileLockList::AcquireConfigLock(std::string_view data_folder, std::error_code& error) {
  if (data_folder.empty()) {
    error = LockError::kNoDataFolder;
    return nullptr;
  }
  return AcquireLock(file_lock::ConfigLockPath(data_folder), error);
}

TFileLock* TFileLockList::AcquireUpdateLock(std::string_view data_folder, const LockWait& wait,
                                            std::error_code& error) {
  if (data_folder.empty()) {
    error = LockError::kNoDataFolder;
    return nullptr;
  }
  return AcquireLockWaiting(file_lock::UpdateLockPath(data_folder), wait, error);
}

void TFileLockList::ReleaseLock(TFileLock* lock) {
  if (lock == nullptr) return;
  std::unique_ptr<TFileLock> released;
  {
    std::lock_guard guard(mutex_);
    const auto found = std::find_if(locks_.begin(), locks_.end(),
                                    [lock](const auto& held) { return held.get() == lock; });
    if (found == locks_.end()) return;
    released = std::move(*found);
    locks_.erase(found);
  }
}

void TFileLockList::ReleaseAllLocks() {
  std::vector<std::unique_ptr<TFileLock>> released;
  std::lock_guard guard(mutex_);
  released.swap(locks_);
}

std::size_t TFileLockList::Count() const {
  std::lock_guard guard(mutex_);
  return locks_.size();
}

}  // namespace selvane
