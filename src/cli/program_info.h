#pragma once
// What every command-line program says of itself: the --version text (the release, the build,
// the protocol and the store formats it speaks) and its exit codes (exit_codes.h). Nothing here
// fails or throws.

#include <string>
#include <string_view>
#include <vector>

namespace selvane {

// The --version text of `program`, for example
//   selvanectl (SelvaneScheduler) 0.1
//   build: 1282b0e4c1d2 (RelWithDebInfo)
//   protocol: base with extension targets 15, 17, 18, 19, 26, 33, 50, 51
//   store: container version 0x01000200, journal format 2 (reads 1 and 2)
std::string VersionText(std::string_view program);

// Whether `args` (without the program name) hold "--version", or "--help" or "-h", before any
// "--".
bool AsksForVersion(const std::vector<std::string>& args);
bool AsksForHelp(const std::vector<std::string>& args);

// `text`, which starts at column `indent`, broken at blanks into lines of at most `width`
// characters, each line after the first starting with `indent` blanks; a word longer than a line
// stands alone.
std::string WrapText(std::string_view text, std::size_t indent, std::size_t width = 79);

}  // namespace selvane
