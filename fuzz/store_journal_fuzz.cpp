// libFuzzer target: reads arbitrary bytes as a store journal. A damaged header must be refused
// with SelvaneError (any other exception, a crash or a sanitizer report is a finding). The
// records read must be exactly what the committed bytes encode, and replaying them into an
// empty container twice must leave what replaying them once leaves.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/error.h"
#include "store/store_journal.h"
#include "store/structured_storage.h"

namespace {

using namespace selvane;

// Every file with its content, below the folders that records name.
std::map<std::string, std::string> Files(TZtStructuredStorage& store,
                                         const std::vector<JournalRecord>& records) {
  std::map<std::string, std::string> files;
  for (const JournalRecord& record : records) {
    for (const JournalChange& change : record) {
      if (store.FileExists(change.path)) {
        files[change.path] = store.OpenFile(change.path, ZtOpenMode::kRead)->ReadAll();
      }
    }
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  JournalContents contents;
  try {
    contents = ParseJournal(bytes);
  } catch (const SelvaneError&) {
    return 0;
  }
  if (contents.committedSize + contents.ignoredBytes != size) std::abort();
  if (!contents.header) {
    if (!contents.records.empty() || size >= kJournalHeaderSize) std::abort();
    return 0;
  }
  std::vector<uint8_t> encoded = EncodeJournalHeader(*contents.header);
  uint64_t sequence = 1;
  for (const JournalRecord& record : contents.records) {
    const std::vector<uint8_t> one = EncodeJournalRecord(record, sequence++);
    encoded.insert(encoded.end(), one.begin(), one.end());
  }
  if (encoded.size() != contents.committedSize ||
      !std::equal(encoded.begin(), encoded.end(), data)) {
    std::abort();
  }

  MemoryDataStream once_data;
  MemoryDataStream twice_data;
  TZtStructuredStorage once;
  TZtStructuredStorage twice;
  once.Initialize(once_data);
  twice.Initialize(twice_data);
  try {
    for (const JournalRecord& record : contents.records) ApplyJournalRecord(once, record);
  } catch (const EZtStructuredStorage&) {
    return 0;  // a path the container refuses: activation reports it
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (const JournalRecord& record : contents.records) ApplyJournalRecord(twice, record);
  }
  if (Files(once, contents.records) != Files(twice, contents.records)) std::abort();
  return 0;
}
