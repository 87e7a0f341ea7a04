/*
 * Defines two password items, both with EmptyAllowed set. One is a plain password of 8 to 16
 * characters whose hash is its MD5 hex text. The other is a stored hash of exactly 32 uppercase
 * hex digits.
 */
#include "items/password.h"

#include "crypto/md5_text.h"
#include "items/help_texts.h"

namespace selvane {

constexpr ItemInfo kPasswordInfo{"Password", help_text::TOVNPassword};
TOVNPassword::TOVNPassword() : TOVNAscii7StringItem(kPasswordInfo) {
  MinLength = 8;
  MaxLength = 16;
  EmptyAllowed = true;
}

bool TOVNPassword::IsUsable(std::string_view candidate) const {
  // Even with EmptyAllowed set, an empty candidate is never usable here.
  return !candidate.empty() && IsValidValue(candidate);
}

std::string TOVNPassword::HashText() const { return Md5HexText(Value.view()); }

constexpr ItemInfo kPasswordHashInfo{"Password", help_text::TOVNPasswordHash, "User Rights", 203};
TOVNPasswordHash::TOVNPasswordHash() : TOVNAscii7StringItem(kPasswordHashInfo) {
  MinLength = 32;
  MaxLength = 32;
  EmptyAllowed = true;
}

bool TOVNPasswordHash::IsValidValue(std::string_view candidate) const {
  if (candidate.empty()) return EmptyAllowed;
  const auto length = static_cast<int64_t>(candidate.size());
  if (length < MinLength || length > MaxLength) return false;
  for (char c : candidate) {
    // Lowercase hex digits are refused.
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string TypedValueHelp(const TOVNConfigData& item) {
  const auto* hash = dynamic_cast<const TOVNPasswordHash*>(&item);
  // A hash item shows the help of its Password member instead of its own.
  return hash != nullptr ? hash->Password.GetHelpText() : item.GetHelpText();
}

}  // namespace selvane
