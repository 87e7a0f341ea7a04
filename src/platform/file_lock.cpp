#include "platform/file_lock.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "common/error.h"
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

std::string Cause(std::string_view what, const std::string& path) {
  return std::string(what) + path;
}
std::string Cause(std::string_view what, const std::string& path, const std::error_code& error) {
  return Cause(what, path) + " - " + error.message();
}

struct Attempt {
  TFile file;         // the locked file, or closed
  bool held = false;  // not taken because someone else holds it
  std::string cause;  // why not taken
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
    if (!file.IsOpen()) return {TFile(), false, Cause(kCannotOpenText, path, error)};
    bool held = false;
    if (!file.TryLockExclusive(held, error)) {
      if (held) return {TFile(), true, Cause(file_lock::kHeldText, path)};
      return {TFile(), false, Cause(kCannotLockText, path, error)};
    }
    if (file.IsNamed(path)) return {std::move(file), false, {}};
  }
  return {TFile(), true, Cause(kChangingHandsText, path)};
}

// Without a data folder a lock file would land in the working folder, where the other programs
// never look.
TFileLock* NoDataFolder(std::string* failure) {
  if (failure != nullptr) *failure = kNoDataFolderText;
  return nullptr;
}

}  // namespace

TFileLock::TFileLock(std::string path, TFile file)
    : path_(std::move(path)), file_(std::move(file)), owner_(getpid()) {}

TFileLock::~TFileLock() {
  // Delete first, while still holding the lock, so that nobody takes the file in between.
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

TFileLock* TFileLockList::AcquireLock(const std::string& path, std::string* failure) {
  Attempt attempt = TryLock(path);
  if (attempt.file.IsOpen()) return Keep(path, std::move(attempt.file));
  if (failure != nullptr) *failure = std::move(attempt.cause);
  return nullptr;
}

TFileLock* TFileLockList::AcquireLockWaiting(const std::string& path, const LockWait& wait,
                                             std::string* failure) {
  for (int32_t retry = 0;; ++retry) {
    Attempt attempt = TryLock(path);
    if (attempt.file.IsOpen()) return Keep(path, std::move(attempt.file));
    if (!attempt.held) {
      if (failure != nullptr) *failure = std::move(attempt.cause);
      return nullptr;
    }
    if (retry >= wait.max_retries) throw SelvaneError(std::string(file_lock::kTimedOutText));
    std::this_thread::sleep_for(wait.interval);
  }
}

TFileLock* TFileLockList::AcquireConfigLock(std::string_view data_folder, std::string* failure) {
  if (data_folder.empty()) return NoDataFolder(failure);
  return AcquireLock(JoinPath(data_folder, file_lock::kConfigLockFileName), failure);
}

TFileLock* TFileLockList::AcquireUpdateLock(std::string_view data_folder, const LockWait& wait,
                                            std::string* failure) {
  if (data_folder.empty()) return NoDataFolder(failure);
  return AcquireLockWaiting(JoinPath(data_folder, file_lock::kUpdateLockFileName), wait, failure);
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
