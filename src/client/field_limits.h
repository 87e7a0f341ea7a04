#pragma once
// Texts a user types for configuration items are checked against the item's longest length
// before a request carries them: the service cannot take a longer text, and would see only a
// broken block. Every program that builds requests from typed texts uses this.

#include <string>
#include <string_view>

#include "items/config_data.h"

namespace selvane {

// Empty when `text` is no longer than `item` allows; otherwise `message`, a paragraph break and
// the item's help text, to be shown instead of sending.
std::string LengthRefusal(const TOVNStringItem& item, std::string_view text,
                          std::string_view message);

}  // namespace selvane
