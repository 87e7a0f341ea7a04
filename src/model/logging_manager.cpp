#include "model/logging_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <thread>

#include "common/date_routines.h"
#include "common/error.h"
#include "common/short_text.h"
#include "common/text_routines.h"
#include "model/log_format.h"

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

std::string SystemMessage(int error) { return std::strerror(error); }

// An owned file descriptor; closing it releases its flock.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens `path` for reading and writing (created when missing) and takes an exclusive flock on
// it, waiting at most `wait` for other writers. While this writer waited, the holder may have
// rotated the file away (renamed it to the secondary name); then the new primary file is
// opened instead, so a record always goes to the file that is the primary one when it is
// written. -1 with `error` set when the file cannot be opened or the lock is not had in time.
//
// This is the POSIX form of "opened with other writers excluded" (design.md section 6). It
// lives here rather than in src/platform/ until the platform layer's file locks exist; moving
// it there changes no behaviour.
int OpenLocked(const std::string& path, std::chrono::milliseconds wait, std::string& error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  const auto timeout = [&] {
    error = std::string(logging_texts::kLockTimeout) + path;
    return -1;
  };
  const auto failure = [&](int code) {
    error = std::string(logging_texts::kOpenFailure) + path + "\". " + SystemMessage(code);
    return -1;
  };
  // Short pauses: a holder keeps the lock for microseconds, and a waiter that slept long would
  // let a busy writer take the lock again and again before it.
  std::chrono::microseconds pause{20};
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return failure(errno);
    UniqueFd file(fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return failure(errno);
      if (Clock::now() >= deadline) return timeout();
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds{500});
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0) return failure(errno);
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      return file.release();
    }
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
  std::string_view message;
  std::string detail;
  switch (code) {
    case kLogResultSuccess:
      message = logging_texts::kSuccess;
      break;
    case kLogResultStreamFailure:
      message = logging_texts::kStreamFailure;
      detail = stream_error_;
      break;
    case kLogResultSecondaryDeleteFailure:
      message = logging_texts::kSecondaryDeleteFailure;
      detail = stream_error_;
      break;
    case kLogResultPrimaryRenameFailure:
      message = logging_texts::kPrimaryRenameFailure;
      detail = stream_error_;
      break;
    case kLogResultOpenFailure:
      message = logging_texts::kOpenFailed;
      detail = stream_error_;
      break;
    default:
      message = logging_texts::kUndefined;
      break;
  }
  result_code_ = code;
  result_text_ = CutText("(" + std::to_string(code) + ") " + std::string(message) + detail);
  return code == kLogResultSuccess;
}

bool TOVNLoggingManager::FailStream(std::string_view error) {
  stream_error_ = CutText(error);
  return SetResult(kLogResultStreamFailure);
}

bool TOVNLoggingManager::WriteEvent(const TOVNLogContext& context, LogCategory category,
                                    std::string_view message, int32_t eventNumber,
                                    LogSeverity severity) {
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
  UniqueFd file(OpenLocked(primary_path_, lock_wait_, openError));
  const int fd = file.get();
  if (fd < 0) {
    stream_error_ = CutText(openError);
    return SetResult(kLogResultOpenFailure);
  }

  struct stat status {};
  if (::fstat(fd, &status) != 0) return FailStream(SystemMessage(errno));
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0 || end != status.st_size) return FailStream(logging_texts::kSeekFailure);

  // One write for the whole line, so that a reader never sees half of it in the common case.
  std::size_t written = 0;
  while (written < record.size()) {
    const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written < record.size()) {
    // Leave no broken line behind for the next writer or the viewer.
    [[maybe_unused]] const int ignored = ::ftruncate(fd, end);
    if (written < fmt::kHeaderLength) return FailStream(logging_texts::kHeaderWriteFailure);
    if (written < messageEnd) return FailStream(logging_texts::kMessageWriteFailure);
    return FailStream(logging_texts::kTerminatorWriteFailure);
  }
  if (::fstat(fd, &status) != 0) return FailStream(SystemMessage(errno));
  if (status.st_size < fmt::kRotationSize) return SetResult(kLogResultSuccess);

  std::error_code error;
  if (std::filesystem::exists(secondary_path_, error)) {
    std::filesystem::remove(secondary_path_, error);
    if (error) {
      stream_error_ = CutText(error.message());
      return SetResult(kLogResultSecondaryDeleteFailure);
    }
  }
  if (std::filesystem::exists(primary_path_, error)) {
    std::filesystem::rename(primary_path_, secondary_path_, error);
    if (error) {
      stream_error_ = CutText(error.message());
      return SetResult(kLogResultPrimaryRenameFailure);
    }
  }
  return SetResult(kLogResultSuccess);
}

}  // namespace selvane
