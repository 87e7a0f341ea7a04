#pragma once
// The headless quick start, for servers and scripts without a display:
//   SelvaneSchedCfg --quick-start --user NAME --password-file FILE [--task-folder DIR] [--port N]
//   selvane-setup [--quick-start] --user NAME --password-file FILE [...]
// It builds or completes the store as the window's quick start would, under the same lock
// files, prints what it did and returns the exit code. The password is read from FILE ("-":
// standard input), never from the command line. No Qt: the server package's selvane-setup runs
// it without the windows programs.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_codes.h"

namespace selvane::cfgutil {

// The program's rows of the exit code table (cli/exit_codes.h).
namespace exit_code {
inline constexpr int kSuccess = selvane::exit_code::kSuccess;
inline constexpr int kFailure = selvane::exit_code::kFailure;
inline constexpr int kUsage = selvane::exit_code::kUsage;
}  // namespace exit_code

// The program the quick start runs in: its name in messages, and whether the command
// "--quick-start" may be left out (the program does nothing else).
struct HeadlessProgram {
  std::string_view name;
  bool quickStartImplied = false;
};
inline constexpr HeadlessProgram kConfigUtilityProgram{"SelvaneSchedCfg", false};
inline constexpr HeadlessProgram kSetupProgram{"selvane-setup", true};

// Whether the program's arguments (without the program name) ask for the headless mode.
bool IsHeadlessCommand(const std::vector<std::string>& args);

// Runs the command; messages go to `out`, errors to `err`. An empty `dataFolder` means the
// platform's data folder. On failure nothing of the configuration is changed, and a store that
// this run created is removed again.
int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& dataFolder = {},
                const HeadlessProgram& program = kConfigUtilityProgram);

}  // namespace selvane::cfgutil
