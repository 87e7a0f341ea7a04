#pragma once
// The text form of a task's whole repetition rule, as update requests carry it and the
// command-line tools take it: "T;T;5;4;0;0,0,0,0;" (repeats, counted from the original trigger,
// frequency, units, week mask text, month mask text), each field ended by ";".

#include <cstdint>
#include <string>
#include <string_view>

namespace selvane {

// The six fields of a rule text. Intentionally copyable.
struct RepeatRuleFields {
  bool repeat = false;
  bool fromBegin = false;
  int32_t frequency = 0;
  std::string units;  // as written: a number, or a unit's name where the reader allows it
  std::string weekMask;
  std::string monthMask;
  friend bool operator==(const RepeatRuleFields&, const RepeatRuleFields&) = default;
};

std::string RepeatRuleText(bool repeat, bool fromBegin, int32_t frequency, int32_t units,
                           const std::string& weekMask, const std::string& monthMask);

// Splits a rule text: exactly six fields, each ended by ";", the two flags "T" or "F" and the
// frequency a number. The units and the masks are left for the caller to read. False when the
// text is not of that form.
bool ParseRepeatRule(std::string_view text, RepeatRuleFields& rule);

}  // namespace selvane
