#pragma once
// The day masks of repeating tasks: the week mask (one decimal byte, Sunday = index 1) and the
// month mask (four decimal bytes, index 0 = the last day of the month). One bit per member,
// most significant first. A text that does not parse leaves the members unchanged.
// Not thread-safe; owned by task records.

#include <array>
#include <cstdint>
#include <memory>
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

// The N day items of a mask. Most tasks repeat on no day, so the items are made only when one
// is reached for change: until then every day reads as clear and committed, and the mask costs
// one pointer. Reading through a const mask never makes them.
template <std::size_t N>
class DayItems {
 public:
  using Items = std::array<TOVNTaskDayMask, N>;

  DayItems() = default;
  DayItems(const DayItems&) = delete;
  DayItems& operator=(const DayItems&) = delete;

  static constexpr std::size_t size() { return N; }
  // Whether the items have been made; while they have not, every day is clear and committed.
  bool Made() const { return items_ != nullptr; }

  const TOVNTaskDayMask& operator[](std::size_t index) const { return View()[index]; }
  TOVNTaskDayMask& operator[](std::size_t index) { return Make()[index]; }
  typename Items::const_iterator begin() const { return View().begin(); }
  typename Items::const_iterator end() const { return View().end(); }
  typename Items::iterator begin() { return Make().begin(); }
  typename Items::iterator end() { return Make().end(); }

 private:
  const Items& View() const {
    static const Items clear;
    return items_ != nullptr ? *items_ : clear;
  }
  Items& Make() {
    if (items_ == nullptr) items_ = std::make_unique<Items>();
    return *items_;
  }

  std::unique_ptr<Items> items_;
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
  DayItems<8> Days;

  // MaskText := text; on a decimal 0..255 sets and commits every day; false otherwise.
  bool SetFromText(std::string_view text);
  void CommitAll();
  // Takes every day back to its committed value.
  void RevertAll();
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
  DayItems<32> Days;

  bool SetFromText(std::string_view text);
  // Commits every day, then MaskText := ValueText.
  void CommitAll();
  // Takes every day back to its committed value, then MaskText := ValueText.
  void RevertAll();
  bool GetDay(int32_t index) const;
  bool SetDay(int32_t index, bool value);
  std::string ValueText() const;
  std::string CommittedText() const;
  bool IsModified() const;
  // "1,15,Last": the set days 1..31 ascending, then "Last" for index 0; empty when none.
  std::string DayList() const;
};

}  // namespace selvane
