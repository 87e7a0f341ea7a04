/*
 * Tests that compacting a container keeps every file, folder and attribute while shrinking it, and
 * how the data file on disk is replaced. Snapshot flattens a container into one map from path to
 * content, so states before and after compacting compare with a single equality, and Populate
 * builds a container whose deleted files leave free blocks between the survivors. The tests check
 * the replaced file's inode and mode, read the raw bytes to prove chains are contiguous, show that
 * compacting a compact container changes no byte, that a failure partway leaves the old file and
 * storage usable, and that read-only containers refuse.
 */
#include "store/structured_compact.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/store_test_support.h"
#include "store/structured_storage.h"
#include "support/container_streams.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using testing::RawChain;
using testing::RawEntriesInBlock;
using testing::RawI32;
using testing::ReadFileBytes;
using testing::ScopedTempFolder;
using testing::WalkContainer;
using testing::WriteWhole;

// Everything a container holds: file contents by path, folders (with a trailing "/"), and
// attributes (after a "#").
std::map<std::string, std::string> Snapshot(TZtStructuredStorage& storage) {
  std::map<std::string, std::string> result;
  // Records each attribute of the object at `path` under the key "path#name".
  auto attributes = [&](const std::string& path) {
    for (auto& [name, value] : storage.FileInfo(path)->Attributes()) {
      result[path + "#" + name] = value;
    }
  };
  // The container's own attributes are stored under "/", keyed "/#name".
  attributes("/");
  WalkContainer(
      storage,
      [&](const std::string& path) {
        result[path] = testing::Content(storage, path);
        attributes(path);
      },
      [&](const std::string& path) {
        // A folder maps to an empty string under a trailing "/", so empty folders still appear and
        // cannot clash with a file of the same path.
        result[path + "/"] = "";
        attributes(path);
      });
  return result;
}

// A container with holes: files of many sizes across two regions, nested and empty folders,
// attribute files of files, folders and the storage, and deleted files in between.
void Populate(TZtStructuredStorage& storage) {
  // File i holds i * 700 bytes, from 0 up to 27300 (27 blocks); together about 534 blocks, so the
  // data runs past the FAT block at 258 into a second region.
  for (int i = 0; i < 40; ++i) {
    WriteWhole(storage, "/Tasks/T" + std::to_string(i) + ".TDF",
               std::string(i * 700, char('a' + i % 26)));
  }
  // Exactly one block and one byte over a block, the latter needing a second block.
  WriteWhole(storage, "/Queues/Q1.QDF", std::string(1024, 'q'));
  WriteWhole(storage, "/Queues/Q2.QDF", std::string(1025, 'r'));
  WriteWhole(storage, "/Queues/Empty.QDF", "");
  storage.CreateFolder("/Archive/Old/Older");
  WriteWhole(storage, "/Archive/Old/x", "x");
  storage.FileInfo("/Queues/Q1.QDF")->SetAttribute("owner", "ops");
  storage.FileInfo("/Archive/Old/")->SetAttribute("kept", "yes");
  // A 1500-byte value makes the storage's attribute file longer than one block.
  storage.FileInfo("/")->SetAttribute("store", std::string(1500, 's'));
  // Deletes T0, T3, ..., T39 (14 files), leaving holes that compacting must close.
  for (int i = 0; i < 40; i += 3) storage.Delete("/Tasks/T" + std::to_string(i) + ".TDF");
  storage.Delete("/Queues/Q2.QDF");
}

