#include "platform/random_text.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

#include "common/error.h"

namespace selvane {

std::string RandomHexText(std::size_t digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::vector<unsigned char> bytes((digits + 1) / 2);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw SelvaneError("Unable To Read The System Random Source");
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string text;
  text.reserve(digits);
  for (std::size_t i = 0; i < digits; ++i) {
    const unsigned char byte = bytes[i / 2];
    text.push_back(kDigits[i % 2 == 0 ? byte >> 4 : byte & 0x0F]);
  }
  return text;
}

}  // namespace selvane
