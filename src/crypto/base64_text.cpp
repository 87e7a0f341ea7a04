/*
 * Converts between bytes and base64 text through Nettle's raw encoder and streaming decoder. Each
 * call builds its own output buffer and decoding context, so calls share no state.
 */
#include "crypto/base64_text.h"

#include <nettle/base64.h>

#include <cstdint>

namespace selvane {

std::string Base64Encode(std::string_view bytes) {
  std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(text.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  return text;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
  // This is an upper bound on the decoded size; `length` shrinks it to the true byte count once
  // decoding ends.
  bytes.assign(BASE64_DECODE_LENGTH(text.size()), '\0');
  base64_decode_ctx context;
  base64_decode_init(&context);
  std::size_t length = bytes.size();
  const bool decoded =
      base64_decode_update(&context, &length, reinterpret_cast<uint8_t*>(bytes.data()), text.size(),
                           text.data()) == 1 &&
      base64_decode_final(&context) == 1;
  if (!decoded) {
    bytes.clear();
    return false;
  }
  bytes.resize(length);
  return true;
}

}  // namespace selvane
