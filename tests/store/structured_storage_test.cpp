/*
 * Pins the container's byte format and its behaviour. MemoryContainerTest keeps each container on
 * a MemoryDataStream, and tests decode its raw bytes with helpers: header i32s at 996..1023,
 * next-block links in the FAT, and folder entry lists. Its Bytes() asks for DataSize first so that
 * changed folders are written out before bytes are read. Format tests cover a new container's
 * exact 2050 bytes, how many blocks an object owns, a new FAT block at 258, and refusal of other
 * versions and non-containers. Behaviour tests cover case-insensitive names, listings, delete,
 * move, open streams, seeking, reloading and use after Close. Tidy tests check that Close cuts
 * trailing free blocks.
 */
#include "store/structured_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/file_system.h"
#include "store/store_test_support.h"
#include "support/container_streams.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using testing::Content;
using testing::RawChain;
using testing::RawEntriesInBlock;
using testing::RawFreeCount;
using testing::RawI32;
using testing::RawNext;
using testing::ReadFileBytes;
using testing::ScopedTempFolder;
using testing::WriteFileBytes;
using testing::WriteWhole;

// The 27 visible characters plus the array's terminating 0 are the 28 bytes compared against the
// file.
constexpr char kSignature[] = "ZtStructuredStorage file\r\n\x1a";  // and a 0 at 27

// Expects `action` to raise EZtStructuredStorage with exactly `text`.
void ExpectError(const std::function<void()>& action, const std::string& text) {
  // A missing exception is reported as a failure, while any other exception type propagates out of
  // the test.
  try {
    action();
    ADD_FAILURE() << "no error; expected: " << text;
  } catch (const EZtStructuredStorage& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

// Whether the file at `path` reads as a container, as the store's activation asks it.
bool IsContainerFile(const std::string& path) {
  const std::unique_ptr<FileDataStream> data = FileDataStream::Open(path, false, false);
  // Asks a temporary, uninitialized storage to judge the stream, as the store does before
  // activating a file.
  return TZtStructuredStorage().IsStructuredStorage(*data);
}

// A container on a memory stream whose raw bytes the test can inspect.
class MemoryContainerTest : public ::testing::Test {
 protected:
  // Every test starts from a new, empty container on its own memory stream.
  void SetUp() override { storage_.Initialize(data_); }
  // The raw bytes, with the changed folders written out first.
  const std::vector<uint8_t>& Bytes() {
    storage_.DataSize();
    return data_.Bytes();
  }
  // The chain of the root folder's entry `name`.
  std::vector<int32_t> ChainOf(const std::string& name) {
    // Reads the root block from header offset 1012 instead of assuming 2, then follows the FAT
    // links from the entry's first block.
    for (const auto& entry : RawEntriesInBlock(Bytes(), RawI32(Bytes(), 1012))) {
      if (entry.name == name) return RawChain(Bytes(), entry.first_block);
    }
    // The empty chain also makes the caller's size check fail.
    ADD_FAILURE() << "no entry " << name;
    return {};
  }

  MemoryDataStream data_;
  TZtStructuredStorage storage_;
};

// ---------------------------------------------------------------------------------------------
// The format, byte by byte

TEST(StructuredStorageFormatTest, NewContainerIsExactly2050BytesWithTheKnownBytes) {
  ScopedTempFolder folder;
  std::string path = folder.File("SelvaneScheduler.SSA");
  {
    TZtStructuredStorage storage;
    storage.Initialize(path, ZtOpenMode::kCreate);
    // Block 0 holds the header, block 1 the FAT and block 2 the root. Block 3 belongs to the
    // storage attributes, but their size at 1000 is 0. The stream ends after the root's two bytes:
    // 2048 + 2 = 2050.
    EXPECT_EQ(storage.DataSize(), 2050);
  }  // closing (tidying) leaves a new container as it is
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 2050u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 28), std::string(kSignature, 28));
  // The header is padded with spaces from the signature up to the first i32 field at 996.
  EXPECT_TRUE(
      std::all_of(bytes.begin() + 28, bytes.begin() + 996, [](uint8_t b) { return b == ' '; }));
  EXPECT_EQ(RawI32(bytes, 996), 3);  // storage attribute file
  EXPECT_EQ(RawI32(bytes, 1000), 0);
  EXPECT_EQ(RawI32(bytes, 1004), 1);  // first FAT block
  EXPECT_EQ(RawI32(bytes, 1008), 4);  // free list
  EXPECT_EQ(RawI32(bytes, 1012), 2);  // root folder
  EXPECT_EQ(RawI32(bytes, 1016), 2);
  // Read as a little-endian i32, these bytes are 0x01000200, the "expected 1000200" in the version
  // error.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1020, bytes.begin() + 1024),
            (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x01}));
  // FAT block 1: blocks 2 and 3 end their chains, 4 -> 5 -> ... -> 257 -> end.
  EXPECT_EQ(RawNext(bytes, 2), 0);
  EXPECT_EQ(RawNext(bytes, 3), 0);
  // The free list chains blocks 4 to 257 in order, 254 blocks, which is the free count of an empty
  // container in later tests.
  for (int32_t block = 4; block < 257; ++block) ASSERT_EQ(RawNext(bytes, block), block + 1);
  EXPECT_EQ(RawNext(bytes, 257), 0);
  EXPECT_EQ(bytes[2048], 0);  // the root folder: just the closing u16 0
  EXPECT_EQ(bytes[2049], 0);
}

