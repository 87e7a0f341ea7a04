/*
 * Tests of TOVNLoggingManager and its helpers BuildLogHeader and CleanLogMessage. They cover the
 * fixed 66-character record header, the on/off switch for each category, result codes and texts,
 * rotation of the primary log to a secondary file at 2000000 bytes, waiting on another writer's
 * flock, and two forked processes logging at once. The fixture sets the log folder in SetUp and
 * fixes the clock, so each header's date and time are known in advance. Each record is a header,
 * then the cleaned message, then CR LF.
 */
#include "model/logging_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "model/log_format.h"
#include "support/fake_clock.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedFakeClock;
using testing::ScopedTempFolder;

// Binary mode with trunc writes the text byte for byte, so CR LF pairs and exact sizes are kept.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

// Splits a log file into its lines; fails the test on bytes after the last CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Each line ends at the next CR LF, and start skips its two bytes; "a\r\nb\r\n" gives "a" and
    // "b".
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "bytes after the last CR LF: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Fields are given in the context's order: user, remote address, authenticated.
TOVNLogContext Context(std::string user, std::string remote, bool authenticated) {
  return TOVNLogContext{std::move(user), std::move(remote), authenticated};
}

class LoggingManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(log_.SetLogFolder(folder_.Path())); }
  fs::path Primary() const {
    return std::filesystem::path(folder_.Path()) / "SelvaneScheduler.Log";
  }
  fs::path Secondary() const {
    return std::filesystem::path(folder_.Path()) / "SelvaneScheduler.Lg2";
  }

  ScopedTempFolder folder_;
  // The fake date and time fill the first 16 header characters, with the time zero-padded to eight
  // digits.
  ScopedFakeClock clock_{20080303, 9050725};
  TOVNLoggingManager log_;
};

// --- Record format --------------------------------------------------------------------------

