/*
 * Checks TaskOptionParser, which takes task options word by word with Take and then fills the
 * add-task block with Build. The tests cover run-control fields, the defaults, each option, weekly
 * and monthly masks, and refusals with their exact messages. They also cover text length limits,
 * trigger dates and times worked out against a fake clock, and titles made from the command line.
 * The date and time text helpers are checked at the end.
 */
#include "tools/task_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/catalogue.h"
#include "support/fake_clock.h"

namespace selvane {
namespace {

// Parses `args` as task options and builds the block for queue 3.
bool Parse(const std::vector<std::string>& args, protocol::ATCRB& task, std::string& error) {
  // The prefix goes before the command to form a default title, as "RQM Run Of job.bat" shows.
  TaskOptionParser parser("RQM Run Of ", client_type::kRQM);
  // Take moves i past the option and its value itself, so the loop has no increment. A false
  // return with an empty error means the word is not a task option at all.
  for (std::size_t i = 0; i < args.size();) {
    if (!parser.Take(args, i, error)) {
      if (error.empty()) error = "not a task option: " + args[i];
      return false;
    }
  }
  // Checks that span options, such as --command being required or --every needing --units, can
  // only be made once all words are taken, so their errors come from Build.
  return parser.Build(3, task, error);
}

// The same, for the task's fields alone.
bool Parse(const std::vector<std::string>& args, protocol::ATRB& task, std::string& error) {
  // The task part is copied even when parsing fails.
  protocol::ATCRB controlled;
  const bool parsed = Parse(args, controlled, error);
  task = controlled.task;
  return parsed;
}

TEST(TaskOptionsTest, RunControlOptionsReachTheBlock) {
  protocol::ATCRB task;
  std::string error;
  ASSERT_TRUE(Parse({"--command", "job.bat", "--time-limit", "90m", "--retries", "3",
                     "--retry-delay=30s", "--after", "1:42,2:7"},
                    task, error))
      << error;
  // 90m is 90 × 60 = 5400 seconds, while 30s stays 30.
  EXPECT_EQ(task.time_limit, 5400);
  EXPECT_EQ(task.retries, 3);
  EXPECT_EQ(task.retry_delay, 30);
  EXPECT_EQ(task.after, "1:42,2:7");
  EXPECT_EQ(task.task.texts.command, "job.bat");
  // Parsing again into the same block resets it: the time limit is back to 0 and the after list is
  // empty.
  ASSERT_TRUE(Parse({"--command", "job.bat"}, task, error)) << error;
  EXPECT_EQ(task.time_limit, 0);
  EXPECT_TRUE(task.after.empty());

  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // "101d", "11" and "2d" are each beyond their option's range. --after takes comma-separated
  // queue:task pairs, so a semicolon is refused with the service's wording.
  const Case refused[] = {
      {{"--time-limit", "90 minutes"}, "invalid value for --time-limit: \"90 minutes\""},
      {{"--time-limit", "101d"}, "invalid value for --time-limit: \"101d\""},
      {{"--retries", "11"}, "invalid value for --retries: \"11\""},
      {{"--retry-delay", "2d"}, "invalid value for --retry-delay: \"2d\""},
      {{"--after", "1:42;2:7"},
       "invalid value for --after: After Entry \"1:42;2:7\" Is Not Queue:Task"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args = {"--command", "job.bat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_FALSE(Parse(args, task, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(TaskOptionsTest, DefaultsOfAPlainTask) {
  protocol::ATRB task;
  std::string error;
  ASSERT_TRUE(Parse({"--command", "job.bat"}, task, error)) << error;
  // Queue 3 is the number Parse passes to Build.
  EXPECT_EQ(task.queue_number, 3);
  EXPECT_EQ(task.status, task_status::kReady);
  EXPECT_EQ(task.priority, 5);
  // A zero date and time mean the task runs when the service receives it, as the trigger test
  // below shows.
  EXPECT_EQ(task.trigger_date, 0);
  EXPECT_EQ(task.trigger_time, 0);
  EXPECT_FALSE(task.repeating);
  EXPECT_EQ(task.repeat_units, repeat_units::kNone);
  EXPECT_TRUE(task.repeat_from_start);
  EXPECT_EQ(task.client_type, client_type::kRQM);
  EXPECT_EQ(task.texts.title, "RQM Run Of job.bat");
  // When they are unused, the week mask is "0" and the month mask four zeros.
  EXPECT_EQ(task.texts.week_mask, "0");
  EXPECT_EQ(task.texts.month_mask, "0,0,0,0");
}

TEST(TaskOptionsTest, EveryOptionReachesTheBlock) {
  protocol::ATRB task;
  std::string error;
  ASSERT_TRUE(Parse({"--command=run.exe", "--params", "-a \"b c\"", "--title", "Nightly",
                     "--priority", "2", "--date", "2025-02-28", "--time", "23:15", "--held",
                     "--trigger-path", "/tmp/go", "--every", "6", "--units", "hours", "--from-end"},
                    task, error))
      << error;
  EXPECT_EQ(task.texts.command, "run.exe");
  EXPECT_EQ(task.texts.parameters, "-a \"b c\"");
  EXPECT_EQ(task.texts.title, "Nightly");
  EXPECT_EQ(task.priority, 2);
  // Dates pack as YYYYMMDD, and times as HHMMSS followed by two zero digits, so 23:15 gives
  // 23150000.
  EXPECT_EQ(task.trigger_date, 20250228);
  EXPECT_EQ(task.trigger_time, 23150000);
  EXPECT_EQ(task.status, task_status::kHeld);
  EXPECT_EQ(task.texts.trigger_path, "/tmp/go");
  EXPECT_TRUE(task.repeating);
  EXPECT_EQ(task.repeat_frequency, 6);
  EXPECT_EQ(task.repeat_units, repeat_units::kHours);
  // --from-end clears repeat_from_start, which is true by default.
  EXPECT_FALSE(task.repeat_from_start);
}

TEST(TaskOptionsTest, WeeklyAndMonthlyMasks) {
  struct Case {
    std::vector<std::string> args;
    int32_t units;
    const char* week;
    const char* month;
  };
  const Case cases[] = {
      {{"--weekly", "sun,Sat"}, repeat_units::kWeekly, "65", "0,0,0,0"},
      {{"--weekly", "mon"}, repeat_units::kWeekly, "32", "0,0,0,0"},
      {{"--monthly", "1,last"}, repeat_units::kMonthly, "0", "192,0,0,0"},
      {{"--monthly", "31"}, repeat_units::kMonthly, "0", "0,0,0,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"--command", "x.bat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    protocol::ATRB task;
    std::string error;
    ASSERT_TRUE(Parse(args, task, error)) << error;
    EXPECT_TRUE(task.repeating);
    EXPECT_EQ(task.repeat_units, c.units);
    EXPECT_EQ(task.repeat_frequency, 0);
    EXPECT_TRUE(task.repeat_from_start);
    EXPECT_EQ(task.texts.week_mask, c.week);
    EXPECT_EQ(task.texts.month_mask, c.month);
  }
}

TEST(TaskOptionsTest, WrongOptionsAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Bad values are refused by Take as "invalid value for" followed by the word as given. Rules
  // that cannot be followed get the service's reasons. Mixes of options, a missing value and an
  // unknown option each have their own message.
  const Case cases[] = {
      {{"--params", "x"}, "--command is required"},
      {{"--command", "x.bat", "--priority", "high"}, "invalid value for --priority: \"high\""},
      {{"--command", "x.bat", "--date", "2025-02-30"}, "invalid value for --date: \"2025-02-30\""},
      {{"--command", "x.bat", "--time", "24:00"}, "invalid value for --time: \"24:00\""},
      {{"--command", "x.bat", "--weekly", "sun,funday"},
       "invalid value for --weekly: \"sun,funday\""},
      {{"--command", "x.bat", "--monthly", "32"}, "invalid value for --monthly: \"32\""},
      {{"--command", "x.bat", "--every", "-1", "--units", "days"},
       "invalid value for --every: \"-1\""},
      // Rules the service would refuse, with its reasons.
      {{"--command", "x.bat", "--every", "0", "--units", "days"},
       "Repeating Frequency Not Specified"},
      {{"--command", "x.bat", "--weekly", " "}, "No Day(s) Selected For Weekly Repeat"},
      {{"--command", "x.bat", "--monthly", ""}, "No Day(s) Selected For Monthly Repeat"},
      {{"--command", "x.bat", "--every", "2"},
       "--every needs --units (and --units and --from-end need --every)"},
      {{"--command", "x.bat", "--from-end"},
       "--every needs --units (and --units and --from-end need --every)"},
      {{"--command", "x.bat", "--weekly", "sun", "--monthly", "1"},
       "choose one of --every, --weekly and --monthly"},
      {{"--command"}, "--command needs a value"},
      {{"--held=yes"}, "--held takes no value"},
      {{"--colour", "red"}, "not a task option: --colour"},
      {{"--command", "x.bat", "--params", "--name 'a b"},
       "Invalid Task Command Line Parameters: the single quote at character 8 is not closed "
       "(--params is split as a shell splits words: quote with ' or \", escape with \\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    protocol::ATRB task;
    std::string error;
    EXPECT_FALSE(Parse(c.args, task, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(TaskOptionsTest, TextsLongerThanTheirItemAreRefusedWithTheItemsHelp) {
  // The closing case shows where the limits fall: 255 parameter characters pass and 256 fail, and
  // a title passes at 30 characters and fails at 31.
  const std::string longText(256, 'p');
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string help;
  };
  const Case cases[] = {
      {{"--command", longText + ".bat"},
       "Invalid Task Command Name",
       TOVNTaskCommand().GetHelpText()},
      {{"--command", "ok.bat", "--params", longText},
       "Invalid Task Command Line Parameters",
       TOVNTaskParams().GetHelpText()},
      {{"--command", "ok.bat", "--title", std::string(31, 't')},
       "Invalid Task Title",
       TOVNTaskTitle().GetHelpText()},
      {{"--command", "ok.bat", "--trigger-path", longText},
       "Invalid Task Trigger Path",
       TOVNTaskTrigPath().GetHelpText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    protocol::ATRB task;
    std::string error;
    EXPECT_FALSE(Parse(c.args, task, error));
    // The message is the reason, then \r\n\n, then the help text of the item class the value
    // belongs to.
    EXPECT_EQ(error, c.message + "\r\n\n" + c.help);
  }
  // At the longest length the text goes.
  protocol::ATRB task;
  std::string error;
  EXPECT_TRUE(Parse(
      {"--command", "ok.bat", "--params", std::string(255, 'p'), "--title", std::string(30, 't')},
      task, error))
      << error;
}

// A time alone is its next occurrence, a date alone its midnight; neither: when the service
// receives the task.
TEST(TaskOptionsTest, TimeWithoutDateIsItsNextOccurrenceAndDateWithoutTimeItsMidnight) {
  struct Case {
    const char* name;
    PackedDateTime now;
    std::vector<std::string> args;
    int32_t date;
    int32_t time;
  };
  // Now is packed the same way. A time already passed today moves to tomorrow, crossing into the
  // next year on 31 December, while a time equal to now stays today.
  const Case cases[] = {
      {"later today", {20261214, 12000000}, {"--time", "23:59"}, 20261214, 23590000},
      {"this very second", {20261214, 12000000}, {"--time", "12:00:00"}, 20261214, 12000000},
      {"passed today", {20261214, 12000000}, {"--time", "08:00"}, 20261215, 8000000},
      {"passed on the year's last day",
       {20261231, 23593000},
       {"--time", "23:59"},
       20270101,
       23590000},
      {"date alone", {20261214, 12000000}, {"--date", "2026-12-31"}, 20261231, 0},
      {"both",
       {20261214, 12000000},
       {"--time", "08:00", "--date", "2026-12-14"},
       20261214,
       8000000},
      {"neither", {20261214, 12000000}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the clock the parser reads as now, for this case only.
    testing::ScopedFakeClock clock(c.now.date, c.now.time);
    std::vector<std::string> args = {"--command", "job.bat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    protocol::ATRB task;
    std::string error;
    ASSERT_TRUE(Parse(args, task, error)) << error;
    EXPECT_EQ(task.trigger_date, c.date);
    EXPECT_EQ(task.trigger_time, c.time);
  }
}

// Without a prefix, a task given no title is named by its command and parameters, cut to the
// title's length.
TEST(TaskOptionsTest, UntitledTaskIsNamedByItsCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string title;
  };
  // With an empty prefix, the title is the command and the trimmed parameters joined by one space,
  // cut to 30 characters. "train --epochs 100 --data /srv" is exactly 30, and a given --title is
  // kept as it is.
  const Case cases[] = {
      {{"--command", "train", "--params", " --lr 0.1 "}, "train --lr 0.1"},
      {{"--command", "train"}, "train"},
      {{"--command", "train", "--params", "--epochs 100 --data /srv/a/long/path"},
       "train --epochs 100 --data /srv"},
      {{"--command", "train", "--params", "-x", "--title", "Mine"}, "Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TaskOptionParser parser("", client_type::kRQM);
    std::string error;
    // An ASSERT inside the loop ends the case at the first word Take does not accept.
    for (std::size_t i = 0; i < c.args.size();) ASSERT_TRUE(parser.Take(c.args, i, error));
    protocol::ATCRB task;
    ASSERT_TRUE(parser.Build(1, task, error)) << error;
    EXPECT_EQ(task.task.texts.title, c.title);
  }
}

TEST(TaskOptionsTest, DateAndTimeTexts) {
  int32_t value = 0;
  // ParseDateText takes only eight digits with no separators and checks the calendar: 2024 has a
  // 29 February, 2023 does not.
  EXPECT_TRUE(ParseDateText("20240229", value));
  EXPECT_EQ(value, 20240229);
  EXPECT_FALSE(ParseDateText("20230229", value));
  EXPECT_FALSE(ParseDateText("2024-2-29", value));
  EXPECT_TRUE(ParseTimeText("07:08:09", value));
  // Each part of a time needs two digits, and 07:08:09 packs as 7080900.
  EXPECT_EQ(value, 7080900);
  EXPECT_FALSE(ParseTimeText("7:08", value));
  EXPECT_EQ(DateText(20240229), "2024-02-29");
  // Date 0 gives an empty text, the "no date" value a plain task holds.
  EXPECT_EQ(DateText(0), "");
  EXPECT_EQ(TimeText(7080900), "07:08:09");
}

}  // namespace
}  // namespace selvane
