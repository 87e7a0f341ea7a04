/*
 * Turns the scheduler's fixed-column log lines into EventRecord values and keeps them in EventLog.
 * EventLog loads the secondary file and then the primary file, filters records by category and
 * severity, and orders the survivors by a text key. Load and AppendText fill a fresh all_ vector,
 * while the grid keeps reading the vector captured in shown_source_. Only Rebuild points
 * shown_source_ at all_ and recomputes sorted_ and shown_ as indexes into it. A caller therefore
 * loads, sets filters or the sort column, and then calls Rebuild before reading ShownRecord.
 */
#include "logviewer/log_records.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "common/date_routines.h"
#include "common/short_text.h"
#include "common/text_routines.h"
#include "model/log_format.h"

namespace selvane::logview {
namespace {

namespace fmt = log_format;

// The field's slice of the line; std::string_view::substr shortens it when the line ends inside
// the field and throws std::out_of_range when the offset is past the end.
std::string_view FieldOf(std::string_view line, fmt::Field field) {
  return line.substr(field.offset, field.width);
}

bool ParseField(std::string_view line, fmt::Field field, int32_t& value) {
  return ParseInt32(FieldOf(line, field), value);
}

// The error text of a bad line; the line is cut to 255 characters so that a damaged file
// cannot produce an endless message box.
std::string LineError(std::string_view prefix, std::string_view line) {
  return std::string(prefix) + CutText(line);
}

}  // namespace

// Categories are numbered from 1, so category 1 reads kCategoryNames[0] ("Security") and 8 reads
// the last entry; 0, negatives and 9 or more give an empty view, which CellText shows as a blank
// cell.
std::string_view CategoryName(int32_t category) {
  if (category < 1 || category > kCategoryCount) return {};
  return viewer_texts::kCategoryNames[static_cast<size_t>(category - 1)];
}

std::string_view SeverityName(int32_t severity) {
  if (severity < 1 || severity > kSeverityCount) return {};
  return viewer_texts::kSeverityNames[static_cast<size_t>(severity - 1)];
}

// Maps the file's severity code to the 1-to-4 scale used by SeverityName and the severity filter;
// any code that is not one of the three named enumerators counts as 4 ("Failure").
int32_t SeverityOfCode(int32_t code) {
  switch (static_cast<LogSeverity>(code)) {
    case LogSeverity::kSuccess:
      return 1;
    case LogSeverity::kInformation:
      return 2;
    case LogSeverity::kWarning:
      return 3;
    default:
      return 4;
  }
}

ParseStatus ParseLogLine(std::string_view line, int32_t recordNumber, EventRecord& record) {
  // Lines shorter than fmt::kHeaderLength cannot hold every fixed field, so they are refused
  // before any field is read.
  if (line.size() <= fmt::kHeaderLength - 1) return ParseStatus::kTooShort;
  // Fields go into a local record, so a line that fails part-way leaves the caller's record
  // untouched; it is moved out only on success.
  EventRecord parsed;
  parsed.RecordNumber = recordNumber;
  if (!ParseField(line, fmt::kDate, parsed.EventDate) ||
      !ParseField(line, fmt::kTime, parsed.EventTime) ||
      !ParseField(line, fmt::kCategory, parsed.Category) ||
      !ParseField(line, fmt::kSeverity, parsed.SeverityCode) ||
      !ParseField(line, fmt::kEventNumber, parsed.EventNumber)) {
    return ParseStatus::kNotNumeric;
  }
  parsed.Severity = SeverityOfCode(parsed.SeverityCode);
  parsed.UserIdText = TrimTrailingBlanks(FieldOf(line, fmt::kUserId));
  // The flag is the single character at its offset, not trimmed, so a blank stays a blank.
  parsed.AuthFlag = line[fmt::kAuthFlag.offset];
  parsed.RemoteText = TrimTrailingBlanks(FieldOf(line, fmt::kRemote));
  // Everything from kMessageOffset to the end of the line is the message, shortened by CutText.
  parsed.MessageText = CutText(line.substr(fmt::kMessageOffset));
  record = std::move(parsed);
  return ParseStatus::kOk;
}

std::string SortKey(const EventRecord& record, Column column) {
  // Each key ends with the eight-digit record number, e.g. category 3 on record 42 gives "Core
  // Audit00000042", so equal column texts keep reading order and no two keys are equal.
  const std::string number = IntToTextZeroPadded(8, record.RecordNumber);
  switch (column) {
    case kColumnCategory:
      return std::string(CategoryName(record.Category)) + number;
    case kColumnSeverity:
      return std::string(SeverityName(record.Severity)) + number;
    case kColumnUserId:
      return record.UserIdText + number;
    case kColumnAuthenticated:
      return std::string(1, record.AuthFlag) + number;
    case kColumnRemote:
      return record.RemoteText + number;
    case kColumnMessage:
      return record.MessageText + number;
    case kColumnDate:
    case kColumnTime:
    default:
      return number;  // records are in time order
  }
}

std::string CellText(const EventRecord& record, Column column) {
  switch (column) {
    case kColumnCategory:
      return std::string(CategoryName(record.Category));
    case kColumnSeverity:
      return std::string(SeverityName(record.Severity));
    case kColumnDate:
      return FormatPackedDate(record.EventDate, false);
    case kColumnTime:
      return FormatPackedTime(record.EventTime);
    case kColumnUserId:
      return record.UserIdText;
    case kColumnAuthenticated:
      return std::string(1, record.AuthFlag);
    case kColumnRemote:
      return record.RemoteText;
    case kColumnMessage:
      return record.MessageText;
  }
  // A Column value outside the eight cases falls through to an empty cell.
  return {};
}

// all_ and shown_source_ start as the same empty vector, so ShownRecord has a valid source before
// the first Rebuild.
EventLog::EventLog() : all_(std::make_shared<Records>()), shown_source_(all_) {
  category_checked_.fill(true);
  severity_checked_.fill(true);
}

// An empty folder clears both paths, and LoadFile treats an empty path as no file, so Load then
// gives no records and no error.
void EventLog::SetLogFolder(std::string_view folder) {
  if (folder.empty()) {
    secondary_path_.clear();
    primary_path_.clear();
    return;
  }
  secondary_path_ = JoinPath(folder, JoinExtension(fmt::kLogFileName, fmt::kSecondaryExtension));
  primary_path_ = JoinPath(folder, JoinExtension(fmt::kLogFileName, fmt::kPrimaryExtension));
}

void EventLog::ResetRecords() {
  // A new vector rather than clear(), so a grid still reading the old one through shown_source_ is
  // unaffected; the counter restarts so record numbers begin at 1 again.
  all_ = std::make_shared<Records>();
  counter_ = 0;
}

LoadResult EventLog::Load() {
  ResetRecords();
  // The secondary file goes first, so its records get the lower record numbers and sort earlier by
  // Date and Time; the first failing file ends the load.
  for (const std::string* path : {&secondary_path_, &primary_path_}) {
    LoadResult result = LoadFile(*path);
    if (!result.ok) return result;
  }
  return {};
}

LoadResult EventLog::LoadFile(const std::string& path) {
  std::error_code error;
  // A missing path, a non-regular file or a filesystem error counts as an empty file, not a
  // failure; passing error keeps is_regular_file from throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return {};
  // Read while other programs may keep writing; whole lines only matter, and the writer writes
  // each line with one call.
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return AppendText(text);
}

LoadResult EventLog::AppendText(std::string_view text) {
  // Reserves room for about one record per 100 bytes as a guess; the vector still grows if the
  // lines are shorter.
  all_->reserve(all_->size() + text.size() / 100);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // next is where the following line starts; e.g. for "A\r\nB" the first pass has end 2 and next
    // 3, and the line becomes "A" once the carriage return is dropped.
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = next;

    // Every line is counted, the bad one included, so record numbers run on across both files and
    // across AppendText calls until ResetRecords.
    ++counter_;
    EventRecord record;
    // An empty line is too short as well, so a blank line in the middle stops the load; records
    // appended before the bad line stay in all_.
    switch (ParseLogLine(line, counter_, record)) {
      case ParseStatus::kOk:
        all_->push_back(std::move(record));
        break;
      case ParseStatus::kTooShort:
        return {false, LineError(viewer_texts::kInvalidRecord, line)};
      case ParseStatus::kNotNumeric:
        return {false, LineError(viewer_texts::kUnableToAdd, line)};
    }
  }
  return {};
}

