#pragma once
// Password items: a clear password that can hash itself, and a stored password hash that owns
// a clear-password item to validate and hash what a user types. Not thread-safe.

#include <string>
#include <string_view>

#include "items/config_data.h"

namespace selvane {

// A clear password of 8 to 16 printable characters (blanks allowed), or empty.
class TOVNPassword : public TOVNAscii7StringItem {
 public:
  TOVNPassword();
  // True when `candidate` may be set as a user's password: valid and not empty. The item takes
  // the empty text (a store may hold no password yet), but an empty password would let anyone
  // log on, and no logon may use one.
  bool IsUsable(std::string_view candidate) const;
  // The MD5 digest of Value as 32 upper-case hexadecimal digits.
  std::string HashText() const;
};

// A stored password hash: empty, or exactly 32 upper-case hexadecimal digits.
class TOVNPasswordHash : public TOVNAscii7StringItem {
 public:
  TOVNPasswordHash();
  bool IsValidValue(std::string_view candidate) const override;

  // Validates and hashes clear passwords for this item.
  TOVNPassword Password;
};

// The help for what a person types to set `item`. A hash item's own help speaks of its 32
// hexadecimal digits, but what is typed for it is the clear password, whose help applies.
std::string TypedValueHelp(const TOVNConfigData& item);

}  // namespace selvane
