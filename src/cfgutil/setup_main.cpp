// selvane-setup: the headless quick start for servers, without Qt, in the service package (see
// headless.h). SelvaneSchedCfg --quick-start runs the same code.

#include <iostream>
#include <string>
#include <vector>

#include "cfgutil/headless.h"
#include "cli/exit_codes.h"
#include "cli/program_info.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::vector<std::string> help = {"--help"};
  if (selvane::AsksForVersion(args)) {
    std::cout << selvane::VersionText(selvane::cfgutil::kSetupProgram.name);
    return selvane::exit_code::kSuccess;
  }
  // Without arguments there is nothing to do: the usage says what to give.
  if (args.empty()) {
    selvane::cfgutil::RunHeadless(help, std::cerr, std::cerr, {}, selvane::cfgutil::kSetupProgram);
    return selvane::cfgutil::exit_code::kUsage;
  }
  return selvane::cfgutil::RunHeadless(args, std::cout, std::cerr, {},
                                       selvane::cfgutil::kSetupProgram);
}
