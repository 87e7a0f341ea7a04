/*
 * Implements the week and month day masks of repeating tasks on top of DayItems, whose items are
 * made on first change. SetFromText parses text into a 32-entry member array and then sets and
 * commits the days. SetDay changes a single day. ValueText and CommittedText rebuild the bytes
 * from the days, with member i of each byte at bit 128 >> i. The helper templates keep unmade days
 * reading as clear and committed, so clearing, committing or reverting them never makes the items.
 */
#include "items/day_masks.h"

#include "common/text_routines.h"
#include "items/help_texts.h"

namespace selvane {
namespace {

// Index 0 has no name. DayList starts at 1, so it never prints index 0.
constexpr std::array<const char*, 8> kWeekDayNames = {"",    "Sun", "Mon", "Tue",
                                                      "Wed", "Thu", "Fri", "Sat"};

// A decimal number 0..255, else -1.
int32_t ParseByte(std::string_view text) {
  // -1 signals failure and cannot collide with a valid byte 0..255.
  int32_t value = 0;
  if (!ParseInt32(text, value) || value < 0 || value > 255) return -1;
  return value;
}

template <std::size_t N>
std::array<bool, 32> Values(const DayItems<N>& days, bool committed) {
  // Entries from N up to 31 stay false, so the week mask fills only the first 8. A const DayItems
  // reads through View and never makes the items.
  std::array<bool, 32> values{};
  for (std::size_t i = 0; i < N; ++i)
    values[i] = committed ? days[i].CommittedValue : days[i].Value;
  return values;
}

// Day i is bit 128 >> i, so index 0 is 128 and index 7 is 1. For example, days 2 and 6 give 32 | 2
// = 34.
int32_t WeekByte(const DayItems<8>& days, bool committed) {
  int32_t value = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (committed ? days[i].CommittedValue : days[i].Value) value |= 128 >> i;
  }
  return value;
}

template <std::size_t N>
bool AnyModified(const DayItems<N>& days) {
  // Iterating a const mask reads the static clear items when unmade, so an unmade mask is never
  // modified.
  for (const auto& day : days) {
    if (day.IsModified()) return true;
  }
  return false;
}

// Sets and commits every day to its member of `members`; all clear on unmade items changes
// nothing, so they stay unmade.
template <std::size_t N>
void SetAndCommit(DayItems<N>& days, const std::array<bool, 32>& members) {
  bool any = false;
  for (std::size_t i = 0; i < N; ++i) any = any || members[i];
  // An all-clear mask on unmade items returns here, so the items are not made just to store zeros.
  if (!any && !days.Made()) return;
  for (std::size_t i = 0; i < N; ++i) {
    // The non-const operator[] makes the items on first use.
    days[i].Value = members[i];
    days[i].Commit();
  }
}

template <std::size_t N>
void CommitDays(DayItems<N>& days) {
  if (!days.Made()) return;  // clear and committed
  for (auto& day : days) day.Commit();
}

template <std::size_t N>
void RevertDays(DayItems<N>& days) {
  if (!days.Made()) return;  // clear and committed
  for (auto& day : days) day.Revert();
}

template <std::size_t N>
bool SetDayOf(DayItems<N>& days, int32_t index, bool value) {
  // An out-of-range index returns false, and nothing is made.
  if (index < 0 || index >= static_cast<int32_t>(N)) return false;
  // Clearing an unmade day is skipped, because it already reads clear. The call still returns
  // true.
  if (value || days.Made()) days[static_cast<std::size_t>(index)].Value = value;
  return true;
}

}  // namespace

constexpr ItemInfo kTaskDayMaskInfo{"\"Repeat On Day\" Mask Item", help_text::TOVNTaskDayMask};
TOVNTaskDayMask::TOVNTaskDayMask() : TOVNBooleanItem(kTaskDayMaskInfo) {}

bool ParseFourByteMask(std::string_view text, std::array<bool, 32>& members) {
  std::array<int32_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  // The loop runs one step past the end so the last number is taken when i equals text.size(). For
  // "0,0,0,1", member 31 is bit 128 >> 7 of the fourth number and so is set.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',') continue;
    // count reaches 3 only after three numbers have been read, so a comma at that point is a
    // fourth one.
    if (i < text.size() && count == 3) return false;  // a fourth ","
    if (i == text.size() && count != 3) return false;
    const int32_t value = ParseByte(text.substr(start, i - start));
    if (value < 0) return false;
    numbers[count++] = value;
    start = i + 1;
  }
  // members is written only after all four numbers have parsed, so any failure leaves it as passed
  // in.
  for (std::size_t p = 0; p < members.size(); ++p) {
    members[p] = (numbers[p / 8] & (128 >> (p % 8))) != 0;
  }
  return true;
}

