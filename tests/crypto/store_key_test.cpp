/*
 * Tests how the store's key text is chosen for a data folder: the default key when there is no key
 * file or folder, or else the key file's contents with one trailing line break removed. Refused
 * key files give a message that names the file. A created key file is private and is never
 * overwritten. The fixture's Key expects acceptance, and Refusal checks that a refused file leaves
 * the output key alone.
 */
#include "crypto/store_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "crypto/key_text.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

class StoreKeyTest : public ::testing::Test {
 protected:
  std::string KeyFile() const { return folder_.File(std::string(store_key::kKeyFileName)); }
  void WriteKeyFile(const std::string& contents) const {
    // Binary mode writes the given bytes, carriage returns included, just as they stand.
    std::ofstream(KeyFile(), std::ios::binary) << contents;
  }
  // The key text of `data_folder`; a test fails when it is refused.
  static std::string Key(const std::string& data_folder) {
    std::string key;
    std::string failure;
    EXPECT_TRUE(StoreKeyText(data_folder, key, failure)) << failure;
    return key;
  }
  std::string Key() const { return Key(folder_.Path()); }
  // Why StoreKeyText refuses the folder's key file, or "" when it does not.
  std::string Refusal() const {
    // The sentinel lets the test check that a refusal leaves the caller's key unchanged.
    std::string key = "untouched";
    std::string failure;
    // An accepted file returns "", so a caller comparing against a refusal message fails and shows
    // that empty text.
    if (StoreKeyText(folder_.Path(), key, failure)) return {};
    EXPECT_EQ(key, "untouched") << "a refused key file gives no key";
    return failure;
  }

  testing::ScopedTempFolder folder_;
};

TEST_F(StoreKeyTest, DefaultWithoutKeyFileOrDataFolder) {
  EXPECT_EQ(Key(), DefaultStoreKeyText());
  EXPECT_EQ(Key(""), DefaultStoreKeyText());
  // A data folder that does not exist still yields the default rather than a refusal.
  EXPECT_EQ(Key(folder_.File("no such folder")), DefaultStoreKeyText());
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
    EXPECT_EQ(Key(), c.key);
  }
}

TEST_F(StoreKeyTest, RefusesAKeyFileWithoutKeyText) {
  const char* const contents[] = {"", "\n", "\r\n"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    WriteKeyFile(text);
    // A file holding only a line break counts as empty once that break is removed. The message is
    // kEmptyText followed by the file's path.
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
    // Only the prefix is checked (rfind at 0 means "starts with"), because the system supplies the
    // reason text after " - ".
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
  std::string failure;
  ASSERT_TRUE(CreateStoreKeyFile(folder_.Path(), "fresh key", failure)) << failure;
  EXPECT_EQ(Key(), "fresh key");
  // The created file gets owner read and write only, so it is not reported as shared.
  EXPECT_EQ(std::filesystem::status(KeyFile()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(StoreKeyFileIsShared(folder_.Path()));

  EXPECT_FALSE(CreateStoreKeyFile(folder_.Path(), "other key", failure))
      << "an existing key file was replaced";
  // Creating over an existing file fails with the system's "File exists" reason, and the first key
  // is kept.
  EXPECT_EQ(failure, std::string(store_key::kUnwritableText) + KeyFile() + " - File exists");
  EXPECT_EQ(Key(), "fresh key");

  // Mode 0604 lets others read the file, which StoreKeyFileIsShared then reports.
  ASSERT_EQ(chmod(KeyFile().c_str(), 0604), 0);
  EXPECT_TRUE(StoreKeyFileIsShared(folder_.Path()));
}

}  // namespace
}  // namespace selvane
