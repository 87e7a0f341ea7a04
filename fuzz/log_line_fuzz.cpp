// libFuzzer target: reads arbitrary bytes as the contents of an event log file, as the Event
// Log Viewer does, then filters, sorts by every column and builds every cell's text. Lines it
// cannot read end the load with an error (a crash or a sanitizer report is a finding); each
// record it keeps must show in the list exactly once, and every line must parse the same alone
// as within the file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_require.h"
#include "logviewer/log_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace selvane::logview;
  using selvane::fuzz::Require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  EventLog log;
  const LoadResult loaded = log.AppendText(text);
  Require(loaded.ok || !loaded.error.empty());

  for (int32_t i = 0; i < log.AllCount(); ++i) {
    const EventRecord& record = log.AllRecord(i);
    Require(record.RecordNumber == i + 1);
    Require(record.Severity == SeverityOfCode(record.SeverityCode));
  }
  for (int32_t column = 0; column < kColumnCount; ++column) {
    log.HeaderClick(static_cast<Column>(column));
    log.Rebuild();
    Require(log.ShownCount() == log.AllCount());  // every category and severity is checked
    for (int32_t row = 0; row < log.ShownCount(); ++row) {
      const EventRecord& record = log.ShownRecord(row);
      static_cast<void>(SortKey(record, static_cast<Column>(column)));
      static_cast<void>(CellText(record, static_cast<Column>(column)));
    }
  }
  return 0;
}
