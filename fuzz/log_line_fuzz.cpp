// libFuzzer target: reads arbitrary bytes as the contents of an event log file, as the Event
// Log Viewer does, then sorts by every column and builds every cell's text. Lines it cannot read
// end the load with an error (a crash or a sanitizer report is a finding); the records it keeps
// are numbered in reading order, every one of a shown category is shown, and the list follows
// the sort keys.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_require.h"
#include "logviewer/log_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace selvane::logview;
  using selvane::fuzz::Require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  EventLog log;
  const LoadResult loaded = log.AppendText(text);
  Require(loaded.ok || !loaded.error.empty());

  int32_t shownCategories = 0;  // the viewer has checks for categories 1 to 8, all checked
  for (int32_t i = 0; i < log.AllCount(); ++i) {
    const EventRecord& record = log.AllRecord(i);
    Require(record.RecordNumber == i + 1);
    Require(record.Severity == SeverityOfCode(record.SeverityCode));
    shownCategories += record.Category >= 1 && record.Category <= kCategoryCount;
  }
  for (int32_t column = 0; column < kColumnCount; ++column) {
    log.HeaderClick(static_cast<Column>(column));  // a new column sorts ascending
    log.Rebuild();
    Require(log.ShownCount() == shownCategories);
    std::string previous;
    for (int32_t row = 0; row < log.ShownCount(); ++row) {
      const EventRecord& record = log.ShownRecord(row);
      std::string key = SortKey(record, static_cast<Column>(column));
      Require(row == 0 || previous < key);
      previous = std::move(key);
      static_cast<void>(CellText(record, static_cast<Column>(column)));
    }
  }
  return 0;
}
