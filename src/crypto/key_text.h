#pragma once
// Key texts: the 32-character texts from which every Blowfish key of the system is derived
// (blowfish_envelope.h). A message key text comes from the message's sequence number; the
// default store key text from a fixed start code. All constants of the generator live here;
// both ends of the protocol and every program that reads the store must use the same values.
// Pure functions; safe from any thread.
//
// These key texts are obfuscation, not secrecy: anyone with this code can rebuild them. A store
// that needs a secret key uses a key file instead (store_key.h).

#include <cstddef>
#include <cstdint>
#include <string>

namespace selvane {

namespace key_text {

// A message's seed is reduced modulo kSeedModulus, the remainder taking the seed's sign.
inline constexpr int32_t kSeedModulus = 31;
// The first character code of a message key text is the reduced seed plus kCodeOffset.
inline constexpr int32_t kCodeOffset = 64;
// After each character the code advances by kCodeStep; a code that would leave the 7-bit range
// (above 127) is replaced by the previous code minus kCodeWrap.
inline constexpr int32_t kCodeStep = 11;
inline constexpr int32_t kCodeWrap = 85;
// The first character code of the default store key text. It lies outside the first codes of
// message key texts, so the store key never equals a message key.
inline constexpr int32_t kStoreStartCode = 113;
// Every key text holds exactly this many characters.
inline constexpr std::size_t kLength = 32;

// The lowest code any key text can hold: blanks and printable characters only, never a control
// character or a byte above 127.
inline constexpr int32_t kLowestCode = 32;
inline constexpr int32_t kHighestCode = 127;
static_assert(kCodeOffset - (kSeedModulus - 1) >= kLowestCode, "first code below the range");
static_assert(kCodeOffset + (kSeedModulus - 1) <= kHighestCode, "first code above the range");
static_assert(kCodeStep > 0 && kCodeWrap > 0, "the code must move");
static_assert(kHighestCode + 1 - kCodeStep - kCodeWrap >= kLowestCode, "wrap below the range");
static_assert(kStoreStartCode > kCodeOffset + (kSeedModulus - 1) && kStoreStartCode <= kHighestCode,
              "store start code must differ from every message start code");

}  // namespace key_text

// `seed` modulo key_text::kSeedModulus, with the sign of `seed` (division truncating toward zero).
int32_t ReduceKeySeed(int32_t seed);

// The key text that enciphers a message whose first four bytes hold `seed`.
std::string MessageKeyText(int32_t seed);

// The built-in store key text, used when no key file replaces it (store_key.h).
std::string DefaultStoreKeyText();

}  // namespace selvane
