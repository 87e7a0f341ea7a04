/*
 * Turns Nettle digests into upper-case hexadecimal text: the MD5 of plain bytes, and the
 * HMAC-SHA256 of bytes under a key, both through one hex formatter. Each call uses a fresh context
 * on the stack, so no state persists between calls.
 */
#include "crypto/md5_text.h"

#include <nettle/hmac.h>
#include <nettle/md5.h>

#include <array>
#include <cstdint>
#include <span>

namespace selvane {
namespace {

std::string HexText(std::span<const uint8_t> digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(digest.size() * 2);
  // The high nibble comes first, so byte 0x3A becomes "3A"; 16 MD5 bytes yield 32 digits and 32
  // HMAC bytes yield 64.
  for (uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

const uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

}  // namespace

std::string Md5HexText(std::string_view text) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, text.size(), Bytes(text));
  std::array<uint8_t, MD5_DIGEST_SIZE> digest{};
  md5_digest(&context, digest.size(), digest.data());
  return HexText(digest);
}

std::string HmacSha256HexText(std::string_view key, std::string_view text) {
  hmac_sha256_ctx context;
  hmac_sha256_set_key(&context, key.size(), Bytes(key));
  hmac_sha256_update(&context, text.size(), Bytes(text));
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  hmac_sha256_digest(&context, digest.size(), digest.data());
  return HexText(digest);
}

}  // namespace selvane