void EventLog::Rebuild() {
  sorted_.clear();
  shown_.clear();
  // From here the indexes built below and ShownRecord refer to the same vector.
  shown_source_ = all_;
  const Records& records = *shown_source_;

  std::vector<std::pair<std::string, int32_t>> keyed;
  keyed.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const EventRecord& record = records[i];
    // A record whose category or severity is out of range is dropped too, because the checks
    // return false for such numbers.
    if (!IsCategoryChecked(record.Category) || !IsSeverityChecked(record.Severity)) continue;
    keyed.emplace_back(SortKey(record, sort_column_), static_cast<int32_t>(i));
  }
  // Keys are unique (each ends with the record number), so the order is fully determined.
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  sorted_.reserve(keyed.size());
  for (const auto& entry : keyed) sorted_.push_back(entry.second);
  shown_ = sorted_;
  // Keys never tie, so descending order is the exact mirror of ascending.
  if (descending_) std::reverse(shown_.begin(), shown_.end());
}

void EventLog::SetCategoryChecked(int32_t category, bool checked) {
  if (category >= 1 && category <= kCategoryCount) {
    // The array is indexed by the 1-based number itself, which is why it has one more slot than
    // there are categories.
    category_checked_[static_cast<size_t>(category)] = checked;
  }
}

bool EventLog::IsCategoryChecked(int32_t category) const {
  return category >= 1 && category <= kCategoryCount &&
         category_checked_[static_cast<size_t>(category)];
}

void EventLog::SetSeverityChecked(int32_t severity, bool checked) {
  if (severity >= 1 && severity <= kSeverityCount) {
    severity_checked_[static_cast<size_t>(severity)] = checked;
  }
}

bool EventLog::IsSeverityChecked(int32_t severity) const {
  return severity >= 1 && severity <= kSeverityCount &&
         severity_checked_[static_cast<size_t>(severity)];
}

void EventLog::HeaderClick(Column column) {
  if (column == sort_column_) {
    // Only the flags change; the grid follows once Rebuild is called.
    descending_ = !descending_;
  } else {
    sort_column_ = column;
    descending_ = false;
  }
}

}  // namespace selvane::logview
