/*
 * Builds the text shown instead of sending when a typed text exceeds the item's MaxLength.
 */
#include "client/field_limits.h"

namespace selvane {

std::string LengthRefusal(const TOVNStringItem& item, std::string_view text,
                          std::string_view message) {
  if (text.size() <= static_cast<std::size_t>(item.MaxLength)) return {};
  return std::string(message) + "\r\n\n" + item.GetHelpText();
}

}  // namespace selvane
