/*
 * Builds an error text by filling a pattern's %s, %d and %x placeholders, in order, from FormatArg
 * values, then throws it as EZtStructuredStorage.
 */
#include "store/structured_storage_errors.h"

#include <cstdio>

namespace selvane {

std::string FormatArg::Text(char conversion) const {
  // A text argument ignores the conversion letter.
  if (!is_number_) return std::string(text_);
  char buffer[32];
  if (conversion == 'x') {
    // The two's-complement bits of a 32-bit value, upper-case, so that a negative number shows as
    // the bits stored on disk.
    std::snprintf(buffer, sizeof buffer, "%X",
                  static_cast<unsigned>(static_cast<uint32_t>(number_)));
  } else {
    // A number under %s or %d prints in signed decimal.
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(number_));
  }
  return buffer;
}

std::string FormatText(std::string_view pattern, std::initializer_list<FormatArg> args) {
  std::string text;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A '%' that ends the pattern is copied as it is.
    if (c == '%' && i + 1 < pattern.size()) {
      char conversion = pattern[i + 1];
      // An unknown letter, or a placeholder with no argument left, stays literal, so "%q" comes
      // out as "%q".
      if ((conversion == 's' || conversion == 'd' || conversion == 'x') && next != args.end()) {
        text += (next++)->Text(conversion);
        ++i;
        continue;
      }
    }
    text += c;
  }
  return text;
}

void ThrowStorageError(std::string_view pattern, std::initializer_list<FormatArg> args) {
  throw EZtStructuredStorage(FormatText(pattern, args));
}

}  // namespace selvane