// Inverse of ParseFourByteMask. All clear gives "0,0,0,0", and member 0 alone gives "128,0,0,0".
std::string FourByteMaskText(const std::array<bool, 32>& members) {
  std::string text;
  for (std::size_t k = 0; k < 4; ++k) {
    int32_t value = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      if (members[k * 8 + j]) value |= 128 >> j;
    }
    if (k > 0) text += ',';
    text += std::to_string(value);
  }
  return text;
}

bool TOVNTaskWeekMask::SetFromText(std::string_view text) {
  // MaskText takes the text before parsing, so it holds even a rejected text while the days stay
  // unchanged.
  MaskText = text;
  const int32_t value = ParseByte(text);
  if (value < 0) return false;
  std::array<bool, 32> members{};
  // Only members 0..7 can be set, and each comes from its bit of the single byte.
  for (std::size_t i = 0; i < Days.size(); ++i) members[i] = (value & (128 >> i)) != 0;
  SetAndCommit(Days, members);
  return true;
}

void TOVNTaskWeekMask::CommitAll() { CommitDays(Days); }

void TOVNTaskWeekMask::RevertAll() { RevertDays(Days); }

bool TOVNTaskWeekMask::GetDay(int32_t index) const {
  // Out-of-range indexes and unmade days read false, and a const call never makes the items.
  return index >= 0 && index < 8 && Days[static_cast<std::size_t>(index)].Value;
}

bool TOVNTaskWeekMask::SetDay(int32_t index, bool value) { return SetDayOf(Days, index, value); }

// Built from the current values. CommittedText uses the committed values, so the two differ
// exactly when IsModified is true.
std::string TOVNTaskWeekMask::ValueText() const { return std::to_string(WeekByte(Days, false)); }

std::string TOVNTaskWeekMask::CommittedText() const { return std::to_string(WeekByte(Days, true)); }

bool TOVNTaskWeekMask::IsModified() const { return AnyModified(Days); }

std::string TOVNTaskWeekMask::DayList() const {
  std::string list;
  // Starts at 1 because index 0 has no name.
  for (std::size_t i = 1; i < Days.size(); ++i) {
    if (!Days[i].Value) continue;
    if (!list.empty()) list += ',';
    list += kWeekDayNames[i];
  }
  return list;
}

bool TOVNTaskMonthMask::SetFromText(std::string_view text) {
  MaskText = text;
  std::array<bool, 32> members{};
  if (!ParseFourByteMask(text, members)) return false;
  SetAndCommit(Days, members);
  return true;
}

void TOVNTaskMonthMask::CommitAll() {
  CommitDays(Days);
  // Rewrites MaskText in the canonical four-byte form, so "128,0,0,0" replaces whatever text was
  // last set. The week mask's CommitAll leaves MaskText alone.
  MaskText = ValueText();
}

void TOVNTaskMonthMask::RevertAll() {
  RevertDays(Days);
  // After the revert, MaskText matches the committed days again.
  MaskText = ValueText();
}

bool TOVNTaskMonthMask::GetDay(int32_t index) const {
  return index >= 0 && index < 32 && Days[static_cast<std::size_t>(index)].Value;
}

bool TOVNTaskMonthMask::SetDay(int32_t index, bool value) { return SetDayOf(Days, index, value); }

std::string TOVNTaskMonthMask::ValueText() const { return FourByteMaskText(Values(Days, false)); }

std::string TOVNTaskMonthMask::CommittedText() const {
  return FourByteMaskText(Values(Days, true));
}

bool TOVNTaskMonthMask::IsModified() const { return AnyModified(Days); }

std::string TOVNTaskMonthMask::DayList() const {
  std::string list;
  for (std::size_t i = 1; i < Days.size(); ++i) {
    if (!Days[i].Value) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(i);
  }
  // Index 0 comes last whatever its position. Days 1, 15 and 0 give "1,15,Last", and 0 alone gives
  // "Last".
  if (Days[0].Value) list += list.empty() ? "Last" : ",Last";
  return list;
}

}  // namespace selvane
