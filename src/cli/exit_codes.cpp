#include "cli/exit_codes.h"

#include <utility>

#include "cli/program_info.h"

namespace selvane::exit_code {

std::string ExitCodesHelp(Program program) {
  std::string text = "Exit codes:\n";
  for (const ExitCodeRow& row : kExitCodes) {
    if ((row.programs & program) == 0) continue;
    text += "  " + std::to_string(row.code) + "  " + WrapText(row.meaning, 5) + "\n";
  }
  return text;
}

std::string ProgramNames(uint8_t programs) {
  static constexpr std::pair<Program, std::string_view> kNames[] = {{kSelvanectl, "selvanectl"},
                                                                    {kSelvaneBts, "selvane-bts"},
                                                                    {kDaemon, "SelvaneSchedSrv"},
                                                                    {kSetup, "selvane-setup"}};
  std::string names;
  for (const auto& [bit, name] : kNames) {
    if ((programs & bit) != 0) names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return names;
}

}  // namespace selvane::exit_code
