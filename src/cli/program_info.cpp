/*
 * Builds the --version text from the release, build, protocol and store-format constants. Also
 * detects --version and --help requests in an argument list, and wraps help text into indented
 * lines. Option detection looks only at the arguments before the first "--", so later arguments
 * are never taken as options.
 */
#include "cli/program_info.h"

#include <algorithm>
#include <cstdio>

#include "cli/build_id.h"
#include "protocol/protocol_format.h"
#include "store/store_journal.h"
#include "store/structured_storage_format.h"

namespace selvane {

std::string VersionText(std::string_view program) {
  std::string targets;
  for (const uint16_t target : protocol::format::target::kExtensionTargets) {
    targets += (targets.empty() ? "" : ", ") + std::to_string(target);
  }
  char container[16];
  // The container version is printed as 0x followed by at least eight upper-case hexadecimal
  // digits, zero-padded on the left.
  std::snprintf(container, sizeof container, "0x%08X", static_cast<unsigned>(zt_format::kVersion));
  std::string build(kBuildId);
  if (!kBuildType.empty()) build += " (" + std::string(kBuildType) + ")";
  return std::string(program) + " (SelvaneScheduler) " + std::string(kReleaseVersion) +
         "\nbuild: " + build + "\nprotocol: base with extension targets " + targets +
         "\nstore: container version " + container + ", journal format " +
         std::to_string(kJournalFormat) + " (reads " + std::to_string(kPlainJournalFormat) +
         " to " + std::to_string(kJournalFormat) + ")\n";
}

namespace {

bool HoldsOption(const std::vector<std::string>& args, std::string_view option) {
  // With no "--", end is args.end() and the whole list is searched.
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::find(args.begin(), end, option) != end;
}

}  // namespace

bool AsksForVersion(const std::vector<std::string>& args) { return HoldsOption(args, "--version"); }

bool AsksForHelp(const std::vector<std::string>& args) {
  return HoldsOption(args, "--help") || HoldsOption(args, "-h");
}

std::string WrapText(std::string_view text, std::size_t indent, std::size_t width) {
  std::string wrapped;
  std::size_t column = indent;
  std::size_t start = 0;
  while (start < text.size()) {
    // A missing blank (npos) is clamped to the text's end. The last word is then taken whole, and
    // start moves one past the end, which ends the loop.
    const std::size_t blank = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, blank - start);
    start = blank + 1;
    // Leading blanks and runs of blanks give empty words. These are skipped, so each run of blanks
    // becomes one blank or one line break.
    if (word.empty()) continue;
    // A line breaks only if it already holds a word, so an over-long word stands alone instead of
    // producing an empty line. Example: with indent 6 and width 79, at column 75 a 4-letter word
    // needs 75 + 1 + 4 = 80 > 79 and goes to a new line at column 6.
    if (column > indent && column + 1 + word.size() > width) {
      wrapped += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      wrapped += ' ';
      ++column;
    }
    wrapped += word;
    column += word.size();
  }
  return wrapped;
}

}  // namespace selvane
