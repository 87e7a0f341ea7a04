/*
 * Tests the event-log reader end to end. ParseLogLine splits a fixed-layout line made by
 * BuildLogHeader into an EventRecord, and CellText and SortKey turn a record into grid text and
 * sort keys. EventLog loads the secondary and primary files, filters by category and severity, and
 * sorts the rows it shows. EventLog keeps two lists: Load fills the list of all records, and
 * Rebuild derives the shown list from it using the check boxes and the sort column. A test must
 * therefore call Rebuild before ShownRecord reflects a load or a filter change. The last test
 * reads back what TOVNLoggingManager writes, so writer and reader must agree on the layout.
 */
#include "logviewer/log_records.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/logging_manager.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace selvane::logview {
namespace {

namespace fs = std::filesystem;
using selvane::testing::ScopedTempFolder;

// A log line as the writer makes it.
std::string Line(int32_t category, int32_t severityCode, const std::string& message,
                 int32_t time = 12000000, const std::string& user = "n/a") {
  // Any user other than "n/a" is marked authenticated, which the parser later turns into a blank
  // AuthFlag instead of '*'.
  const TOVNLogContext context{user, "10.0.0.1", user != "n/a"};
  // Date, event number 1 and the remote address are fixed, so tests vary only category, severity,
  // time, user and message; the message is appended straight after the header.
  return BuildLogHeader(20080303, time, category, severityCode, 1, context) + message;
}

void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  // Truncating makes each call replace the file, so a test can rewrite a log between loads; binary
  // mode keeps the stream from translating the line ends.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // CRLF after every line, as the writer ends its lines.
  for (const std::string& line : lines) file << line << "\r\n";
}

// The messages of the shown records, top to bottom.
std::vector<std::string> ShownMessages(const EventLog& log) {
  std::vector<std::string> messages;
  // Reads the filtered and sorted view from the last Rebuild, not the list of all records, so it
  // shows only what the grid would show.
  for (int32_t row = 0; row < log.ShownCount(); ++row) {
    messages.push_back(log.ShownRecord(row).MessageText);
  }
  return messages;
}

using Messages = std::vector<std::string>;

// --- Parsing --------------------------------------------------------------------------------

TEST(ParseLogLineTest, Cases) {
  // With an empty message and user "n/a" the header alone is 66 characters, the shortest line
  // ParseLogLine accepts; the cases below cut or edit this header.
  const std::string header66 = Line(3, 11, "");
  ASSERT_EQ(header66.size(), 66u);
  struct Case {
    const char* name;
    std::string line;
    ParseStatus status;
  };
  // Each non-numeric case overwrites one fixed field in place (date at 0-7, time 8-15, category
  // 16-17, severity 18-19, event number 20-24) and appends a message, so only the bad field can
  // cause the failure. A "0x" prefix and a leading blank both count as non-numeric, and category 9
  // parses although it has no name.
  const Case cases[] = {
      {"66 characters: empty message accepted", header66, ParseStatus::kOk},
      {"65 characters rejected", header66.substr(0, 65), ParseStatus::kTooShort},
      {"empty line rejected", "", ParseStatus::kTooShort},
      {"category 9 parses", Line(9, 11, "nine"), ParseStatus::kOk},
      {"date not numeric", "2008O303" + header66.substr(8) + "m", ParseStatus::kNotNumeric},
      {"time not numeric", header66.substr(0, 8) + "12 00000" + header66.substr(16) + "m",
       ParseStatus::kNotNumeric},
      {"category not numeric", header66.substr(0, 16) + "0x" + header66.substr(18) + "m",
       ParseStatus::kNotNumeric},
      {"severity not numeric", header66.substr(0, 18) + " 1" + header66.substr(20) + "m",
       ParseStatus::kNotNumeric},
      {"event number not numeric", header66.substr(0, 20) + "0001a" + header66.substr(25) + "m",
       ParseStatus::kNotNumeric},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventRecord record;
    // The record number comes from the caller, not from the line, as the next test shows with 42.
    EXPECT_EQ(ParseLogLine(c.line, 5, record), c.status);
  }
}

