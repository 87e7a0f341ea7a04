#pragma once
// IPv4 addresses and address masks. The value is kept as four normalised octets of exactly
// three characters, each a digit or "?" (any single digit); MaskText keeps the text exactly as
// last set. Not thread-safe.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "items/catalogue.h"
#include "items/config_data.h"

namespace selvane {

// One octet of an address as text: at most three characters, each a digit, "*" or "?" (a
// digit or "?" once normalised). Intentionally copyable.
class OctetText {
 public:
  static constexpr std::size_t kMaxLength = 3;

  OctetText() = default;
  // The first three characters of `text`.
  OctetText(std::string_view text);                                   // NOLINT: implicit by design
  OctetText(const char* text) : OctetText(std::string_view(text)) {}  // NOLINT

  std::size_t size() const {
    std::size_t n = 0;
    while (n < kMaxLength && chars_[n] != 0) ++n;
    return n;
  }
  bool empty() const { return chars_[0] == 0; }
  std::string_view view() const { return {chars_.data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit by design
  char operator[](std::size_t index) const { return chars_[index]; }

  friend bool operator==(const OctetText& a, const OctetText& b) = default;

 private:
  std::array<char, kMaxLength> chars_{};  // unused places are 0
};

using Octets = std::array<OctetText, 4>;

class TOVNIPV4Address : public TOVNConfigData {
 public:
  TOVNIPV4Address();

  Octets Value;
  Octets CommittedValue;
  TOVNIPAddressMask MaskText;

  bool IsModified() const override { return Value != CommittedValue; }
  // The display text parses with wildcards allowed.
  bool IsValid() const override;
  // The display text: each octet without leading "0" ("0" when nothing is left), joined by ".".
  std::string GetValueText() const override;
  void Commit() override { CommittedValue = Value; }
  void Revert() override { Value = CommittedValue; }
  // An address has no default; calling these is a programming error (std::logic_error).
  void ApplyDefault() override;
  void ResetToDefault() override;
  bool ReadStoredText(std::string_view text) override { return SetFromText(text); }

  // Checks `text` and leaves its normalised octets in the parse buffer (ParsedOctets).
  // An octet of more than three characters is refused.
  bool Parse(std::string_view text, bool wildcards);
  const Octets& ParsedOctets() const { return parsed_; }
  // Parses with wildcards allowed; on success MaskText takes `text` as passed and Value the
  // normalised octets (not committed).
  bool SetFromText(std::string_view text);

  // Whether a dotted address (digits only) matches this value digit by digit, "?" matching
  // any digit.
  bool Matches(std::string_view address) const;

 protected:
  explicit TOVNIPV4Address(const ItemInfo& info);

 private:
  Octets parsed_;
};

// The address a task was submitted from.
class TOVNTaskSubIPV4 : public TOVNIPV4Address {
 public:
  TOVNTaskSubIPV4();
};

}  // namespace selvane