TEST_F(LoggingManagerTest, RecordFormatCases) {
  // The header layout read from the cases is: date 8, time 8, category 2, severity 2, event number
  // 5, user 16, a blank if authenticated or "*" if not, remote 24, for 66 in all.
  struct Case {
    const char* name;
    int32_t time;
    TOVNLogContext context;
    int32_t category;
    int32_t eventNumber;
    int32_t severity;
    std::string message;
    std::string expected;  // the whole line without CR LF
  };
  const std::string n_a = "n/a";
  // The cases also show the message being cleaned: a TAB becomes one blank and CR LF becomes two,
  // so "one\ttwo\r\nthree" is written as "one two  three".
  const Case cases[] = {
      {"system start event", 9050725, SystemLogContext(), 3, 1, 11, "Service Started",
       "20080303"
       "09050725"
       "03"
       "11"
       "00001"
       "n/a" +
           std::string(13, ' ') + "*" + "n/a" + std::string(21, ' ') + "Service Started"},
      {"event 137, severity 19", 9050725, SystemLogContext(), 5, 137, 19, "x",
       "20080303090507250519"
       "00137"
       "n/a             *n/a                     x"},
      {"user id of 16 characters, authenticated", 9050725,
       Context("ABCDEFGHIJKLMNOP", "192.168.100.200", true), 4, 42, 10, "Logon",
       "20080303090507250410"
       "00042"
       "ABCDEFGHIJKLMNOP"
       " "
       "192.168.100.200         Logon"},
      {"empty user id gives 16 blanks", 9050725, Context("", "", false), 1, 7, 19, "m",
       "20080303090507250119"
       "00007" +
           std::string(16, ' ') + "*" + std::string(24, ' ') + "m"},
      {"message with a TAB and a CR LF", 9050725, SystemLogContext(), 2, 1999, 19,
       "one\ttwo\r\nthree",
       "20080303090507250219"
       "01999"
       "n/a             *n/a                     one two  three"},
      {"early time is zero-padded to eight digits", 5, SystemLogContext(), 3, 0, 12, "",
       "20080303000000050312"
       "00000"
       "n/a             *n/a                     "},
      {"long user id and address are cut", 9050725,
       Context("ABCDEFGHIJKLMNOPQRS", "1234567890123456789012345678", false), 6, 99999, 10, "",
       "20080303090507250610"
       "99999"
       "ABCDEFGHIJKLMNOP"
       "*"
       "123456789012345678901234"},
      {"control characters in the context are blanks", 9050725,
       Context("ab\r\ncd", "1.2.3.4\n", true), 7, 3, 11, "",
       "20080303090507250711"
       "00003"
       "ab  cd          "
       " "
       "1.2.3.4                 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Categories 6 and 7 start switched off, so both switches are turned on for the cases that use
    // them.
    log_.LogHttpTrace.Value = true;
    log_.LogHttpAudit.Value = true;
    // Removing the primary before each case makes the file hold just that case's line.
    fs::remove(Primary());
    clock_.Set(20080303, c.time);
    ASSERT_TRUE(log_.WriteEvent(c.context, LogCategory{c.category}, c.message, c.eventNumber,
                                LogSeverity{c.severity}));
    const std::string text = testing::ReadFile(Primary());
    EXPECT_EQ(text, c.expected + "\r\n");
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(lines[0].size(), log_format::kHeaderLength);
  }
}

TEST(LogHeaderTest, IsAlways66CharactersEvenForOutOfRangeNumbers) {
  const TOVNLogContext wide = Context(std::string(40, 'u'), std::string(40, 'r'), true);
  EXPECT_EQ(BuildLogHeader(20080303, 9050725, 3, 11, 1, SystemLogContext()).size(), 66u);
  EXPECT_EQ(BuildLogHeader(-1, -1, -1, -1, -1, wide).size(), 66u);
  EXPECT_EQ(BuildLogHeader(123456789, 123456789, 100, 100, 100000, wide).size(), 66u);
  // Values out of range are clamped to the widest they can be: severity 100 becomes "99" and event
  // 100000 becomes "99999", after category "03" at offset 16.
  EXPECT_EQ(BuildLogHeader(20080303, 9050725, 3, 100, 100000, wide).substr(16, 9),
            "0399"
            "99999");
}

TEST(LogHeaderTest, CleanLogMessageBlanksEveryCharacterBelow32) {
  std::string all;
  for (int ch = 0; ch < 32; ++ch) all += static_cast<char>(ch);
  // Every byte below 32 becomes a blank, while 0x7f and bytes above 127 pass through unchanged.
  EXPECT_EQ(CleanLogMessage(all), std::string(32, ' '));
  EXPECT_EQ(CleanLogMessage("a\x7f\xe9 z"), "a\x7f\xe9 z");
}

// --- Folder, switches, results --------------------------------------------------------------

TEST(LoggingManagerFolderTest, WithTheFolderNeverSetNothingIsWrittenAndTheResultIsTrue) {
  TOVNLoggingManager log;
  // Until a folder is set there is no path, and WriteEvent writes nothing but still reports
  // success with code 0.
  EXPECT_TRUE(log.PrimaryLogPath().empty());
  EXPECT_TRUE(log.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "nothing", 1,
                             LogSeverity::kInformation));
  EXPECT_EQ(log.ResultCode(), 0);
  EXPECT_EQ(log.ResultText(), "(0) Operation Successful");
}

TEST(LoggingManagerFolderTest, SetLogFolderNeedsAnExistingFolder) {
  ScopedTempFolder folder;
  TOVNLoggingManager log;
  EXPECT_FALSE(log.SetLogFolder((std::filesystem::path(folder.Path()) / "missing").string()));
  EXPECT_TRUE(log.PrimaryLogPath().empty());
  ASSERT_TRUE(log.SetLogFolder(folder.Path()));
  EXPECT_EQ(log.PrimaryLogPath(),
            (std::filesystem::path(folder.Path()) / "SelvaneScheduler.Log").string());
  EXPECT_EQ(log.SecondaryLogPath(),
            (std::filesystem::path(folder.Path()) / "SelvaneScheduler.Lg2").string());
  // A failed SetLogFolder keeps the folder that was set before.
  EXPECT_FALSE(log.SetLogFolder((std::filesystem::path(folder.Path()) / "missing").string()));
  EXPECT_EQ(log.PrimaryLogPath(),
            (std::filesystem::path(folder.Path()) / "SelvaneScheduler.Log").string());
}

