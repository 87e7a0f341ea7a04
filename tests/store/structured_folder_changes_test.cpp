// Folder entries are looked up through a name index and written out later than they change:
// long runs of changes in one folder, and changes followed at once by Compact, must read back
// exactly, also after the container is closed and opened again.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/data_stream.h"
#include "store/store_test_support.h"
#include "store/structured_storage.h"
#include "support/container_streams.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using testing::Content;
using testing::ScopedTempFolder;
using testing::WriteWhole;

// Only ASCII a to z change, other bytes stay as they are. Lookups through the result show that
// paths match without regard to case.
std::string Upper(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// What one folder should hold: its files in entry order, with their bytes and the value of
// attribute "k" (empty when the file has no attribute file).
struct ModelFile {
  std::string name;
  std::string bytes;
  std::string attribute;
};

// The listing must match the model exactly, in entry order. Then each file is checked by an
// uppercased existence lookup, by its bytes and by attribute "k". ASSERTs in this void helper only
// end the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void ExpectFolder(TZtStructuredStorage& storage, const std::string& folder,
                  const std::vector<ModelFile>& model) {
  std::vector<std::string> names;
  storage.FileNames(folder, names);
  std::vector<std::string> expected;
  for (const auto& file : model) expected.push_back(file.name);
  ASSERT_EQ(names, expected);
  for (const auto& file : model) {
    std::string path = folder + "/" + file.name;
    ASSERT_TRUE(storage.FileExists(Upper(path))) << path;
    ASSERT_EQ(Content(storage, path), file.bytes) << path;
    ASSERT_EQ(storage.FileInfo(path)->Attribute("k"), file.attribute) << path;
  }
}

TEST(StructuredFolderChangesTest, ManyChangesInOneFolderReadBackAfterReopening) {
  const std::string folder = "/Tasks";
  MemoryDataStream data;
  std::vector<ModelFile> model;
  int next_name = 0;
  // The counter only grows, so every name is new even after files are deleted or renamed.
  auto fresh_name = [&] { return "Task" + std::to_string(next_name++) + ".tdf"; };
  {
    TZtStructuredStorage storage;
    storage.Initialize(data);
    // A file in another folder that the /Tasks changes must leave intact, read back at the end.
    WriteWhole(storage, "/Other/kept", "kept");
    for (int i = 0; i < 400; ++i) {
      // Sizes are i*7 % 2500 bytes: i = 150 gives 1050, a file just over one 1024-byte block.
      ModelFile file{fresh_name(), std::string(static_cast<std::size_t>(i * 7 % 2500), 'a'), ""};
      WriteWhole(storage, folder + "/" + file.name, file.bytes);
      // Every tenth file gets an attribute. The others expect "k" to read empty.
      if (i % 10 == 0) {
        file.attribute = "v" + std::to_string(i);
        storage.FileInfo(folder + "/" + file.name)->SetAttribute("k", file.attribute);
      }
      model.push_back(std::move(file));
    }
    // A fixed seed makes the sequence of changes the same on every run.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
      std::size_t at = random() % model.size();
      ModelFile& file = model[at];
      std::string path = folder + "/" + file.name;
      switch (random() % 5) {
        case 0: {  // rename in place, a change of case every other time
          // Even steps rename to the uppercase of the current name, a case-only change, and odd
          // steps to a new name. The model keeps the spelling the listing should report.
          std::string name = step % 2 == 0 ? Upper(file.name) : fresh_name();
          storage.Move(path, folder + "/" + name);
          file.name = name;
          break;
        }
        case 1:
          storage.Delete(path);
          // Erasing in place keeps the model in the order the folder's remaining entries are
          // listed.
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 2:  // grow or shrink, across block boundaries
          // Up to 2999 bytes, with a fill character that changes with the step so stale bytes
          // would not compare equal.
          file.bytes = std::string(random() % 3000, static_cast<char>('b' + step % 20));
          WriteWhole(storage, path, file.bytes);
          break;
        case 3:
          file.attribute = "w" + std::to_string(step);
          storage.FileInfo(path)->SetAttribute("k", file.attribute);
          break;
        default: {
          ModelFile added{fresh_name(), std::to_string(step), ""};
          WriteWhole(storage, folder + "/" + added.name, added.bytes);
          // A new entry is expected at the end of the listing.
          model.push_back(std::move(added));
          break;
        }
      }
      // Checks the folder mid-run every 500 steps, starting with step 0.
      if (step % 500 == 0) {
        ASSERT_NO_FATAL_FAILURE(ExpectFolder(storage, folder, model));
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectFolder(storage, folder, model));
    // Close writes the pending folder changes before the same stream is loaded again.
    storage.Close();
  }
  // A new object on the same stream can read only what was stored.
  TZtStructuredStorage reopened;
  reopened.Initialize(data);
  ASSERT_NO_FATAL_FAILURE(ExpectFolder(reopened, folder, model));
  EXPECT_EQ(Content(reopened, "/Other/kept"), "kept");
}

