// A folder of many entries, as the store's task folder becomes: lookups go through the cached,
// indexed folder and added entries and changed sizes are written in place, so these tests
// check that what is stored always reads back the same in a container loaded afresh, and that
// the cache never serves a folder that was deleted, moved or renamed.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "store/data_stream.h"
#include "store/structured_storage.h"

namespace selvane {
namespace {

constexpr int kFiles = 1500;

std::string Name(int i) { return "T" + std::to_string(100000 + i) + ".TCF"; }

// Contents of file i in round r: sizes from empty to several blocks.
std::string Contents(int i, int round) {
  return std::string(static_cast<std::size_t>((i * 37 + round * 911) % 3000),
                     static_cast<char>('a' + (i + round) % 26));
}

void Put(TZtStructuredStorage& container, const std::string& path, const std::string& text) {
  auto file = container.OpenFile(path, ZtOpenMode::kCreate);
  file->Write(text);
  file->SetSize(static_cast<int64_t>(text.size()));
}

// The files of folder `folder` in entry order with their contents.
std::vector<std::pair<std::string, std::string>> Listing(TZtStructuredStorage& container,
                                                         const std::string& folder) {
  std::vector<std::string> names;
  container.FileNames(folder, names);
  std::vector<std::pair<std::string, std::string>> listing;
  for (const std::string& name : names) {
    listing.emplace_back(name,
                         container.OpenFile(folder + "/" + name, ZtOpenMode::kRead)->ReadAll());
  }
  return listing;
}

TEST(StructuredLargeFolderTest, ManyFilesReadBackTheSameAfterALoadAndACompaction) {
  MemoryDataStream data;
  TZtStructuredStorage container;
  container.Initialize(data);
  std::map<std::string, std::string> expected;
  for (int i = 0; i < kFiles; ++i) {
    Put(container, "/Tasks/" + Name(i), Contents(i, 0));
    expected[Name(i)] = Contents(i, 0);
  }
  // Grow, shrink and delete some of them, and look them up in another case.
  for (int i = 0; i < kFiles; i += 3) {
    Put(container, "\\tasks\\" + Name(i), Contents(i, 1));
    expected[Name(i)] = Contents(i, 1);
  }
  for (int i = 1; i < kFiles; i += 7) {
    container.Delete("/Tasks/" + Name(i));
    expected.erase(Name(i));
  }
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(container.FileExists("/TASKS/" + Name(i)), expected.count(Name(i)) == 1) << i;
  }
  const auto listing = Listing(container, "/Tasks");
  ASSERT_EQ(listing.size(), expected.size());
  for (const auto& [name, text] : listing) EXPECT_EQ(text, expected[name]) << name;

  container.Close();
  MemoryDataStream copy(data.Bytes());
  TZtStructuredStorage loaded;
  loaded.Initialize(copy);  // refuses entries that do not match what is stored
  EXPECT_EQ(Listing(loaded, "/Tasks"), listing);

  const std::size_t before = copy.Bytes().size();
  loaded.Compact();
  EXPECT_LT(copy.Bytes().size(), before);
  EXPECT_EQ(Listing(loaded, "/Tasks"), listing);
}

TEST(StructuredLargeFolderTest, CachedFoldersFollowDeletesMovesAndRenames) {
  MemoryDataStream data;
  TZtStructuredStorage container;
  container.Initialize(data);
  Put(container, "/A/B/f", "one");
  Put(container, "/C/x", "two");
  Put(container, "/C/y", "three");
  ASSERT_TRUE(container.FileExists("/A/B/f"));  // A and B are cached now

  container.Delete("/A");
  EXPECT_FALSE(container.FolderExists("/A/B"));
  container.CreateFolder("/A/B");
  EXPECT_TRUE(container.IsFolderEmpty("/A/B"));
  EXPECT_FALSE(container.FileExists("/A/B/f"));
  EXPECT_EQ(container.OpenFile("/c/X", ZtOpenMode::kRead)->ReadAll(), "two");

  container.Move("/C", "/A/D");  // a cached folder under a new parent
  EXPECT_FALSE(container.FolderExists("/C"));
  EXPECT_EQ(container.OpenFile("/a/d/X", ZtOpenMode::kRead)->ReadAll(), "two");
  container.Move("/A/D/y", "/A/D/Z");
  EXPECT_FALSE(container.FileExists("/A/D/y"));
  EXPECT_EQ(container.OpenFile("/A/D/z", ZtOpenMode::kRead)->ReadAll(), "three");

  container.Delete("/");
  EXPECT_FALSE(container.FolderExists("/A"));
  EXPECT_FALSE(container.FolderExists("/C"));
  Put(container, "/A/D/x", "new");
  std::vector<std::string> names;
  container.FileNames("/A/D", names);
  EXPECT_EQ(names, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace selvane
