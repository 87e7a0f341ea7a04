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

}  // namespace selvane
