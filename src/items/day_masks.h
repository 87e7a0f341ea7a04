#pragma once
// The day masks of repeating tasks: the week mask (one decimal byte, Sunday = index 1) and the
// month mask (four decimal bytes, index 0 = the last day of the month). One bit per member,
// most significant first. A text that does not parse leaves the members unchanged.
// Not thread-safe; owned by task records.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/short_text.h"
#include "items/config_data.h"

namespace selvane {

// One member of a day mask.
class TOVNTaskDayMask : public TOVNBooleanItem {
 public:
  TOVNTaskDayMask();
};

// Parses "b1,b2,b3,b4" (four decimal numbers 0..255, no blanks) into 32 members, member p being
// bit 128 >> (p mod 8) of number p / 8 + 1. False on any other text.
bool ParseFourByteMask(std::string_view text, std::array<bool, 32>& members);
std::string FourByteMaskText(const std::array<bool, 32>& members);

class TOVNTaskWeekMask {
 public:
  TOVNTaskWeekMask() = default;
  TOVNTaskWeekMask(const TOVNTaskWeekMask&) = delete;
  TOVNTaskWeekMask& operator=(const TOVNTaskWeekMask&) = delete;

  ShortText MaskText;
  std::array<TOVNTaskDayMask, 8> Days;

  // MaskText := text; on a decimal 0..255 sets and commits every day; false otherwise.
  bool SetFromText(std::string_view text);
  void CommitAll();
  bool GetDay(int32_t index) const;
  bool SetDay(int32_t index, bool value);
  std::string ValueText() const;
  std::string CommittedText() const;
  bool IsModified() const;
  // "Sun,Mon,..." of the set days 1..7; empty when none.
  std::string DayList() const;
};

class TOVNTaskMonthMask {
 public:
  TOVNTaskMonthMask() = default;
  TOVNTaskMonthMask(const TOVNTaskMonthMask&) = delete;
  TOVNTaskMonthMask& operator=(const TOVNTaskMonthMask&) = delete;

  ShortText MaskText;
  std::array<TOVNTaskDayMask, 32> Days;

  bool SetFromText(std::string_view text);
  // Commits every day, then MaskText := ValueText.
  void CommitAll();
  bool GetDay(int32_t index) const;
  bool SetDay(int32_t index, bool value);
  std::string ValueText() const;
  std::string CommittedText() const;
  bool IsModified() const;
  // "1,15,Last": the set days 1..31 ascending, then "Last" for index 0; empty when none.
  std::string DayList() const;
};

}  // namespace selvane
