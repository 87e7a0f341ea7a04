/*
 * Checks the tool's command-line parser against a small table of common options and four commands:
 * where options may stand, the "=" form, "--", which options take values, and the exact messages
 * for refusals. It also checks that each task option the help lists is accepted by
 * TaskOptionParser. Last come ClosestNames and DidYouMean, which build the "did you mean" endings
 * of those messages.
 */
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/task_options.h"

namespace selvane {
namespace {

// Options every command accepts. The second field names the value an option needs, and an empty
// one makes it a flag, as the message "--limit needs a value (N)" shows.
const OptionSpec kCommon[] = {
    {"--json", "", ""}, {"--session", "FILE", ""}, {"--ca-file", "FILE", ""}, {"--help", "", ""}};

// Built once, as a function-local static, on first call. Each entry is the command's name, its
// argument pattern, then its own options, which are valid only after the command.
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"why", "QUEUE TASK", {}, ""},
      {"tasks", "[QUEUE]", {{"--limit", "N", ""}, {"--why", "", ""}}, ""},
      {"queues", "", {}, ""},
      {"set", "queue QUEUE NAME VALUE", {{"--expect", "OLD", ""}}, ""},
  };
  return commands;
}

// Options before or after the command and its arguments, "=" forms, "--" ending the options,
// negative numbers as arguments, and what is refused with which message.
TEST(CommandLineTest, OptionsStandBeforeOrAfterTheCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string command;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> options;
    // An empty error marks a case that must parse. Any other text is the exact message expected,
    // and the parsed fields of that case are not checked.
    std::string error;  // empty: parsed
  };
  const Case cases[] = {
      {{"why", "1", "17", "--json"}, "why", {"1", "17"}, {{"--json", ""}}, ""},
      {{"--json", "why", "1", "17"}, "why", {"1", "17"}, {{"--json", ""}}, ""},
      {{"why", "1", "--json", "17"}, "why", {"1", "17"}, {{"--json", ""}}, ""},
      {{"tasks", "1", "--json"}, "tasks", {"1"}, {{"--json", ""}}, ""},
      {{"queues", "--ca-file", "ca.pem"}, "queues", {}, {{"--ca-file", "ca.pem"}}, ""},
      {{"queues", "--ca-file=ca.pem"}, "queues", {}, {{"--ca-file", "ca.pem"}}, ""},
      {{"--session", "s", "tasks", "--limit", "5", "--why", "2"},
       "tasks",
       {"2"},
       {{"--session", "s"}, {"--limit", "5"}, {"--why", ""}},
       ""},
      // A value is taken as it stands, even one that looks like an option.
      {{"set", "queue", "1", "Title", "x", "--expect", "--json"},
       "set",
       {"queue", "1", "Title", "x"},
       {{"--expect", "--json"}},
       ""},
      // After "--" every word is an argument.
      {{"set", "queue", "1", "Title", "--", "--json"},
       "set",
       {"queue", "1", "Title", "--json"},
       {},
       ""},
      {{"--", "why", "1", "--json"}, "why", {"1", "--json"}, {}, ""},
      {{"why", "-1", "-"}, "why", {"-1", "-"}, {}, ""},
      {{}, "", {}, {}, ""},
      {{"tsks"}, "", {}, {}, "unknown command \"tsks\"; did you mean tasks?"},
      {{"tasks", "--limt", "5"},
       "",
       {},
       {},
       "unknown option --limt for tasks; did you mean --limit?"},
      {{"--limit", "5", "tasks"},
       "",
       {},
       {},
       "unknown option --limit (a command's options follow the command)"},
      {{"why", "1", "2", "--limit", "3"}, "", {}, {}, "unknown option --limit for why"},
      {{"tasks", "--limit"}, "", {}, {}, "--limit needs a value (N)"},
      {{"tasks", "--why=yes"}, "", {}, {}, "--why takes no value"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // The cases have no names, so the joined words identify a failing case in gtest's output.
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    CommandLine line;
    std::string error;
    const bool parsed = ParseCommandLine(c.args, kCommon, Commands(), line, error);
    EXPECT_EQ(error, c.error);
    // The return value must agree with the message: true exactly when no error text was set.
    EXPECT_EQ(parsed, c.error.empty());
    if (!parsed) continue;
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.arguments, c.arguments);
    EXPECT_EQ(line.options, c.options);
  }
}

TEST(CommandLineTest, ValuesAndFlagsAreRead) {
  CommandLine line;
  std::string error;
  // --limit is given twice, once as two words and once with "=", to show that both forms fill the
  // same option.
  ASSERT_TRUE(ParseCommandLine({"tasks", "--limit", "5", "--limit=7", "--why"}, kCommon, Commands(),
                               line, error))
      << error;
  std::string value;
  EXPECT_TRUE(line.Value("--limit", value));
  EXPECT_EQ(value, "7");  // the last one given
  EXPECT_TRUE(line.Has("--why"));
  EXPECT_FALSE(line.Has("--json"));
  EXPECT_FALSE(line.Value("--session", value));
}

// Each task option the help lists is one the parser takes, with a value exactly where the help
// shows one.
TEST(CommandLineTest, TaskOptionsOfTheHelpAreTheParsersOwn) {
  for (const OptionSpec& option : TaskOptionSpecs()) {
    SCOPED_TRACE(std::string(option.name));
    // Only Take is called, never Build, so the prefix and client type play no part in this check.
    TaskOptionParser parser("RQM Run Of ", 1);
    std::vector<std::string> words = {std::string(option.name)};
    // An option shown with a value gets "1", which may not suit it. Either the option and its
    // value are consumed, or an error is set, but an unknown option would leave `at` at 0 with no
    // error.
    if (!option.value.empty()) words.push_back("1");
    std::size_t at = 0;
    std::string error;
    parser.Take(words, at, error);
    // Taken (its value may be wrong for it, which says so): never passed over as unknown.
    EXPECT_TRUE(at == words.size() || !error.empty());
    // Each option must appear in the help text after two spaces of indent.
    EXPECT_NE(TaskOptionsHelp().find("  " + std::string(option.name)), std::string::npos);
  }
}

TEST(CommandLineTest, ClosestNamesAreFewAndNear) {
  const std::vector<std::string> known = {"SystemPoll",   "StartUpDelay",  "MaxRunning",
                                          "DefQueuePoll", "PurgeKeepDone", "PurgeKeepFailed"};
  // One missing letter, or a difference only of case, is near enough to suggest a name.
  EXPECT_EQ(ClosestNames("SystemPol", known), (std::vector<std::string>{"SystemPoll"}));
  EXPECT_EQ(ClosestNames("startupdelay", known), (std::vector<std::string>{"StartUpDelay"}));
  // A shared prefix matches both names, listed in the order of the known list.
  EXPECT_EQ(ClosestNames("PurgeKeep", known),
            (std::vector<std::string>{"PurgeKeepDone", "PurgeKeepFailed"}));
  // A word near none of the names gives an empty list.
  EXPECT_TRUE(ClosestNames("Colour", known).empty());
  // Names are joined with commas and "or" before the last. An empty list gives an empty text, so a
  // caller can append the result without checking it first.
  EXPECT_EQ(DidYouMean({"a", "b", "c"}), "; did you mean a, b or c?");
  EXPECT_EQ(DidYouMean({}), "");
}

}  // namespace
}  // namespace selvane
