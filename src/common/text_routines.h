#pragma once
// The result rule of the common library (every header in src/common/ follows it): a call that
// can fail says so in its result and never throws. A parse returns bool, false leaving its
// out-parameter as it was (ParseInt32, ParseDurationText, ParseYesNoWord); a call that reads a
// text of a given form gives the empty value it names when the text is not of that form
// (SplitElement, EnvironmentText). The ordered list alone throws a SelvaneError, when its caller
// breaks its contract (an insert into an unordered list, a duplicate key): callers check first,
// so no outcome travels that way.
//
// Fixed-width numbers, padding and stripping, path and extension joining, environment lookup.
// Pure functions on 8-bit texts; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvane {

// The separator between a folder and a name on this machine's file system.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Decimal text of n padded on the left to `width` (never cut).
std::string IntToTextBlankPadded(int32_t width, int64_t n);
std::string IntToTextZeroPadded(int32_t width, int64_t n);

// Pad with `ch` to `width`; a text already as long is returned unchanged.
std::string PadLeft(std::string_view text, char ch, int32_t width);
std::string PadRight(std::string_view text, char ch, int32_t width);

// Remove every leading (trailing) occurrence of `ch`.
std::string StripLeading(std::string_view text, char ch);
std::string StripTrailing(std::string_view text, char ch);
std::string TrimLeadingBlanks(std::string_view text);
std::string TrimTrailingBlanks(std::string_view text);
// Both ends.
std::string TrimBlanks(std::string_view text);
std::string StripLeadingZeros(std::string_view text);

// Every ASCII letter upper-cased.
std::string UpperText(std::string_view text);
// Every ASCII letter lower-cased.
std::string LowerText(std::string_view text);
// True for a non-empty text of only "0" to "9".
bool IsAllDigits(std::string_view text);
// Parses the whole text as a decimal 32-bit integer (an optional leading "-"); false otherwise.
bool ParseInt32(std::string_view text, int32_t& value);

// folder + separator + name, without doubling the separator; either part alone when the other
// is empty. Uses the separator of the machine's file system.
std::string JoinPath(std::string_view folder, std::string_view name);
// name + "." + ext without doubling the dot; empty when either is empty.
std::string JoinExtension(std::string_view name, std::string_view ext);

// The value of an environment variable, at most 255 characters; empty when it is not defined.
std::string EnvironmentText(const std::string& name);

// A duration as the tools take it: a number of seconds ("45"), or numbers each followed by a
// unit d, h, m or s ("90m", "1h30m", "2s"), into `seconds`. False, `seconds` unchanged, when the
// text is not of that form or the total exceeds `max` seconds.
bool ParseDurationText(std::string_view text, int32_t max, int32_t& seconds);
// The shortest such text: "0s", "2s", "1h30m", "2d".
std::string DurationText(int32_t seconds);

inline std::string ChooseText(bool flag, std::string_view a, std::string_view b) {
  return std::string(flag ? a : b);
}

}  // namespace selvane
