#include "model/logging_manager.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <thread>

#include "common/date_routines.h"
#include "common/error.h"
#include "common/short_text.h"
#include "common/text_routines.h"
#include "model/log_format.h"
#include "platform/file.h"

namespace selvane {
namespace {

namespace fmt = log_format;

// The field's text: `text` cut to `width`, control characters as blanks, blank-padded.
std::string FixedText(std::string_view text, std::size_t width) {
  std::string field = CleanLogMessage(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::string Digits(int64_t value, int64_t max, std::size_t width) {
  return IntToTextZeroPadded(static_cast<int32_t>(width), std::clamp<int64_t>(value, 0, max));
}

// Opens `path` for reading and writing (created when missing) and takes an exclusive lock on
// it, waiting at most `wait` for other writers. While this writer waited, the holder may have
// rotated the file away (renamed it to the secondary name); then the new primary file is
// opened instead, so a record always goes to the file that is the primary one when it is
// written. A closed file, with `error` set, when the file cannot be opened or the lock is not
// had in time.
TFile OpenLocked(const std::string& path, std::chrono::milliseconds wait, std::string& error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  const auto timeout = [&] {
    error = std::string(logging_texts::kLockTimeout) + path;
    return TFile();
  };
  const auto failure = [&](const std::error_code& code) {
    error = std::string(logging_texts::kOpenFailure) + path + "\". " + code.message();
    return TFile();
  };
  FileOpening how;
  how.access = FileOpening::Access::kReadWrite;
  how.create = true;
  // Events name users, addresses and commands: for the owner only.
  how.permissions = 0600;
  // Short pauses: a holder keeps the lock for microseconds, and a waiter that slept long would
  // let a busy writer take the lock again and again before it.
  std::chrono::microseconds pause{20};
  for (;;) {
    std::error_code code;
    TFile file = OpenFile(path, how, code);
    if (!file.IsOpen()) return failure(code);
    bool held = false;
    while (!file.TryLockExclusive(held, code)) {
      if (!held) return failure(code);
      if (Clock::now() >= deadline) return timeout();
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds{500});
    }
    if (file.IsNamed(path)) return file;
    if (Clock::now() >= deadline) return timeout();
  }
}

}  // namespace

TOVNLogContext SystemLogContext() {
  return TOVNLogContext{std::string(logging_texts::kSystemUserId),
                        std::string(logging_texts::kSystemRemote), false};
}

std::string CleanLogMessage(std::string_view message) {
  std::string clean(message);
  for (char& ch : clean) {
    if (static_cast<unsigned char>(ch) < static_cast<unsigned char>(fmt::kLowestKeptCharacter)) {
      ch = ' ';
    }
  }
  return clean;
}

std::string BuildLogHeader(int32_t date, int32_t time, int32_t category, int32_t severityCode,
                           int32_t eventNumber, const TOVNLogContext& context) {
  std::string header;
  header.reserve(fmt::kHeaderLength);
  header += Digits(date, 99999999, fmt::kDate.width);
  header += Digits(time, 99999999, fmt::kTime.width);
  header += Digits(category, fmt::kMaxCategory, fmt::kCategory.width);
  header += Digits(severityCode, fmt::kMaxSeverityCode, fmt::kSeverity.width);
  header += Digits(eventNumber, fmt::kMaxEventNumber, fmt::kEventNumber.width);
  header += FixedText(context.UserId, fmt::kUserId.width);
  header += context.Authenticated ? fmt::kAuthenticatedFlag : fmt::kNotAuthenticatedFlag;
  header += FixedText(context.RemoteAddress, fmt::kRemote.width);
  return header;
}

TOVNLoggingManager::TOVNLoggingManager() { SetResult(kLogResultSuccess); }

bool TOVNLoggingManager::SetLogFolder(std::string_view folder) {
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(std::filesystem::path(folder), error)) {
    return false;
  }
  primary_path_ =
      CutText(JoinPath(folder, JoinExtension(fmt::kLogFileName, fmt::kPrimaryExtension)));
  secondary_path_ =
      CutText(JoinPath(folder, JoinExtension(fmt::kLogFileName, fmt::kSecondaryExtension)));
  return true;
}

const TOVNOnOffItem* TOVNLoggingManager::Switch(LogCategory category) const {
  switch (category) {
    case LogCategory::kSecurity:
      return &LogSecurity;
    case LogCategory::kExceptions:
      return &LogExceptions;
    case LogCategory::kCoreAudit:
      return &LogCoreAudit;
    case LogCategory::kUserAudit:
      return &LogUserAudit;
    case LogCategory::kTaskAudit:
      return &LogTaskAudit;
    case LogCategory::kHttpAudit:
      return &LogHttpAudit;
    case LogCategory::kHttpTrace:
      return &LogHttpTrace;
    case LogCategory::kBTSAudit:
      return &LogBTSAudit;
  }
  return nullptr;
}

bool TOVNLoggingManager::IsCategoryOn(LogCategory category) const {
  const TOVNOnOffItem* item = Switch(category);
  return item != nullptr && item->Value;
}

bool TOVNLoggingManager::IsModified() const {
  for (const TOVNOnOffItem* item : std::initializer_list<const TOVNOnOffItem*>{
           &LogSecurity, &LogExceptions, &LogCoreAudit, &LogUserAudit, &LogTaskAudit, &LogHttpAudit,
           &LogHttpTrace, &LogBTSAudit}) {
    if (item->IsModified()) return true;
  }
  return false;
}

bool TOVNLoggingManager::SetResult(int32_t code) {
  static constexpr ResultMessage kMessages[] = {
      {kLogResultSuccess, logging_texts::kSuccess},
      {kLogResultStreamFailure, logging_texts::kStreamFailure, true},
      {kLogResultSecondaryDeleteFailure, logging_texts::kSecondaryDeleteFailure, true},
      {kLogResultPrimaryRenameFailure, logging_texts::kPrimaryRenameFailure, true},
      {kLogResultOpenFailure, logging_texts::kOpenFailed, true},
  };
  return KeepResult(code, kMessages, StreamError());
}

bool TOVNLoggingManager::FailStream(std::string_view error) {
  NoteStreamError(error);
  return SetResult(kLogResultStreamFailure);
}

void TOVNLoggingManager::WriteHeld(std::vector<HeldEvent>& events) {
  // An event that cannot be written is lost like any other; the rest are still written.
  for (const HeldEvent& event : events) {
    WriteEvent(event.context, event.category, event.message, event.eventNumber, event.severity);
  }
  events.clear();
}

bool TOVNLoggingManager::WriteEvent(const TOVNLogContext& context, const EventEntry& event,
                                    std::string_view rest) {
  return WriteEvent(context, event.category, event.Message(rest), event.number, event.severity);
}

bool TOVNLoggingManager::WriteEvent(const TOVNLogContext& context, LogCategory category,
                                    std::string_view message, int32_t eventNumber,
                                    LogSeverity severity) {
  if (context.held != nullptr) {
    TOVNLogContext own = context;
    own.held = nullptr;
    context.held->push_back(
        {std::move(own), category, std::string(message), eventNumber, severity});
    return SetResult(kLogResultSuccess);
  }
  if (primary_path_.empty() || !IsCategoryOn(category)) return SetResult(kLogResultSuccess);
  const PackedDateTime now = NowPackedDateTime();
  std::string record = BuildLogHeader(now.date, now.time, static_cast<int32_t>(category),
                                      static_cast<int32_t>(severity), eventNumber, context);
  const std::size_t messageEnd = record.size() + message.size();
  record += CleanLogMessage(message);
  record += fmt::kLineEnd;

  // Everything below happens under the lock, rotation included, so that no other writer
  // appends to a file that is being renamed.
  std::string openError;
  TFile file = OpenLocked(primary_path_, lock_wait_, openError);
  if (!file.IsOpen()) {
    NoteStreamError(openError);
    return SetResult(kLogResultOpenFailure);
  }

  std::error_code failure;
  int64_t end = 0;
  if (!file.Size(end, failure)) return FailStream(failure.message());

  // One write for the whole line, so that a reader never sees half of it in the common case.
  std::size_t written = 0;
  if (!file.WriteAt(end, record.data(), record.size(), written, failure)) {
    // Leave no broken line behind for the next writer or the viewer.
    file.SetSize(end, failure);
    if (written < fmt::kHeaderLength) return FailStream(logging_texts::kHeaderWriteFailure);
    if (written < messageEnd) return FailStream(logging_texts::kMessageWriteFailure);
    return FailStream(logging_texts::kTerminatorWriteFailure);
  }
  int64_t size = 0;
  if (!file.Size(size, failure)) return FailStream(failure.message());
  if (size < fmt::kRotationSize) return SetResult(kLogResultSuccess);

  std::error_code error;
  if (std::filesystem::exists(secondary_path_, error)) {
    std::filesystem::remove(secondary_path_, error);
    if (error) {
      NoteStreamError(error.message());
      return SetResult(kLogResultSecondaryDeleteFailure);
    }
  }
  if (std::filesystem::exists(primary_path_, error)) {
    std::filesystem::rename(primary_path_, secondary_path_, error);
    if (error) {
      NoteStreamError(error.message());
      return SetResult(kLogResultPrimaryRenameFailure);
    }
  }
  return SetResult(kLogResultSuccess);
}

}  // namespace selvane
