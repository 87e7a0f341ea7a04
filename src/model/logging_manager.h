#pragma once
// TOVNLoggingManager: appends events to the rotating pair of log files (the line
// layout is in log_format.h). It owns its eight category switches, configuration items that the
// system settings store and edit like any other item.
// One object is used by one thread at a time. Any number of objects, in one process or in
// several (the daemon and the Configuration Utility), may write to the same folder at once: each
// event takes an exclusive lock on the file with a short bounded wait, so none is lost or mixed.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "items/catalogue.h"
#include "model/event_catalogue.h"
#include "model/log_format.h"
#include "model/result_text.h"

namespace selvane {

struct HeldEvent;

// The context of the request or activity that causes an event; the log writes these three
// fields. Intentionally copyable.
struct TOVNLogContext {
  std::string UserId;         // at most 16 characters are written
  std::string RemoteAddress;  // at most 24 characters are written
  bool Authenticated = false;
  // Where the events of a change that is not stored yet wait, to be written once it is
  // (TOVNLoggingManager::WriteHeld) or dropped with it; nullptr: events are written at once.
  // Not owned.
  std::vector<HeldEvent>* held = nullptr;
};

// An event kept back until the change it tells of is stored. Intentionally copyable.
struct HeldEvent {
  TOVNLogContext context;  // without `held`
  LogCategory category;
  std::string message;
  int32_t eventNumber;
  LogSeverity severity;
};

// The context of events that no request caused: "n/a", "n/a", not authenticated.
TOVNLogContext SystemLogContext();

namespace logging_texts {
inline constexpr std::string_view kSystemUserId = "n/a";
inline constexpr std::string_view kSystemRemote = "n/a";
inline constexpr std::string_view kSuccess = "Operation Successful";
inline constexpr std::string_view kStreamFailure = "Failed Log Stream Operation - ";
inline constexpr std::string_view kSecondaryDeleteFailure = "Failed Secondary Log File Deletion - ";
inline constexpr std::string_view kPrimaryRenameFailure = "Failed Primary Log File Rename - ";
inline constexpr std::string_view kOpenFailed = "Failed Log File Open - ";
inline constexpr std::string_view kHeaderWriteFailure = "Partial Write Of Log Header";
inline constexpr std::string_view kMessageWriteFailure = "Partial Write Of Log Message Text";
inline constexpr std::string_view kTerminatorWriteFailure = "Partial Write Of Log Terminator Text";
// The causes of result 23: the file could not be opened, or its lock could not be had within
// the wait.
inline constexpr std::string_view kOpenFailure = "Cannot open file \"";
inline constexpr std::string_view kLockTimeout = "Timed Out Waiting For Log File Lock - ";
}  // namespace logging_texts

// Result codes of SetResult.
inline constexpr int32_t kLogResultSuccess = 0;
inline constexpr int32_t kLogResultStreamFailure = 20;
inline constexpr int32_t kLogResultSecondaryDeleteFailure = 21;
inline constexpr int32_t kLogResultPrimaryRenameFailure = 22;
inline constexpr int32_t kLogResultOpenFailure = 23;

// The 66-character header of a record (log_format.h): the date, time, category, severity code
// and event number zero-padded (each kept within its field's range so the width never changes),
// the user id and remote address cut and blank-padded to their fields, the flag blank when
// authenticated and "*" when not. Control characters in the context's texts are written as
// blanks so that a record is always one line.
std::string BuildLogHeader(int32_t date, int32_t time, int32_t category, int32_t severityCode,
                           int32_t eventNumber, const TOVNLogContext& context);

// The message with every character below 32 replaced by a blank.
std::string CleanLogMessage(std::string_view message);

class TOVNLoggingManager : public TRecordResult {
 public:
  // How long WriteEvent waits for another writer's lock on the file before it gives up.
  static constexpr std::chrono::milliseconds kDefaultLockWait{2000};

  // The eight switches at their initial values (1 to 5 On, 6 to 8 Off), no paths, code 0.
  TOVNLoggingManager();
  TOVNLoggingManager(const TOVNLoggingManager&) = delete;
  TOVNLoggingManager& operator=(const TOVNLoggingManager&) = delete;

  // The category switches, categories 1 to 8 in this order.
  TOVNLogSecurity LogSecurity;
  TOVNLogExceptions LogExceptions;
  TOVNLogCoreAudit LogCoreAudit;
  TOVNLogUserAudit LogUserAudit;
  TOVNLogTaskAudit LogTaskAudit;
  TOVNLogHttpAudit LogHttpAudit;
  TOVNLogHttpTrace LogHttpTrace;
  TOVNLogBTSAudit LogBTSAudit;

  // False, paths unchanged, when `folder` is not an existing folder; otherwise sets the paths of
  // the primary ("SelvaneScheduler.Log") and secondary ("SelvaneScheduler.Lg2") files in it.
  bool SetLogFolder(std::string_view folder);

  // The switch of the category; false for a number outside the eight categories.
  bool IsCategoryOn(LogCategory category) const;

  // Appends one record to the primary file and rotates the files when it reaches 2,000,000
  // bytes. True when written, or when nothing is to be written (no folder, category off or not
  // 1 to 8). Never throws: false with ResultCode 20, 21 or 22 when writing or rotating failed,
  // and 23, before anything is written, when the file cannot be opened or its lock cannot be
  // had within the lock wait; ResultText then says why. Callers that must go on whether or not
  // the event is written ignore the result.
  // With a context that holds its events, the event is only added to them (and true).
  bool WriteEvent(const TOVNLogContext& context, LogCategory category, std::string_view message,
                  int32_t eventNumber, LogSeverity severity);
  // The catalogue's `event`, its message being the entry's text followed by `rest`.
  bool WriteEvent(const TOVNLogContext& context, const EventEntry& event,
                  std::string_view rest = {});
  // Writes the held events in the order they came, as WriteEvent does, and empties the list.
  void WriteHeld(std::vector<HeldEvent>& events);

  // Any of the eight switches is modified.
  bool IsModified() const;

  // Sets ResultCode and ResultText ("(" + code + ") " + message); true only for code 0.
  bool SetResult(int32_t code);

  const std::string& PrimaryLogPath() const { return primary_path_; }
  const std::string& SecondaryLogPath() const { return secondary_path_; }

  void SetLockWait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

 private:
  const TOVNOnOffItem* Switch(LogCategory category) const;
  bool FailStream(std::string_view error);

  std::string primary_path_;
  std::string secondary_path_;
  std::chrono::milliseconds lock_wait_ = kDefaultLockWait;
};

}  // namespace selvane