TEST(LoggingManagerSwitchTest, InitialSwitchesAreOnForOneToFiveAndOffForSixToEight) {
  TOVNLoggingManager log;
  // The array is indexed by category: 0 and 9 are outside the switches and are always off, as is
  // -1.
  const bool expected[] = {false, true, true, true, true, true, false, false, false, false};
  for (int32_t category = 0; category <= 9; ++category) {
    SCOPED_TRACE(category);
    EXPECT_EQ(log.IsCategoryOn(LogCategory{category}), expected[category]);
  }
  EXPECT_FALSE(log.IsCategoryOn(LogCategory{-1}));
}

TEST(LoggingManagerSwitchTest, EachSwitchControlsItsOwnCategory) {
  TOVNLoggingManager log;
  // The switches are listed in category order, so switches[i] controls category i + 1.
  TOVNOnOffItem* switches[] = {&log.LogSecurity,  &log.LogExceptions, &log.LogCoreAudit,
                               &log.LogUserAudit, &log.LogTaskAudit,  &log.LogHttpAudit,
                               &log.LogHttpTrace, &log.LogBTSAudit};
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    for (TOVNOnOffItem* item : switches) item->Value = false;
    switches[i]->Value = true;
    for (int32_t category = 1; category <= 8; ++category) {
      EXPECT_EQ(log.IsCategoryOn(LogCategory{category}), category == i + 1);
    }
  }
}

