#pragma once
// The result rule of the crypto library (every header in src/crypto/ follows it): no function
// throws. A call that can fail returns bool, false on failure, beside its out-parameters
// (Base64Decode, StoreKeyText, CreateStoreKeyFile), or a result whose `ok` says it
// (DecipherResult). Why it failed is the text users see, in a `std::string& failure`
// out-parameter or the result's `error`, wherever a caller shows why.
//
// The Blowfish envelope that enciphers store documents, protocol message bodies and the batch
// block alike: Blowfish in ECB mode under a 128-bit key, where the key is the MD5 digest of a
// key text (key_text.h, store_key.h).
//
// Enciphered layout: every full 8-byte group of the plain bytes, enciphered as it stands; then
// always one final group holding the remaining 0 to 7 plain bytes at its start, zero fill, and
// in its last byte the count of those bytes, enciphered too. An enciphered body is therefore
// never empty and always a whole number of 8-byte groups; a plain text that is itself a whole
// number of groups gains a final group with count 0.
//
// A BlowfishKey is immutable once built; its operations may run on any number of threads at once.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct blowfish_ctx;

namespace selvane {

namespace envelope {
inline constexpr std::size_t kGroupSize = 8;
// The highest count a final group can carry.
inline constexpr std::size_t kMaxFinalCount = kGroupSize - 1;

// Why a body was refused.
inline constexpr std::string_view kBadLengthText =
    "Invalid Enciphered Data Length - not a whole number of 8-byte groups";
inline constexpr std::string_view kBadFinalGroupText =
    "Invalid Enciphered Final Group - wrong key or damaged data";
inline constexpr std::string_view kBadBase64Text = "Invalid Base64 Text";
}  // namespace envelope

// The outcome of deciphering. Intentionally copyable.
struct DecipherResult {
  bool ok = false;
  // The plain bytes when ok; empty otherwise.
  std::string plain;
  // One of the envelope:: texts when not ok; empty when ok.
  std::string_view error;
};

class BlowfishKey {
 public:
  // The passphrase-to-key routine: the 128-bit key is the MD5 digest of the bytes of `key_text`.
  // Any text is accepted, the empty one included. Blowfish's rare weak keys are not refused: they
  // weaken only reduced-round variants, and the key text is fixed by its caller anyway.
  explicit BlowfishKey(std::string_view key_text);
  ~BlowfishKey();
  BlowfishKey(const BlowfishKey&) = delete;
  BlowfishKey& operator=(const BlowfishKey&) = delete;
  // A moved-from key may only be destroyed or assigned to.
  BlowfishKey(BlowfishKey&&) noexcept;
  BlowfishKey& operator=(BlowfishKey&&) noexcept;

  // The enciphered body of `plain`: (plain size / 8 + 1) groups.
  std::string Encipher(std::string_view plain) const;

  // The plain bytes of an enciphered `body`. Refused (ok false, nothing read or written outside
  // `body` and the result) when:
  // - the body is empty or not a whole number of 8-byte groups (envelope::kBadLengthText);
  // - the deciphered final group's count byte is above 7, or its fill bytes between the counted
  //   bytes and the count byte are not zero (envelope::kBadFinalGroupText). This is what a wrong
  //   key almost always produces; a wrong key may still, rarely, yield ok with garbage bytes.
  DecipherResult Decipher(std::string_view body) const;

  // Encipher, then base64 (the form of the batch block).
  std::string EncipherToBase64(std::string_view plain) const;
  // Base64 decoding (envelope::kBadBase64Text when it fails), then Decipher.
  DecipherResult DecipherFromBase64(std::string_view text) const;

 private:
  std::unique_ptr<blowfish_ctx> context_;
};

// Decipher under the key derived from `key_text`: a pure function of its two byte arguments,
// for fuzzing and for one-off use. Code that deciphers often keeps a BlowfishKey instead.
DecipherResult DecipherWithKeyText(std::string_view key_text, std::string_view body);

}  // namespace selvane
