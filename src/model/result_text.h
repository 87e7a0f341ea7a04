#pragma once
// How the records report failure. Every record (task, queue, queue manager, access rights, and
// the store's backup manager) returns false from an operation that fails and keeps the result
// code and text of its last operation (SetResult); a refused value or a bad document is never
// thrown through the caller. The result text is "(" + code + ") " + message, at most 255
// characters.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/short_text.h"

namespace selvane {

inline constexpr std::string_view kOperationSuccessful = "Operation Successful";
inline constexpr std::string_view kUndefinedErrorCondition = "Undefined Error Condition";

inline std::string ComposeResultText(int32_t code, std::string_view message) {
  return CutText("(" + std::to_string(code) + ") " + std::string(message));
}

}  // namespace selvane
