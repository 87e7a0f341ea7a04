#pragma once
// The refusal texts that more than one kind of request answers with. Constants only.

#include <string_view>

namespace selvane::request_events {

inline constexpr std::string_view kNoAddRight =
    "Inadequate User Access Rights - Add New Attempt Rejected";
inline constexpr std::string_view kNoUpdateRight =
    "Inadequate User Access Rights - update attempt rejected";
// Between a refusal and the cause that follows it.
inline constexpr std::string_view kParagraph = "\r\n\n";

}  // namespace selvane::request_events
