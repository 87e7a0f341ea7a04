#pragma once
// Base64 (the standard alphabet, "=" padding) through Nettle.
// Pure functions; safe from any thread.

#include <string>
#include <string_view>

namespace selvane {

// The base64 text of `bytes`, padded to a multiple of 4 characters, without line breaks.
std::string Base64Encode(std::string_view bytes);

// Decodes `text` into `bytes`. False (and `bytes` empty) when `text` is not valid base64: a
// character outside the alphabet, missing or misplaced padding, or leftover bits. Blanks, tabs
// and line breaks between characters are ignored.
bool Base64Decode(std::string_view text, std::string& bytes);

}  // namespace selvane
