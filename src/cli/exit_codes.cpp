/*
 * Builds the help text for one program from the shared exit-code table, and lists program names
 * for a set of program bits. Both pick table rows or names by testing bits of the Program enum.
 */
#include "cli/exit_codes.h"

#include <algorithm>
#include <utility>

#include "cli/program_info.h"

namespace selvane::exit_code {

std::string ExitCodesHelp(Program program) {
  // The codes right-aligned, so that the meanings start in one column.
  std::size_t width = 1;
  // The first pass finds the width of the widest code among the rows this program shows. For
  // example, codes 0 to 11 give a width of 2.
  for (const ExitCodeRow& row : kExitCodes) {
    if ((row.programs & program) != 0) width = std::max(width, std::to_string(row.code).size());
  }
  std::string text = "Exit codes:\n";
  for (const ExitCodeRow& row : kExitCodes) {
    if ((row.programs & program) == 0) continue;
    const std::string code = std::to_string(row.code);
    // 2 + width - code.size() blanks right-align each code. With width 2, code 5 gets 3 blanks and
    // code 10 gets 2. The meaning then starts at column 4 + width, and WrapText indents any later
    // lines of the meaning to that same column.
    text += std::string(2 + width - code.size(), ' ') + code + "  " +
            WrapText(row.meaning, 4 + width) + "\n";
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
