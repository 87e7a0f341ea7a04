#include "model/batch_block.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/error.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

TEST(RunTokenKeyTest, MadeOnceOwnerOnlyAndReadAgain) {
  testing::ScopedTempFolder folder;
  const std::string key = RunTokenKey(folder.Path());
  EXPECT_EQ(key.size(), 64u);
  struct stat status {};
  ASSERT_EQ(::stat(folder.File(std::string(kRunKeyFileName)).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(RunTokenKey(folder.Path()), key);
  // Nothing but the key file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(RunTokenKeyTest, AKeyFileTooShortOrNotAFileIsRefused) {
  testing::ScopedTempFolder shortKey;
  std::ofstream(shortKey.File(std::string(kRunKeyFileName))) << "abc";
  EXPECT_THROW(RunTokenKey(shortKey.Path()), SelvaneError);
  testing::ScopedTempFolder folderKey;
  std::filesystem::create_directory(folderKey.File(std::string(kRunKeyFileName)));
  EXPECT_THROW(RunTokenKey(folderKey.Path()), SelvaneError);
}

TEST(ClusterRunTokenTest, OneTokenPerKeyQueueTaskAndRun) {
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
  EXPECT_NE(ClusterRunToken("key", 1, 14, 7), ClusterRunToken("key", 11, 4, 7));
}

}  // namespace
}  // namespace selvane