TEST_F(MemoryContainerTest, AnObjectOwnsOneBlockPer1024BytesAndAlwaysAtLeastOne) {
  struct Case {
    int64_t size;
    std::size_t blocks;
  };
  // blocks = max(1, ceil(size / 1024)): 1025 needs 2 and 2049 needs 3. The final 0 shrinks back to
  // one block and frees the others.
  const Case cases[] = {{0, 1}, {1, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {2049, 3}, {0, 1}};
  auto file = storage_.OpenFile("/f", ZtOpenMode::kCreate);
  std::size_t free_with_one_block = RawFreeCount(Bytes());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    file->SetSize(c.size);
    EXPECT_EQ(ChainOf("f").size(), c.blocks);
    // Only blocks beyond the first come from the free list, so the count falls by blocks - 1.
    EXPECT_EQ(RawFreeCount(Bytes()), free_with_one_block + 1 - c.blocks);
  }
  // Growing by writing: 1024 bytes keep one block, the 1025th adds the second.
  file->Write(std::string(1024, 'x'));
  EXPECT_EQ(ChainOf("f").size(), 1u);
  file->Write("y");
  EXPECT_EQ(ChainOf("f").size(), 2u);
  EXPECT_EQ(Content(storage_, "/f"), std::string(1024, 'x') + "y");
}

TEST_F(MemoryContainerTest, AllocatingPastBlock257WritesTheNextFatBlockAt258) {
  auto file = storage_.OpenFile("/f", ZtOpenMode::kCreate);
  // 254 blocks of 1024 fill blocks 4..257, and the header's free list head becomes 0, meaning
  // empty.
  file->Write(std::string(254 * 1024, 'a'));  // blocks 4 to 257: region 0 is full
  EXPECT_EQ(RawI32(Bytes(), 1008), 0);
  EXPECT_EQ(ChainOf("f").back(), 257);
  // One more byte needs a new block. Block 258 becomes the next FAT block, so the data goes to 259
  // and 260..514 are chained as the new free list.
  file->Write("b");
  std::vector<int32_t> chain = ChainOf("f");
  ASSERT_EQ(chain.size(), 255u);
  EXPECT_EQ(chain[253], 257);
  EXPECT_EQ(chain[254], 259);  // 258 is the new FAT block
  EXPECT_EQ(RawI32(Bytes(), 1008), 260);
  for (int32_t block = 260; block < 514; ++block) ASSERT_EQ(RawNext(Bytes(), block), block + 1);
  EXPECT_EQ(RawNext(Bytes(), 514), 0);  // the old (empty) free list
  // The stream ends one byte into block 259, the single "b".
  EXPECT_EQ(storage_.DataSize(), 259 * 1024 + 1);
  EXPECT_EQ(Bytes()[259 * 1024], 'b');
}

