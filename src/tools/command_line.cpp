/*
 * Parses a program's argument words against tables of option and command specs, and builds the
 * --help text from the same tables. ParseCommandLine walks the words once. An option word is
 * looked up among the common options first, then among the command's options once a command word
 * has been seen. Any other word names the command or, after it, becomes an argument. The first bad
 * word stops the parse with a message in `error`, with hints from ClosestNames through DidYouMean.
 * The help builders pad each entry's head to a column and let WrapText lay out the help text from
 * there.
 */
#include "tools/command_line.h"

#include <algorithm>
#include <cctype>

#include "cli/program_info.h"
#include "common/text_routines.h"

namespace selvane {
namespace {

// Where a command's help starts, and how wide its forms may be to share the line with it.
constexpr std::size_t kHelpColumn = 26;

// Matches the whole name exactly and with case, such as "--limit"; the first spec with that name
// wins.
const OptionSpec* FindOption(std::span<const OptionSpec> options, std::string_view name) {
  for (const OptionSpec& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// A word that is an option: "-x" or "--x", but not "-" alone nor a negative number.
bool IsOptionWord(std::string_view word) {
  // Rules out "" and "-" alone; "--" passes this test, but the parser handles it before asking.
  if (word.size() < 2 || word[0] != '-') return false;
  // A digit after the dash makes a negative number such as "-5" an argument; "-x5" is still an
  // option.
  return !std::isdigit(static_cast<unsigned char>(word[1]));
}

// Edits that turn `a` into `b`, letters compared without case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Computes the Levenshtein distance in one row: row[j] is the distance from the first i letters
  // of a to the first j of b, and diagonal carries the previous row's row[j-1]. "limt" against
  // "limit" gives 1, one insertion.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // Takes the cheapest of deletion, insertion, or substitution, which is free when the letters
      // match under tolower.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> Names(std::span<const OptionSpec> options) {
  std::vector<std::string> names;
  for (const OptionSpec& option : options) names.emplace_back(option.name);
  return names;
}

}  // namespace

// True if the option was given at least once, whether flag or not.
bool CommandLine::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const auto& option) { return option.first == name; });
}

bool CommandLine::Value(std::string_view name, std::string& value) const {
  // Searches from the back so the last occurrence wins: "--limit 3 --limit 5" gives "5".
  const auto found = std::find_if(options.rbegin(), options.rend(),
                                  [&](const auto& option) { return option.first == name; });
  if (found == options.rend()) return false;
  value = found->second;
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, std::span<const OptionSpec> common,
                      std::span<const CommandSpec> commands, CommandLine& line,
                      std::string& error) {
  // Set once the command word is found, so that command's options are accepted only after it.
  const CommandSpec* command = nullptr;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Only the first "--" ends the options; a later "--" is taken as an ordinary word.
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
      continue;
    }
    // A plain word, or any word after "--": the first one names the command and later ones become
    // its arguments.
    if (optionsEnded || !IsOptionWord(word)) {
      if (!line.command.empty()) {
        line.arguments.push_back(word);
        continue;
      }
      // A program with no commands accepts no bare words at all.
      if (commands.empty()) {
        error = "unexpected argument \"" + word + "\"";
        return false;
      }
      const auto found = std::find_if(commands.begin(), commands.end(),
                                      [&](const CommandSpec& c) { return c.name == word; });
      if (found == commands.end()) {
        std::vector<std::string> known;
        for (const CommandSpec& c : commands) known.emplace_back(c.name);
        // Hints come from the command names only: if "status" is a command, "stauts" is two edits
        // away, within the limit of 2, so it is suggested.
        error = "unknown command \"" + word + "\"" + DidYouMean(ClosestNames(word, known));
        return false;
      }
      command = &*found;
      line.command = word;
      continue;
    }
    // Without "=", find gives npos and substr keeps the whole word as the name.
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    // Common options are checked first, so one that shares a name with a command option is taken
    // instead of it.
    const OptionSpec* option = FindOption(common, name);
    if (option == nullptr && command != nullptr) option = FindOption(command->options, name);
    if (option == nullptr) {
      std::vector<std::string> known = Names(common);
      if (command != nullptr) {
        const std::vector<std::string> own = Names(command->options);
        known.insert(known.end(), own.begin(), own.end());
      }
      // Before a command is named, its own options count as unknown, hence the reminder in the
      // message.
      error = "unknown option " + name +
              (command != nullptr ? " for " + line.command
                                  : std::string(" (a command's options follow the command)")) +
              DidYouMean(ClosestNames(name, known));
      return false;
    }
    std::string value;
    // A spec with an empty value is a flag, which must not be written as "--flag=x".
    if (option->value.empty()) {
      if (equals != std::string::npos) {
        error = name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next word is consumed as the value even when it looks like an option, so "--limit -x"
      // gives "-x".
      value = args[++i];
    } else {
      error = name + " needs a value (" + std::string(option->value) + ")";
      return false;
    }
    // The name is stored as written before "=", so "--limit=5" and "--limit 5" are found alike.
    line.options.emplace_back(name, value);
  }
  // Success does not need a command; line.command stays empty when no bare word was given.
  return true;
}

