/*
 * Pins the exit-code table kExitCodes row by row: each code, the programs it covers and its
 * meaning. It then checks that ExitCodesHelp lists only one program's rows in aligned columns, and
 * that the README holds the same table in Markdown. Last, it checks that RequestExitCode turns a
 * request's outcome into the right code and writes to standard error whenever the code is not
 * success.
 */
#include "cli/exit_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/protocol_texts.h"
#include "support/file_text.h"
#include "tools/request_outcome.h"

namespace selvane {
namespace {

using namespace exit_code;

// The exit codes scripts rely on: each number, the programs it is about and what it means.
TEST(ExitCodesTest, TheTableIsPinned) {
  struct Case {
    int code;
    // A set of program bits. One code may have several rows, each for a group of programs with its
    // own meaning, as codes 1, 2 and 6 show.
    uint8_t programs;
    std::string meaning;
  };
  const Case cases[] = {
      {0, kSelvanectl | kSelvaneBts | kDaemon | kSetup, "done"},
      {1, kSelvanectl | kSelvaneBts,
       "the service rejected the change; its reason is on standard error"},
      {1, kDaemon, "the daemon could not start, or could not save when it stopped"},
      {1, kSetup, "the store could not be prepared; nothing was changed"},
      {2, kSelvanectl | kSelvaneBts | kSetup, "the command line is wrong"},
      {2, kDaemon, "the command line or the settings file is wrong"},
      {3, kSelvanectl | kSelvaneBts,
       "the service could not be reached, or its reply was unreadable"},
      {4, kSelvanectl | kSelvaneBts,
       "the service refused the request: logon, a missing right, suspended"},
      {5, kSelvanectl, "no such queue, task, user or setting"},
      {6, kSelvanectl, "not logged in, or the session file is unusable"},
      {6, kSelvaneBts, "no readable batch block: not run from a task, or no store key"},
      {7, kSelvaneBts, "the running task's submitter may not submit tasks"},
      {8, kSelvanectl, "output --follow: the run ended without success"},
      {9, kSelvanectl | kSelvaneBts,
       "the service could not save the change and took it back; try again once its store is "
       "fixed"},
      {10, kSelvanectl, "wait: a task ended Failed, Aborted or Cancelled (or was purged unseen)"},
      {11, kSelvanectl, "wait: the timeout passed before every task ended"},
  };
  // The counts are checked first because the rows are compared by index, so order matters and the
  // loop must not read past either array.
  ASSERT_EQ(std::size(kExitCodes), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].meaning);
    EXPECT_EQ(kExitCodes[i].code, cases[i].code);
    EXPECT_EQ(kExitCodes[i].programs, cases[i].programs);
    EXPECT_EQ(kExitCodes[i].meaning, cases[i].meaning);
  }
  // Each program's --help lists its rows, and only those.
  const std::string help = ExitCodesHelp(kSelvanectl);
  // The codes right-aligned, the meanings (wrapped lines too) in one column.
  EXPECT_EQ(help.rfind("Exit codes:\n   0  done\n   1  the service rejected", 0), 0u) << help;
  // A meaning too long for one line wraps, and its next line is indented six spaces to sit under
  // the meaning column. That is the four-wide right-aligned code plus two spaces.
  EXPECT_NE(help.find("\n   9  the service could not save the change and took it back; try "
                      "again once\n      its store is fixed\n"),
            std::string::npos)
      << help;
  // A two-digit code keeps the same column: "  10" is still four characters wide.
  EXPECT_NE(help.find("\n  10  wait:"), std::string::npos) << help;
  // "batch block" occurs only in code 6's selvane-bts row, so its absence shows that rows of other
  // programs are left out.
  EXPECT_EQ(help.find("batch block"), std::string::npos) << help;
}

// The README's table is the same table, row for row.
TEST(ExitCodesTest, TheReadmeHoldsTheSameTable) {
  // The expected Markdown is built from kExitCodes itself, with ProgramNames turning the program
  // bits into the names column. A row changed in code but not in the README therefore fails here.
  std::string table = "| Code | Programs | Meaning |\n| --- | --- | --- |\n";
  for (const ExitCodeRow& row : kExitCodes) {
    table += "| " + std::to_string(row.code) + " | " + ProgramNames(row.programs) + " | " +
             std::string(row.meaning) + " |\n";
  }
  const std::string readme = testing::ReadFile(SELVANE_README_PATH);
  // The whole table must appear verbatim, with the same spacing and row order.
  EXPECT_NE(readme.find(table), std::string::npos) << "the README should hold:\n" << table;
}

// What a request's outcome gives: the service's refusal of a change, of the request, a change
// it could not save, no answer.
TEST(ExitCodesTest, RequestOutcomesGiveTheirCodes) {
  struct Case {
    const char* name;
    // `ok` is what the request call returned. `status` and `text` are what the service answered.
    bool ok;
    int32_t status;
    std::string text;
    int code;
  };
  // ok alone does not decide the code: status 103 with ok set is kRejected. Status 111 appears
  // twice because the text decides it, giving kNotSaved for the not-saved text and kRefused
  // otherwise. A client failure status means the service never answered.
  const Case cases[] = {
      {"done", true, 200, "", kSuccess},
      {"update applied", true, 0, "Update Successful", kSuccess},
      {"update refused", true, 103, "Unable to Cancel Task - Update Rejected", kRejected},
      {"logon refused", false, 102, "Failed User Validation", kRefused},
      {"suspended", false, 199, "Service Suspended", kRefused},
      {"update not saved", false, 105, std::string(protocol::text::kChangeNotSaved), kNotSaved},
      {"add not saved", false, 106, std::string(protocol::text::kChangeNotSaved), kNotSaved},
      {"purge not saved", false, 111, std::string(protocol::text::kChangeNotSaved), kNotSaved},
      {"purge refused", false, 111, "Invalid Purge Request", kRefused},
      {"no answer", false, TRequestResult::kClientFailure, "Failed To Connect To x", kNoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRequestResult result;
    result.Set(c.status, c.text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RequestExitCode("selvanectl", "What", c.ok, result), c.code);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.empty(), c.code == kSuccess) << shown;
  }
}

}  // namespace
}  // namespace selvane