TEST(StructuredStorageFormatTest, AnotherVersionIsRefusedAndTheFileIsLeftUntouched) {
  ScopedTempFolder folder;
  std::string path = folder.File("store.SSA");
  {
    TZtStructuredStorage storage;
    storage.Initialize(path, ZtOpenMode::kCreate);
    WriteWhole(storage, "/Queues/Q1", "queue");
  }
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // Only the version field changes, to a value one above the expected one.
  testing::SetRawI32(bytes, 1020, 0x01000201);
  WriteFileBytes(path, bytes);
  auto before = testing::StatOf(path);

  TZtStructuredStorage storage;
  EXPECT_FALSE(IsContainerFile(path));
  ExpectError([&] { storage.Initialize(path, ZtOpenMode::kReadWrite); },
              "Invalid version (1000201, expected 1000200).");
  EXPECT_FALSE(storage.IsInitialized());
  // Close on a storage that failed to initialize is allowed and writes nothing.
  storage.Close();
  EXPECT_EQ(ReadFileBytes(path), bytes);
  auto after = testing::StatOf(path);
  // An unchanged modification time shows the refused file was not written to.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(StructuredStorageFormatTest, AFileShorterThanOneBlockIsNoContainerAndIsOverwritten) {
  ScopedTempFolder folder;
  // Files shorter than one block are not read as containers, and kReadWrite replaces them with a
  // new 2050-byte one.
  for (std::size_t length : {std::size_t{1}, std::size_t{500}, std::size_t{1023}}) {
    SCOPED_TRACE(length);
    std::string path = folder.File("short" + std::to_string(length));
    WriteFileBytes(path, std::vector<uint8_t>(length, 'Z'));
    TZtStructuredStorage storage;
    EXPECT_FALSE(IsContainerFile(path));
    storage.Initialize(path, ZtOpenMode::kReadWrite);
    EXPECT_EQ(storage.DataSize(), 2050);
    EXPECT_TRUE(storage.IsFolderEmpty("/"));
    storage.Close();
    EXPECT_TRUE(IsContainerFile(path));
  }
  // A whole block that is not a container is refused instead.
  std::string path = folder.File("block");
  // Exactly one block is long enough to hold a header, so it is parsed and refused instead of
  // being overwritten.
  WriteFileBytes(path, std::vector<uint8_t>(1024, 'Z'));
  TZtStructuredStorage storage;
  ExpectError([&] { storage.Initialize(path, ZtOpenMode::kReadWrite); }, "Failed to load header.");
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>(1024, 'Z'));
}

TEST(StructuredStorageFormatTest, DataFileNamesTheFileAndIsEmptyForAStream) {
  ScopedTempFolder folder;
  const std::string path = folder.File("store.SSA");
  TZtStructuredStorage on_file;
  // An uninitialized storage reports no data file.
  EXPECT_EQ(on_file.DataFile(), "");
  on_file.Initialize(path, ZtOpenMode::kCreate);
  EXPECT_EQ(on_file.DataFile(), path);

  MemoryDataStream data;
  TZtStructuredStorage on_stream;
  on_stream.Initialize(data);
  EXPECT_EQ(on_stream.DataFile(), "");

  // A file that does not load leaves the container without a data file.
  const std::string bad = folder.File("bad");
  WriteFileBytes(bad, std::vector<uint8_t>(1024, 'Z'));
  TZtStructuredStorage refused;
  EXPECT_ANY_THROW(refused.Initialize(bad, ZtOpenMode::kRead));
  EXPECT_EQ(refused.DataFile(), "");
}

// ---------------------------------------------------------------------------------------------
// Behaviour

TEST_F(MemoryContainerTest, ReadingInAMissingFolderCreatesTheFolderThenFailsForTheFile) {
  // Opening for reading makes the missing folder before it fails on the missing file. FileNames on
  // a missing folder, tested further down, makes nothing.
  ExpectError([&] { storage_.OpenFile("/Archive/T1.TDF", ZtOpenMode::kRead); },
              "File /Archive/T1.TDF doesn't exist.");
  EXPECT_TRUE(storage_.FolderExists("/Archive"));
  EXPECT_TRUE(storage_.IsFolderEmpty("/Archive"));
}