std::string OptionsHelp(std::span<const OptionSpec> options, std::size_t column) {
  std::string text;
  for (const OptionSpec& option : options) {
    std::string head = "  " + std::string(option.name);
    if (!option.value.empty()) head += " " + std::string(option.value);
    // If the head plus one space reaches the column, the help starts on a new line indented to the
    // column; otherwise spaces pad the head out to it. With column 20, "  --limit N" (11
    // characters) gets 9 spaces.
    head += head.size() + 1 > column ? "\n" + std::string(column, ' ')
                                     : std::string(column - head.size(), ' ');
    text += head + WrapText(option.help, column) + "\n";
  }
  return text;
}

std::string CommandsHelp(std::span<const CommandSpec> commands) {
  std::string text;
  for (const CommandSpec& command : commands) {
    std::vector<std::string> forms;
    std::size_t start = 0;
    // The <= also yields one empty form when arguments is empty, and an empty last form after a
    // trailing "\n".
    while (start <= command.arguments.size()) {
      const std::size_t end =
          std::min(command.arguments.find('\n', start), command.arguments.size());
      forms.push_back(TrimBlanks(command.arguments.substr(start, end - start)));
      start = end + 1;
    }
    std::string options;
    for (const OptionSpec& option :
         command.listOptions ? command.options : std::vector<OptionSpec>{}) {
      options += " [" + std::string(option.name) +
                 (option.value.empty() ? "" : " " + std::string(option.value)) + "]";
    }
    // One form takes the options after it; several take them on a line of their own.
    if (forms.size() == 1) {
      forms.back() += options;
    } else if (!options.empty()) {
      // substr(1) drops the leading space before the first "[", so that line starts at the
      // bracket.
      forms.push_back(options.substr(1));
    }
    std::string head;
    for (const std::string& form : forms) {
      if (!head.empty()) head += "\n";
      // A long form goes on over lines indented under the command's arguments.
      const std::string prefix = "  " + std::string(command.name) + " ";
      head += prefix + WrapText(form, prefix.size());
    }
    // Width of the last line of head: with no "\n", rfind gives npos, npos + 1 wraps to 0, and the
    // whole head counts.
    const std::size_t lastLine = head.size() - std::min(head.rfind('\n') + 1, head.size());
    // Same rule as in OptionsHelp with column 26: a last line of 26 characters or more pushes the
    // help to a line of its own.
    head += lastLine + 1 > kHelpColumn ? "\n" + std::string(kHelpColumn, ' ')
                                       : std::string(kHelpColumn - lastLine, ' ');
    text += head + WrapText(command.help, kHelpColumn) + "\n";
  }
  return text;
}

std::vector<std::string> ClosestNames(std::string_view name,
                                      const std::vector<std::string>& known) {
  std::vector<std::pair<std::size_t, std::string>> near;
  // The allowed edits grow with the name: 2 at least, and a third of its length from 9 characters
  // on, so 12 characters allow 4.
  const std::size_t limit = std::max<std::size_t>(2, name.size() / 3);
  for (const std::string& candidate : known) {
    // A known name that starts with what was typed (two characters at least, both compared after
    // UpperText) counts as distance 0 and so sorts first.
    const bool prefix = name.size() >= 2 && UpperText(candidate).starts_with(UpperText(name));
    const std::size_t distance = prefix ? 0 : EditDistance(name, candidate);
    // A name that appears twice in known is listed once.
    if (distance <= limit && std::none_of(near.begin(), near.end(),
                                          [&](const auto& n) { return n.second == candidate; })) {
      near.emplace_back(distance, candidate);
    }
  }
  // stable_sort keeps the order of known among names at the same distance.
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < near.size() && i < 3; ++i) names.push_back(near[i].second);
  return names;
}

std::string DidYouMean(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text = "; did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Commas go between names, with " or " before the last: {"a","b","c"} gives "; did you mean a,
    // b or c?".
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text + "?";
}

}  // namespace selvane
