#pragma once
// Digests written as text: MD5, the form in which password hashes are stored and sent, and the
// keyed SHA-256 digest (HMAC) that derives run tokens. Pure functions; safe from any thread.

#include <string>
#include <string_view>

namespace selvane {

// The MD5 digest of the bytes of `text` (no salt, no terminator) as 32 upper-case hexadecimal
// digits, two per byte in digest order.
std::string Md5HexText(std::string_view text);

// The HMAC-SHA256 of `text` under `key` as 64 upper-case hexadecimal digits.
std::string HmacSha256HexText(std::string_view key, std::string_view text);

}  // namespace selvane