TEST(StructuredFolderChangesTest, CompactRightAfterAFolderChangeKeepsIt) {
  struct Case {
    const char* name;
    std::function<void(TZtStructuredStorage&)> change;
    std::vector<std::pair<std::string, std::string>> present;  // path, bytes
    std::vector<std::string> absent;
  };
  // Each case starts from /Tasks/a, /Tasks/Sub/b and /c. It lists paths that must hold given bytes
  // afterwards and paths that must be gone.
  const std::vector<Case> cases = {
      {"a new file",
       [](auto& s) { WriteWhole(s, "/Tasks/new", "n"); },
       {{"/Tasks/new", "n"}, {"/Tasks/a", "alpha"}},
       {}},
      {"a deleted file",
       [](auto& s) { s.Delete("/Tasks/a"); },
       {{"/Tasks/Sub/b", "beta"}},
       {"/Tasks/a"}},
      {"a renamed file",
       [](auto& s) { s.Move("/Tasks/a", "/Tasks/A2"); },
       {{"/Tasks/A2", "alpha"}},
       {"/Tasks/a"}},
      {"a loaded folder moved across",
       [](auto& s) {
         // Reading b loads Sub before it is moved, which is the "loaded folder" the case names.
         Content(s, "/Tasks/Sub/b");
         s.Move("/Tasks/Sub", "/Other/Sub2");
       },
       {{"/Other/Sub2/b", "beta"}, {"/Tasks/a", "alpha"}},
       {"/Tasks/Sub/b"}},
      {"a nested folder grown past a block",
       [](auto& s) {
         // Entries are 2 + name + 12 bytes: ten 5-character names take 190 and fifty 6-character
         // names 1000. With b's 15 bytes and the 2-byte end mark, that is 1207, more than one
         // 1024-byte block.
         for (int i = 0; i < 60; ++i) {
           WriteWhole(s, "/Tasks/Sub/file" + std::to_string(i), std::to_string(i));
         }
       },
       {{"/Tasks/Sub/file0", "0"}, {"/Tasks/Sub/file59", "59"}, {"/Tasks/Sub/b", "beta"}},
       {}},
      {"a loaded folder deleted and made again",
       [](auto& s) {
         // Loads Sub, deletes it and makes a folder of the same name, so nothing of the old folder
         // may reappear.
         Content(s, "/Tasks/Sub/b");
         s.Delete("/Tasks/Sub");
         WriteWhole(s, "/Tasks/Sub/x", "x");
       },
       {{"/Tasks/Sub/x", "x"}},
       {"/Tasks/Sub/b"}},
      {"everything deleted",
       [](auto& s) { s.Delete("/"); },
       {},
       {"/c", "/Tasks/a", "/Tasks/Sub/b"}},
  };
  // The same check runs after Compact and again after reopening from the file.
  auto check = [](TZtStructuredStorage& storage, const Case& c) {
    for (const auto& [path, bytes] : c.present) {
      ASSERT_TRUE(storage.FileExists(path)) << path;
      EXPECT_EQ(Content(storage, path), bytes) << path;
    }
    for (const auto& path : c.absent) EXPECT_FALSE(storage.FileExists(path)) << path;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate temporary folder per case gives each one a fresh container file.
    ScopedTempFolder folder;
    std::string path = folder.File("store.SSA");
    {
      TZtStructuredStorage storage;
      storage.Initialize(path, ZtOpenMode::kCreate);
      WriteWhole(storage, "/Tasks/a", "alpha");
      WriteWhole(storage, "/Tasks/Sub/b", "beta");
      // 3000 bytes occupy three blocks beside the folders.
      WriteWhole(storage, "/c", std::string(3000, 'c'));
      c.change(storage);
      // Compact follows the change directly, with nothing written out or read in between.
      storage.Compact();
      ASSERT_NO_FATAL_FAILURE(check(storage, c));
      storage.Close();
    }
    TZtStructuredStorage reopened;
    // Reopened for reading only, so the check sees just what Close stored.
    reopened.Initialize(path, ZtOpenMode::kRead);
    ASSERT_NO_FATAL_FAILURE(check(reopened, c));
  }
}

}  // namespace
}  // namespace selvane
