// libFuzzer target: reads arbitrary bytes as a store journal. A damaged header must be refused
// with SelvaneError (any other exception, a crash or a sanitizer report is a finding). The
// records read must be exactly what the committed bytes encode, and replaying them into an
// empty container twice must leave what replaying them once leaves, list edits included (here
// a list document is its version and its ids as text).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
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

// A list document: "version:id,id,...". Whatever does not read as ids is dropped, as a
// document that cannot be read would fail its activation.
std::string EditList(const std::string&, const std::string& stored, const JournalListEdit& edit) {
  std::set<int32_t> ids;
  std::istringstream in(stored.substr(stored.find(':') + 1));
  std::string token;
  while (std::getline(in, token, ',')) {
    char* end = nullptr;
    const long id = std::strtol(token.c_str(), &end, 10);
    if (!token.empty() && *end == '\0') ids.insert(static_cast<int32_t>(id));
  }
  for (int32_t id : edit.removed) ids.erase(id);
  ids.insert(edit.added.begin(), edit.added.end());
  std::string text = std::to_string(edit.version) + ":";
  for (int32_t id : ids) text += std::to_string(id) + ",";
  return text;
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
    ApplyJournalRecords(once, contents.records, EditList);
  } catch (const EZtStructuredStorage&) {
    return 0;  // a path the container refuses: activation reports it
  } catch (const SelvaneError&) {
    return 0;  // an edit of a document the store lacks: activation reports it
  }
  for (int pass = 0; pass < 2; ++pass) ApplyJournalRecords(twice, contents.records, EditList);
  if (Files(once, contents.records) != Files(twice, contents.records)) std::abort();
  return 0;
}
