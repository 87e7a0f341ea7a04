/*
 * Text helpers: padding, stripping, case changes, digit checks, integer parsing, path and
 * extension joining, environment lookup, and reading and writing durations such as 1h30m. Padding
 * and trimming are built on PadLeft, StripLeading and StripTrailing; ParseDurationText wraps
 * DurationSeconds, and DurationText writes the form it reads. The parsers report failure by
 * returning false and leave their output unchanged.
 */
#include "common/text_routines.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <utility>

#include "common/short_text.h"

namespace selvane {
namespace {

std::string PadNumber(int32_t width, int64_t n, char ch) {
  return PadLeft(std::to_string(n), ch, width);
}

}  // namespace

std::string IntToTextBlankPadded(int32_t width, int64_t n) { return PadNumber(width, n, ' '); }

std::string IntToTextZeroPadded(int32_t width, int64_t n) { return PadNumber(width, n, '0'); }

std::string PadLeft(std::string_view text, char ch, int32_t width) {
  const auto size = static_cast<int32_t>(text.size());
  // A text as wide as width or wider, or any width of zero or below, comes back whole and is never
  // cut.
  if (size >= width) return std::string(text);
  return std::string(static_cast<std::size_t>(width - size), ch) + std::string(text);
}

std::string PadRight(std::string_view text, char ch, int32_t width) {
  const auto size = static_cast<int32_t>(text.size());
  if (size >= width) return std::string(text);
  return std::string(text) + std::string(static_cast<std::size_t>(width - size), ch);
}

std::string StripLeading(std::string_view text, char ch) {
  const auto first = text.find_first_not_of(ch);
  // An empty text, or one made only of ch, gives the empty text.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string StripTrailing(std::string_view text, char ch) {
  const auto last = text.find_last_not_of(ch);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string TrimLeadingBlanks(std::string_view text) { return StripLeading(text, ' '); }

std::string TrimTrailingBlanks(std::string_view text) { return StripTrailing(text, ' '); }

std::string TrimBlanks(std::string_view text) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

std::string StripLeadingZeros(std::string_view text) { return StripLeading(text, '0'); }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Only ASCII letters change; every other byte, including non-ASCII ones, stays as it is.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsAllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool ParseInt32(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  int32_t parsed = 0;
  // from_chars takes a leading minus but no plus or blanks, and a value outside int32 gives an
  // error, so "-12" parses while "+12" and "12 " do not.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  const std::string head = StripTrailing(folder, kPathSeparator);
  const std::string tail = StripLeading(name, kPathSeparator);
  // Given both parts, exactly one separator joins them, however many each had at the join; an
  // empty part gives back the other part unchanged.
  if (folder.empty()) return std::string(name);
  if (name.empty()) return std::string(folder);
  return head + kPathSeparator + tail;
}

std::string JoinExtension(std::string_view name, std::string_view ext) {
  // Dots at the join collapse to one: "file." and ".txt" give "file.txt".
  if (name.empty() || ext.empty()) return {};
  return StripTrailing(name, '.') + "." + StripLeading(ext, '.');
}

std::string EnvironmentText(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A value longer than 255 bytes comes back cut by CutText.
  return value == nullptr ? std::string() : CutText(value);
}

namespace {

// The seconds of a duration text, or nothing (see ParseDurationText).
std::optional<int32_t> DurationSeconds(std::string_view text, int32_t max) {
  // Texts over 32 characters are refused before any number is read.
  if (text.empty() || text.size() > 32) return std::nullopt;
  int64_t total = 0;
  // A bare number is seconds.
  if (text.find_first_not_of("0123456789") == std::string_view::npos) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), total);
    if (error != std::errc() || total > max) return std::nullopt;
    return static_cast<int32_t>(total);
  }
  while (!text.empty()) {
    const auto unitAt = text.find_first_not_of("0123456789");
    // Each step needs digits followed by a unit letter, so a leading letter or trailing digits
    // without a unit, as in "1h30", fail.
    if (unitAt == 0 || unitAt == std::string_view::npos) return std::nullopt;
    int64_t amount = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + unitAt, amount);
    if (error != std::errc() || amount > max) return std::nullopt;
    int64_t unit = 0;
    switch (text[unitAt]) {
      case 'd':
        unit = 86400;
        break;
      case 'h':
        unit = 3600;
        break;
      case 'm':
        unit = 60;
        break;
      case 's':
        unit = 1;
        break;
      default:
        return std::nullopt;
    }
    total += amount * unit;
    // The total is checked after each unit: "1h30m" reaches 3600 then 5400, and fails at the first
    // step beyond max; int64 keeps the product from overflowing.
    if (total > max) return std::nullopt;
    text.remove_prefix(unitAt + 1);
  }
  return static_cast<int32_t>(total);
}

}  // namespace

bool ParseDurationText(std::string_view text, int32_t max, int32_t& seconds) {
  const std::optional<int32_t> read = DurationSeconds(text, max);
  // seconds is written only when the text reads.
  if (read) seconds = *read;
  return read.has_value();
}

std::string DurationText(int32_t seconds) {
  // Zero and negative counts both give "0s".
  if (seconds <= 0) return "0s";
  std::string text;
  constexpr std::pair<int32_t, char> kUnits[] = {{86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}};
  // Units with a zero count are left out: 3725 gives "1h2m5s", and 86400 gives just "1d".
  for (const auto& [size, name] : kUnits) {
    if (seconds >= size) {
      text += std::to_string(seconds / size) + name;
      seconds %= size;
    }
  }
  return text;
}

}  // namespace selvane
