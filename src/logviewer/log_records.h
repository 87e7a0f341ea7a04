#pragma once
// The Event Log Viewer's data, free of Qt: parsing of log lines (format in
// model/log_format.h), loading of the secondary then the primary file, the category and
// severity filters, the sort-key rule and the three record lists, and the texts of the grid's
// cells. The window shows ShownRecords through a table model (event_table_model.h).
// Not thread-safe: the window's thread owns it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace selvane::logview {

// The grid's columns, in their original order.
enum Column : int32_t {
  kColumnCategory = 0,
  kColumnSeverity,
  kColumnDate,
  kColumnTime,
  kColumnUserId,
  kColumnAuthenticated,
  kColumnRemote,
  kColumnMessage,
};
inline constexpr int32_t kColumnCount = 8;

// One log line.
struct EventRecord {
  int32_t RecordNumber = 0;  // position in reading order, from 1 across both files
  int32_t EventDate = 0;
  int32_t EventTime = 0;
  int32_t Category = 0;
  int32_t SeverityCode = 0;
  int32_t Severity = 0;  // 1 Success (code 10), 2 Info (11), 3 Warning (12), 4 Failure (other)
  int32_t EventNumber = 0;
  std::string UserIdText;   // without trailing blanks
  char AuthFlag = ' ';      // blank when authenticated, "*" when not
  std::string RemoteText;   // without trailing blanks
  std::string MessageText;  // at most 255 characters
};

namespace viewer_texts {
inline constexpr std::string_view kInvalidRecord = "Invalid Log Record = ";
inline constexpr std::string_view kUnableToAdd = "Unable To Add Log Record To Event List = ";
inline constexpr std::array<std::string_view, 8> kCategoryNames = {
    "Security",   "Exceptions", "Core Audit", "User Audit",
    "Task Audit", "Http Audit", "Http Trace", "Batch Task"};
inline constexpr std::array<std::string_view, 4> kSeverityNames = {"Success", "Info", "Warning",
                                                                   "Failure"};
inline constexpr std::array<std::string_view, kColumnCount> kColumnTitles = {
    "Category", "Severity", "Date", "Time", "User Id", "Authenticated", "RemoteIP", "Message"};
}  // namespace viewer_texts

inline constexpr int32_t kCategoryCount = 8;
inline constexpr int32_t kSeverityCount = 4;

// "Security" ... "Batch Task" for 1 to 8; empty for any other number.
std::string_view CategoryName(int32_t category);
// "Success" ... "Failure" for 1 to 4; empty for any other number.
std::string_view SeverityName(int32_t severity);
// 1 for code 10, 2 for 11, 3 for 12, 4 for any other code.
int32_t SeverityOfCode(int32_t code);

enum class ParseStatus { kOk, kTooShort, kNotNumeric };

// Parses one line (without its line end) as record `recordNumber`. kTooShort for 65 characters
// or fewer; kNotNumeric when one of the five numeric fields is not an integer.
ParseStatus ParseLogLine(std::string_view line, int32_t recordNumber, EventRecord& record);

// The record's key in SortedRecords for a sort column: the column's text followed by the record
// number in eight digits; for "Date" and "Time" the record number alone. Never cut.
std::string SortKey(const EventRecord& record, Column column);

// The grid's text of a cell (VSTEventsGetText).
std::string CellText(const EventRecord& record, Column column);

// The outcome of a load: ok, or the error text to show (records read before it stay loaded).
struct LoadResult {
  bool ok = true;
  std::string error;
};

class EventLog {
 public:
  // All categories and severities checked; sorted by "Date", descending; no files.
  EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // The files are "SelvaneScheduler.Lg2" (read first) and "SelvaneScheduler.Log" in `folder`;
  // an empty folder has no files.
  void SetLogFolder(std::string_view folder);
  const std::string& SecondaryPath() const { return secondary_path_; }
  const std::string& PrimaryPath() const { return primary_path_; }

  // Resets AllRecords and reads the secondary, then the primary file; a missing file is
  // skipped. Stops at the first bad line with its error; the records before it stay loaded.
  // ShownRecords is not touched (it keeps what it showed until the next Rebuild).
  LoadResult Load();
  // Parses `text` (the contents of one file) into AllRecords, continuing the record numbers.
  LoadResult AppendText(std::string_view text);
  void ResetRecords();

  // Rebuilds SortedRecords and ShownRecords from AllRecords, the filters and the sort order.
  void Rebuild();

  void SetCategoryChecked(int32_t category, bool checked);  // 1 to 8
  bool IsCategoryChecked(int32_t category) const;
  void SetSeverityChecked(int32_t severity, bool checked);  // 1 to 4
  bool IsSeverityChecked(int32_t severity) const;

  // The current sort column reverses the direction; another column becomes the sort column,
  // ascending. Does not rebuild.
  void HeaderClick(Column column);
  Column SortColumn() const { return sort_column_; }
  bool SortDescending() const { return descending_; }

  int32_t AllCount() const { return static_cast<int32_t>(all_->size()); }
  const EventRecord& AllRecord(int32_t index) const { return (*all_)[static_cast<size_t>(index)]; }

  // ShownRecords, in display order. REQUIRES: 0 <= row < ShownCount().
  int32_t ShownCount() const { return static_cast<int32_t>(shown_.size()); }
  const EventRecord& ShownRecord(int32_t row) const {
    return (*shown_source_)[static_cast<size_t>(shown_[static_cast<size_t>(row)])];
  }

 private:
  using Records = std::vector<EventRecord>;

  LoadResult LoadFile(const std::string& path);

  std::string secondary_path_;
  std::string primary_path_;
  // AllRecords. Load starts a new vector, so that ShownRecords keeps the records it shows
  // (through shown_source_) until the next Rebuild, even after a failed load.
  std::shared_ptr<Records> all_;
  int32_t counter_ = 0;
  // SortedRecords: indexes into *shown_source_ in ascending key order.
  std::vector<int32_t> sorted_;
  // ShownRecords: indexes into *shown_source_ in display order.
  std::shared_ptr<const Records> shown_source_;
  std::vector<int32_t> shown_;
  std::array<bool, kCategoryCount + 1> category_checked_{};
  std::array<bool, kSeverityCount + 1> severity_checked_{};
  Column sort_column_ = kColumnDate;
  bool descending_ = true;
};

}  // namespace selvane::logview
