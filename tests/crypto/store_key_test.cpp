#include "crypto/store_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/error.h"
#include "crypto/key_text.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

class StoreKeyTest : public ::testing::Test {
 protected:
  std::string KeyFile() const { return folder_.File(std::string(store_key::kKeyFileName)); }
  void WriteKeyFile(const std::string& contents) const {
    std::ofstream(KeyFile(), std::ios::binary) << contents;
  }
  // The error StoreKeyText throws for the folder, or "" when it throws none.
  std::string Refusal() const {
    try {
      StoreKeyText(folder_.Path());
    } catch (const SelvaneError& error) {
      return error.what();
    }
    return {};
  }

  testing::ScopedTempFolder folder_;
};

TEST_F(StoreKeyTest, DefaultWithoutKeyFileOrDataFolder) {
  EXPECT_EQ(StoreKeyText(folder_.Path()), DefaultStoreKeyText());
  EXPECT_EQ(StoreKeyText(""), DefaultStoreKeyText());
  EXPECT_EQ(StoreKeyText(folder_.File("no such folder")), DefaultStoreKeyText());
}

TEST_F(StoreKeyTest, KeyFileReplacesTheDefault) {
  struct Case {
    const char* name;
    std::string contents;
    std::string key;
  };
  const Case cases[] = {
      {"plain text", "my secret key", "my secret key"},
      {"one line break dropped", "my secret key\n", "my secret key"},
      {"one CR LF dropped", "my secret key\r\n", "my secret key"},
      {"only the last line break dropped", "my secret key\n\n", "my secret key\n"},
      {"blanks and other bytes kept", " key \t\xe9\r", " key \t\xe9\r"},
      {"largest accepted", std::string(store_key::kMaxKeyFileSize, 'k'),
       std::string(store_key::kMaxKeyFileSize, 'k')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteKeyFile(c.contents);
    EXPECT_EQ(StoreKeyText(folder_.Path()), c.key);
  }
}

TEST_F(StoreKeyTest, RefusesAKeyFileWithoutKeyText) {
  const char* const contents[] = {"", "\n", "\r\n"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    WriteKeyFile(text);
    EXPECT_EQ(Refusal(), std::string(store_key::kEmptyText) + KeyFile());
  }
}

TEST_F(StoreKeyTest, RefusesAKeyFileThatIsTooLong) {
  WriteKeyFile(std::string(store_key::kMaxKeyFileSize + 1, 'k'));
  EXPECT_EQ(Refusal(), std::string(store_key::kTooLongText) + KeyFile());
}

TEST_F(StoreKeyTest, RefusesAKeyFileThatCannotBeRead) {
  const std::string unreadable = std::string(store_key::kUnreadableText) + KeyFile() + " - ";
  {
    SCOPED_TRACE("a folder");
    std::filesystem::create_directory(KeyFile());
    EXPECT_EQ(Refusal(), unreadable + "not a regular file");
    std::filesystem::remove(KeyFile());
  }
  {
    SCOPED_TRACE("a dangling link");
    std::filesystem::create_symlink(folder_.File("missing"), KeyFile());
    EXPECT_EQ(Refusal().rfind(unreadable, 0), 0u);
    std::filesystem::remove(KeyFile());
  }
  if (geteuid() != 0) {  // root reads whatever the permissions say
    SCOPED_TRACE("no permission");
    WriteKeyFile("my secret key");
    ASSERT_EQ(chmod(KeyFile().c_str(), 0), 0);
    EXPECT_EQ(Refusal(), unreadable + "Permission denied");
  }
}

TEST_F(StoreKeyTest, ACreatedKeyFileIsPrivateReadsBackAndIsNeverReplaced) {
  CreateStoreKeyFile(folder_.Path(), "fresh key");
  EXPECT_EQ(StoreKeyText(folder_.Path()), "fresh key");
  EXPECT_EQ(std::filesystem::status(KeyFile()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(StoreKeyFileIsShared(folder_.Path()));

  try {
    CreateStoreKeyFile(folder_.Path(), "other key");
    ADD_FAILURE() << "an existing key file was replaced";
  } catch (const SelvaneError& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string(store_key::kUnwritableText) + KeyFile() + " - File exists");
  }
  EXPECT_EQ(StoreKeyText(folder_.Path()), "fresh key");

  ASSERT_EQ(chmod(KeyFile().c_str(), 0604), 0);
  EXPECT_TRUE(StoreKeyFileIsShared(folder_.Path()));
}

}  // namespace
}  // namespace selvane