TEST_F(MemoryContainerTest, CreateModeDoesNotTruncate) {
  WriteWhole(storage_, "/doc", "hello world");
  {
    // kCreate opens the existing file at position 0 without truncating it, so the write overwrites
    // the first five bytes.
    auto file = storage_.OpenFile("/doc", ZtOpenMode::kCreate);
    EXPECT_EQ(file->Size(), 11);
    file->Write("HELLO");
  }
  EXPECT_EQ(Content(storage_, "/doc"), "HELLO world");
  // Truncation happens only through SetSize.
  storage_.OpenFile("/doc", ZtOpenMode::kCreate)->SetSize(5);
  EXPECT_EQ(Content(storage_, "/doc"), "HELLO");
}

TEST_F(MemoryContainerTest, NamesIgnoreCase) {
  WriteWhole(storage_, "/Queues/Queue1.QDF", "one");
  EXPECT_TRUE(storage_.FileExists("/QUEUES/queue1.qdf"));
  // Backslashes and a trailing separator are accepted.
  EXPECT_TRUE(storage_.FolderExists("\\queues\\"));
  EXPECT_EQ(Content(storage_, "/qUeUeS/QUEUE1.qdf"), "one");
  // Writing through another spelling reuses the entry, and the listing keeps its first spelling.
  WriteWhole(storage_, "/queues/QUEUE1.QDF", "two");  // the same entry
  std::vector<std::string> names;
  storage_.FileNames("/QUEUES", names);
  EXPECT_EQ(names, std::vector<std::string>{"Queue1.QDF"});
  EXPECT_EQ(Content(storage_, "/Queues/Queue1.QDF"), "two");
  // FolderNames replaces the vector's contents instead of appending to them.
  storage_.FolderNames("/", names);
  EXPECT_EQ(names, std::vector<std::string>{"Queues"});
}

TEST_F(MemoryContainerTest, AFileNamedLikeAFolderCannotBeOpened) {
  storage_.CreateFolder("/Tasks");
  // The folder entry holds the name, so opening a file there fails even for reading.
  ExpectError([&] { storage_.OpenFile("/Tasks", ZtOpenMode::kCreate); },
              "Entry Tasks already exists with different attributes.");
  ExpectError([&] { storage_.OpenFile("/TASKS", ZtOpenMode::kRead); },
              "Entry Tasks already exists with different attributes.");
  EXPECT_FALSE(storage_.FileExists("/Tasks"));
  // Nor can a folder take a file's name.
  WriteWhole(storage_, "/plain", "x");
  // Making /plain/sub needs a folder named plain, but a file already holds that name.
  ExpectError([&] { storage_.CreateFolder("/plain/sub"); },
              "Entry plain already exists with different attributes.");
  // The match ignores case, and the message echoes the spelling that was asked for.
  ExpectError([&] { storage_.CreateFolder("/tasks"); }, "Folder /tasks already exists");
  ExpectError([&] { storage_.OpenFile("/Tasks/", ZtOpenMode::kCreate); },
              "Trying to open file with empty name");
  // A path without a leading separator is refused as a folder name.
  ExpectError([&] { storage_.OpenFile("Tasks/x", ZtOpenMode::kCreate); },
              "TZtStructuredStorage: Invalid folder name Tasks");
}

TEST_F(MemoryContainerTest, ListingsKeepEntryOrderAndSeparateFilesFromFolders) {
  WriteWhole(storage_, "/q/b", "");
  storage_.CreateFolder("/q/sub");
  WriteWhole(storage_, "/q/a", "");
  storage_.FileInfo("/q/a")->SetAttribute("k", "v");  // attribute files are not listed
  std::vector<std::string> names;
  storage_.FileNames("/q", names);
  // Listings follow entry order, "b" created before "a", and are not sorted.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
  storage_.FolderNames("/q", names);
  EXPECT_EQ(names, std::vector<std::string>{"sub"});
  storage_.FileNames("/missing", names);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(storage_.FolderExists("/missing"));  // looking does not create
  // A missing folder counts as empty.
  EXPECT_TRUE(storage_.IsFolderEmpty("/missing"));
  EXPECT_TRUE(storage_.IsFolderEmpty("/q/sub"));
  EXPECT_FALSE(storage_.IsFolderEmpty("/q"));
}

