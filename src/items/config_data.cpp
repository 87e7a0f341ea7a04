/*
 * Builds help texts from templates and holds the value checks and stored-text readers of the item
 * kinds. GetHelpText passes the item's HelpLimits into ComposeHelpText, so the numbers in a help
 * text follow whatever limits the item holds when it is asked. Text kinds check length and
 * characters. Path kinds add a file-existence test, and folder kinds test for an absolute path
 * that exists. Integer kinds check a range with an optional zero, which date, time and set kinds
 * narrow further. ReadStoredText changes only Value, so an owner commits separately.
 */
#include "items/config_data.h"

#include <filesystem>
#include <system_error>

#include "common/date_routines.h"
#include "common/text_routines.h"

namespace selvane {
namespace {

// The marks are multi-byte characters matched byte for byte with starts_with, so a template only
// expands them when it is encoded the same way as these literals.
constexpr std::string_view kParagraphMark = "¶";
constexpr std::string_view kLineMark = "↵";
constexpr std::string_view kMinField = "{Min}";
constexpr std::string_view kMaxField = "{Max}";

// Controls and every byte above 0x7F fail. The blank 0x20 passes only when spacesAllowed.
bool IsPrintable7Bit(unsigned char c, bool spacesAllowed) {
  return (c >= 0x21 && c <= 0x7F) || (c == ' ' && spacesAllowed);
}

// Uses the error_code overload, so a missing path or an unreadable status gives false instead of
// throwing. Status follows symbolic links. A folder never satisfies the file test, and a file
// never satisfies the folder test.
bool Exists(std::string_view path, bool folder) {
  std::error_code error;
  const auto status = std::filesystem::status(std::filesystem::path(path), error);
  if (error) return false;
  return folder ? std::filesystem::is_directory(status) : std::filesystem::is_regular_file(status);
}

}  // namespace

// At each position the four marks are tried in turn, and a byte that starts none of them is
// copied. For example, "A¶{Min}-{Max}" with 1 and 9 gives "A\r\n\n1-9". A partial field such as
// "{Mi" is copied literally.
std::string ComposeHelpText(std::string_view help, int64_t min, int64_t max) {
  std::string text;
  text.reserve(help.size() + 16);
  std::size_t i = 0;
  while (i < help.size()) {
    const std::string_view rest = help.substr(i);
    if (rest.starts_with(kParagraphMark)) {
      text += "\r\n\n";
      i += kParagraphMark.size();
    } else if (rest.starts_with(kLineMark)) {
      text += "\r\n";
      i += kLineMark.size();
    } else if (rest.starts_with(kMinField)) {
      text += std::to_string(min);
      i += kMinField.size();
    } else if (rest.starts_with(kMaxField)) {
      text += std::to_string(max);
      i += kMaxField.size();
    } else {
      text += help[i++];
    }
  }
  return text;
}

std::string TOVNConfigData::GetHelpText() const {
  // HelpLimits is virtual: string kinds give MinLength and MaxLength, integer kinds give MinValue
  // and MaxValue, and any other kind gives 0 and 0.
  const auto [min, max] = HelpLimits();
  return ComposeHelpText(info_->help, min, max);
}

std::string TOVNConfigData::GetCaption() const { return std::string(info_->caption); }

// Any text is taken, with no check. The caller asks IsValid afterwards.
bool TOVNStringItem::ReadStoredText(std::string_view text) {
  Value = text;
  return true;
}

bool TOVNAscii7StringItem::IsValidValue(std::string_view candidate) const {
  // The empty case is settled by EmptyAllowed before any trimming.
  if (candidate.empty()) return EmptyAllowed;
  // Trimming affects only the check, never Value. A candidate of only blanks trims to length 0 and
  // is then judged by MinLength, not by EmptyAllowed.
  const std::string copy = TrimBeforeCheck ? TrimBlanks(candidate) : std::string(candidate);
  const auto length = static_cast<int64_t>(copy.size());
  // Lengths are byte counts. Widening to int64_t keeps the comparison signed.
  if (length < MinLength || length > MaxLength) return false;
  for (char c : copy) {
    if (!IsPrintable7Bit(static_cast<unsigned char>(c), SpacesAllowed)) return false;
  }
  return true;
}

TOVNPathNameItem::TOVNPathNameItem(const ItemInfo& info) : TOVNAscii7StringItem(info) {
  // A path item refuses an empty value unless a subclass sets EmptyAllowed again.
  EmptyAllowed = false;
}

bool TOVNPathNameItem::IsValidValue(std::string_view candidate) const {
  if (!TOVNAscii7StringItem::IsValidValue(candidate)) return false;
  if (!MustExist) return true;
  if (candidate.empty()) return EmptyAllowed;
  // The untrimmed candidate is tested, and a relative path is resolved from the current working
  // directory.
  return Exists(candidate, false);
}

bool TOVNFolderNameItem::IsValidValue(std::string_view candidate) const {
  if (candidate.empty()) return EmptyAllowed;
  // A relative folder would be found from whatever folder the program happens to run in.
  return std::filesystem::path(candidate).is_absolute() && Exists(candidate, true);
}

bool TOVNBooleanItem::ReadStoredText(std::string_view text) {
  Value = TrueText() == text;
  return true;
}

// Zero is an exception outside the range. With MinValue 1, MaxValue 100 and ZeroAllowed, 0 passes
// but -1 does not.
bool TOVNIntegerItem::IsValidValue(int32_t candidate) const {
  if (candidate >= MinValue && candidate <= MaxValue) return true;
  return candidate == 0 && ZeroAllowed;
}

// Succeeds only when ParseInt32 does. The range is not checked here.
bool TOVNIntegerItem::ReadStoredText(std::string_view text) { return ParseInt32(text, Value); }

bool TOVNLongDateItem::IsValidValue(int32_t candidate) const {
  if (!TOVNIntegerItem::IsValidValue(candidate)) return false;
  if (candidate == 0) return true;
  return IsValidPackedDate(candidate, DateYear(MinValue), DateYear(MaxValue));
}

bool TOVNLongTimeItem::IsValidValue(int32_t candidate) const {
  if (!TOVNIntegerItem::IsValidValue(candidate)) return false;
  // Only the hour, minute and second parts are checked. Any other part is bounded only by the
  // integer range.
  return TimeHours(candidate) <= 23 && TimeMinutes(candidate) < 60 && TimeSeconds(candidate) < 60;
}

TOVNIntegerSetItem::TOVNIntegerSetItem(const ItemInfo& info) : TOVNIntegerItem(info) {
  MinValue = 0;
  // With no members MaxValue becomes -1, so the range 0..-1 admits no index.
  MaxValue = static_cast<int32_t>(info.members.size()) - 1;
}

std::string TOVNIntegerSetItem::GetValueName() const {
  return IsValid() ? GetMemberName(Value) : std::string();
}

std::string TOVNIntegerSetItem::GetMemberName(int32_t index) const {
  const std::span<const std::string_view> members = Members();
  // IsValidValue is virtual, so the bounds are checked again here. An override that widens the
  // range still cannot index past the members.
  if (!IsValidValue(index) || index < 0 || index >= static_cast<int32_t>(members.size())) {
    return {};
  }
  return std::string(members[static_cast<std::size_t>(index)]);
}

int32_t TOVNIntegerSetItem::FindMember(std::string_view name) const {
  const std::span<const std::string_view> members = Members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The first exact, case-sensitive match wins when a name appears twice.
    if (members[i] == name) return static_cast<int32_t>(i);
  }
  return -1;
}

bool TOVNIntegerSetItem::ReadStoredText(std::string_view text) {
  const int32_t index = FindMember(text);
  // An unknown name returns false and leaves Value as it was.
  if (index < 0) return false;
  Value = index;
  return true;
}

}  // namespace selvane
