/*
 * Fills buffers and hexadecimal texts from the kernel's getrandom source; RandomHexText draws one
 * byte per two digits and spells each byte's high nibble before its low one.
 */
#include "platform/random_text.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace selvane {

bool FillRandomBytes(std::span<uint8_t> bytes, std::error_code& error) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    // An interrupted call is retried, and a short read loops for the remaining bytes.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A zero return sets no errno, so it reports EIO.
      error.assign(got < 0 ? errno : EIO, std::system_category());
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  error.clear();
  return true;
}

std::string RandomHexText(std::size_t digits, std::error_code& error) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // Rounded up: 5 digits take 3 bytes, leaving the last low nibble unused.
  std::vector<uint8_t> bytes((digits + 1) / 2);
  if (!FillRandomBytes(bytes, error)) return {};
  std::string text;
  text.reserve(digits);
  for (std::size_t i = 0; i < digits; ++i) {
    const uint8_t byte = bytes[i / 2];
    text.push_back(kDigits[i % 2 == 0 ? byte >> 4 : byte & 0x0F]);
  }
  return text;
}

}  // namespace selvane
