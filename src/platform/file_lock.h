#pragma once
// Lock files: plain files held open under an exclusive lock, so that the service and the
// configuration utility (and two copies of the utility) never work on the store at once.
// A TFileLock is owned by a TFileLockList; TFileLockList::Program() is the program-wide list,
// which gives back every lock still held when the program exits. The kernel drops the lock of a
// process that dies; the file it leaves behind is no obstacle, because holding a lock means
// holding the open file locked, not the file's existence.
// TFileLockList may be used from several threads at once.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/file.h"

namespace selvane {

namespace file_lock {
// In the data folder. The configuration lock is held by the service while it runs and by the
// configuration utility for its whole run; the update lock by the utility around each save.
inline constexpr std::string_view kConfigLockFileName = "SelvaneSchedCfg.Lck";
inline constexpr std::string_view kUpdateLockFileName = "SelvaneSchedUpd.Lck";

// What the service and the utility report when the configuration lock is held elsewhere.
inline constexpr std::string_view kConfigLockedText =
    "*** Configuration File Is Locked - Please Retry Later ***";
// How the cause of a failed acquisition begins when the lock is held elsewhere (and not, for
// example, when the folder cannot be written).
inline constexpr std::string_view kHeldText = "Lock file held elsewhere: ";
// What the utility reports when the update lock cannot be had for a reason other than waiting.
inline constexpr std::string_view kNoWriteLockText =
    "*** Unable to obtain a write lock - Please Retry Later ***";
// What is reported when the waiting form's retries run out.
inline constexpr std::string_view kTimedOutText = "Timed out waiting for a lock";

// The lock file of each kind in `data_folder`.
std::string ConfigLockPath(std::string_view data_folder);
std::string UpdateLockPath(std::string_view data_folder);
}  // namespace file_lock

// Why a lock was not taken, besides the system's own errors (opening or locking the file) and
// std::errc::timed_out (the waiting form's retries ran out).
enum class LockError {
  kHeld = 1,       // another open file holds the lock
  kChangingHands,  // the file was replaced under its name at every attempt
  kNoDataFolder,   // there is no data folder to hold the lock file
};
const std::error_category& LockErrorCategory();
std::error_code make_error_code(LockError error);

// The cause of a failed acquisition of the lock file `path` as the programs show it:
// "Lock file held elsewhere: <path>", "Unable to open lock file <path> - <system message>",
// and so on; file_lock::kTimedOutText for a timeout.
std::string LockFailureText(std::string_view path, const std::error_code& error);

// How the waiting form retries: after a first attempt, up to max_retries more, one every
// interval (by default about eight minutes in all); tests shorten them. Intentionally copyable.
struct LockWait {
  std::chrono::milliseconds interval{100};
  int32_t max_retries = 5000;
};

// One held lock: its file open and exclusively locked (flock), and closed on exec, so that the
// programs a service launches never inherit it. Destroying it gives it back: the file is deleted
// (unless someone else's file has taken its name meanwhile) and closed. A process forked from the
// holder shares the lock until it exits, but never deletes the file.
class TFileLock {
 public:
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  const std::string& Path() const { return path_; }

 private:
  friend class TFileLockList;
  TFileLock(std::string path, TFile file);

  std::string path_;
  TFile file_;
  pid_t owner_;
};

class TFileLockList {
 public:
  TFileLockList() = default;
  // Gives back every lock still held.
  ~TFileLockList();
  TFileLockList(const TFileLockList&) = delete;
  TFileLockList& operator=(const TFileLockList&) = delete;

  // The program-wide list.
  static TFileLockList& Program();

  // Takes the lock on the file `path` without waiting, creating the file (mode 0600) when it is
  // missing. Returns the lock, owned by this list, or nullptr with the cause in `error`:
  // LockError::kHeld when it is held elsewhere (by this program or another),
  // LockError::kChangingHands when its holders kept replacing the file, else the system's error
  // that kept the file from being opened or locked (a missing folder, no permission, a symbolic
  // link in its place).
  TFileLock* AcquireLock(const std::string& path, std::error_code& error);

  // The waiting form: as AcquireLock, but while the lock is held elsewhere it retries as `wait`
  // says. Returns nullptr at once when the file cannot be opened, and with
  // std::errc::timed_out when the retries run out.
  TFileLock* AcquireLockWaiting(const std::string& path, const LockWait& wait,
                                std::error_code& error);

  // The configuration lock of `data_folder`, without waiting. On nullptr (LockError::kNoDataFolder
  // for an empty `data_folder`) the caller reports file_lock::kConfigLockedText.
  TFileLock* AcquireConfigLock(std::string_view data_folder, std::error_code& error);
  // The update lock of `data_folder`, with the waiting form. On nullptr the caller reports
  // file_lock::kTimedOutText for a timeout and file_lock::kNoWriteLockText otherwise.
  TFileLock* AcquireUpdateLock(std::string_view data_folder, const LockWait& wait,
                               std::error_code& error);

  // Gives `lock` back and frees it. REQUIRES: `lock` is held by this list, or is nullptr (ignored).
  void ReleaseLock(TFileLock* lock);
  // Gives back every lock of this list.
  void ReleaseAllLocks();

  std::size_t Count() const;

 private:
  // Puts the newly locked `file` under the list's care.
  TFileLock* Keep(const std::string& path, TFile file);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<TFileLock>> locks_;
};

}  // namespace selvane

template <>
struct std::is_error_code_enum<selvane::LockError> : std::true_type {};