TEST_F(MemoryContainerTest, DeletingNestedFoldersReleasesEveryBlock) {
  struct Case {
    const char* path;
  };
  // Three spellings of one folder, each deleted after the tree is rebuilt.
  const Case cases[] = {{"/a/"}, {"/a"}, {"\\A\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WriteWhole(storage_, "/keep", "kept");
    // Counted after /keep exists, so deleting /a must return every block it took: files, folders,
    // the empty folder d and /a/b's attribute file.
    std::size_t free_before = RawFreeCount(Bytes());
    WriteWhole(storage_, "/a/b/c/f1", std::string(3000, '1'));
    WriteWhole(storage_, "/a/b/f2", "2");
    WriteWhole(storage_, "/a/f3", "3");
    storage_.CreateFolder("/a/b/c/d");
    storage_.FileInfo("/a/b")->SetAttribute("colour", "blue");
    storage_.Delete(c.path);
    EXPECT_FALSE(storage_.FolderExists("/a"));
    EXPECT_FALSE(storage_.FolderExists("/a/b/c"));
    EXPECT_EQ(Content(storage_, "/keep"), "kept");
    EXPECT_EQ(RawFreeCount(Bytes()), free_before);
  }
  // 254 is the free count of a new container, so /keep's block came back too.
  storage_.Delete("/");  // the root stays, empty
  EXPECT_TRUE(storage_.IsFolderEmpty("/"));
  EXPECT_EQ(RawFreeCount(Bytes()), 254u);
  storage_.Delete("/not/there");  // nothing to do
}

TEST_F(MemoryContainerTest, AStreamOnADeletedFileRefusesFurtherUse) {
  WriteWhole(storage_, "/d/f", "data");
  auto file = storage_.OpenFile("/d/f", ZtOpenMode::kReadWrite);
  // The folder is deleted while a stream on its file is open. The blocks are freed at once, and
  // the stream refuses any later use.
  storage_.Delete("/d/");
  ExpectError([&] { file->Write("more"); }, "File f doesn't exist.");
  EXPECT_EQ(RawFreeCount(Bytes()), 254u);
}

TEST_F(MemoryContainerTest, MovingWithinAndAcrossFolders) {
  WriteWhole(storage_, "/q/a", "A");
  storage_.FileInfo("/q/a")->SetAttribute("owner", "me");
  WriteWhole(storage_, "/q/sub/deep", "D");
  WriteWhole(storage_, "/q/sub/inner/x", "X");
  // Counted after every file exists, so only the new folder /r changes the count.
  const std::size_t free_before = RawFreeCount(Bytes());

  storage_.Move("/q/a", "/q/b");  // a file renamed, its attributes with it
  EXPECT_FALSE(storage_.FileExists("/q/a"));
  EXPECT_EQ(Content(storage_, "/q/b"), "A");
  EXPECT_EQ(storage_.FileInfo("/q/b")->Attribute("owner"), "me");

  storage_.Move("/q/b", "/r/c");  // across, making the destination folder
  EXPECT_EQ(Content(storage_, "/r/c"), "A");
  // Attribute names also ignore case.
  EXPECT_EQ(storage_.FileInfo("/r/c")->Attribute("OWNER"), "me");
  std::vector<std::string> names;
  storage_.FileNames("/q", names);
  EXPECT_TRUE(names.empty());

  storage_.Move("/q/sub", "/q/Renamed");  // a folder renamed within its folder
  EXPECT_FALSE(storage_.FolderExists("/q/sub"));
  EXPECT_EQ(Content(storage_, "/q/renamed/inner/x"), "X");
  storage_.Move("/q/Renamed/", "/r/moved");  // and moved across with everything in it
  EXPECT_EQ(Content(storage_, "/r/moved/deep"), "D");
  EXPECT_EQ(Content(storage_, "/r/moved/inner/x"), "X");
  EXPECT_TRUE(storage_.IsFolderEmpty("/q"));

  // A case-only rename is written, and the listing shows the new spelling.
  storage_.Move("/r/c", "/r/C");  // only the case changes
  storage_.FileNames("/r", names);
  EXPECT_EQ(names, std::vector<std::string>{"C"});
  // The new folder "/r" took a block; moving took none and gave none back.
  EXPECT_EQ(RawFreeCount(Bytes()), free_before - 1);

  // All of it as stored.
  storage_.Close();
  TZtStructuredStorage again;
  again.Initialize(data_);
  EXPECT_EQ(Content(again, "/r/C"), "A");
  EXPECT_EQ(again.FileInfo("/r/c")->Attribute("owner"), "me");
  EXPECT_EQ(Content(again, "/r/moved/deep"), "D");
  EXPECT_EQ(Content(again, "/r/moved/inner/x"), "X");
  again.FolderNames("/", names);
  // The root lists q and r in entry order, and q survives as an empty folder after its contents
  // moved out.
  EXPECT_EQ(names, (std::vector<std::string>{"q", "r"}));
  EXPECT_TRUE(again.IsFolderEmpty("/q"));
}

TEST_F(MemoryContainerTest, MoveRefusalsChangeNothing) {
  WriteWhole(storage_, "/q/a", "A");
  WriteWhole(storage_, "/q/b", "B");
  WriteWhole(storage_, "/q/in/x", "X");
  // A snapshot of the bytes: every refused move must leave them identical.
  const std::vector<uint8_t> before = Bytes();
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  // "/q/b/c" needs b as a folder, but b is a file. Moving into itself is found ignoring case, as
  // "/q/" into "/Q/x/y" shows.
  const Case cases[] = {
      {"/nope/a", "/q/z", "Source folder /nope does not exist"},
      {"/q/nope", "/q/z", "Source object /q/nope does not exist"},
      {"/q/a", "/q/B", "Destination object /q/B already exists"},
      {"/q/a", "/Q/in", "Destination object /Q/in already exists"},
      {"/q/a", "/q/b/c", "Entry b already exists with different attributes."},
      {"/q/a", "/", "Trying to access entry with empty name"},
      {"/q", "/q/in/q", "TZtStructuredStorage: Cannot move folder /q into itself."},
      {"/q/", "/Q/x/y", "TZtStructuredStorage: Cannot move folder /q/ into itself."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + std::string(" -> ") + c.to);
    ExpectError([&] { storage_.Move(c.from, c.to); }, c.error);
  }
  EXPECT_EQ(Bytes(), before);
  // The refused move made no part of its destination path, unlike a successful move, which makes
  // the destination folder.
  EXPECT_FALSE(storage_.FolderExists("/Q/x"));
}

TEST(StructuredStorageMoveTest, AContainerOpenedForReadingRefusesAMove) {
  ScopedTempFolder folder;
  const std::string path = folder.File("store.SSA");
  {
    TZtStructuredStorage storage;
    storage.Initialize(path, ZtOpenMode::kCreate);
    WriteWhole(storage, "/q/a", "A");
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  TZtStructuredStorage storage;
  storage.Initialize(path, ZtOpenMode::kRead);
  // The read-only refusal leaves both names as they were and the file unchanged after Close.
  ExpectError([&] { storage.Move("/q/a", "/q/b"); },
              "TZtStructuredStorage: Cannot move /q/a in a container opened for reading only.");
  EXPECT_TRUE(storage.FileExists("/q/a"));
  EXPECT_FALSE(storage.FileExists("/q/b"));
  storage.Close();
  EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(MemoryContainerTest, OpenStreamsFollowAMove) {
  auto file = storage_.OpenFile("/q/sub/f", ZtOpenMode::kCreate);
  auto other = storage_.OpenFile("/q/g", ZtOpenMode::kCreate);
  storage_.Move("/q/sub", "/r/sub2");  // the open folder moves under a new parent
  storage_.Move("/q/g", "/r/sub2/h");  // and an open file changes folder and name
  // Writes after the moves land at the new paths, so both streams followed their entries.
  file->Write(std::string(1500, 'f'));
  other->Write("gg");
  EXPECT_EQ(Content(storage_, "/r/sub2/f"), std::string(1500, 'f'));
  EXPECT_EQ(Content(storage_, "/r/sub2/h"), "gg");
  EXPECT_FALSE(storage_.FolderExists("/q/sub"));
  // The old folder is no longer held by the streams: it can go.
  storage_.Delete("/q");
  EXPECT_FALSE(storage_.FolderExists("/q"));
  other->Write("!");
  EXPECT_EQ(Content(storage_, "/r/sub2/h"), "gg!");
}

TEST_F(MemoryContainerTest, TwoStreamsOnOneFileShareItsSize) {
  WriteWhole(storage_, "/f", std::string(3000, 'a'));
  auto first = storage_.OpenFile("/f", ZtOpenMode::kReadWrite);
  auto second = storage_.OpenFile("/F", ZtOpenMode::kRead);
  // Truncating through one stream changes the size the other stream sees.
  first->SetSize(10);
  EXPECT_EQ(second->Size(), 10);
  EXPECT_EQ(second->ReadAll(), std::string(10, 'a'));
  ExpectError([&] { second->Write("x"); },
              "TZtStructuredStorage: File f is open for reading only.");
}

TEST_F(MemoryContainerTest, SeekingStaysInsideTheFile) {
  auto file = storage_.OpenFile("/f", ZtOpenMode::kCreate);
  file->Write("0123456789");
  // Seek returns the new position, 10 - 4 = 6, and Read returns only the 4 bytes left although the
  // buffer holds 8.
  EXPECT_EQ(file->Seek(-4, ZtSeekOrigin::kEnd), 6);
  char buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  ExpectError([&] { file->Seek(-1, ZtSeekOrigin::kBeginning); },
              "TZtStructuredStorage: Trying to seek before the first byte (-1) in file f.");
  // Seeking to the end is allowed, one byte past it is not: the message shows the target 11 and
  // the size 10.
  ExpectError([&] { file->Seek(1, ZtSeekOrigin::kEnd); },
              "TZtStructuredStorage: Trying to seek past the end of file (11; 10) in file f.");
  file->SetSize(3);
  // A position past the new size moves back to the size, here 3.
  EXPECT_EQ(file->Position(), 3);  // a position past the new size moves to it
}

TEST_F(MemoryContainerTest, EverythingSurvivesClosingAndLoadingAgain) {
  // 300 blocks exceed the 254 free in the first region, so the file also uses blocks after FAT
  // block 258.
  const std::string big(300 * 1024, 'B');  // crosses into the second region
  WriteWhole(storage_, "/SelvaneScheduler.QMD", "manager");
  WriteWhole(storage_, "/Queues/Q1.QDF", "queue");
  WriteWhole(storage_, "/Tasks/big", big);
  storage_.FileInfo("/")->SetAttribute("Store", "Attributes");
  storage_.Close();

  // Loading from the same stream after Close checks the stored bytes. The attribute name is looked
  // up in another case.
  TZtStructuredStorage again;
  again.Initialize(data_);
  EXPECT_EQ(Content(again, "/SelvaneScheduler.QMD"), "manager");
  EXPECT_EQ(Content(again, "/queues/q1.qdf"), "queue");
  EXPECT_EQ(Content(again, "/Tasks/big"), big);
  EXPECT_EQ(again.FileInfo("/")->Attribute("store"), "Attributes");
}

TEST_F(MemoryContainerTest, UseAfterCloseAndSecondInitializeAreRefused) {
  WriteWhole(storage_, "/f", "x");
  auto file = storage_.OpenFile("/f", ZtOpenMode::kRead);
  auto info = storage_.FileInfo("/f");
  // A second Initialize is refused. Compact is refused while the stream and the info object are
  // still held.
  ExpectError([&] { storage_.Initialize(data_); }, "Already initialized");
  ExpectError([&] { storage_.Compact(); },
              "TZtStructuredStorage: Cannot compact while files are open.");
  storage_.Close();
  // After Close, objects taken from the storage refuse use, and the storage itself reports being
  // uninitialized.
  ExpectError([&] { file->ReadAll(); }, "Structured storage is already destroyed");
  ExpectError([&] { info->Attributes(); }, "Structured storage is already destroyed");
  ExpectError([&] { storage_.FileExists("/f"); }, "Structured storage is not initialized");
}

// ---------------------------------------------------------------------------------------------
// Tidying the FAT on close

TEST(StructuredStorageTidyTest, TrailingFreeRegionsGoAndAFreeRegionBetweenUsedOnesStays) {
  MemoryDataStream data;
  {
    TZtStructuredStorage storage;
    storage.Initialize(data);
    WriteWhole(storage, "/A", std::string(254 * 1024, 'a'));  // blocks 4..257
    WriteWhole(storage, "/B", std::string(256 * 1024, 'b'));  // FAT 258, blocks 259..514
    WriteWhole(storage, "/C", std::string(256 * 1024, 'c'));  // FAT 515, blocks 516..771
    WriteWhole(storage, "/D", std::string(10 * 1024, 'd'));   // FAT 772, blocks 773..782
    // D ends at block 782, and 783 * 1024 bytes means the stream ends on a block boundary.
    EXPECT_EQ(storage.DataSize(), 783 * 1024);
    // Deleting B frees region 1 between A's and C's regions, and deleting D frees the last region.
    storage.Delete("/B");
    storage.Delete("/D");
  }
  const auto& bytes = data.Bytes();
  // 772 * 1024 ends right before FAT block 772, so the trailing region is dropped. Region 1 stays
  // because region 2 follows it.
  EXPECT_EQ(bytes.size(), 772u * 1024);  // region 3 is gone, region 1 stays
  // Regions 0 and 2 are full, so the free list holds exactly region 1's data blocks in ascending
  // order.
  EXPECT_EQ(RawI32(bytes, 1008), 259);   // the free list: 259, 260, ..., 514
  for (int32_t block = 259; block < 514; ++block) ASSERT_EQ(RawNext(bytes, block), block + 1);
  EXPECT_EQ(RawNext(bytes, 514), 0);

  TZtStructuredStorage storage;
  storage.Initialize(data);
  EXPECT_EQ(Content(storage, "/C"), std::string(256 * 1024, 'c'));
  EXPECT_EQ(Content(storage, "/A"), std::string(254 * 1024, 'a'));
  // Block 259 is the head of the free list, the lowest free block.
  WriteWhole(storage, "/E", "e");  // reuses the lowest free block
  storage.Close();                 // writes the root folder's entries out
  // /E is the newest root entry, so it is the last in entry order.
  EXPECT_EQ(RawEntriesInBlock(data.Bytes(), 2).back().first_block, 259);
}

TEST(StructuredStorageTidyTest, AfterDeletingMostFilesTheFileShrinks) {
  MemoryDataStream data;
  {
    TZtStructuredStorage storage;
    storage.Initialize(data);
    WriteWhole(storage, "/small", "s");  // block 4
    for (int i = 0; i < 6; ++i)
      WriteWhole(storage, "/big" + std::to_string(i), std::string(100 * 1024, 'x'));
    // 600 blocks of data spread over three regions.
    EXPECT_GT(storage.DataSize(), 600 * 1024);
    // After these deletes only /small remains, at block 4, below all the freed blocks.
    for (int i = 0; i < 6; ++i) storage.Delete("/big" + std::to_string(i));
  }
  // Regions 1 and 2 went; inside region 0 the freed blocks after block 4 were cut off too.
  EXPECT_EQ(data.Bytes().size(), 5u * 1024);
  // 5 * 1024 keeps exactly blocks 0 through 4, the last one /small's.
  TZtStructuredStorage storage;
  storage.Initialize(data);
  EXPECT_EQ(Content(storage, "/small"), "s");
}

}  // namespace
}  // namespace selvane
