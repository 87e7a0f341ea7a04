/*
 * Turns a request's outcome into an exit code. For every failure it prints "program: what: (code)
 * text" on standard error.
 */
#include "tools/request_outcome.h"

#include <iostream>

#include "cli/exit_codes.h"
#include "protocol/protocol_texts.h"

namespace selvane {

int RequestExitCode(std::string_view program, std::string_view what, bool ok,
                    const TRequestResult& result) {
  int code = exit_code::kSuccess;
  if (!ok) {
    code = result.Code == TRequestResult::kClientFailure           ? exit_code::kNoAnswer
           : result.Text.view() == protocol::text::kChangeNotSaved ? exit_code::kNotSaved
                                                                   : exit_code::kRefused;
  } else if (result.Code != 0 && result.Code != 200) {
    // A request that returned true can still carry a status other than 0 or 200, and that counts
    // as rejected.
    code = exit_code::kRejected;
  }
  if (code != exit_code::kSuccess) {
    std::cerr << program << ": " << what << ": (" << result.Code << ") " << result.Text.str()
              << "\n";
  }
  return code;
}

}  // namespace selvane
