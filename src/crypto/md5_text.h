#pragma once
// MD5 digests written as text, the form in which password hashes are stored and sent.
// Pure function; safe from any thread.

#include <string>
#include <string_view>

namespace selvane {

// The MD5 digest of the bytes of `text` (no salt, no terminator) as 32 upper-case hexadecimal
// digits, two per byte in digest order.
std::string Md5HexText(std::string_view text);

}  // namespace selvane
