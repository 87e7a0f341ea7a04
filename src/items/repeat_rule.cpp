#include "items/repeat_rule.h"

#include <array>

#include "common/text_routines.h"

namespace selvane {
namespace {

constexpr char kFieldEnd = ';';
constexpr std::string_view kTrue = "T";
constexpr std::string_view kFalse = "F";

bool ReadFlag(std::string_view field, bool& value) {
  if (field != kTrue && field != kFalse) return false;
  value = field == kTrue;
  return true;
}

}  // namespace

std::string RepeatRuleText(bool repeat, bool fromBegin, int32_t frequency, int32_t units,
                           const std::string& weekMask, const std::string& monthMask) {
  const auto flag = [](bool value) { return std::string(value ? kTrue : kFalse) + kFieldEnd; };
  return flag(repeat) + flag(fromBegin) + std::to_string(frequency) + kFieldEnd +
         std::to_string(units) + kFieldEnd + weekMask + kFieldEnd + monthMask + kFieldEnd;
}

bool ParseRepeatRule(std::string_view text, RepeatRuleFields& rule) {
  std::array<std::string, 6> fields;
  std::size_t at = 0;
  for (std::string& field : fields) {
    const std::size_t end = text.find(kFieldEnd, at);
    if (end == std::string_view::npos) return false;
    field = text.substr(at, end - at);
    at = end + 1;
  }
  if (at != text.size()) return false;
  RepeatRuleFields read;
  read.units = fields[3];
  read.weekMask = fields[4];
  read.monthMask = fields[5];
  if (!ReadFlag(fields[0], read.repeat) || !ReadFlag(fields[1], read.fromBegin) ||
      !ParseInt32(fields[2], read.frequency)) {
    return false;
  }
  rule = std::move(read);
  return true;
}

}  // namespace selvane
