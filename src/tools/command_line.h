#pragma once
// The command lines of selvanectl and selvane-bts, from one table: the commands, their
// arguments and options, the options every command takes, the --help text made from them, and
// the parser. Options stand before or after the command and its arguments, as "--NAME VALUE" or
// "--NAME=VALUE"; "--" ends the options (what follows is an argument even when it starts with
// "-"); a word such as "-5" is an argument. Not thread-safe.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvane {

struct OptionSpec {
  std::string_view name;   // "--limit"
  std::string_view value;  // what it takes, as --help shows it ("N"); empty: a flag
  std::string_view help;
};

struct CommandSpec {
  std::string_view name;
  // The arguments as --help shows them; several forms are separated by "\n".
  std::string_view arguments;
  std::vector<OptionSpec> options;
  std::string_view help;
  // Whether --help shows the options in the command's form; false where they have a section of
  // their own.
  bool listOptions = true;
};

// What the command line says, options taken out.
struct CommandLine {
  std::string command;                 // empty when none was given
  std::vector<std::string> arguments;  // the command's arguments, in order
  // The options, in order, with their values (a flag's is empty).
  std::vector<std::pair<std::string, std::string>> options;

  bool Has(std::string_view name) const;
  // The value of the last `name` given; false when it was not given.
  bool Value(std::string_view name, std::string& value) const;
};

// Parses `args` (without the program name): `common` options anywhere, and those of the command
// (the first word that is not an option) once it is named. False with a message for an unknown
// command or option, a flag given a value, or an option without its value; the message names
// the closest known names where there are some.
bool ParseCommandLine(const std::vector<std::string>& args, std::span<const OptionSpec> common,
                      std::span<const CommandSpec> commands, CommandLine& line, std::string& error);

// A line "  --NAME VALUE" for each option, its help from `column` on (wrapped to 79 columns).
std::string OptionsHelp(std::span<const OptionSpec> options, std::size_t column);
// An entry for each command: its forms with its options, then its help from column 26.
std::string CommandsHelp(std::span<const CommandSpec> commands);

// The known names closest to `name` (at most three, within a few edits, or those that start
// with it), for "did you mean" hints; none when nothing is close.
std::vector<std::string> ClosestNames(std::string_view name, const std::vector<std::string>& known);
// "; did you mean A, B or C?" for those names, or nothing.
std::string DidYouMean(const std::vector<std::string>& names);

}  // namespace selvane
