/*
 * Tests of TOVNBackupManager, built on a fixture that writes a 70000-byte store, a second store of
 * the same name in a subfolder, and a backups folder that the manager is pointed at. BackupStore
 * writes a copy or link of a store into that folder, named after the store with a number suffix.
 * Cycle backups take suffixes from 1 up to the set cycle and then wrap, while a start-up backup
 * always takes suffix 0. The settings and the last cycle number round-trip through an XML stream,
 * and failures are checked through exact ResultCode and ResultText values.
 */
#include "model/backup_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/file_text.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

class BackupManagerTest : public ::testing::Test {
 protected:
  BackupManagerTest() {
    // The 70000 'S' bytes are the content that the link test later checks is left untouched.
    std::ofstream(Store(), std::ios::binary) << std::string(70000, 'S');
    std::filesystem::create_directories(folder_.File("other"));
    std::ofstream(OtherStore(), std::ios::binary) << "another store";
    std::filesystem::create_directories(folder_.File("backups"));
    // EXPECT rather than ASSERT, so a failed SetFolder is reported but the fixture is still built.
    EXPECT_TRUE(manager_.SetFolder(folder_.File("backups")));
  }
  std::string Store() const { return folder_.File("SelvaneScheduler.SSA"); }
  // A store of the same name in another folder.
  std::string OtherStore() const { return folder_.File("other/SelvaneScheduler.SSA"); }
  // The suffix is joined with a dot, so Backup("1") is backups/SelvaneScheduler.SSA.1.
  std::string Backup(const std::string& suffix) const {
    return folder_.File("backups/SelvaneScheduler.SSA." + suffix);
  }

  // folder_ is declared before manager_, so the manager is destroyed before the temporary folder
  // is removed.
  testing::ScopedTempFolder folder_;
  TOVNBackupManager manager_;
};

// With the default cycle, the expected sequence 1, 2, 3, 1 shows the fourth backup wrapping back
// to suffix 1. Each backup marks the manager modified and must appear in the saved document as
// Last="n".
TEST_F(BackupManagerTest, CycleRotatesAndLastFollows) {
  const int32_t expected[] = {1, 2, 3, 1};
  for (int32_t last : expected) {
    SCOPED_TRACE(last);
    ASSERT_TRUE(manager_.BackupStore(Store(), false)) << manager_.ResultText();
    EXPECT_EQ(manager_.LastCycle(), last);
    EXPECT_TRUE(manager_.IsModified());
    std::ostringstream out;
    ASSERT_TRUE(manager_.SaveToStream(out));
    EXPECT_NE(out.str().find("Last=\"" + std::to_string(last) + "\""), std::string::npos);
  }
  // After the wrap, suffix 1 holds the store again, suffix 3 still exists, and no fourth suffix
  // was ever made.
  EXPECT_EQ(testing::ReadFile(Backup("1")), testing::ReadFile(Store()));
  EXPECT_TRUE(std::filesystem::exists(Backup("3")));
  EXPECT_FALSE(std::filesystem::exists(Backup("4")));
}

// Four backups under a cycle of 5 reach 4. Lowering the cycle to 3 puts the last number above the
// new cycle, so the next backup restarts at 1 rather than going on to 5.
TEST_F(BackupManagerTest, LoweredCycleStartsAgainAtOne) {
  manager_.SetCycle(5);
  for (int i = 0; i < 4; ++i) manager_.BackupStore(Store(), false);
  EXPECT_EQ(manager_.LastCycle(), 4);
  manager_.SetCycle(3);
  ASSERT_TRUE(manager_.BackupStore(Store(), false));
  EXPECT_EQ(manager_.LastCycle(), 1);
}

TEST_F(BackupManagerTest, StartUpBackupIsZeroAndLeavesTheCycle) {
  // A start-up backup writes suffix 0 and sets LastCycle to 0; LastBackupPath names that file.
  ASSERT_TRUE(manager_.BackupStore(Store(), true));
  EXPECT_EQ(manager_.LastCycle(), 0);
  EXPECT_EQ(testing::ReadFile(Backup("0")), testing::ReadFile(Store()));
  EXPECT_EQ(manager_.LastBackupPath(), Backup("0"));
}

