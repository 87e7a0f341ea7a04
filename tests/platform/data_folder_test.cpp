/*
 * Tests how the data folder is chosen from three bases: an override used as the data folder
 * itself, then a system base and a user base, each of which gets the fixed vendor subfolder added.
 * ResolveDataFolder creates the first usable choice with owner-only permissions and returns empty
 * when none works. FindDataFolder only looks among existing folders and creates nothing.
 * CurrentDataFolderBases reads the bases from the environment, and DataFolder resolves from them.
 */
#include "platform/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;

class DataFolderTest : public ::testing::Test {
 protected:
  // A path whose parent is a plain file, so it can neither exist nor be created.
  std::string Impossible() {
    // Because "file" is a plain file, nothing can be created below it, which gives a base that can
    // never be used.
    std::ofstream(root_ / "file") << "x";
    return (root_ / "file" / "below").string();
  }

  testing::ScopedTempFolder folder_;
  const fs::path root_ = std::filesystem::path(folder_.Path());
};

TEST_F(DataFolderTest, ChoosesTheFirstUsableFolder) {
  const std::string system = (root_ / "system").string();
  const std::string user = (root_ / "user").string();
  const std::string override_dir = (root_ / "override" / "data").string();
  struct Case {
    const char* name;
    DataFolderBases bases;
    std::string expected;
  };
  // An override is never given the vendor subfolder, and an override that cannot be made gives
  // empty rather than falling back to the other bases.
  const Case cases[] = {
      {"override is the data folder itself, created", {override_dir, system, user}, override_dir},
      {"system base with the vendor folder", {"", system, user}, system + "/Holvard And Penrick"},
      {"user base when the system base is unusable",
       {"", Impossible(), user},
       user + "/Holvard And Penrick"},
      {"user base when the system base is unknown", {"", "", user}, user + "/Holvard And Penrick"},
      {"empty when no base is usable", {"", Impossible(), Impossible()}, ""},
      {"empty when the override cannot be made", {Impossible(), system, user}, ""},
      {"empty when nothing is known", {"", "", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveDataFolder(c.bases), c.expected);
    if (!c.expected.empty()) {
      EXPECT_TRUE(fs::is_directory(c.expected));
      // It holds the store, its keys and the event log: for its owner only.
      struct stat status {};
      ASSERT_EQ(::stat(c.expected.c_str(), &status), 0);
      // Only the permission bits are compared, and they must be exactly owner read, write and
      // search.
      EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
  }
}

// A program that only reads what an installation left finds the data folder among those that
// exist and makes none.
TEST_F(DataFolderTest, FindingMakesNoFolder) {
  const std::string system = (root_ / "system").string();
  const std::string user = (root_ / "user").string();
  const std::string vendor = "/Holvard And Penrick";
  struct Case {
    const char* name;
    std::vector<std::string> existing;  // made before the search
    DataFolderBases bases;
    std::string expected;
  };
  // The override is returned as given even when it does not exist, while the other bases need
  // their vendor folder to exist.
  const Case cases[] = {
      {"none exists", {}, {"", system, user}, ""},
      {"the system's", {system + vendor}, {"", system, user}, system + vendor},
      {"the user's when the system's is missing",
       {user + vendor},
       {"", system, user},
       user + vendor},
      {"the override as given", {}, {"/nowhere/data", system, user}, "/nowhere/data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both bases are cleared at the start of each case, so only the listed folders exist during
    // the search.
    fs::remove_all(root_ / "system");
    fs::remove_all(root_ / "user");
    for (const std::string& folder : c.existing) fs::create_directories(folder);
    EXPECT_EQ(FindDataFolder(c.bases), c.expected);
    // Neither vendor folder may exist unless the case made it, which shows that the search created
    // nothing.
    EXPECT_EQ(fs::exists(system + vendor),
              c.existing.size() == 1 && c.existing[0] == system + vendor);
    EXPECT_EQ(fs::exists(user + vendor), c.existing.size() == 1 && c.existing[0] == user + vendor);
  }
}

TEST_F(DataFolderTest, EnvironmentGivesTheBases) {
  const std::string override_dir = (root_ / "env").string();
  ASSERT_EQ(setenv("SELVANE_DATA_DIR", override_dir.c_str(), 1), 0);
  ASSERT_EQ(setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1), 0);
  DataFolderBases bases = CurrentDataFolderBases();
  EXPECT_EQ(bases.data_dir_override, override_dir);
  // The system base is fixed and not taken from the environment.
  EXPECT_EQ(bases.system_base, "/var/lib");
  EXPECT_EQ(bases.user_base, (root_ / "xdg").string());
  // DataFolder uses the override from the environment and creates it.
  EXPECT_EQ(DataFolder(), override_dir);
  EXPECT_TRUE(fs::is_directory(override_dir));

  // A relative XDG_DATA_HOME is ignored in favour of the home folder's.
  ASSERT_EQ(setenv("XDG_DATA_HOME", "relative", 1), 0);
  ASSERT_EQ(setenv("HOME", (root_ / "home").c_str(), 1), 0);
  EXPECT_EQ(CurrentDataFolderBases().user_base, (root_ / "home" / ".local" / "share").string());
  unsetenv("SELVANE_DATA_DIR");
  EXPECT_TRUE(CurrentDataFolderBases().data_dir_override.empty());
}

TEST_F(DataFolderTest, CommonDocumentsFolder) {
  // When run as root the common documents folder is fixed. Otherwise it comes from
  // XDG_DOCUMENTS_DIR, and failing that from Documents under HOME.
  if (geteuid() == 0) {
    EXPECT_EQ(CommonDocumentsFolder(), "/srv");
    return;
  }
  ASSERT_EQ(setenv("XDG_DOCUMENTS_DIR", (root_ / "docs").c_str(), 1), 0);
  EXPECT_EQ(CommonDocumentsFolder(), (root_ / "docs").string());
  unsetenv("XDG_DOCUMENTS_DIR");
  ASSERT_EQ(setenv("HOME", root_.c_str(), 1), 0);
  EXPECT_EQ(CommonDocumentsFolder(), (root_ / "Documents").string());
}

}  // namespace
}  // namespace selvane
