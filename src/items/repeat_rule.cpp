/*
 * Writes and reads the six-field text form of a repetition rule, and finds why a repeating rule
 * cannot be followed. RepeatRuleText joins the flags, numbers and mask texts, with a ';' after
 * each field. ParseRepeatRule splits such a text back into fields but checks only the flags and
 * the frequency. RepeatRuleFault judges the numeric units together with the two mask items.
 */
#include "items/repeat_rule.h"

#include <array>

#include "common/text_routines.h"
#include "items/catalogue.h"

namespace selvane {
namespace {

constexpr char kFieldEnd = ';';
constexpr std::string_view kTrue = "T";
constexpr std::string_view kFalse = "F";

// Only the exact texts "T" and "F" pass. Lower case, blanks or an empty field fail, and `value` is
// left untouched on failure.
bool ReadFlag(std::string_view field, bool& value) {
  if (field != kTrue && field != kFalse) return false;
  value = field == kTrue;
  return true;
}

// Whether any of the mask's days first..last is chosen.
template <typename Mask>
bool AnyDay(const Mask& mask, int32_t first, int32_t last) {
  for (int32_t day = first; day <= last; ++day) {
    if (mask.GetDay(day)) return true;
  }
  return false;
}

}  // namespace

std::string RepeatRuleText(const RepeatRule& rule) {
  const auto flag = [](bool value) { return std::string(value ? kTrue : kFalse) + kFieldEnd; };
  return flag(rule.repeat) + flag(rule.fromBegin) + std::to_string(rule.frequency) + kFieldEnd +
         std::to_string(rule.units) + kFieldEnd + rule.weekMask + kFieldEnd + rule.monthMask +
         kFieldEnd;
}

bool ParseRepeatRule(std::string_view text, RepeatRuleFields& rule) {
  std::array<std::string, 6> fields;
  std::size_t at = 0;
  for (std::string& field : fields) {
    // Every field must end with ';', so a text with fewer than six fields, or with no final ';',
    // fails here.
    const std::size_t end = text.find(kFieldEnd, at);
    if (end == std::string_view::npos) return false;
    field = text.substr(at, end - at);
    at = end + 1;
  }
  // Anything after the sixth ';' fails, e.g. "T;T;5;4;0;0,0,0,0;x".
  if (at != text.size()) return false;
  // The fields are filled into a local copy first, so `rule` is left unchanged whenever a check
  // fails.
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

std::string_view RepeatRuleFault(bool repeat, int32_t units, int32_t frequency,
                                 const TOVNTaskWeekMask& week, const TOVNTaskMonthMask& month) {
  if (!repeat) return {};
  // Units kYears through kSeconds form one range that needs only a positive frequency; the masks
  // are not looked at for these units.
  if (units >= repeat_units::kYears && units <= repeat_units::kSeconds) {
    return frequency > 0 ? std::string_view() : "Repeating Frequency Not Specified";
  }
  if (units == repeat_units::kMonthly) {
    // Day 0 is the month's last day.
    return AnyDay(month, 0, 31) ? std::string_view() : "No Day(s) Selected For Monthly Repeat";
  }
  if (units == repeat_units::kWeekly) {
    // Sunday is 1, Saturday 7; index 0 is no day.
    return AnyDay(week, 1, 7) ? std::string_view() : "No Day(s) Selected For Weekly Repeat";
  }
  // Reached for any units value that is outside that range and is neither monthly nor weekly.
  return "No Repeat Unit Selected";
}

}  // namespace selvane
