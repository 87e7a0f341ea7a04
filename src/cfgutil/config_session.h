#pragma once
// TConfigSession: one run of the Configuration Utility without its windows. It owns the
// application object (in configuration utility mode), the item directory and the configuration
// lock, and carries out what the windows and the headless quick start ask: start-up, the
// password state, saving under the update lock, adding queues and users, the quick start's task
// folder. Every message goes through ReportEvent, which hands it to a TMessageSink (a message
// box, or the terminal) and logs it when an event kind is given. No Qt; one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/selvane_scheduler.h"
#include "items/scheduler_rights.h"
#include "model/edit_items.h"
#include "platform/file_lock.h"

namespace selvane::cfgutil {

// Messages of a higher severity code show the error icon.
inline constexpr int32_t kErrorSeverityAbove = 18;

// Where the utility's messages are shown.
class TMessageSink {
 public:
  virtual ~TMessageSink() = default;
  // `error`: show it as an error (severity above 18), else as information.
  virtual void ShowMessage(const std::string& text, bool error) = 0;
};

// The four states of the status line.
enum class StatusState { kModified, kPasswordSupplied, kNotProtected, kUpdatesNotAllowed };

// Whether `password` may be a configuration password: 8 to 16 printable 7-bit characters,
// no blanks.
bool IsValidConfigPassword(std::string_view password);

class TConfigSession {
 public:
  // "*sink" must outlive the session. An empty `dataFolder` means the platform's data folder.
  explicit TConfigSession(TMessageSink& sink, std::string dataFolder = {});
  // Frees the directory and the application object, then gives the configuration lock back.
  ~TConfigSession();
  TConfigSession(const TConfigSession&) = delete;
  TConfigSession& operator=(const TConfigSession&) = delete;

  // The reporting routine: shows `text` (as an error when the severity is above 18) without
  // logging it.
  void ReportEvent(std::string_view text, LogSeverity severity = LogSeverity::kInformation);
  // Shows the message of `event` with `rest` likewise and, when the store's parts exist, logs it
  // under "Config Applet".
  void ReportEvent(const EventEntry& event, std::string_view rest = {});
  // Logs without showing anything.
  void LogEvent(const EventEntry& event, std::string_view rest = {});

  const std::string& DataFolder() const { return app_->DataFolder(); }
  bool HasDataFolder() const { return !app_->DataFolder().empty(); }

  // Start-up. Each reports its own failure.
  // Takes "SelvaneSchedCfg.Lck" without waiting.
  bool AcquireConfigLock();
  // Activates the store with create missing and the item directory. A new store (no store and
  // no key file yet) first gets a random key file, so it is never enciphered under the built-in
  // key; an existing store keeps the key it has.
  bool Load();
  // The key file that Load created, or empty.
  const std::string& CreatedKeyFile() const { return created_key_file_; }
  // Why no store is loaded: the failure Load reported, or that there is no data folder.
  std::string LoadFailure() const;
  bool Loaded() const { return app_->Running(); }
  // The store holds no user or no queue.
  bool NeedsQuickStart();

  // REQUIRES: Loaded().
  TOVNSelvaneScheduler& App() { return *app_; }
  TOVNQueueManager& Manager() { return app_->QueueManager(); }
  TOVNAccessRights& Rights() { return app_->AccessRights(); }
  const TOVNEditList& Directory() const { return directory_; }

  // The password and modification state; all false while not loaded.
  bool HasPassword();
  bool UpdatesAllowed();
  bool IsModified();
  StatusState Status();

  // When the group bar's items are enabled.
  bool CanAddQueue();
  bool CanSetPassword() { return UpdatesAllowed(); }
  bool CanClearPassword() { return HasPassword(); }
  bool CanSave() { return UpdatesAllowed() && IsModified(); }
  bool CanQuickStart();

  // Saves under the update lock; false (reported) when updates are not allowed, the lock
  // cannot be had or the store cannot be written. Succeeds at once when nothing changed.
  bool Save();
  // Save, and when it failed also "Configuration Changes Have Not Been Saved!!".
  bool SaveChanges();
  // Adds a queue with the manager's defaults; reports a failure.
  bool AddQueue();

  // The supply password dialog's check: the rules, then the access rights.
  bool SupplyPassword(std::string_view password);
  // The set password dialog's checks; on success the new password is set in memory, shown and
  // logged. Does nothing (false) while updates are not allowed.
  bool ApplyPassword(std::string_view password, std::string_view confirmation);
  // Removes the configuration password in memory; reports the outcome.
  bool ClearPassword();

  // The quick start's default task folder: "SelvaneScheduler Tasks" in the common documents
  // folder, unless another was chosen.
  const std::string& QuickStartFolder() const { return quick_start_folder_; }
  void SetQuickStartFolder(std::string folder) { quick_start_folder_ = std::move(folder); }
  // Creates `folder` when missing and makes it the default queue task folder; reports a failure.
  bool SetUpTaskFolder(const std::string& folder);
  // Adds a user with a clear password; reports and logs the outcome.
  bool AddUser(std::string_view name, std::string_view title, UserProfile profile, bool force,
               std::string_view password);
  // Flips the deleted flag of user n (1-based) and logs it; false when there is no such user.
  bool FlipUserDeleted(int32_t n);

  // How the save waits for the update lock (tests shorten it).
  void SetUpdateLockWait(const LockWait& wait) { update_wait_ = wait; }

 private:
  TMessageSink& sink_;
  TOVNEditList directory_;
  std::unique_ptr<TOVNSelvaneScheduler> app_;
  TFileLock* config_lock_ = nullptr;  // owned by the program's lock list
  bool load_attempted_ = false;
  std::string created_key_file_;
  std::string load_failure_;
  LockWait update_wait_;
  std::string quick_start_folder_;
};

}  // namespace selvane::cfgutil