TEST_F(LoggingManagerTest, HttpTraceEventIsWrittenOnlyWhenItsSwitchIsOn) {
  EXPECT_TRUE(log_.WriteEvent(SystemLogContext(), LogCategory::kHttpTrace, "trace off", 1,
                              LogSeverity::kInformation));
  EXPECT_FALSE(fs::exists(Primary()));
  log_.LogHttpTrace.Value = true;
  EXPECT_TRUE(log_.WriteEvent(SystemLogContext(), LogCategory::kHttpTrace, "trace on", 2,
                              LogSeverity::kInformation));
  const std::vector<std::string> lines = SplitLines(testing::ReadFile(Primary()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(66), "trace on");
  // Offset 16 holds the category, written as "07" for the HTTP trace category.
  EXPECT_EQ(lines[0].substr(16, 2), "07");
}

TEST_F(LoggingManagerTest, CategoriesOutsideOneToEightAreNeverWritten) {
  EXPECT_TRUE(
      log_.WriteEvent(SystemLogContext(), LogCategory{0}, "zero", 1, LogSeverity::kInformation));
  EXPECT_TRUE(
      log_.WriteEvent(SystemLogContext(), LogCategory{9}, "nine", 1, LogSeverity::kInformation));
  EXPECT_FALSE(fs::exists(Primary()));
}

TEST(LoggingManagerSwitchTest, IsModifiedFollowsTheSwitches) {
  TOVNLoggingManager log;
  // Items start with a committed value of Off, so the switches that start On are modified.
  EXPECT_TRUE(log.IsModified());
  for (TOVNOnOffItem* item : {static_cast<TOVNOnOffItem*>(&log.LogSecurity),
                              static_cast<TOVNOnOffItem*>(&log.LogExceptions),
                              static_cast<TOVNOnOffItem*>(&log.LogCoreAudit),
                              static_cast<TOVNOnOffItem*>(&log.LogUserAudit),
                              static_cast<TOVNOnOffItem*>(&log.LogTaskAudit)}) {
    item->Commit();
  }
  EXPECT_FALSE(log.IsModified());
  log.LogBTSAudit.Value = true;
  EXPECT_TRUE(log.IsModified());
  log.LogBTSAudit.Commit();
  EXPECT_FALSE(log.IsModified());
}

TEST(LoggingManagerResultTest, SetResultCodesAndTexts) {
  TOVNLoggingManager log;
  struct Case {
    int32_t code;
    bool result;
    const char* text;
  };
  // Only code 0 makes SetResult return true, and codes without a text of their own fall back to
  // the undefined text.
  const Case cases[] = {
      {0, true, "(0) Operation Successful"},
      {20, false, "(20) Failed Log Stream Operation - "},
      {21, false, "(21) Failed Secondary Log File Deletion - "},
      {22, false, "(22) Failed Primary Log File Rename - "},
      {7, false, "(7) Undefined Error Condition"},
      {-1, false, "(-1) Undefined Error Condition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(log.SetResult(c.code), c.result);
    EXPECT_EQ(log.ResultCode(), c.code);
    EXPECT_EQ(log.ResultText(), c.text);
  }
}

// --- Rotation -------------------------------------------------------------------------------

// A file of `size` bytes of whole, valid log lines.
std::string FillerLines(std::size_t size) {
  const std::string header = BuildLogHeader(20080101, 1, 3, 11, 1, SystemLogContext());
  std::string text;
  while (text.size() < size) {
    const std::size_t left = size - text.size();
    // Lines hold 200 message bytes until the end, where the last message is shortened so that the
    // total is exact. For example, 68 bytes is one line of a 66-byte header, no message, and CR
    // LF.
    const std::size_t message = left >= header.size() + 2 + 200 ? 200 : left - header.size() - 2;
    text += header + std::string(message, 'f') + "\r\n";
  }
  return text;
}

TEST(FillerLinesTest, HasTheExactSize) {
  EXPECT_EQ(FillerLines(1999000).size(), 1999000u);
  EXPECT_EQ(FillerLines(68).size(), 68u);
}

// Rotation happens once the primary reaches 2000000 bytes after an event is written. The full
// primary then replaces the secondary, and the next event starts a new primary.
TEST_F(LoggingManagerTest, ReachingTheSizeRotatesAndTheNextEventStartsANewPrimary) {
  WriteFile(Secondary(), "old secondary\r\n");
  const std::string line =
      BuildLogHeader(20080303, 9050725, 3, 11, 1, SystemLogContext()) + "rotate me" + "\r\n";
  // One byte short of the size after this event: no rotation.
  WriteFile(Primary(), FillerLines(2000000 - line.size() - 1));
  ASSERT_TRUE(log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "rotate me", 1,
                              LogSeverity::kInformation));
  EXPECT_EQ(fs::file_size(Primary()), 1999999u);
  EXPECT_EQ(testing::ReadFile(Secondary()), "old secondary\r\n");

  // Exactly the size: rotation.
  WriteFile(Primary(), FillerLines(2000000 - line.size()));
  ASSERT_TRUE(log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "rotate me", 1,
                              LogSeverity::kInformation));
  EXPECT_FALSE(fs::exists(Primary()));
  ASSERT_TRUE(fs::exists(Secondary()));
  // The secondary is exactly 2000000 bytes and ends with the event, so the event is written before
  // the file is rotated.
  EXPECT_EQ(fs::file_size(Secondary()), 2000000u);
  const std::string secondary = testing::ReadFile(Secondary());
  EXPECT_EQ(secondary.substr(secondary.size() - line.size()), line);

  ASSERT_TRUE(log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "first of the new file",
                              2, LogSeverity::kInformation));
  const std::vector<std::string> lines = SplitLines(testing::ReadFile(Primary()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(66), "first of the new file");
  // The new file, like every log file the log makes, is for its owner only.
  EXPECT_EQ(fs::status(Primary()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(Secondary()), 2000000u);
  EXPECT_EQ(log_.ResultCode(), 0);
}

TEST_F(LoggingManagerTest, FailedSecondaryDeletionIsCode21) {
  // A non-empty folder named as the secondary cannot be deleted, so rotation fails with code 21.
  // The event is still in the primary, which stays above the size.
  fs::create_directory(Secondary());
  WriteFile(Secondary() / "keeps the folder from being deleted", "x");
  WriteFile(Primary(), FillerLines(2000000));
  EXPECT_FALSE(log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "rotate", 1,
                               LogSeverity::kInformation));
  EXPECT_EQ(log_.ResultCode(), 21);
  EXPECT_FALSE(log_.StreamError().empty());
  EXPECT_EQ(log_.ResultText(), "(21) Failed Secondary Log File Deletion - " + log_.StreamError());
  EXPECT_TRUE(fs::exists(Primary()));  // the event itself was written
  EXPECT_EQ(fs::file_size(Primary()) > 2000000u, true);
}

