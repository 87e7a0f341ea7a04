/*
 * Wraps Nettle's Blowfish context in a key object that is derived once from the MD5 digest of a
 * key text, then enciphers and deciphers the padded group layout. The base64 variants chain
 * Encipher or Decipher with the base64 helpers, and DecipherWithKeyText builds a throwaway key for
 * each call. Failures come back as a DecipherResult carrying one of the envelope texts rather than
 * as exceptions.
 */
#include "crypto/blowfish_envelope.h"

#include <nettle/blowfish.h>
#include <nettle/md5.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "crypto/base64_text.h"

namespace selvane {

namespace {

// The layout's group size and the cipher's block size must agree, so that each group is exactly
// one cipher block.
static_assert(envelope::kGroupSize == BLOWFISH_BLOCK_SIZE);
static_assert(MD5_DIGEST_SIZE == BLOWFISH128_KEY_SIZE, "the digest is the 128-bit key");

const uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

DecipherResult Refused(std::string_view error) { return DecipherResult{false, {}, error}; }

}  // namespace

BlowfishKey::BlowfishKey(std::string_view key_text) : context_(std::make_unique<blowfish_ctx>()) {
  md5_ctx digest_context;
  md5_init(&digest_context);
  md5_update(&digest_context, key_text.size(), Bytes(key_text));
  std::array<uint8_t, MD5_DIGEST_SIZE> key{};
  md5_digest(&digest_context, key.size(), key.data());
  // The result only tells whether the key is weak; see the header.
  static_cast<void>(blowfish128_set_key(context_.get(), key.data()));
}

BlowfishKey::~BlowfishKey() = default;
BlowfishKey::BlowfishKey(BlowfishKey&&) noexcept = default;
BlowfishKey& BlowfishKey::operator=(BlowfishKey&&) noexcept = default;

std::string BlowfishKey::Encipher(std::string_view plain) const {
  // Example: 13 plain bytes give full 8, a 16-byte body and count 5 in its last byte; 16 plain
  // bytes give a 24-byte body with count 0.
  const std::size_t full = plain.size() - plain.size() % envelope::kGroupSize;
  std::string body(full + envelope::kGroupSize, '\0');
  std::copy(plain.begin(), plain.end(), body.begin());
  body.back() = static_cast<char>(plain.size() - full);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(body.data());
  blowfish_encrypt(context_.get(), body.size(), bytes, bytes);
  return body;
}

DecipherResult BlowfishKey::Decipher(std::string_view body) const {
  if (body.empty() || body.size() % envelope::kGroupSize != 0) {
    return Refused(envelope::kBadLengthText);
  }
  std::string plain(body.size(), '\0');
  blowfish_decrypt(context_.get(), body.size(), reinterpret_cast<uint8_t*>(plain.data()),
                   Bytes(body));
  // In the 16-byte example, count 5 means bytes 13 and 14 must be zero fill, and the plain text
  // keeps its first 13 bytes.
  const std::size_t final_start = plain.size() - envelope::kGroupSize;
  const auto count = static_cast<uint8_t>(plain.back());
  if (count > envelope::kMaxFinalCount) return Refused(envelope::kBadFinalGroupText);
  const auto fill_begin = plain.begin() + static_cast<std::ptrdiff_t>(final_start + count);
  if (!std::all_of(fill_begin, plain.end() - 1, [](char c) { return c == '\0'; })) {
    return Refused(envelope::kBadFinalGroupText);
  }
  plain.resize(final_start + count);
  return DecipherResult{true, std::move(plain), {}};
}

std::string BlowfishKey::EncipherToBase64(std::string_view plain) const {
  return Base64Encode(Encipher(plain));
}

DecipherResult BlowfishKey::DecipherFromBase64(std::string_view text) const {
  std::string body;
  if (!Base64Decode(text, body)) return Refused(envelope::kBadBase64Text);
  return Decipher(body);
}

DecipherResult DecipherWithKeyText(std::string_view key_text, std::string_view body) {
  return BlowfishKey(key_text).Decipher(body);
}

}  // namespace selvane
