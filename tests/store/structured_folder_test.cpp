/*
 * Checks how one folder's entry list is encoded to bytes and parsed back. EncodeFolderEntries
 * turns {name, flags, first block, size} tuples into the stored layout. ParseFolderEntries takes
 * those bytes, a callback that gives the folder path for error messages, and a predicate that says
 * which first blocks are allowed. It returns the entries or throws EZtStructuredStorage with a
 * message that names the folder. Most tests change a known two-entry list in one spot and expect
 * one exact refusal per change.
 */
#include "store/structured_folder.h"

#include <gtest/gtest.h>

#include "store/store_test_support.h"
#include "store/structured_storage_errors.h"

namespace selvane {
namespace {

using testing::SetRawI32;
using testing::SetRawU16;

// Accepts blocks 2 through 99, so setting a first block to 100 is out of range.
const auto kAnyBlock = [](int32_t block) { return block >= 2 && block < 100; };
// The "/F" it returns is the folder name in every malformed-folder message below.
const auto kPath = [] { return std::string("/F"); };

// One folder entry (flags 1, block 4, size 2) and one ordinary entry (flags 0, block 5, size
// 1500).
std::vector<uint8_t> TwoEntries() {
  return EncodeFolderEntries({{"Queues", 1, 4, 2}, {"Data.QMD", 0, 5, 1500}});
}

TEST(StructuredFolderTest, EntriesEncodeExactlyAndReadBack) {
  std::vector<uint8_t> bytes = TwoEntries();
  // Each entry is a u16 name length, the name, then i32 flags, first block and size, all
  // little-endian. 1500 is 0x05DC, stored as DC 05. "Queues" takes 2+6+12 = 20 bytes (offsets
  // 0..19), "Data.QMD" takes 22 (20..41), and the u16 0 ends the list at 42..43.
  const std::vector<uint8_t> expected = {6, 0, 'Q', 'u', 'e', 'u', 'e', 's',  1,    0,   0,
                                         0, 4, 0,   0,   0,   2,   0,   0,    0,  // folder entry
                                         8, 0, 'D', 'a', 't', 'a', '.', 'Q',  'M',  'D', 0,
                                         0, 0, 0,   5,   0,   0,   0,   0xDC, 0x05, 0,   0,  // 1500
                                         0, 0};  // end of the list
  EXPECT_EQ(bytes, expected);
  auto entries = ParseFolderEntries(bytes, kPath, kAnyBlock);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Queues");
  EXPECT_TRUE(entries[0].IsFolder());
  EXPECT_EQ(entries[1].first_block, 5);
  EXPECT_EQ(entries[1].size, 1500);
  EXPECT_TRUE(entries[1].IsOrdinary());
}

// Flags 0 marks an ordinary entry and 2 an attribute entry. Their names match when case is
// ignored, yet they are distinct because their kinds differ.
TEST(StructuredFolderTest, AnOrdinaryAndAnAttributeEntryMayShareAName) {
  auto bytes = EncodeFolderEntries({{"a", 0, 4, 0}, {"A", 2, 5, 0}});
  EXPECT_EQ(ParseFolderEntries(bytes, kPath, kAnyBlock).size(), 2u);
}

TEST(StructuredFolderTest, MalformedEntryListsAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  };
  // Copies the valid two-entry list and applies a single change to it, so each case differs from
  // the valid list in one spot.
  auto with = [](auto change) {
    std::vector<uint8_t> bytes = TwoEntries();
    change(bytes);
    return bytes;
  };
  std::vector<uint8_t> full = TwoEntries();
  // Offsets refer to the layout above: 0 is the first name's length, 4 is a letter of "Queues", 8
  // is the folder entry's flags and 16 its size (1 is below the 2-byte end mark it must hold). 34
  // and 38 are the second entry's first block and size. Twelve bytes stop inside the first entry's
  // fields, and dropping the last two bytes removes the closing zero.
  const Case cases[] = {
      {"empty", {}, "the entry list runs past its size"},
      {"no closing zero", std::vector<uint8_t>(full.begin(), full.end() - 2),
       "the entry list runs past its size"},
      {"name past the end", with([](auto& b) { SetRawU16(b, 0, 60000); }),
       "an entry runs past its size"},
      {"fields cut short", std::vector<uint8_t>(full.begin(), full.begin() + 12),
       "an entry runs past its size"},
      {"unknown flag", with([](auto& b) { SetRawI32(b, 8, 4); }), "an entry has invalid flags"},
      {"folder and attribute", with([](auto& b) { SetRawI32(b, 8, 3); }),
       "an entry has invalid flags"},
      {"negative size", with([](auto& b) { SetRawI32(b, 38, -1); }),
       "an entry has a negative size"},
      {"folder smaller than its end mark", with([](auto& b) { SetRawI32(b, 16, 1); }),
       "a subfolder is too small"},
      {"block out of range", with([](auto& b) { SetRawI32(b, 34, 100); }),
       "an entry's first block is out of range"},
      {"slash in a name", with([](auto& b) { b[4] = '/'; }),
       "an entry name holds a path separator"},
      {"duplicate name", EncodeFolderEntries({{"x", 0, 4, 0}, {"X", 1, 5, 2}}),
       "two entries have the same name"},
  };
  // Every case must throw, and the message is the fixed prefix with the folder path, the reason
  // and a final period.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseFolderEntries(c.bytes, kPath, kAnyBlock);
      ADD_FAILURE() << "accepted";
    } catch (const EZtStructuredStorage& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("TZtStructuredStorage: Folder /F is malformed: ") + c.why + ".");
    }
  }
}

// 1000 uppercase names exercise the name check across many entries. "t500" is allowed because its
// kind (2) differs from "T500", while "t999" is a second ordinary entry that matches "T999" at the
// far end of the list.
TEST(StructuredFolderTest, NamesAreUniquePerKindAmongManyEntries) {
  std::vector<TZtStructuredFolderEntry> entries;
  for (int i = 0; i < 1000; ++i) entries.push_back({"T" + std::to_string(i), 0, 4, 0});
  entries.push_back({"t500", 2, 4, 0});  // the attribute file of an ordinary entry
  EXPECT_EQ(ParseFolderEntries(EncodeFolderEntries(entries), kPath, kAnyBlock).size(), 1001u);
  entries.push_back({"t999", 0, 4, 0});  // a second ordinary "T999", far from the first
  EXPECT_THROW(ParseFolderEntries(EncodeFolderEntries(entries), kPath, kAnyBlock),
               EZtStructuredStorage);
}

// Parsing stops at the closing zero, so bytes that follow it are never read as entries.
TEST(StructuredFolderTest, BytesAfterTheClosingZeroAreIgnored) {
  std::vector<uint8_t> bytes = TwoEntries();
  bytes.insert(bytes.end(), {1, 2, 3});
  EXPECT_EQ(ParseFolderEntries(bytes, kPath, kAnyBlock).size(), 2u);
}

}  // namespace
}  // namespace selvane
