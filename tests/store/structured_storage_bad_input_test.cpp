/*
 * Builds a small valid container, then changes single fields of its header, FAT and folder bytes.
 * Each damaged container must be refused by loading and reading with one exact
 * EZtStructuredStorage message, and its bytes must stay unchanged. Header fields are i32s at
 * 996..1023 of block 0: the attribute file's block and size, the first FAT block, the free list
 * head, the root's block and size, and the version. Blocks are 1024 bytes, block 1 holds the FAT,
 * and the root folder's entries start at 2048. A last sweep writes awkward values at many offsets
 * and needs only that nothing but EZtStructuredStorage escapes.
 */
#include "store/structured_storage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/store_test_support.h"
#include "support/container_streams.h"

namespace selvane {
namespace {

using testing::RawEntriesInBlock;
using testing::RawEntry;
using testing::RawI32;
using testing::SetRawI32;
using testing::SetRawU16;

// A small valid container: root (block 2) holds folder "sub" (block 4, holding file "f" at
// block 5), file "g" (3000 bytes, blocks 6 to 8) and empty file "h" (block 9); the free list
// is 10 to 257. Closed, so its free list is tidy.
std::vector<uint8_t> ValidContainer() {
  // The storage lives in an inner scope so that it is gone before the bytes are copied out.
  MemoryDataStream data;
  {
    TZtStructuredStorage storage;
    storage.Initialize(data);
    storage.OpenFile("/sub/f", ZtOpenMode::kCreate)->Write("hello");
    storage.OpenFile("/g", ZtOpenMode::kCreate)->Write(std::string(3000, 'g'));
    // Opened with kCreate and never written, so "h" is an empty file.
    storage.OpenFile("/h", ZtOpenMode::kCreate);
  }
  return data.Bytes();
}

// Byte offsets of the fields of root entry `index`.
std::size_t RootEntryField(const std::vector<uint8_t>& bytes, std::size_t index,
                           std::size_t field) {
  // Entry offsets come from parsing block 2, and the field lies past the u16 length and the name.
  // For entry 0 ("sub", offset 0), flags are at 2048+0+2+3 = 2053, the first block at 2057 and the
  // size at 2061. Entry 1 ("g") starts at offset 17, since "sub" takes 2+3+12 bytes.
  RawEntry entry = RawEntriesInBlock(bytes, 2).at(index);
  return 2 * 1024 + entry.offset + 2 + entry.name.size() + field;
}
constexpr std::size_t kFlags = 0, kFirst = 4, kSize = 8;
// 2050 is the "s" of "sub", just after its u16 name length at 2048.
constexpr std::size_t kRootName = 2 * 1024 + 2;  // the first root entry's name

// Loads the container and reads everything in it; any error propagates.
void LoadAndWalk(MemoryDataStream& data) {
  // Initialize checks the header and chains. Reading every file's bytes and attributes, and the
  // root's attributes, then makes each folder and attribute file get parsed.
  TZtStructuredStorage storage;
  storage.Initialize(data);
  testing::WalkContainer(
      storage,
      [&](const std::string& path) {
        testing::Content(storage, path);
        storage.FileInfo(path)->Attributes();
      },
      [](const std::string&) {});
  storage.FileInfo("/")->Attributes();
  // Close is inside the walk, so an error raised while closing also reaches the caller.
  storage.Close();
}

TEST(StructuredStorageBadInputTest, TheValidContainerLoads) {
  MemoryDataStream data(ValidContainer());
  LoadAndWalk(data);
  // Three root entries (sub, g, h), with the free list head at block 10 as the layout comment
  // states.
  EXPECT_EQ(RawEntriesInBlock(data.Bytes(), 2).size(), 3u);
  EXPECT_EQ(RawI32(data.Bytes(), 1008), 10);
}

TEST(StructuredStorageBadInputTest, MalformedContainersAreRefusedWithoutWritingAnything) {
  using Change = std::function<void(std::vector<uint8_t>&)>;
  // Builds a change that overwrites one i32 field of root entry `index`.
  auto field = [](std::size_t index, std::size_t which, int32_t value) -> Change {
    return [=](std::vector<uint8_t>& b) { SetRawI32(b, RootEntryField(b, index, which), value); };
  };
  auto header = [](std::size_t offset, int32_t value) -> Change {
    return [=](std::vector<uint8_t>& b) { SetRawI32(b, offset, value); };
  };
  // Builds a change that overwrites the FAT link of `block`, the block that follows it in its
  // chain.
  auto next = [](int32_t block, int32_t value) -> Change {
    return [=](std::vector<uint8_t>& b) { SetRawI32(b, testing::FatEntryOffset(block), value); };
  };
  struct Case {
    const char* name;
    Change change;
    const char* error;
  };
  // Root entries are "sub" (0..16), "g" (17..31) and "h" (32..46), with the end mark at 47..48. So
  // a root size of 20 cuts through "g", and 47 leaves no room for the end mark. next(8, …) changes
  // where g's chain 6, 7, 8 goes after its last block. A size of 5000 needs five blocks where the
  // chain has three. The duplicate case turns the last name byte before entry 2's fields, its "h",
  // into "G", which matches "g" when case is ignored. SetRawU16 at 4096 sets the first name length
  // in sub's folder block to 500. Cutting the file to 2040 bytes leaves FAT block 1 incomplete.
  const Case cases[] = {
      {"signature", [](auto& b) { b[0] = 'z'; }, "Failed to load header."},
      {"version", header(1020, 0x01000201), "Invalid version (1000201, expected 1000200)."},
      {"first FAT block", header(1004, 2),
       "TZtStructuredStorage: Invalid first FAT block 2 (expected 1)."},
      {"root at block 0", header(1012, 0),
       "TZtStructuredStorage: Block 0 in chain 0 is out of range."},
      {"root on the FAT block", header(1012, 1),
       "TZtStructuredStorage: Block 1 in chain 1 is out of range."},
      {"root past the FAT", header(1012, 258),
       "TZtStructuredStorage: Block 258 in chain 258 is out of range."},
      {"negative root block", header(1012, -5),
       "TZtStructuredStorage: Block -5 in chain -5 is out of range."},
      {"free list on the FAT block", header(1008, 1),
       "TZtStructuredStorage: Block 1 in chain 1 is out of range."},
      {"root too small", header(1016, 1), "TZtStructuredStorage: Size 1 of / is out of range."},
      {"root larger than its chain", header(1016, 0x7FFFFFFF),
       "TZtStructuredStorage: FAT chain 2 is too short for size 2147483647."},
      {"negative attribute size", header(1000, -1),
       "TZtStructuredStorage: Size -1 of the storage attributes is out of range."},
      {"chain loops", next(8, 6),
       "TZtStructuredStorage: FAT chain 6 loops or crosses another chain at block 6."},
      {"chain crosses the root", next(8, 2),
       "TZtStructuredStorage: FAT chain 6 loops or crosses another chain at block 2."},
      {"chain runs into the free list", next(8, 10),
       "TZtStructuredStorage: FAT chain 6 loops or crosses another chain at block 10."},
      {"free list loops", next(257, 10),
       "TZtStructuredStorage: FAT chain 10 loops or crosses another chain at block 10."},
      {"chain leaves the file", next(8, 300),
       "TZtStructuredStorage: Block 300 in chain 6 is out of range."},
      {"size larger than the chain", field(1, kSize, 5000),
       "TZtStructuredStorage: FAT chain 6 is too short for size 5000."},
      {"negative size", field(1, kSize, -1),
       "TZtStructuredStorage: Folder / is malformed: an entry has a negative size."},
      {"entry past the folder's size", header(1016, 20),
       "TZtStructuredStorage: Folder / is malformed: an entry runs past its size."},
      {"end mark past the folder's size", header(1016, 47),
       "TZtStructuredStorage: Folder / is malformed: the entry list runs past its size."},
      {"unknown flags", field(0, kFlags, 4),
       "TZtStructuredStorage: Folder / is malformed: an entry has invalid flags."},
      {"entry block out of range", field(1, kFirst, 258),
       "TZtStructuredStorage: Folder / is malformed: an entry's first block is out of range."},
      {"duplicate names", [](auto& b) { b[RootEntryField(b, 2, 0) - 1] = 'G'; },
       "TZtStructuredStorage: Folder / is malformed: two entries have the same name."},
      {"slash in a name", [](auto& b) { b[kRootName] = '/'; },
       "TZtStructuredStorage: Folder / is malformed: an entry name holds a path separator."},
      {"subfolder is the root", field(0, kFirst, 2),
       "TZtStructuredStorage: FAT chain 2 loops or crosses another chain at block 2."},
      {"subfolder's entry runs past its size", [](auto& b) { SetRawU16(b, 4 * 1024, 500); },
       "TZtStructuredStorage: Folder /sub is malformed: an entry runs past its size."},
      {"no whole FAT block", [](auto& b) { b.resize(2040); },
       "TZtStructuredStorage: Block 10 in chain 10 is out of range."},
  };
  // Each case starts from a fresh valid copy, so only its own change is present.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = ValidContainer();
    c.change(bytes);
    MemoryDataStream data(bytes);
    try {
      LoadAndWalk(data);
      ADD_FAILURE() << "accepted";
    } catch (const EZtStructuredStorage& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    // Refusal must write nothing, not even while the storage is torn down after the error.
    EXPECT_EQ(data.Bytes(), bytes);
  }
}

TEST(StructuredStorageBadInputTest, AMalformedAttributeFileIsRefusedWhenRead) {
  MemoryDataStream data;
  {
    TZtStructuredStorage storage;
    storage.Initialize(data);
    storage.OpenFile("/f", ZtOpenMode::kCreate);
    storage.FileInfo("/f")->SetAttribute("name", "value");
  }
  std::vector<uint8_t> bytes = data.Bytes();
  // Root entry 1 with flags 2 is the attribute file that SetAttribute made for /f.
  RawEntry attributes = RawEntriesInBlock(bytes, 2).at(1);
  ASSERT_EQ(attributes.flags, 2);
  // Overwrites the first i32 of that attribute file's first block. Initialize still succeeds, and
  // the error only appears when the attributes are read.
  SetRawI32(bytes, static_cast<std::size_t>(attributes.first_block) * 1024, 1000);
  MemoryDataStream bad(bytes);
  TZtStructuredStorage storage;
  storage.Initialize(bad);
  try {
    storage.FileInfo("/f")->Attributes();
    ADD_FAILURE() << "accepted";
  } catch (const EZtStructuredStorage& e) {
    EXPECT_STREQ(e.what(), "TZtStructuredStorage: Attribute file of /f is malformed.");
  }
}

// Every header field, the first FAT entries and the root folder's bytes, set in turn to
// awkward values: each container either loads and reads completely or is refused with
// EZtStructuredStorage (under the sanitizers, this also proves no read or write out of bounds).
TEST(StructuredStorageBadInputTest, AwkwardValuesAnywhereNeverCrash) {
  // The offsets cover each header i32 (996..1020), the first twelve i32s of the FAT block, every
  // byte offset through the root's entries, and the first 17 bytes of sub's folder block at 4096.
  const std::vector<uint8_t> valid = ValidContainer();
  std::vector<std::size_t> offsets;
  for (std::size_t o = 996; o < 1024; o += 4) offsets.push_back(o);
  for (std::size_t o = 1024; o < 1024 + 48; o += 4) offsets.push_back(o);
  for (std::size_t o = 2048; o < 2048 + 47; ++o) offsets.push_back(o);
  for (std::size_t o = 4096; o < 4096 + 17; ++o) offsets.push_back(o);
  // The values sit near the container's limits: zero and the first blocks, the free list head, the
  // last block of the first region and the one after it, negatives, the largest i32 and a large
  // 16-bit boundary value.
  const int32_t values[] = {0, 1, 2, 3, 9, 10, 256, 257, 258, -1, 0x7FFFFFFF, 0x10000};
  int loaded = 0;
  for (std::size_t offset : offsets) {
    for (int32_t value : values) {
      std::vector<uint8_t> bytes = valid;
      SetRawI32(bytes, offset, value);
      MemoryDataStream data(bytes);
      try {
        LoadAndWalk(data);
        ++loaded;
      } catch (const EZtStructuredStorage&) {
      }
    }
  }
  // A container that loads and reads completely counts as loaded, and any other exception type
  // fails the test.
  EXPECT_GT(loaded, 0);  // some changes are harmless (sizes within a block, unused entries)
}

}  // namespace
}  // namespace selvane
