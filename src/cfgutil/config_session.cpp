/*
 * Carries out the Configuration Utility's work over one application object: start-up with the
 * configuration lock and store activation, the password rules and state, saving under the update
 * lock, and the quick start's queues, users and task folder. Most operations return a bool and
 * report their own failure through ReportEvent, which shows text on the sink and, for an event
 * kind, logs it first. Logging waits until Load has been tried and needs a data folder. The state
 * queries answer false while the store is not running.
 */
#include "cfgutil/config_session.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "cfgutil/texts.h"
#include "common/error.h"
#include "common/text_routines.h"
#include "crypto/store_key.h"
#include "platform/data_folder.h"
#include "platform/random_text.h"

namespace selvane::cfgutil {
namespace {

// Hexadecimal digits of a new store key file: 256 random bits.
constexpr std::size_t kNewKeyDigits = 64;

}  // namespace

// Every character must lie from '!' (0x21) to '~' (0x7E), so spaces, control characters and bytes
// above 0x7E all fail; "pass word" fails on its space, while "abc12345" passes.
bool IsValidConfigPassword(std::string_view password) {
  if (password.size() < 8 || password.size() > 16) return false;
  for (char c : password) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

TConfigSession::TConfigSession(TMessageSink& sink, std::string dataFolder)
    : sink_(sink),
      app_(std::make_unique<TOVNSelvaneScheduler>(TOVNSelvaneScheduler::Program::kConfigUtility,
                                                  std::move(dataFolder))),
      quick_start_folder_(JoinPath(CommonDocumentsFolder(), texts::kTaskFolderName)) {}

TConfigSession::~TConfigSession() {
  directory_.Reset();
  app_.reset();
  TFileLockList::Program().ReleaseLock(config_lock_);
}

void TConfigSession::ReportEvent(std::string_view text, LogSeverity severity) {
  // The error flag is true only for severity codes above kErrorSeverityAbove (18); this overload
  // never logs.
  sink_.ShowMessage(std::string(text), static_cast<int32_t>(severity) > kErrorSeverityAbove);
}

void TConfigSession::ReportEvent(const EventEntry& event, std::string_view rest) {
  LogEvent(event, rest);
  ReportEvent(event.Message(rest), event.severity);
}

void TConfigSession::LogEvent(const EventEntry& event, std::string_view rest) {
  // Events reported before Load, such as a configuration lock failure, are shown but never logged.
  if (!load_attempted_ || !HasDataFolder()) return;
  // The message is shown whether or not the log can take it.
  app_->Log().WriteEvent(app_->LogContext(), event, rest);
}

bool TConfigSession::AcquireConfigLock() {
  std::error_code error;
  // The error code is not consulted: any null lock is reported with the locked text.
  config_lock_ = TFileLockList::Program().AcquireConfigLock(DataFolder(), error);
  if (config_lock_ != nullptr) return true;
  ReportEvent(file_lock::kConfigLockedText, LogSeverity::kFailure);
  return false;
}

bool TConfigSession::Load() {
  // Set first so that a failure inside this call reaches the log through LogEvent.
  load_attempted_ = true;
  try {
    std::error_code ignored;
    const std::string keyFile = JoinPath(DataFolder(), store_key::kKeyFileName);
    // A key file is made only when neither the store nor the key file exists; symlink_status makes
    // even a dangling link at the key path count as present. A failed existence check reads as
    // absent.
    if (HasDataFolder() && !std::filesystem::exists(app_->StorePath(), ignored) &&
        !std::filesystem::exists(std::filesystem::symlink_status(keyFile, ignored))) {
      std::filesystem::create_directories(DataFolder(), ignored);
      std::error_code error;
      const std::string key = RandomHexText(kNewKeyDigits, error);
      if (error) throw SelvaneError(std::string(kRandomSourceFailedText));
      std::string failure;
      if (!CreateStoreKeyFile(DataFolder(), key, failure)) throw SelvaneError(failure);
      // Set before Activate, so it still names the new key file when activation then fails.
      created_key_file_ = keyFile;
    }
    app_->Activate(true, &directory_);
    return true;
  } catch (const std::exception& e) {
    // Whatever the key steps or the activation throw as std::exception is kept for LoadFailure and
    // reported as the load-failed event.
    load_failure_ = e.what();
    ReportEvent(events::config_utility::kLoadFailed, load_failure_);
    return false;
  }
}

std::string TConfigSession::LoadFailure() const {
  // Without a data folder the stored failure is ignored and the no-data-folder text is returned.
  return HasDataFolder() ? load_failure_ : std::string(texts::kNoDataFolder);
}

bool TConfigSession::NeedsQuickStart() {
  return Loaded() && (Rights().UserCount() == 0 || Manager().QueueCount() == 0);
}

bool TConfigSession::HasPassword() { return Loaded() && Rights().HasConfigPassword(); }

bool TConfigSession::UpdatesAllowed() { return Loaded() && Rights().ConfigUnlocked(); }

bool TConfigSession::IsModified() { return Loaded() && app_->IsModified(); }

StatusState TConfigSession::Status() {
  // The order sets precedence: locked beats modified, and modified beats the password state, so an
  // unlocked, modified store shows kModified even with a password.
  if (!UpdatesAllowed()) return StatusState::kUpdatesNotAllowed;
  if (IsModified()) return StatusState::kModified;
  return HasPassword() ? StatusState::kPasswordSupplied : StatusState::kNotProtected;
}

bool TConfigSession::CanAddQueue() {
  // A queue needs a default task folder and room below kMaxQueues.
  return Loaded() && !Manager().DefaultTaskFolder.Value.empty() &&
         Manager().QueueCount() < TOVNQueueManager::kMaxQueues;
}

bool TConfigSession::CanQuickStart() {
  return Loaded() && (Manager().DefaultTaskFolder.Value.empty() || Rights().UserCount() == 0);
}

bool TConfigSession::Save() {
  if (!UpdatesAllowed()) {
    ReportEvent(texts::kUpdatesNotAllowed, LogSeverity::kFailure);
    return false;
  }
  // Nothing changed: success without taking the lock or writing.
  if (!IsModified()) return true;
  TFileLockList& locks = TFileLockList::Program();
  TFileLock* lock = nullptr;
  std::string failure;
  try {
    std::error_code error;
    // Waits as update_wait_ says; a null lock with timed_out means the wait ran out, any other
    // null means no write lock.
    lock = locks.AcquireUpdateLock(DataFolder(), update_wait_, error);
    if (lock == nullptr) {
      failure =
          error == std::errc::timed_out ? file_lock::kTimedOutText : file_lock::kNoWriteLockText;
    } else {
      app_->Save(false);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Reached on every path, so a lock taken before app_->Save threw is still given back.
  locks.ReleaseLock(lock);
  if (failure.empty()) return true;
  ReportEvent(events::config_utility::kSaveFailed, failure);
  return false;
}

bool TConfigSession::SaveChanges() {
  if (Save()) return true;
  ReportEvent(texts::kNotSaved, LogSeverity::kFailure);
  return false;
}

bool TConfigSession::AddQueue() {
  if (Manager().AddQueue()) return true;
  ReportEvent(events::config_utility::kQueueCreationFailed, Manager().ResultText());
  return false;
}

bool TConfigSession::SupplyPassword(std::string_view password) {
  if (!IsValidConfigPassword(password)) {
    ReportEvent(texts::kSupplyRule, LogSeverity::kFailure);
    return false;
  }
  if (Rights().UnlockConfig(password)) return true;
  ReportEvent(Rights().ResultText(), LogSeverity::kFailure);
  return false;
}

bool TConfigSession::ApplyPassword(std::string_view password, std::string_view confirmation) {
  // Returns false without any message, unlike Save, which reports the same condition.
  if (!UpdatesAllowed()) return false;
  if (!IsValidConfigPassword(password)) {
    ReportEvent(texts::kApplyRule, LogSeverity::kFailure);
    return false;
  }
  if (confirmation != password) {
    ReportEvent(texts::kConfirmMismatch, LogSeverity::kFailure);
    return false;
  }
  if (!Rights().SetConfigPassword(password)) {
    ReportEvent(Rights().ResultText(), LogSeverity::kFailure);
    return false;
  }
  ReportEvent(texts::kPasswordSet);
  // The plain-text ReportEvent above never logs, so the event is logged here on its own.
  LogEvent(events::config_utility::kPasswordSet);
  return true;
}

bool TConfigSession::ClearPassword() {
  // An empty password removes it; there is no UpdatesAllowed check here, so any refusal and its
  // text come from Rights().
  if (!Rights().SetConfigPassword("")) {
    ReportEvent(events::config_utility::kClearRefused, Rights().ResultText());
    return false;
  }
  ReportEvent(events::config_utility::kPasswordCleared);
  return true;
}

bool TConfigSession::SetUpTaskFolder(const std::string& folder) {
  std::error_code error;
  // A relative path would depend on where the program was started.
  if (!std::filesystem::path(folder).is_absolute()) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else {
    // An existing folder is not an error here.
    std::filesystem::create_directories(folder, error);
  }
  // is_directory rejects a path that is not a folder; a false result without an error is given
  // not_a_directory so the message has a reason.
  if (error || !std::filesystem::is_directory(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    ReportEvent(texts::kCreateFolderFailed + folder + "\r\n" + error.message(),
                LogSeverity::kFailure);
    return false;
  }
  if (Manager().SetDefaultTaskFolder(folder)) return true;
  // The setter gives no text of its own: the item refused the path.
  ReportEvent(texts::kSetTaskFolderFailed + folder + "\r\n" + texts::kInvalidFolder,
              LogSeverity::kFailure);
  return false;
}

bool TConfigSession::AddUser(std::string_view name, std::string_view title, UserProfile profile,
                             bool force, std::string_view password) {
  if (!Rights().AddUser(name, title, profile, force, false, password)) {
    ReportEvent(events::config_utility::kUserAddFailed, Rights().ResultText());
    return false;
  }
  ReportEvent(events::config_utility::kUserAdded,
              std::string(name) + std::string(events::config_utility::kUserAddedEnd));
  return true;
}

bool TConfigSession::FlipUserDeleted(int32_t n) {
  // Fails when the selection fails or leaves no current user.
  if (!Rights().SelectUser(n, true) || Rights().CurrentUser() == nullptr) return false;
  TOVNUserRights& user = *Rights().CurrentUser();
  // Read before the flip so the log names the change: a deleted user is logged as reinstated, a
  // live one as deleted.
  const bool wasDeleted = user.Deleted.Value;
  user.SetDeleted(!wasDeleted);
  LogEvent(
      wasDeleted ? events::config_utility::kUserReinstated : events::config_utility::kUserDeleted,
      user.UserName.Value.view());
  return true;
}

}  // namespace selvane::cfgutil
