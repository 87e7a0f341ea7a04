#include "crypto/key_text.h"

namespace selvane {

namespace {

// Each character goes in front of the text built so far, so the first code ends up last.
std::string KeyTextFromCode(int32_t code) {
  std::string text(key_text::kLength, '\0');
  for (std::size_t filled = 0; filled < key_text::kLength; ++filled) {
    text[key_text::kLength - 1 - filled] = static_cast<char>(code);
    const int32_t advanced = code + key_text::kCodeStep;
    code = advanced > key_text::kHighestCode ? code - key_text::kCodeWrap : advanced;
  }
  return text;
}

}  // namespace

int32_t ReduceKeySeed(int32_t seed) { return seed % key_text::kSeedModulus; }

std::string MessageKeyText(int32_t seed) {
  return KeyTextFromCode(ReduceKeySeed(seed) + key_text::kCodeOffset);
}

std::string DefaultStoreKeyText() { return KeyTextFromCode(key_text::kStoreStartCode); }

}  // namespace selvane
