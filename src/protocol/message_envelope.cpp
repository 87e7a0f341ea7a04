/*
 * Splits each message into four clear seed bytes and an enciphered rest. The seed picks the
 * Blowfish key through MessageKey, so the receiver rebuilds the key from the wire alone. Both
 * directions keep the seed bytes in front.
 */
#include "protocol/message_envelope.h"

#include <string>

#include "common/error.h"
#include "crypto/key_text.h"
#include "protocol/block_codec.h"
#include "protocol/protocol_format.h"
#include "protocol/protocol_texts.h"

namespace selvane::protocol {

namespace {

BlowfishKey MessageKey(std::string_view message) {
  return BlowfishKey(MessageKeyText(MessageSeed(message)));
}

}  // namespace

int32_t MessageSeed(std::string_view message) {
  return codec::FixedDecoder(message.substr(0, format::kSeedSize)).I32At(format::kSeed);
}

std::string EncipherMessage(std::string_view plain) {
  if (plain.size() < format::kSeedSize) throw SelvaneError(std::string(text::kShortMessage));
  return std::string(plain.substr(0, format::kSeedSize)) +
         MessageKey(plain).Encipher(plain.substr(format::kSeedSize));
}

DecipherResult DecipherMessage(std::string_view wire) {
  if (wire.size() < format::kSeedSize) return DecipherResult{false, {}, text::kShortMessage};
  DecipherResult result = MessageKey(wire).Decipher(wire.substr(format::kSeedSize));
  // The seed is prepended only on success, so a refused result keeps the envelope's plain text and
  // reason untouched.
  if (result.ok) result.plain.insert(0, wire.substr(0, format::kSeedSize));
  return result;
}

}  // namespace selvane::protocol
