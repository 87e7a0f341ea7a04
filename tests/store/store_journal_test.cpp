#include "store/store_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/error.h"
#include "store/data_stream.h"
#include "store/structured_storage.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

const JournalHeader kHeader{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 7};

// Three records: two documents, a replacement and a removal.
std::vector<JournalRecord> SampleRecords() {
  return {
      {{"\\Tasks\\T00000001.TCF", std::string("first\0bytes", 11)},
       {"\\SelvaneScheduler.QMC", "manager"}},
      {{"\\Tasks\\T00000001.TCF", "second"}},
      {{"\\Tasks\\T00000001.TCF", std::nullopt}, {"\\Queues\\Q00000001.QCF", "queue"}},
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
      if (a[i][k].path != b[i][k].path || a[i][k].data != b[i][k].data) return false;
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
}

TEST(StoreJournalTest, ApplyingRecordsTwiceChangesNothingMore) {
  MemoryDataStream data;
  TZtStructuredStorage store;
  store.Initialize(data);
  for (int pass = 0; pass < 2; ++pass) {
    for (const JournalRecord& record : SampleRecords()) ApplyJournalRecord(store, record);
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
    EXPECT_EQ(journal.RecordCount(), 3u);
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
