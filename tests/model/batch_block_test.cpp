/*
 * Tests of RunTokenKey, which makes a key file in a folder on first use and reads it back later,
 * and of ClusterRunToken, which derives a fixed-length token from a key and three numbers. The key
 * file must be 64 characters, readable and writable by its owner only, and the only file left in
 * the folder. A key file that is too short, or a folder in its place, is refused with a reason
 * that names the file. Each token must change when any single input changes.
 */
#include "model/batch_block.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace selvane {
namespace {

TEST(RunTokenKeyTest, MadeOnceOwnerOnlyAndReadAgain) {
  testing::ScopedTempFolder folder;
  std::string key;
  std::string reason;
  ASSERT_TRUE(RunTokenKey(folder.Path(), key, reason)) << reason;
  EXPECT_EQ(key.size(), 64u);
  struct stat status {};
  ASSERT_EQ(::stat(folder.File(std::string(kRunKeyFileName)).c_str(), &status), 0);
  // Masking with 0777 keeps only the permission bits; 0600 is owner read and write.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  std::string again;
  ASSERT_TRUE(RunTokenKey(folder.Path(), again, reason)) << reason;
  EXPECT_EQ(again, key);
  // Nothing but the key file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(RunTokenKeyTest, AKeyFileTooShortOrNotAFileIsRefusedNamingTheFile) {
  struct Case {
    const char* name;
    void (*make)(const std::string& keyFile);
    const char* cause;
  };
  // The folder case checks only " - " after the path, because the text that follows it is not
  // fixed.
  const Case cases[] = {
      {"too short", [](const std::string& keyFile) { std::ofstream(keyFile) << "abc"; },
       " - too short"},
      {"a folder", [](const std::string& keyFile) { std::filesystem::create_directory(keyFile); },
       " - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempFolder folder;
    const std::string keyFile = folder.File(std::string(kRunKeyFileName));
    c.make(keyFile);
    std::string key;
    std::string reason;
    EXPECT_FALSE(RunTokenKey(folder.Path(), key, reason));
    EXPECT_TRUE(reason.starts_with(std::string(kRunKeyUnusableText) + keyFile + c.cause)) << reason;
  }
}

TEST(ClusterRunTokenTest, OneTokenPerKeyQueueTaskAndRun) {
  // The token is deterministic, so a second call with the same inputs must give the same string.
  const std::string token = ClusterRunToken("key", 1, 42, 7);
  EXPECT_EQ(token.size(), kRunTokenDigits);
  EXPECT_EQ(ClusterRunToken("key", 1, 42, 7), token);
  for (const std::string& other :
       {ClusterRunToken("kez", 1, 42, 7), ClusterRunToken("key", 2, 42, 7),
        ClusterRunToken("key", 1, 43, 7), ClusterRunToken("key", 1, 42, 8),
        // The numbers are kept apart: queue 1 task 14 is not queue 11 task 4.
        ClusterRunToken("key", 11, 4, 7)}) {
    EXPECT_NE(other, token);
  }
  // If the numbers were simply joined, queue 1 with task 14 and queue 11 with task 4 would both
  // read 114; the tokens must differ.
  EXPECT_NE(ClusterRunToken("key", 1, 14, 7), ClusterRunToken("key", 11, 4, 7));
}

}  // namespace
}  // namespace selvane
