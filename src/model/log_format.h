#pragma once
// The layout of one event log line: a 66-character header of fixed fields, then the
// message text, then CR LF. Offsets count from 0; constants only. The writer is TOVNLoggingManager
// (logging_manager.h); the reader is the Event Log Viewer's log_records.h.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace selvane::log_format {

struct Field {
  std::size_t offset;
  std::size_t width;
};

inline constexpr Field kDate{0, 8};          // positions 1-8: YYYYMMDD
inline constexpr Field kTime{8, 8};          // 9-16: HHMMSScc, zero-padded
inline constexpr Field kCategory{16, 2};     // 17-18, zero-padded
inline constexpr Field kSeverity{18, 2};     // 19-20: severity code, zero-padded
inline constexpr Field kEventNumber{20, 5};  // 21-25, zero-padded
inline constexpr Field kUserId{25, 16};      // 26-41, blank-padded on the right
inline constexpr Field kAuthFlag{41, 1};     // 42: blank when authenticated, "*" when not
inline constexpr Field kRemote{42, 24};      // 43-66, blank-padded on the right
inline constexpr std::size_t kHeaderLength = 66;
inline constexpr std::size_t kMessageOffset = kHeaderLength;  // position 67 on

inline constexpr char kAuthenticatedFlag = ' ';
inline constexpr char kNotAuthenticatedFlag = '*';
// Every character of the message below this one is written as a blank.
inline constexpr char kLowestKeptCharacter = ' ';
inline constexpr std::string_view kLineEnd = "\r\n";

// The largest values the numeric fields hold.
inline constexpr int32_t kMaxCategory = 99;
inline constexpr int32_t kMaxSeverityCode = 99;
inline constexpr int32_t kMaxEventNumber = 99999;

// The files, in the log folder: name + "." + extension.
inline constexpr std::string_view kLogFileName = "SelvaneScheduler";
inline constexpr std::string_view kPrimaryExtension = "Log";
inline constexpr std::string_view kSecondaryExtension = "Lg2";

// The primary file becomes the secondary one when an event brings it to this size or more.
inline constexpr std::int64_t kRotationSize = 2000000;

}  // namespace selvane::log_format

namespace selvane {

// The category of an event, the number in its record; each has its switch in the logging
// manager, which writes only the categories switched on.
enum class LogCategory : int32_t {
  kSecurity = 1,
  kExceptions = 2,
  kCoreAudit = 3,
  kUserAudit = 4,
  kTaskAudit = 5,
  kHttpAudit = 6,
  kHttpTrace = 7,
  kBTSAudit = 8,
};

// The severity code of an event, the number in its record.
enum class LogSeverity : int32_t {
  kSuccess = 10,
  kInformation = 11,
  kWarning = 12,
  kFailure = 19,
};

}  // namespace selvane
