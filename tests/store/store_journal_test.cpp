#include "store/store_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/error.h"
#include "platform/file_fault.h"
#include "store/data_stream.h"
#include "store/le_bytes.h"
#include "store/structured_storage.h"
#include "support/crashed_child.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

const JournalHeader kHeader{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 7};

// Four records: two documents, a replacement, a removal and an edit of a list.
std::vector<JournalRecord> SampleRecords() {
  return {
      {{"\\Tasks\\T00000001.TCF", std::string("first\0bytes", 11)},
       {"\\SelvaneScheduler.QMC", "manager"}},
      {{"\\Tasks\\T00000001.TCF", "second"}},
      {{"\\Tasks\\T00000001.TCF", std::nullopt}, {"\\Queues\\Q00000001.QCF", "queue"}},
      {{"\\Tasks\\T00000002.TCF", "task"},
       {"\\Queues\\Q00000001.QCF", std::nullopt, JournalListEdit{9, {2, -7}, {1}}}},
  };
}

std::vector<uint8_t> SampleJournal(std::vector<std::size_t>* recordEnds = nullptr) {
  std::vector<uint8_t> bytes = EncodeJournalHeader(kHeader);
  uint64_t sequence = 1;
  for (const JournalRecord& record : SampleRecords()) {
    const std::vector<uint8_t> encoded = EncodeJournalRecord(record, sequence++);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    if (recordEnds != nullptr) recordEnds->push_back(bytes.size());
  }
  return bytes;
}

bool SameRecords(const std::vector<JournalRecord>& a, const std::vector<JournalRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t k = 0; k < a[i].size(); ++k) {
      const JournalChange& x = a[i][k];
      const JournalChange& y = b[i][k];
      if (x.path != y.path || x.data != y.data || x.list.has_value() != y.list.has_value()) {
        return false;
      }
      if (x.list && (x.list->version != y.list->version || x.list->added != y.list->added ||
                     x.list->removed != y.list->removed)) {
        return false;
      }
    }
  }
  return true;
}

TEST(StoreJournalTest, RecordsReadBackInOrder) {
  const JournalContents contents = ParseJournal(SampleJournal());
  ASSERT_TRUE(contents.header);
  EXPECT_EQ(contents.header->identity, kHeader.identity);
  EXPECT_EQ(contents.header->checkpoint, 7u);
  EXPECT_TRUE(SameRecords(contents.records, SampleRecords()));
  EXPECT_EQ(contents.ignoredBytes, 0u);
}

// A journal cut at any byte holds exactly the records that end before the cut.
TEST(StoreJournalTest, TornTailLosesOnlyTheUnfinishedRecord) {
  std::vector<std::size_t> ends;
  const std::vector<uint8_t> whole = SampleJournal(&ends);
  for (std::size_t cut = kJournalHeaderSize; cut <= whole.size(); ++cut) {
    const JournalContents contents = ParseJournal(std::span<const uint8_t>(whole).first(cut));
    std::size_t expected = 0;
    while (expected < ends.size() && ends[expected] <= cut) ++expected;
    ASSERT_EQ(contents.records.size(), expected) << "cut at " << cut;
    EXPECT_EQ(contents.committedSize + contents.ignoredBytes, cut);
  }
}

// A damaged byte anywhere in a record drops that record and every one after it.
TEST(StoreJournalTest, DamagedRecordEndsTheJournal) {
  std::vector<std::size_t> ends;
  const std::vector<uint8_t> whole = SampleJournal(&ends);
  for (std::size_t at = kJournalHeaderSize; at < whole.size(); ++at) {
    std::vector<uint8_t> bytes = whole;
    bytes[at] ^= 0x40;
    std::size_t expected = 0;
    while (expected < ends.size() && ends[expected] <= at) ++expected;
    ASSERT_EQ(ParseJournal(bytes).records.size(), expected) << "byte " << at;
  }
}