// --- Opening and the lock -------------------------------------------------------------------

TEST_F(LoggingManagerTest, AnUnopenableFileIsAResultNotAnError) {
  // Opening a folder as the log fails with code 23, and WriteEvent returns false instead of
  // throwing.
  fs::create_directory(Primary());  // a folder where the file should be
  bool written = true;
  EXPECT_NO_THROW(written = log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "lost", 1,
                                            LogSeverity::kInformation));
  EXPECT_FALSE(written);
  EXPECT_EQ(log_.ResultCode(), kLogResultOpenFailure);
  EXPECT_EQ(log_.ResultText().rfind(
                "(23) Failed Log File Open - Cannot open file \"" + Primary().string() + "\". ", 0),
            0u)
      << log_.ResultText();
  // The next event that can be written clears the cause.
  fs::remove(Primary());
  // Once the path can be opened again, a successful write sets the result back to success.
  EXPECT_TRUE(log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "kept", 1,
                              LogSeverity::kInformation));
  EXPECT_EQ(log_.ResultCode(), kLogResultSuccess);
}

// Holds an exclusive flock on a file, as another writer would.
class HeldLock {
 public:
  // Opening creates the file if needed, so the lock tests start from an existing empty primary.
  explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // Closing the descriptor drops the flock, and setting fd_ to -1 makes a second Release or the
  // destructor do nothing.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST_F(LoggingManagerTest, ALockHeldLongerThanTheWaitFailsAndWritesNothing) {
  HeldLock other(Primary());
  // With a 100 ms wait the write gives up after at least that long and leaves the locked file
  // empty.
  log_.SetLockWait(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "lost", 1,
                               LogSeverity::kInformation));
  EXPECT_EQ(
      log_.ResultText(),
      "(23) Failed Log File Open - Timed Out Waiting For Log File Lock - " + Primary().string());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(fs::file_size(Primary()), 0u);
}

TEST_F(LoggingManagerTest, AWriterWaitsForAShortLockInsteadOfFailing) {
  // The test passes only if the default lock wait outlasts the 150 ms before the lock is released.
  auto other = std::make_unique<HeldLock>(Primary());
  std::thread releaser([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    other->Release();
  });
  EXPECT_TRUE(log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "waited", 1,
                              LogSeverity::kInformation));
  releaser.join();
  const std::vector<std::string> lines = SplitLines(testing::ReadFile(Primary()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(66), "waited");
}

