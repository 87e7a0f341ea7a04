#pragma once
// What the request handler's events and refusals share: the log categories and severity codes
// it writes, and the texts that more than one kind of request answers with. Constants only.

#include <cstdint>
#include <string_view>

namespace selvane::request_events {

inline constexpr int32_t kCategorySecurity = 1;
inline constexpr int32_t kCategoryExceptions = 2;
inline constexpr int32_t kCategoryCoreAudit = 3;
inline constexpr int32_t kCategoryUserAudit = 4;
inline constexpr int32_t kCategoryTaskAudit = 5;
inline constexpr int32_t kCategoryHttpTrace = 7;

inline constexpr int32_t kSeveritySuccess = 10;
inline constexpr int32_t kSeverityNotice = 11;
inline constexpr int32_t kSeverityFailure = 19;

inline constexpr std::string_view kNoAddRight =
    "Inadequate User Access Rights - Add New Attempt Rejected";
inline constexpr std::string_view kNoUpdateRight =
    "Inadequate User Access Rights - update attempt rejected";
// Between a refusal and the cause that follows it.
inline constexpr std::string_view kParagraph = "\r\n\n";

}  // namespace selvane::request_events
