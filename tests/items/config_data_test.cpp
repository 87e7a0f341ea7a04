/*
 * Unit tests for the shared behaviour of config items: help text composition, the 7-bit string
 * rule, and the value, committed and default states with their transitions. Folder and path checks
 * run against a real temporary folder holding one file. Boolean texts, integer ranges with
 * stored-text parsing, calendar and clock rules for date and time items, and integer-set member
 * names follow. Each test builds its own items, so no state passes between tests.
 */
#include "items/config_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "items/catalogue.h"
#include "items/password.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

TEST(HelpTextTest, ComposeReplacesMarksAndLimits) {
  // Going by the expected text, the ¶ and ↵ marks become line breaks and {Min} and {Max} become
  // the decimal limits with their signs, so 3 and -30 give "3--30". An empty template stays empty,
  // and an unknown mark such as {Mi} is left as written.
  EXPECT_EQ(ComposeHelpText("A¶B↵C {Min}-{Max}.", 3, -30), "A\r\n\nB\r\nC 3--30.");
  EXPECT_EQ(ComposeHelpText("", 0, 0), "");
  EXPECT_EQ(ComposeHelpText("{Mi}", 1, 2), "{Mi}");
}

TEST(StringItemTest, SevenBitRule) {
  TOVNQueueTitle title;  // 3..30, trimmed, blanks allowed, not empty
  TOVNUserName user;     // 3..16, blanks not allowed
  struct Case {
    const char* name;
    const TOVNStringItem& item;
    std::string candidate;
    bool valid;
  };
  // The rows bound the character rule: a blank and 0x7F pass, while 0x1F, TAB and 0x80 fail. "  ab
  // " trims to two characters, below the title's minimum of 3.
  const Case cases[] = {
      {"trimmed to three", title, "  abc  ", true},
      {"trimmed to two", title, "  ab  ", false},
      {"blank inside a title", title, "my queue", true},
      {"blank inside a user name", user, "my user", false},
      {"empty not allowed", title, "", false},
      {"0x7F accepted", title, "ab\x7f", true},
      {"0x80 rejected", title, "ab\x80", false},
      {"0x1F rejected", title, "ab\x1f", false},
      {"TAB rejected", title, "ab\tc", false},
      {"thirty", title, std::string(30, 'x'), true},
      {"thirty-one", title, std::string(31, 'x'), false},
      {"user of sixteen", user, std::string(16, 'u'), true},
      {"user of seventeen", user, std::string(17, 'u'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.item.IsValidValue(c.candidate), c.valid);
  }
}

TEST(StringItemTest, ValueStateAndTheCut) {
  TOVNTaskTitle title;
  EXPECT_FALSE(title.IsModified());
  title.Value = "  abc  ";
  EXPECT_TRUE(title.IsValid());
  EXPECT_EQ(title.GetValueText(), "  abc  ");  // stored as typed
  EXPECT_TRUE(title.IsModified());
  // Commit makes the current value the committed one, so the item is no longer modified.
  title.Commit();
  EXPECT_FALSE(title.IsModified());
  title.Value = "other";
  title.Revert();
  EXPECT_EQ(title.Value, "  abc  ");
  // ApplyDefault changes only Value, to the default "". Committed is still "  abc  ", so the item
  // is modified again.
  title.ApplyDefault();
  EXPECT_EQ(title.Value, "");
  EXPECT_TRUE(title.IsModified());
  title.Value = "x";
  // ResetToDefault sets both Value and committed to the default, so the item is not modified.
  title.ResetToDefault();
  EXPECT_EQ(title.CommittedValue, "");
  EXPECT_FALSE(title.IsModified());
  // Assigning 300 characters keeps 255, a cut separate from the title's MaxLength of 30.
  title.Value = std::string(300, 'y');
  EXPECT_EQ(title.Value.size(), 255u);
  EXPECT_TRUE(title.ReadStoredText("from a document"));
  EXPECT_EQ(title.Value, "from a document");
}

class FileSystemItemTest : public ::testing::Test {
 protected:
  // Writes trigger.txt so the tests have a regular file next to the folder, to tell files from
  // folders.
  FileSystemItemTest() { std::ofstream(file_) << "x"; }

  testing::ScopedTempFolder temp_;
  const std::filesystem::path folder_{temp_.Path()};
  const std::string file_ = temp_.File("trigger.txt");
};

TEST_F(FileSystemItemTest, FolderItemsCheckTheFileSystem) {
  TOVNBackupFolder backup;           // empty not allowed
  TOVNDefaultTaskFolder taskFolder;  // empty allowed
  EXPECT_TRUE(backup.IsValidValue(folder_.string()));
  // An existing file is refused where a folder is needed, as is a missing folder. Empty is refused
  // for the backup folder but accepted for the task folder.
  EXPECT_FALSE(backup.IsValidValue(file_));
  EXPECT_FALSE(backup.IsValidValue((folder_ / "missing").string()));
  EXPECT_FALSE(backup.IsValidValue(""));
  EXPECT_TRUE(taskFolder.IsValidValue(""));
  // No character rule for folders.
  std::filesystem::create_directories(folder_ / "t\xe9l\xe9");
  EXPECT_TRUE(backup.IsValidValue((folder_ / "t\xe9l\xe9").string()));
  // A relative folder would depend on the folder the program runs in, even when it exists there.
  TOVNQueueTaskFolder queueFolder;
  const std::filesystem::path before = std::filesystem::current_path();
  // Moves the working folder inside the temporary tree, so every relative name below points at a
  // folder that really exists. The EXPECT checks do not abort the test, so the old working folder
  // is always restored at 646.
  std::filesystem::current_path(folder_ / "t\xe9l\xe9");
  for (const char* relative : {"..", "../..", ".", "t\xe9l\xe9/.."}) {
    SCOPED_TRACE(relative);
    EXPECT_FALSE(queueFolder.IsValidValue(relative));
    EXPECT_FALSE(taskFolder.IsValidValue(relative));
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(queueFolder.IsValidValue("/"));
}

TEST_F(FileSystemItemTest, PathItemChecksExistenceOnlyWhenItMust) {
  TOVNTaskTrigPath trigger;  // MustExist false, empty allowed
  EXPECT_TRUE(trigger.IsValidValue((folder_ / "not yet").string()));
  EXPECT_TRUE(trigger.IsValidValue(""));
  // While MustExist is false only the character rule applies, and the control byte in this
  // candidate fails it.
  EXPECT_FALSE(trigger.IsValidValue("bad\x01path"));
  trigger.MustExist = true;
  // With MustExist set, the path must name an existing regular file. An empty value is still
  // accepted because the item allows empty.
  EXPECT_TRUE(trigger.IsValidValue(file_));
  EXPECT_FALSE(trigger.IsValidValue((folder_ / "not yet").string()));
  EXPECT_FALSE(trigger.IsValidValue(folder_.string()));  // a folder is not a file
  EXPECT_TRUE(trigger.IsValidValue(""));
}

TEST(BooleanItemTest, TextsAndReading) {
  TOVNIPSecurity onOff;
  EXPECT_EQ(onOff.GetValueText(), "Off");
  EXPECT_TRUE(onOff.ReadStoredText("On"));
  EXPECT_TRUE(onOff.Value);
  // The read still succeeds, but only the exact "On" gives true; here Value becomes false.
  EXPECT_TRUE(onOff.ReadStoredText("on"));  // case-sensitive
  EXPECT_FALSE(onOff.Value);
  EXPECT_TRUE(onOff.IsValid());

  TOVNBackupOnStart backup;  // initial true, committed false
  EXPECT_TRUE(backup.IsModified());
  backup.Commit();
  EXPECT_FALSE(backup.IsModified());
  // ApplyDefault sets Value to the default, which is false, although the item started at true.
  backup.ApplyDefault();
  EXPECT_FALSE(backup.Value);

  struct Case {
    const TOVNBooleanItem& item;
    const char* trueText;
    const char* falseText;
  };
  TOVNPurgeOnTaskEnd yesNo;
  TOVNUserDeleted deleted;
  TOVNQueueType grid;
  TOVNPurgeKeepBasis basis;
  const Case cases[] = {{onOff, "On", "Off"},
                        {yesNo, "Yes", "No"},
                        {deleted, "Deleted", "Active"},
                        {grid, "Shared", "Standard"},
                        {basis, "Day", "Task"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trueText);
    EXPECT_EQ(c.item.TrueText(), c.trueText);
    EXPECT_EQ(c.item.FalseText(), c.falseText);
  }
}

TEST(IntegerItemTest, RangesAndZero) {
  TOVNSystemPoll poll;      // 5..86400
  TOVNTaskRepFreq freq;     // 0..3600
  TOVNRunQueueId runQueue;  // 1..1000, zero allowed
  TOVNQueueId queue;        // 1..1000
  struct Case {
    const char* name;
    const TOVNIntegerItem& item;
    int32_t candidate;
    bool valid;
  };
  const Case cases[] = {
      {"poll 4", poll, 4, false},         {"poll 5", poll, 5, true},
      {"poll 86400", poll, 86400, true},  {"poll 86401", poll, 86401, false},
      {"poll 0", poll, 0, false},         {"frequency 0", freq, 0, true},
      {"run queue 0", runQueue, 0, true}, {"run queue 1001", runQueue, 1001, false},
      {"queue 0", queue, 0, false},       {"queue 1000", queue, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.item.IsValidValue(c.candidate), c.valid);
  }
  // Stored text is read as a number without the range check: -12 is stored and then fails IsValid.
  // Non-numeric or empty text returns false and leaves Value at -12.
  EXPECT_TRUE(poll.ReadStoredText("-12"));
  EXPECT_EQ(poll.Value, -12);
  EXPECT_FALSE(poll.IsValid());
  EXPECT_FALSE(poll.ReadStoredText("60s"));
  EXPECT_FALSE(poll.ReadStoredText(""));
  EXPECT_EQ(poll.Value, -12);
  EXPECT_EQ(poll.GetValueText(), "-12");
}

TEST(DateTimeItemTest, CalendarRules) {
  testing::ScopedFakeClock clock(20261213, 12000000);
  TOVNTaskTrigDate trigger;     // 20070101 .. today + 100000
  TOVNTaskRunBegDate runBegin;  // zero allowed
  TOVNTaskTrigTime time;        // zero allowed
  struct Case {
    const char* name;
    const TOVNIntegerItem& item;
    int32_t candidate;
    bool valid;
  };
  // Dates are judged as real calendar days, so 30 February and 29 February in 2009 fail while 29
  // February 2008 passes. Times need an hour of 0..23 and minutes and seconds of 0..59; the
  // hundredths are not checked.
  const Case cases[] = {
      {"30 February 2007", trigger, 20070230, false},
      {"29 February 2008", trigger, 20080229, true},
      {"29 February 2009", trigger, 20090229, false},
      {"a date in 2006", trigger, 20061231, false},
      {"ten years ahead", trigger, 20361213, true},
      {"a day past ten years", trigger, 20361214, false},
      {"month 13", trigger, 20071301, false},
      {"zero not allowed", trigger, 0, false},
      {"zero allowed", runBegin, 0, true},
      {"23:59:59.99", time, 23595999, true},
      {"24:00:00.00", time, 24000000, false},
      {"12:60:00.00", time, 12600000, false},
      {"12:00:60.00", time, 12006000, false},
      {"hundredths unchecked", time, 12000099, true},
      {"midnight is zero", time, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.item.IsValidValue(c.candidate), c.valid);
  }
}

TEST(IntegerSetItemTest, MemberNames) {
  TOVNTaskStatus status;
  EXPECT_EQ(status.MinValue, 0);
  EXPECT_EQ(status.MaxValue, 6);
  EXPECT_EQ(status.GetMemberName(3), "Running");
  // Outside 0..6 a member name is empty, and a Value of 9 gives an empty name and stored text.
  EXPECT_EQ(status.GetMemberName(7), "");
  EXPECT_EQ(status.GetMemberName(-1), "");
  status.Value = 9;
  EXPECT_EQ(status.GetValueName(), "");
  EXPECT_EQ(status.StoredText(), "");
  // Reading takes the exact member name and stores its index, so "Completed" gives 5. GetValueText
  // shows that number, while StoredText shows the name. A lowercase name fails and leaves Value at
  // 5.
  EXPECT_TRUE(status.ReadStoredText("Completed"));
  EXPECT_EQ(status.Value, 5);
  EXPECT_EQ(status.GetValueName(), "Completed");
  EXPECT_EQ(status.StoredText(), "Completed");
  EXPECT_EQ(status.GetValueText(), "5");
  EXPECT_FALSE(status.ReadStoredText("completed"));
  EXPECT_EQ(status.Value, 5);
}

}  // namespace
}  // namespace selvane