TEST(StoreJournalTest, RecordsOutOfSequenceAreNotReplayed) {
  std::vector<uint8_t> bytes = EncodeJournalHeader(kHeader);
  for (uint64_t sequence : {1, 3}) {
    const std::vector<uint8_t> record = EncodeJournalRecord(SampleRecords()[0], sequence);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  EXPECT_EQ(ParseJournal(bytes).records.size(), 1u);
}

TEST(StoreJournalTest, ShortFileIsEmptyDamagedHeaderIsRefused) {
  const std::vector<uint8_t> header = EncodeJournalHeader(kHeader);
  EXPECT_FALSE(ParseJournal(std::span<const uint8_t>(header).first(40)).header);
  for (std::size_t at : {0u, 17u, 30u, 40u, 61u}) {
    std::vector<uint8_t> bytes = header;
    bytes[at] ^= 1;
    EXPECT_THROW(ParseJournal(bytes), SelvaneError) << "byte " << at;
  }
  // Reserved bytes that are not zero, under a checksum that matches them.
  std::vector<uint8_t> reserved = header;
  reserved[50] = 7;
  LeWriter::SetI32(
      reserved, 60,
      static_cast<int32_t>(JournalChecksum(std::span<const uint8_t>(reserved).first(60))));
  EXPECT_THROW(ParseJournal(reserved), SelvaneError);
}

// A journal file refused for its header: the journal's own error type, its text naming the file
// read (the bytes alone give the text without it).
TEST(StoreJournalTest, ARefusedFileIsAJournalErrorNamingTheFile) {
  // Puts the checksum over the changed header back, so that only the change is wrong.
  const auto resealed = [](std::vector<uint8_t> bytes) {
    LeWriter::SetI32(
        bytes, 60,
        static_cast<int32_t>(JournalChecksum(std::span<const uint8_t>(bytes).first(60))));
    return bytes;
  };
  struct Case {
    const char* name;
    std::size_t at;
    uint8_t value;
    bool reseal;
    std::string text;
  };
  const Case cases[] = {
      {"signature", 0, 'X', true, "Not a store journal (wrong signature)"},
      {"checksum", 30, 0xFF, false, "Store journal header damaged (checksum)"},
      {"version", 16, 9, true, "Store journal version 9 not supported"},
      {"reserved bytes", 50, 7, true, "Store journal header damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = EncodeJournalHeader(kHeader);
    bytes[c.at] = c.value;
    if (c.reseal) bytes = resealed(bytes);
    try {
      ParseJournal(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const EStoreJournal& e) {
      EXPECT_EQ(e.what(), c.text);
    }
    testing::ScopedTempFolder folder;
    const std::string path = folder.File(std::string(kJournalFileName));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    TStoreJournal journal(path);
    try {
      journal.Read();
      ADD_FAILURE() << "accepted";
    } catch (const EStoreJournal& e) {
      EXPECT_EQ(e.what(), "\"" + path + "\": " + c.text);
    }
  }
}

// A list document for the tests: its version, then its ids, one per line.
std::string ListText(uint32_t version, const std::set<int32_t>& ids) {
  std::string text = std::to_string(version) + "\n";
  for (int32_t id : ids) text += std::to_string(id) + "\n";
  return text;
}

// Edits list documents of that form, counting its calls.
struct ListEditor {
  int calls = 0;
  JournalListEditor Editor() {
    return [this](const std::string&, const std::string& stored, const JournalListEdit& edit) {
      ++calls;
      std::istringstream in(stored);
      std::set<int32_t> ids;
      uint32_t version = 0;
      in >> version;
      for (int32_t id = 0; in >> id;) ids.insert(id);
      for (int32_t id : edit.removed) ids.erase(id);
      ids.insert(edit.added.begin(), edit.added.end());
      return ListText(edit.version, ids);
    };
  }
};

std::string Read(TZtStructuredStorage& store, const std::string& path) {
  return store.OpenFile(path, ZtOpenMode::kRead)->ReadAll();
}

TEST(StoreJournalTest, ListEditsAreFoldedAndWrittenOncePerDocument) {
  MemoryDataStream data;
  TZtStructuredStorage store;
  store.Initialize(data);
  const std::string a = "\\Queues\\Q00000001.QCF";
  const std::string b = "\\Queues\\Q00000002.QCF";
  ApplyJournalRecord(store, {{a, ListText(1, {1, 2, 3})}, {b, ListText(1, {10})}});
  const std::vector<JournalRecord> records = {
      {{a, std::nullopt, JournalListEdit{2, {4}, {2}}}},
      {{a, std::nullopt, JournalListEdit{3, {2}, {3}}},
       {b, std::nullopt, JournalListEdit{2, {11}, {}}}},
      // The whole document holds every edit before it: they are not applied again.
      {{b, ListText(3, {20})}},
      {{b, std::nullopt, JournalListEdit{4, {21}, {}}}},
      {{a, std::nullopt, JournalListEdit{4, {5}, {}}}},
  };
  for (int pass = 0; pass < 2; ++pass) {
    ListEditor editor;
    ApplyJournalRecords(store, records, editor.Editor());
    EXPECT_EQ(editor.calls, 2);
    EXPECT_EQ(Read(store, a), ListText(4, {1, 2, 4, 5}));
    EXPECT_EQ(Read(store, b), ListText(4, {20, 21}));
  }
}

TEST(StoreJournalTest, ListEditThatCannotBeAppliedIsAnError) {
  MemoryDataStream data;
  TZtStructuredStorage store;
  store.Initialize(data);
  const JournalRecord edit = {
      {"\\Queues\\Q00000001.QCF", std::nullopt, JournalListEdit{2, {1}, {}}}};
  ListEditor editor;
  // Of a document the store does not hold.
  EXPECT_THROW(ApplyJournalRecords(store, std::span(&edit, 1), editor.Editor()), SelvaneError);
  // Without an editor.
  ApplyJournalRecord(store, {{"\\Queues\\Q00000001.QCF", ListText(1, {})}});
  EXPECT_THROW(ApplyJournalRecord(store, edit), SelvaneError);
  // A later removal of the document drops its edits.
  const std::vector<JournalRecord> removed = {edit, {{"\\Queues\\Q00000001.QCF", std::nullopt}}};
  ApplyJournalRecords(store, removed, editor.Editor());
  EXPECT_FALSE(store.FileExists("\\Queues\\Q00000001.QCF"));
  EXPECT_EQ(editor.calls, 0);
}

// A journal written before list edits existed (format 1) still reads; a list edit in it is not
// a record of that format and ends it.
TEST(StoreJournalTest, FormatOneJournalReadsWithoutListEdits) {
  auto formatOne = [](std::vector<uint8_t> bytes) {
    LeWriter::SetI32(bytes, 16, 1);
    LeWriter::SetI32(
        bytes, 60,
        static_cast<int32_t>(JournalChecksum(std::span<const uint8_t>(bytes).first(60))));
    return bytes;
  };
  std::vector<uint8_t> bytes = formatOne(SampleJournal());
  const JournalContents contents = ParseJournal(bytes);
  ASSERT_TRUE(contents.header);
  EXPECT_EQ(contents.header->format, 1);
  std::vector<JournalRecord> expected = SampleRecords();
  expected.pop_back();  // the record with the list edit
  EXPECT_TRUE(SameRecords(contents.records, expected));

  testing::ScopedTempFolder folder;
  const std::string path = folder.File(std::string(kJournalFileName));
  bytes.resize(contents.committedSize);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  TStoreJournal journal(path);
  journal.ContinueAfter(journal.Read());
  EXPECT_FALSE(journal.TakesListEdits());
  EXPECT_THROW(journal.Append(SampleRecords().back()), SelvaneError);
  journal.Append(SampleRecords()[1]);  // whole documents are still taken
  EXPECT_EQ(journal.Read().records.size(), 4u);
  journal.Reset(kHeader);
  EXPECT_TRUE(journal.TakesListEdits());
  EXPECT_EQ(journal.Read().header->format, kJournalFormat);
}

TEST(StoreJournalTest, ApplyingRecordsTwiceChangesNothingMore) {
  MemoryDataStream data;
  TZtStructuredStorage store;
  store.Initialize(data);
  std::vector<JournalRecord> records = SampleRecords();
  records.pop_back();  // no list documents here
  for (int pass = 0; pass < 2; ++pass) {
    for (const JournalRecord& record : records) ApplyJournalRecord(store, record);
    EXPECT_FALSE(store.FileExists("\\Tasks\\T00000001.TCF"));
    EXPECT_EQ(store.OpenFile("\\SelvaneScheduler.QMC", ZtOpenMode::kRead)->ReadAll(), "manager");
    EXPECT_EQ(store.OpenFile("\\Queues\\Q00000001.QCF", ZtOpenMode::kRead)->ReadAll(), "queue");
  }
}

TEST(StoreJournalTest, FileAppendsAndResets) {
  testing::ScopedTempFolder folder;
  const std::string path = folder.File(std::string(kJournalFileName));
  {
    TStoreJournal journal(path);
    EXPECT_FALSE(journal.Read().header);  // a new file is an empty journal
    EXPECT_THROW(journal.Append(SampleRecords()[0]), SelvaneError);  // not reset yet
    journal.Reset(kHeader);
    for (const JournalRecord& record : SampleRecords()) journal.Append(record);
    EXPECT_EQ(journal.RecordCount(), 4u);
    EXPECT_EQ(journal.Size(), std::filesystem::file_size(path));
  }
  TStoreJournal again(path);
  EXPECT_TRUE(SameRecords(again.Read().records, SampleRecords()));
  again.Reset({kHeader.identity, 8});
  const JournalContents emptied = again.Read();
  EXPECT_EQ(emptied.header->checkpoint, 8u);
  EXPECT_TRUE(emptied.records.empty());
  EXPECT_EQ(std::filesystem::file_size(path), kJournalHeaderSize);
}

// The records of SampleRecords that a plain journal takes (all but the list edit).
std::vector<JournalRecord> PlainRecords() {
  std::vector<JournalRecord> records = SampleRecords();
  records.pop_back();
  return records;
}

// A journal of the plain format at `path` holding PlainRecords.
void MakePlainJournal(const std::string& path) {
  TStoreJournal journal(path);
  journal.Reset({kHeader.identity, kHeader.checkpoint, kPlainJournalFormat});
  for (const JournalRecord& record : PlainRecords()) journal.Append(record);
}

// The names in the folder of `path`.
std::set<std::string> FolderNames(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A plain journal that holds records takes list edits by being replaced whole. A failure at
// any file operation of that leaves it as it was and a retry succeeds; a crash at any of them
// leaves the same records, of the one format or the other, and no other file once the next
// activation has removed the copy.
TEST(StoreJournalTest, TakingListEditsKeepsTheRecordsThroughAFailureOrACrash) {
  testing::ScopedTempFolder folder;
  uint64_t operations = 0;
  {
    const std::string path = folder.File("counted/" + std::string(kJournalFileName));
    std::filesystem::create_directories(folder.File("counted"));
    MakePlainJournal(path);
    TStoreJournal journal(path);
    journal.ContinueAfter(journal.Read());
    file_fault::StartCounting();
    journal.TakeListEdits();
    operations = file_fault::Count();
    file_fault::Disarm();
    journal.Append(SampleRecords().back());
    const JournalContents contents = TStoreJournal(path).Read();
    EXPECT_EQ(contents.header->format, kJournalFormat);
    EXPECT_TRUE(SameRecords(contents.records, SampleRecords()));
  }
  ASSERT_GE(operations, 4u);
  for (uint64_t nth = 1; nth <= operations; ++nth) {
    for (const file_fault::Action action :
         {file_fault::Action::kFail, file_fault::Action::kCrash}) {
      const bool crash = action == file_fault::Action::kCrash;
      SCOPED_TRACE("operation " + std::to_string(nth) + (crash ? " crashed" : " failed"));
      const std::string name = std::to_string(nth) + (crash ? "c" : "f");
      std::filesystem::create_directories(folder.File(name));
      const std::string path = folder.File(name + "/" + std::string(kJournalFileName));
      MakePlainJournal(path);
      std::vector<JournalRecord> expected = PlainRecords();
      if (crash) {
        EXPECT_TRUE(testing::CrashedChild([&] {
          TStoreJournal journal(path);
          journal.ContinueAfter(journal.Read());
          file_fault::Arm(nth, action);
          journal.TakeListEdits();
        }));
      } else {
        TStoreJournal journal(path);
        journal.ContinueAfter(journal.Read());
        file_fault::Arm(nth, action);
        EXPECT_THROW(journal.TakeListEdits(), EStoreJournal);
        file_fault::Disarm();
        ASSERT_NO_THROW(journal.TakeListEdits());
        journal.Append(SampleRecords().back());
        expected = SampleRecords();
      }
      RemoveInterruptedJournalCopies(path);
      EXPECT_EQ(FolderNames(path), std::set<std::string>{std::string(kJournalFileName)});
      const JournalContents contents = TStoreJournal(path).Read();
      ASSERT_TRUE(contents.header);
      EXPECT_TRUE(SameRecords(contents.records, expected));
      EXPECT_EQ(contents.ignoredBytes, 0u);
    }
  }
}

// A record whose flush failed is cut off again, or the journal is replaced by a copy without
// it, or (when both fail) settled so before the next record; an object opened anew on the file
// in the same process takes over the acknowledged end. No reader then finds the record.
TEST(StoreJournalTest, ARefusedRecordIsNeverReadAgain) {
  // The operations of an append: the write, then its flush; then the cut-back's truncation.
  constexpr uint64_t kFlush = 2;
  constexpr uint64_t kCutBack = 3;
  struct Case {
    const char* name;
    uint64_t secondFault;  // 0: the cut-back succeeds
    bool copyFails;        // the copy cannot be renamed over the journal
    bool reopened;         // the next record goes through an object opened anew
  };
  const Case cases[] = {
      {"cut back", 0, false, false},
      {"replaced by a copy", kCutBack, false, false},
      {"settled before the next record", kCutBack, true, false},
      {"settled by the object opened anew", kCutBack, true, true},
  };
  const JournalRecord refused = {{"\\Tasks\\T00000009.TCF", "refused"}};
  const JournalRecord next = {{"\\Tasks\\T00000010.TCF", "next"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempFolder folder;
    const std::string path = folder.File(std::string(kJournalFileName));
    MakePlainJournal(path);
    TStoreJournal journal(path);
    journal.ContinueAfter(journal.Read());
    const uint64_t acknowledged = journal.Size();
    file_fault::Arm(kFlush, file_fault::Action::kFail, c.secondFault, file_fault::Action::kFail);
    if (c.copyFails) file_fault::FailEvery(file_fault::Operation::kRename, path, EIO);
    EXPECT_THROW(journal.Append(refused), EStoreJournal);
    file_fault::Disarm();
    EXPECT_EQ(journal.Unsettled(), c.copyFails);
    EXPECT_EQ(journal.Size(), acknowledged);
    // What a checkpoint reads stops at the acknowledged end.
    EXPECT_TRUE(SameRecords(journal.Read().records, PlainRecords()));
    if (!c.copyFails) {
      EXPECT_TRUE(SameRecords(TStoreJournal(path).Read().records, PlainRecords()));
    }
    std::vector<JournalRecord> expected = PlainRecords();
    expected.push_back(next);
    if (c.reopened) {
      TStoreJournal again(path);
      ASSERT_TRUE(again.ResumeUnsettled(journal.End()));
      EXPECT_TRUE(SameRecords(again.Read().records, PlainRecords()));
      again.Append(next);
    } else {
      journal.Append(next);
    }
    EXPECT_TRUE(SameRecords(TStoreJournal(path).Read().records, expected));
    EXPECT_EQ(FolderNames(path), std::set<std::string>{std::string(kJournalFileName)});
  }
}

// An end kept for an object opened anew is not taken over once the file is another journal.
TEST(StoreJournalTest, AnEndIsNotTakenOverByAnotherJournal) {
  testing::ScopedTempFolder folder;
  const std::string path = folder.File(std::string(kJournalFileName));
  MakePlainJournal(path);
  TStoreJournal journal(path);
  journal.ContinueAfter(journal.Read());
  const TStoreJournal::AcknowledgedEnd end = journal.End();
  TStoreJournal(path).Reset({kHeader.identity, kHeader.checkpoint + 1, kPlainJournalFormat});
  TStoreJournal again(path);
  EXPECT_FALSE(again.ResumeUnsettled(end));
  EXPECT_FALSE(again.Unsettled());
  std::filesystem::resize_file(path, 0);
  EXPECT_FALSE(again.ResumeUnsettled(end));
}

TEST(StoreJournalTest, IdentityTextRoundTrip) {
  const StoreIdentity identity = NewStoreIdentity();
  EXPECT_EQ(ParseIdentityText(IdentityText(identity)), identity);
  EXPECT_NE(NewStoreIdentity(), identity);
  for (const char* bad :
       {"", "00", "0123456789abcdef0123456789abcdeg", "0123456789ABCDEF0123456789ABCDEF"}) {
    EXPECT_FALSE(ParseIdentityText(bad)) << bad;
  }
}

}  // namespace
}  // namespace selvane