TEST_F(LoggingManagerTest, AWriterThatWaitedWhileTheFileWasRotatedWritesToTheNewPrimary) {
  // Another writer holds the lock and rotates the file while this one waits.
  auto other = std::make_unique<HeldLock>(Primary());
  // The lock is held while the file is renamed, so once the writer gets the lock it must write to
  // the path's new primary, not the renamed file, which stays empty.
  std::thread rotator([this, &other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fs::rename(Primary(), Secondary());
    other->Release();
  });
  EXPECT_TRUE(log_.WriteEvent(SystemLogContext(), LogCategory::kCoreAudit, "after rotation", 1,
                              LogSeverity::kInformation));
  rotator.join();
  EXPECT_EQ(fs::file_size(Secondary()), 0u);
  const std::vector<std::string> lines = SplitLines(testing::ReadFile(Primary()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(66), "after rotation");
}

// --- Two programs logging at once -----------------------------------------------------------

// Writes `count` events tagged with `writer` once `start` becomes readable; exits the process.
[[noreturn]] void RunWriter(const std::string& folder, char writer, int count, int start) {
  char go = 0;
  // read blocks until every write end of the pipe is closed, which lets both children start
  // together.
  const ssize_t ignored = ::read(start, &go, 1);  // returns when the parent closes the pipe
  (void)ignored;
  int status = 0;
  try {
    TOVNLoggingManager log;
    if (!log.SetLogFolder(folder)) std::_Exit(2);
    for (int i = 0; i < count; ++i) {
      // Adding 100000 and dropping the first digit pads the index to five digits: 7 gives "00007".
      const std::string message = std::string("writer ") + writer + " event " +
                                  std::to_string(100000 + i).substr(1) + " " +
                                  std::string(40, writer);
      if (!log.WriteEvent(SystemLogContext(), LogCategory::kTaskAudit, message, i % 100000,
                          LogSeverity::kInformation))
        status = 3;
    }
  } catch (...) {
    status = 4;
  }
  // _Exit ends the forked child without running destructors or exit handlers. Status 2, 3 or 4
  // tells which step failed.
  std::_Exit(status);
}

TEST(LoggingManagerConcurrencyTest, TwoProcessesLoseNoEventAcrossARotation) {
  constexpr int kEvents = 1000;
  ScopedTempFolder folder;
  const fs::path primary = std::filesystem::path(folder.Path()) / "SelvaneScheduler.Log";
  const fs::path secondary = std::filesystem::path(folder.Path()) / "SelvaneScheduler.Lg2";
  // Start close to the rotation size, so that it happens while both write (~115 bytes per event).
  const std::string filler = FillerLines(2000000 - 60000);
  WriteFile(primary, filler);
  const std::size_t fillerLines = SplitLines(filler).size();

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  std::vector<pid_t> children;
  for (char writer : {'A', 'B'}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipeFds[1]);
      RunWriter(folder.Path(), writer, kEvents, pipeFds[0]);
    }
    children.push_back(pid);
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);  // both writers start now
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // Exactly one rotation: the secondary holds the filler and the first events.
  ASSERT_TRUE(fs::exists(secondary));
  ASSERT_TRUE(fs::exists(primary));
  EXPECT_GE(fs::file_size(secondary), 2000000u);
  EXPECT_LT(fs::file_size(primary), 2000000u);

  const std::string secondaryText = testing::ReadFile(secondary);
  // Rotation must move the filler unchanged, so the secondary begins with it byte for byte.
  ASSERT_EQ(secondaryText.substr(0, filler.size()), filler);
  std::vector<std::string> lines = SplitLines(secondaryText);
  ASSERT_GE(lines.size(), fillerLines);
  const std::size_t inSecondary = lines.size() - fillerLines;
  for (const std::string& line : SplitLines(testing::ReadFile(primary))) lines.push_back(line);

  std::map<char, std::vector<int>> seen;
  for (std::size_t i = fillerLines; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_GE(line.size(), 66u);
    const std::string message = line.substr(66);
    // "writer W event NNNNN " + 40 times W: whole and unmixed.
    ASSERT_EQ(message.size(), 7u + 1 + 7 + 5 + 1 + 40) << message;
    ASSERT_EQ(message.rfind("writer ", 0), 0u) << message;
    const char writer = message[7];
    ASSERT_EQ(message.substr(8, 7), " event ");
    ASSERT_EQ(message.substr(21), std::string(40, writer)) << message;
    seen[writer].push_back(std::stoi(message.substr(15, 5)));
  }
  for (char writer : {'A', 'B'}) {
    SCOPED_TRACE(writer);
    const std::vector<int>& numbers = seen[writer];
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kEvents));
    // Across both files, each writer's numbers must run 0 to 999 in order, so no event is lost,
    // repeated or reordered.
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(numbers[static_cast<std::size_t>(i)], i);
  }
  // Events on both sides of the split show that the rotation happened while the writers were
  // running.
  EXPECT_GT(inSecondary, 0u);
  EXPECT_LT(inSecondary, 2u * kEvents);
}

}  // namespace
}  // namespace selvane