TEST(ParseLogLineTest, FieldsComeFromTheirPositions) {
  // A 16-character user id and an authenticated context: the parser must return the whole id and a
  // blank AuthFlag.
  const TOVNLogContext context{"ABCDEFGHIJKLMNOP", "192.168.1.20", true};
  const std::string line =
      BuildLogHeader(20080303, 9050725, 4, 19, 137, context) + "  message with blanks  ";
  EventRecord record;
  ASSERT_EQ(ParseLogLine(line, 42, record), ParseStatus::kOk);
  EXPECT_EQ(record.RecordNumber, 42);
  EXPECT_EQ(record.EventDate, 20080303);
  EXPECT_EQ(record.EventTime, 9050725);
  EXPECT_EQ(record.Category, 4);
  EXPECT_EQ(record.SeverityCode, 19);
  // Severity is derived from the raw code 19 and comes out as 4, while SeverityCode keeps the raw
  // value.
  EXPECT_EQ(record.Severity, 4);
  EXPECT_EQ(record.EventNumber, 137);
  EXPECT_EQ(record.UserIdText, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(record.AuthFlag, ' ');
  EXPECT_EQ(record.RemoteText, "192.168.1.20");
  // Blanks around the message survive, so the message text is not trimmed.
  EXPECT_EQ(record.MessageText, "  message with blanks  ");

  // A 300-character message is cut to its first 255 characters, and the unauthenticated default
  // user gives AuthFlag '*'.
  ASSERT_EQ(ParseLogLine(Line(3, 11, std::string(300, 'm')), 1, record), ParseStatus::kOk);
  EXPECT_EQ(record.MessageText, std::string(255, 'm'));
  EXPECT_EQ(record.UserIdText, "n/a");
  EXPECT_EQ(record.AuthFlag, '*');
}

TEST(SeverityTest, CodesMapToFourSeverities) {
  struct Case {
    int32_t code;
    int32_t severity;
    const char* name;
  };
  // Codes 10, 11 and 12 map to severities 1 to 3; every other code, including 0 and 13, falls
  // through to 4.
  const Case cases[] = {{10, 1, "Success"}, {11, 2, "Info"},   {12, 3, "Warning"},
                        {19, 4, "Failure"}, {0, 4, "Failure"}, {13, 4, "Failure"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(SeverityOfCode(c.code), c.severity);
    EXPECT_EQ(SeverityName(SeverityOfCode(c.code)), c.name);
  }
  EXPECT_EQ(CategoryName(1), "Security");
  EXPECT_EQ(CategoryName(8), "Batch Task");
  // A category number without a name, such as 9, gives an empty name instead of failing.
  EXPECT_EQ(CategoryName(9), "");
}

TEST(CellTextTest, Cases) {
  EventRecord record;
  // Time 9050725 is shown as " 9:05:07": the last two digits are dropped and a one-digit hour is
  // padded with a blank.
  ASSERT_EQ(ParseLogLine(Line(5, 19, "done", 9050725, "fred"), 1, record), ParseStatus::kOk);
  struct Case {
    Column column;
    std::string text;
  };
  // The date cell pads a one-digit day with a blank, and the Authenticated cell shows the raw flag
  // character.
  const Case cases[] = {
      {kColumnCategory, "Task Audit"}, {kColumnSeverity, "Failure"}, {kColumnDate, "Mar  3, 2008"},
      {kColumnTime, " 9:05:07"},       {kColumnUserId, "fred"},      {kColumnAuthenticated, " "},
      {kColumnRemote, "10.0.0.1"},     {kColumnMessage, "done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(CellText(record, c.column), c.text);
  }
  // A zero time has no clock value, so the cell shows a placeholder of the same eight-character
  // width.
  record.EventTime = 0;
  EXPECT_EQ(CellText(record, kColumnTime), "   --   ");
}

TEST(SortKeyTest, TextThenRecordNumberInEightDigitsNeverCut) {
  EventRecord record;
  ASSERT_EQ(ParseLogLine(Line(2, 12, std::string(255, 'z'), 1, "u"), 1234, record),
            ParseStatus::kOk);
  // Each key is the column's cell text followed by the record number in eight zero-padded digits:
  // record 1234 gives "00001234". Records with equal text therefore keep their reading order.
  EXPECT_EQ(SortKey(record, kColumnCategory), "Exceptions00001234");
  EXPECT_EQ(SortKey(record, kColumnSeverity), "Warning00001234");
  // Date and time give no text, so their key is the record number alone; sorting by either column
  // follows reading order, not the stamped values.
  EXPECT_EQ(SortKey(record, kColumnDate), "00001234");
  EXPECT_EQ(SortKey(record, kColumnTime), "00001234");
  EXPECT_EQ(SortKey(record, kColumnUserId), "u00001234");
  EXPECT_EQ(SortKey(record, kColumnAuthenticated), " 00001234");
  EXPECT_EQ(SortKey(record, kColumnRemote), "10.0.0.100001234");
  // The 255-character message is not shortened in the key, so texts that differ only near their
  // end still sort apart.
  EXPECT_EQ(SortKey(record, kColumnMessage), std::string(255, 'z') + "00001234");
}

// --- Loading --------------------------------------------------------------------------------

class EventLogTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder, and both file names below resolve inside it.
  void SetUp() override { log_.SetLogFolder(std::filesystem::path(folder_.Path()).string()); }
  fs::path Primary() const {
    // The primary file, read after the secondary one.
    return std::filesystem::path(folder_.Path()) / "SelvaneScheduler.Log";
  }
  fs::path Secondary() const {
    // The secondary file, whose records are read first and numbered first.
    return std::filesystem::path(folder_.Path()) / "SelvaneScheduler.Lg2";
  }
  // Load fills only the list of all records, and Rebuild must follow before the shown list
  // changes. The ASSERT returns only from this helper, so a caller carries on after a failed load.
  void LoadAndRebuild() {
    const LoadResult result = log_.Load();
    ASSERT_TRUE(result.ok) << result.error;
    log_.Rebuild();
  }

  ScopedTempFolder folder_;
  EventLog log_;
};

TEST_F(EventLogTest, MissingFilesGiveAnEmptyList) {
  // Neither file exists yet, yet loading succeeds and both lists stay empty.
  LoadAndRebuild();
  EXPECT_EQ(log_.AllCount(), 0);
  EXPECT_EQ(log_.ShownCount(), 0);
}

TEST_F(EventLogTest, OnlyThePrimaryFileIsNumberedFromOne) {
  WriteLines(Primary(), {Line(3, 11, "p1"), Line(3, 11, "p2")});
  LoadAndRebuild();
  // Without a secondary file numbering starts at 1 in the primary, and the default date-descending
  // sort puts the last line first.
  ASSERT_EQ(log_.AllCount(), 2);
  EXPECT_EQ(log_.AllRecord(0).RecordNumber, 1);
  EXPECT_EQ(log_.AllRecord(1).RecordNumber, 2);
  EXPECT_EQ(ShownMessages(log_), (Messages{"p2", "p1"}));
}

TEST_F(EventLogTest, TheSecondaryFileComesFirstAndTheNewestPrimaryEventIsOnTop) {
  // The secondary file is read first, so its records take numbers 1 and 2 and the primary's take 3
  // and 4. Descending on the record-number key then shows p2, p1, s2, s1.
  WriteLines(Secondary(), {Line(3, 11, "s1"), Line(3, 11, "s2")});
  WriteLines(Primary(), {Line(3, 11, "p1"), Line(3, 11, "p2")});
  LoadAndRebuild();
  ASSERT_EQ(log_.AllCount(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(log_.AllRecord(i).RecordNumber, i + 1);
  EXPECT_EQ(log_.AllRecord(0).MessageText, "s1");
  EXPECT_EQ(log_.AllRecord(2).MessageText, "p1");
  EXPECT_EQ(log_.SortColumn(), kColumnDate);
  EXPECT_TRUE(log_.SortDescending());
  EXPECT_EQ(ShownMessages(log_), (Messages{"p2", "p1", "s2", "s1"}));
}

TEST_F(EventLogTest, LinesEndedByLfAloneAndALastLineWithoutEndAreRead) {
  // The first line ends with a bare LF and the last has no line end at all; both must still be
  // read as whole records.
  std::ofstream(Primary(), std::ios::binary) << Line(3, 11, "a") << "\n" << Line(3, 11, "b");
  LoadAndRebuild();
  EXPECT_EQ(ShownMessages(log_), (Messages{"b", "a"}));
}

TEST_F(EventLogTest, BadLinesStopTheLoadingAndKeepTheRecordsBefore) {
  struct Case {
    const char* name;
    std::string bad;
    std::string error;
  };
  // A header cut to 65 characters fails the length check. The other bad line keeps full length but
  // breaks the date field, which gives a different error prefix.
  const std::string shortLine = Line(3, 11, "").substr(0, 65);
  const std::string badNumber = "2008030X" + Line(3, 11, "oops").substr(8);
  const Case cases[] = {
      {"65 characters", shortLine, "Invalid Log Record = " + shortLine},
      {"non-numeric field", badNumber, "Unable To Add Log Record To Event List = " + badNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case first loads and rebuilds two good records, so the grid holds two rows before the
    // bad load.
    WriteLines(Secondary(), {Line(3, 11, "s1")});
    WriteLines(Primary(), {Line(3, 11, "p1")});
    LoadAndRebuild();
    ASSERT_EQ(log_.ShownCount(), 2);

    // The bad line sits between two good ones; loading stops at it, so p3 is never read.
    WriteLines(Primary(), {Line(3, 11, "p1"), c.bad, Line(3, 11, "p3")});
    const LoadResult result = log_.Load();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    // Load starts its list afresh on each call: the count is 2, not the 4 of two loads.
    EXPECT_EQ(log_.AllCount(), 2);  // s1 and p1 stay loaded
    // Not rebuilt: the grid still shows what it showed.
    EXPECT_EQ(ShownMessages(log_), (Messages{"p1", "s1"}));
    // Rebuilding changes nothing visible because the records kept, s1 and p1, are the same ones
    // read before the failure.
    log_.Rebuild();
    EXPECT_EQ(ShownMessages(log_), (Messages{"p1", "s1"}));
  }
}

TEST_F(EventLogTest, AVeryLongBadLineIsCutInTheErrorText) {
  // A 1001-character line fails the date check, and only its first 255 characters follow the
  // prefix in the error text.
  const std::string bad = "X" + std::string(1000, 'y');
  WriteLines(Primary(), {bad});
  const LoadResult result = log_.Load();
  EXPECT_EQ(result.error, "Unable To Add Log Record To Event List = " + bad.substr(0, 255));
}

// --- Filtering and sorting ------------------------------------------------------------------

TEST_F(EventLogTest, FilteringByCategoryAndSeverity) {
  // Six records, one of them in category 9; that record is left out of every shown list here, so
  // five rows remain.
  WriteLines(Primary(), {Line(1, 10, "security success"), Line(3, 11, "core info"),
                         Line(5, 12, "task warning"), Line(5, 19, "task failure"),
                         Line(9, 11, "category nine"), Line(4, 11, "user info")});
  LoadAndRebuild();
  EXPECT_EQ(ShownMessages(log_), (Messages{"user info", "task failure", "task warning", "core info",
                                           "security success"}));
  // The argument is the severity number, not a list position; hiding 2 removes both Info records.
  log_.SetSeverityChecked(2, false);  // "Info"
  log_.Rebuild();
  EXPECT_EQ(ShownMessages(log_), (Messages{"task failure", "task warning", "security success"}));
  // Hiding category 5 as well removes both Task Audit rows; with Info still hidden only the
  // security record is left.
  log_.SetCategoryChecked(5, false);  // "Task Audit"
  log_.Rebuild();
  EXPECT_EQ(ShownMessages(log_), (Messages{"security success"}));
  log_.SetSeverityChecked(2, true);
  log_.SetCategoryChecked(5, true);
  // Both filters were restored first, so hiding Failure removes exactly the one failure record.
  log_.SetSeverityChecked(4, false);  // "Failure"
  log_.Rebuild();
  EXPECT_EQ(ShownMessages(log_),
            (Messages{"user info", "task warning", "core info", "security success"}));
}

TEST_F(EventLogTest, HeaderClickRules) {
  // Date starts as the sort column, descending. A click on the current column flips the direction,
  // and a first click on another column sorts ascending.
  EXPECT_EQ(log_.SortColumn(), kColumnDate);
  EXPECT_TRUE(log_.SortDescending());
  log_.HeaderClick(kColumnDate);
  EXPECT_FALSE(log_.SortDescending());
  log_.HeaderClick(kColumnDate);
  EXPECT_TRUE(log_.SortDescending());
  log_.HeaderClick(kColumnMessage);
  EXPECT_EQ(log_.SortColumn(), kColumnMessage);
  EXPECT_FALSE(log_.SortDescending());
  log_.HeaderClick(kColumnMessage);
  EXPECT_TRUE(log_.SortDescending());
  log_.HeaderClick(kColumnSeverity);
  EXPECT_EQ(log_.SortColumn(), kColumnSeverity);
  EXPECT_FALSE(log_.SortDescending());
}

TEST_F(EventLogTest, EqualMessagesKeepReadingOrderAscendingAndTheReverseDescending) {
  // Record numbers across the two files are: same 1, b 2, same 3, a 4, same 5.
  WriteLines(Secondary(), {Line(3, 11, "same", 1000000), Line(3, 11, "b", 1000001)});
  WriteLines(Primary(), {Line(3, 11, "same", 1000002), Line(3, 11, "a", 1000003),
                         Line(3, 11, "same", 1000004)});
  LoadAndRebuild();
  const auto shown = [this] {
    std::vector<int32_t> numbers;
    for (int32_t row = 0; row < log_.ShownCount(); ++row) {
      numbers.push_back(log_.ShownRecord(row).RecordNumber);
    }
    return numbers;
  };
  log_.HeaderClick(kColumnMessage);
  log_.Rebuild();
  EXPECT_EQ(ShownMessages(log_), (Messages{"a", "b", "same", "same", "same"}));
  // Ascending by message gives a, b, then the three equal messages as 1, 3, 5, because their keys
  // end in the record number.
  EXPECT_EQ(shown(), (std::vector<int32_t>{4, 2, 1, 3, 5}));
  log_.HeaderClick(kColumnMessage);
  log_.Rebuild();
  // Descending reverses the whole key order, so the equal messages come out newest first, 5, 3, 1,
  // followed by b and a.
  EXPECT_EQ(shown(), (std::vector<int32_t>{5, 3, 1, 2, 4}));
}

TEST_F(EventLogTest, SortKeysOrderEachColumn) {
  // Each record differs in every tested column, so each sort gives a distinct order; times 1 to 4
  // follow reading order.
  WriteLines(Primary(), {Line(5, 19, "m1", 1, "zed"), Line(1, 10, "m2", 2, "adam"),
                         Line(3, 12, "m3", 3, "n/a"), Line(8, 11, "m4", 4, "Bob")});
  LoadAndRebuild();
  struct Case {
    Column column;
    Messages ascending;
  };
  const Case cases[] = {
      {kColumnCategory, {"m4", "m3", "m2", "m1"}},  // Batch Task, Core Audit, Security, Task Audit
      {kColumnSeverity, {"m1", "m4", "m2", "m3"}},  // Failure, Info, Success, Warning
      {kColumnTime, {"m1", "m2", "m3", "m4"}},
      {kColumnUserId, {"m4", "m2", "m3", "m1"}},         // ordinal: "Bob" < "adam" < "n/a" < "zed"
      {kColumnAuthenticated, {"m1", "m2", "m4", "m3"}},  // " " before "*"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    log_.HeaderClick(c.column);
    // A click on the column already sorted flips it, so a second click follows whenever the first
    // left the column descending, and every case ends ascending.
    if (log_.SortDescending()) log_.HeaderClick(c.column);
    log_.Rebuild();
    EXPECT_EQ(ShownMessages(log_), c.ascending);
  }
}

// --- With the writer ------------------------------------------------------------------------

TEST_F(EventLogTest, ReadsWhatTheLoggingManagerWrites) {
  // The fake clock fixes the writer's date and time; advancing one second gives the second event
  // the later time " 9:05:08".
  testing::ScopedFakeClock clock(20080303, 9050725);
  TOVNLoggingManager writer;
  ASSERT_TRUE(writer.SetLogFolder(std::filesystem::path(folder_.Path()).string()));
  // The message holds a tab, and by the time it is read back the tab has become a blank.
  ASSERT_TRUE(writer.WriteEvent(SystemLogContext(), 3, "Service\tStarted", 1, 11));
  clock.AdvanceSeconds(1);
  ASSERT_TRUE(writer.WriteEvent(TOVNLogContext{"fred", "10.1.2.3", true}, 4, "Logon", 200, 10));
  LoadAndRebuild();
  // Date-descending order puts the second written event at row 0.
  ASSERT_EQ(log_.ShownCount(), 2);
  const EventRecord& top = log_.ShownRecord(0);
  EXPECT_EQ(top.MessageText, "Logon");
  EXPECT_EQ(top.UserIdText, "fred");
  EXPECT_EQ(top.RemoteText, "10.1.2.3");
  EXPECT_EQ(top.AuthFlag, ' ');
  EXPECT_EQ(top.EventNumber, 200);
  EXPECT_EQ(CellText(top, kColumnTime), " 9:05:08");
  const EventRecord& bottom = log_.ShownRecord(1);
  EXPECT_EQ(bottom.MessageText, "Service Started");
  EXPECT_EQ(bottom.UserIdText, "n/a");
  EXPECT_EQ(bottom.AuthFlag, '*');
}

}  // namespace
}  // namespace selvane::logview
