#pragma once
// The text form of a task's whole repetition rule, as update requests carry it and the
// command-line tools take it: "T;T;5;4;0;0,0,0,0;" (repeats, counted from the original trigger,
// frequency, units, week mask text, month mask text), each field ended by ";"; and the one check
// of whether a rule can be followed at all, which every program that takes a rule applies.

#include <cstdint>
#include <string>
#include <string_view>

#include "items/catalogue.h"
#include "items/day_masks.h"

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

// A whole repetition rule, its units read as a number. Intentionally copyable.
struct RepeatRule {
  bool repeat = false;
  bool fromBegin = true;
  int32_t frequency = 0;
  int32_t units = repeat_units::kNone;
  std::string weekMask = "0";
  std::string monthMask = "0,0,0,0";
  friend bool operator==(const RepeatRule&, const RepeatRule&) = default;
};

std::string RepeatRuleText(const RepeatRule& rule);

// Splits a rule text: exactly six fields, each ended by ";", the two flags "T" or "F" and the
// frequency a number. The units and the masks are left for the caller to read. False when the
// text is not of that form.
bool ParseRepeatRule(std::string_view text, RepeatRuleFields& rule);

// Why a repeating rule cannot be followed; empty when it can, or when it does not repeat.
// "No Repeat Unit Selected" for units None (or no known unit), "Repeating Frequency Not
// Specified" for Years to Seconds with no frequency above 0, "No Day(s) Selected For Monthly
// Repeat" or "No Day(s) Selected For Weekly Repeat" when the mask the units use has no day. Such
// a rule would bring its next task round at once, or never move on, so it is refused wherever a
// rule is set and ends its chain where one is found stored.
std::string_view RepeatRuleFault(bool repeat, int32_t units, int32_t frequency,
                                 const TOVNTaskWeekMask& week, const TOVNTaskMonthMask& month);

}  // namespace selvane
