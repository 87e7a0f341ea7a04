#pragma once
// The headless quick start, for servers and scripts without a display:
//   SelvaneSchedCfg --quick-start --user NAME --password-file FILE [--task-folder DIR] [--port N]
// It builds or completes the store as the window's quick start would, under the same lock
// files, prints what it did and returns the exit code. The password is read from FILE ("-":
// standard input), never from the command line. No Qt.

#include <iosfwd>
#include <string>
#include <vector>

namespace selvane::cfgutil {

namespace exit_code {
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;
}  // namespace exit_code

// Whether the program's arguments (without the program name) ask for the headless mode.
bool IsHeadlessCommand(const std::vector<std::string>& args);

// Runs the command; messages go to `out`, errors to `err`. An empty `dataFolder` means the
// platform's data folder. On failure nothing of the configuration is changed, and a store that
// this run created is removed again.
int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& dataFolder = {});

}  // namespace selvane::cfgutil
