#include "common/text_routines.h"

#include <charconv>
#include <cstdlib>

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
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  const std::string head = StripTrailing(folder, kPathSeparator);
  const std::string tail = StripLeading(name, kPathSeparator);
  if (folder.empty()) return std::string(name);
  if (name.empty()) return std::string(folder);
  return head + kPathSeparator + tail;
}

std::string JoinExtension(std::string_view name, std::string_view ext) {
  if (name.empty() || ext.empty()) return {};
  return StripTrailing(name, '.') + "." + StripLeading(ext, '.');
}

std::string EnvironmentText(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : CutText(value);
}

}  // namespace selvane
