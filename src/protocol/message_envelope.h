#pragma once
// The wire form of a protocol message, requests and replies alike: the first four bytes of the
// plain message (its sequence number, little-endian) travel in clear and seed the key; the rest
// goes through the Blowfish envelope (crypto/blowfish_envelope.h) under the key derived from the
// message key text of that seed (crypto/key_text.h). The enciphered part is always a whole
// number of 8-byte groups, at least one. Pure functions; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/blowfish_envelope.h"

namespace selvane::protocol {

// The sequence number in the first four bytes of a message.
// REQUIRES: message holds at least four bytes.
int32_t MessageSeed(std::string_view message);

// The wire form of `plain`. Throws SelvaneError (text::kShortMessage) when `plain` is shorter
// than its four seed bytes.
std::string EncipherMessage(std::string_view plain);

// The plain message of a wire form: its four seed bytes followed by the deciphered rest.
// Refused (ok false) when there are fewer than four bytes (text::kShortMessage), when the rest
// is empty or not a whole number of groups, or when its final group's count byte is above 7
// (the envelope:: texts of blowfish_envelope.h).
DecipherResult DecipherMessage(std::string_view wire);

}  // namespace selvane::protocol