TEST(StructuredCompactTest, CompactKeepsEverythingAndReplacesTheFileByRenaming) {
  ScopedTempFolder folder;
  std::string path = folder.File("SelvaneScheduler.SSA");
  TZtStructuredStorage storage;
  storage.Initialize(path, ZtOpenMode::kCreate);
  Populate(storage);
  auto expected = Snapshot(storage);
  int64_t size_before = storage.DataSize();
  // A distinctive mode lets the test see that the new file takes the old file's permissions.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // The inode shows whether the name now refers to a different file rather than the old one
  // rewritten in place.
  ino_t inode_before = testing::StatOf(path).st_ino;

  storage.Compact();

  EXPECT_EQ(Snapshot(storage), expected);
  EXPECT_LT(storage.DataSize(), size_before);
  EXPECT_EQ(storage.DataSize(), testing::StatOf(path).st_size);
  EXPECT_NE(testing::StatOf(path).st_ino, inode_before);  // a new file took the name
  EXPECT_EQ(testing::StatOf(path).st_mode & 07777, 0640u);
  EXPECT_TRUE(testing::FilesStartingWith(folder.Path(), "gss").empty());
  // The container works on after compacting, on the new file.
  WriteWhole(storage, "/after", "more");
  storage.Close();

  // Every chain of the compacted file is contiguous apart from the FAT blocks it steps over.
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // A step of 2 is allowed only over a FAT block: with FAT blocks at 1 + 257k, the chain 257 ->
  // 259 passes because 259 - 2 = 257 is a multiple of 257.
  auto contiguous = [&](int32_t first) {
    std::vector<int32_t> chain = RawChain(bytes, first);
    for (std::size_t i = 1; i < chain.size(); ++i) {
      if (chain[i] != chain[i - 1] + 1 &&
          !(chain[i] == chain[i - 1] + 2 && (chain[i] - 2) % 257 == 0)) {
        return false;
      }
    }
    return true;
  };
  // Offset 996 holds the first block of the storage's attribute file.
  EXPECT_TRUE(contiguous(RawI32(bytes, 996)));
  // Offset 1012 holds the root folder's first block; the root's few entries fit in that one block.
  for (const auto& entry : RawEntriesInBlock(bytes, RawI32(bytes, 1012))) {
    // "/after" was written after compacting, so its blocks are not held to contiguity.
    if (entry.name != "after") {
      SCOPED_TRACE(entry.name);
      EXPECT_TRUE(contiguous(entry.first_block));
    }
  }

  // Reopening read-only shows that the compacted file and the later write were both stored.
  TZtStructuredStorage again;
  again.Initialize(path, ZtOpenMode::kRead);
  expected["/after"] = "more";
  EXPECT_EQ(Snapshot(again), expected);
}

TEST(StructuredCompactTest, CompactingANewOrCompactContainerChangesNoByte) {
  MemoryDataStream data;
  TZtStructuredStorage storage;
  storage.Initialize(data);
  std::vector<uint8_t> fresh = data.Bytes();
  storage.Compact();
  EXPECT_EQ(data.Bytes(), fresh);  // a new container is already compact

  Populate(storage);
  storage.Compact();
  std::vector<uint8_t> once = data.Bytes();
  // A second Compact on a compacted container must leave every byte as it was.
  storage.Compact();
  EXPECT_EQ(data.Bytes(), once);
  storage.Close();
  EXPECT_EQ(data.Bytes(), once);  // and tidying finds nothing to change
}

TEST(StructuredCompactTest, ACompactThatFailsLeavesTheDataFileAsItWas) {
  ScopedTempFolder folder;
  std::string path = folder.File("store.SSA");
  TZtStructuredStorage storage;
  storage.Initialize(path, ZtOpenMode::kCreate);
  Populate(storage);
  auto expected = Snapshot(storage);
  // Flushes the changed folders now, so the bytes captured next are the ones a failed Compact must
  // leave untouched.
  storage.DataSize();  // writes out the changed folders, as Compact does first
  std::vector<uint8_t> before = ReadFileBytes(path);

  // Throwing from the hook at the "copied" stage makes Compact fail partway through.
  storage.SetCompactHookForTesting([](std::string_view stage) {
    if (stage == "copied") throw EZtStructuredStorage("disk gone");
  });
  EXPECT_THROW(storage.Compact(), EZtStructuredStorage);
  storage.SetCompactHookForTesting(nullptr);

  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_TRUE(testing::FilesStartingWith(folder.Path(), "gss").empty());
  EXPECT_EQ(Snapshot(storage), expected);  // still open on the old file
  // With the hook removed, the same storage still compacts and keeps its contents.
  storage.Compact();
  EXPECT_EQ(Snapshot(storage), expected);
}

TEST(StructuredCompactTest, ReadOnlyContainersAreNotCompacted) {
  ScopedTempFolder folder;
  std::string path = folder.File("store.SSA");
  {
    TZtStructuredStorage storage;
    storage.Initialize(path, ZtOpenMode::kCreate);
  }
  TZtStructuredStorage storage;
  storage.Initialize(path, ZtOpenMode::kRead);
  try {
    storage.Compact();
    ADD_FAILURE();
  } catch (const EZtStructuredStorage& e) {
    EXPECT_STREQ(e.what(),
                 "TZtStructuredStorage: Cannot compact a container opened for reading only.");
  }
}

}  // namespace
}  // namespace selvane