// A cycle backup is a link to the store file; a start-up backup is a copy. Neither is written
// over in place: replacing a backup never changes the file it was linked to.
TEST_F(BackupManagerTest, CycleBackupLinksStartUpBackupCopies) {
  ASSERT_TRUE(manager_.BackupStore(Store(), false));
  ASSERT_TRUE(manager_.BackupStore(Store(), true));
  const auto inode = [](const std::string& path) {
    // The zero-initialised struct leaves st_ino at 0 if stat fails.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  };
  EXPECT_EQ(inode(Backup("1")), inode(Store()));
  EXPECT_NE(inode(Backup("0")), inode(Store()));
  // After cycle 1, these three backups take suffixes 2, 3 and then 1 again, so suffix 1 is
  // replaced by a link to the other store.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(manager_.BackupStore(OtherStore(), false));
  EXPECT_EQ(manager_.LastCycle(), 1);
  EXPECT_EQ(testing::ReadFile(Backup("1")), "another store");
  EXPECT_EQ(testing::ReadFile(Store()), std::string(70000, 'S'));  // the old link was replaced
}

TEST_F(BackupManagerTest, MissingStoreOrBackupFolderFailsWithItsResultText) {
  // A store that does not exist fails with code 2 and the missing path in the text.
  EXPECT_FALSE(manager_.BackupStore(folder_.File("missing.SSA"), false));
  EXPECT_EQ(manager_.ResultText(), "(2) Unable To Locate " + folder_.File("missing.SSA"));
  // With the backups folder gone, the backup fails with code 22, and the stream error detail
  // follows the fixed prefix.
  std::filesystem::remove_all(folder_.File("backups"));
  EXPECT_FALSE(manager_.BackupStore(Store(), false));
  EXPECT_EQ(manager_.ResultCode(), 22);
  EXPECT_TRUE(manager_.ResultText().starts_with("(22) Backup Stream Error = "));
}

TEST_F(BackupManagerTest, DocumentRoundTripAndReaderCodes) {
  manager_.SetCycle(7);
  manager_.SetOnStart(false);
  manager_.BackupStore(Store(), false);
  TOVNEditList written;
  std::ostringstream out;
  // Saving with an edit list records the three saved items and clears the modified state.
  ASSERT_TRUE(manager_.SaveToStream(out, &written));
  EXPECT_FALSE(manager_.IsModified());
  EXPECT_EQ(written.Count(), 3);
  EXPECT_EQ(manager_.Version.Value, 1);

  TOVNBackupManager copy;
  TOVNEditList read;
  std::istringstream in(out.str());
  // A fresh manager reads back the cycle, the start-up switch, the folder and the last cycle
  // number, and is left unmodified.
  ASSERT_TRUE(copy.LoadFromStream(in, &read)) << copy.ResultText();
  EXPECT_FALSE(copy.IsModified());
  EXPECT_EQ(copy.Cycle.Value, 7);
  EXPECT_FALSE(copy.OnStart.Value);
  EXPECT_EQ(copy.Folder.Value, folder_.File("backups"));
  EXPECT_EQ(copy.LastCycle(), 1);
  EXPECT_EQ(read.Count(), 3);

  struct Case {
    const char* name;
    std::string document;
    const char* detail;
  };
  const std::string head = "<?xml version=\"1.0\"?>\n<VNBackupManager Version=\"1\">\n";
  const std::string tail = "</VNBackupManager>\n";
  // An empty detail means the document must load; otherwise loading must fail with code 20 and
  // that detail appended to the text.
  const Case cases[] = {
      {"no Last reads", head + " <General Folder=\"/tmp\" Startup=\"On\" Cycle=\"3\"/>\n" + tail,
       ""},
      {"no Cycle", head + " <General Folder=\"/tmp\" Startup=\"On\" Last=\"1\"/>\n" + tail,
       "PBMXX"},
      {"second General",
       head + " <General Folder=\"/tmp\" Startup=\"On\" Cycle=\"3\"/>\n <General/>\n" + tail,
       "PBMG1"},
      {"other element", head + " <Extra/>\n" + tail, "PBM99"},
      {"root never closed", head + " <General Folder=\"/tmp\" Startup=\"On\" Cycle=\"3\"/>\n",
       "PBMXX"},
      {"no declaration", "<VNBackupManager Version=\"1\">\n" + tail, "PBMX1"},
      {"bad cycle text", head + " <General Cycle=\"x\"/>\n" + tail, "PBMG2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNBackupManager manager;
    std::istringstream document(c.document);
    // *c.detail == '\0' turns the empty-detail rule into the expected return value.
    EXPECT_EQ(manager.LoadFromStream(document), *c.detail == '\0') << manager.ResultText();
    if (*c.detail != '\0') {
      EXPECT_EQ(manager.ResultText(),
                std::string("(20) Backup Manager Stream Error - ") + c.detail);
    }
  }
}

}  // namespace
}  // namespace selvane
