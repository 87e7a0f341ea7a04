#pragma once
// The result text every record composes for its last operation: "(" + code + ") " + message,
// at most 255 characters.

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
