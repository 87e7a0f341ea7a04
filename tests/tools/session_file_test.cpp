/*
 * Checks the session file. It is written with owner-only permissions into folders created as
 * needed, then read back field by field and removed. A file that is missing, incomplete or
 * readable by others is refused. The last test covers how the file's path is chosen.
 */
#include "tools/session_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;

TEST(SessionFileTest, WrittenForTheOwnerOnlyAndReadBack) {
  testing::ScopedTempFolder folder;
  // The nested path shows that WriteSession creates missing folders.
  const std::string path = folder.File("deep/er/session");
  std::string error;
  ASSERT_TRUE(WriteSession(
      path, {"https://server:61762", "ann", std::string(32, 'A'), "/etc/ca.pem"}, error))
      << error;
  // Masked with perms::all so that only permission bits are compared, and they must be exactly
  // owner read and write.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  SavedSession read;
  ASSERT_TRUE(ReadSession(path, read, error)) << error;
  EXPECT_EQ(read.serviceUrl, "https://server:61762");
  EXPECT_EQ(read.userName, "ann");
  EXPECT_EQ(read.passwordHash, std::string(32, 'A'));
  EXPECT_EQ(read.caFile, "/etc/ca.pem");
  // Without a CA file the session holds none.
  ASSERT_TRUE(WriteSession(path, {"server:61762", "ann", std::string(32, 'A'), ""}, error));
  ASSERT_TRUE(ReadSession(path, read, error)) << error;
  // A session written without a CA file reads back with an empty caFile.
  EXPECT_EQ(read.caFile, "");
  // No ".new" file is left beside the session after a write.
  EXPECT_FALSE(fs::exists(path + ".new"));
  ASSERT_TRUE(RemoveSession(path, error));
  EXPECT_FALSE(fs::exists(path));
  // Removing a file that is already gone still succeeds.
  EXPECT_TRUE(RemoveSession(path, error));
}

TEST(SessionFileTest, UnusableFilesAreRefused) {
  testing::ScopedTempFolder folder;
  const std::string path = folder.File("session");
  std::string error;
  SavedSession read;
  EXPECT_FALSE(ReadSession(path, read, error));
  EXPECT_NE(error.find("not logged in"), std::string::npos);

  // The file has URL and USER but no password hash. Its mode is set to owner-only first, so the
  // missing field, not the permissions, is what gets refused.
  std::ofstream(path) << "[SESSION]\nURL=server:1\nUSER=ann\n";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_FALSE(ReadSession(path, read, error));
  EXPECT_NE(error.find("incomplete"), std::string::npos);

  ASSERT_TRUE(WriteSession(path, {"server:1", "ann", "HASH", ""}, error));
  // A valid file becomes unreadable to ReadSession once only the others-read bit is added.
  fs::permissions(path, fs::perms::others_read, fs::perm_options::add);
  EXPECT_FALSE(ReadSession(path, read, error));
  EXPECT_NE(error.find("may be read by other users"), std::string::npos);
}

TEST(SessionFileTest, PathChoice) {
  // A given path wins. Without one, SELVANECTL_SESSION is used, and without that, a fixed name
  // under XDG_CONFIG_HOME.
  EXPECT_EQ(SessionFilePath("/given"), "/given");
  ::setenv("SELVANECTL_SESSION", "/from/variable", 1);
  EXPECT_EQ(SessionFilePath(""), "/from/variable");
  ::unsetenv("SELVANECTL_SESSION");
  ::setenv("XDG_CONFIG_HOME", "/config", 1);
  EXPECT_EQ(SessionFilePath(""), "/config/selvane/selvanectl.session");
}

}  // namespace
}  // namespace selvane
