/*
 * Parses and normalises dotted IPv4 addresses and masks for configuration items. ParseAddress
 * splits text into four octets, checks them and pads each to three characters through
 * NormaliseOctet, storing them as OctetText. SetFromText and Parse both go through it.
 * GetValueText turns the stored octets back into display text, and Matches compares a
 * wildcard-free address against the stored mask digit by digit.
 */
#include "items/ipv4_address.h"

#include <algorithm>
#include <stdexcept>

#include "common/text_routines.h"
#include "items/help_texts.h"

namespace selvane {
namespace {

constexpr std::size_t kOctetWidth = 3;

std::string NormaliseOctet(std::string octet) {
  if (octet.front() == '*') octet = PadLeft(octet, '?', kOctetWidth);
  if (octet.back() == '*') octet = PadRight(octet, '?', kOctetWidth);
  octet = PadLeft(octet, '0', kOctetWidth);
  for (char& c : octet) {
    if (c == '*') c = '?';
  }
  return octet;
}

// Checks `text` as a dotted address and, on success only, leaves its normalised octets in
// `result`.
bool ParseAddress(std::string_view text, bool wildcards, Octets& result) {
  std::array<std::string, 4> octets;
  std::size_t current = 0;
  for (char c : text) {
    if (c == '.') {
      // A fourth dot would start a fifth octet, so it is refused.
      if (current == octets.size() - 1) return false;
      ++current;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    const bool wildcard = c == '*' || c == '?';
    if (!digit && !(wildcard && wildcards)) return false;
    if (octets[current].size() == kOctetWidth) return false;
    octets[current] += c;
  }
  for (const std::string& octet : octets) {
    // An empty octet catches too few dots as well as doubled or trailing dots, e.g. "10.1..2".
    if (octet.empty()) return false;
    if (IsAllDigits(octet) && std::stoi(octet) > 255) return false;
  }
  // Results are written only after every check passes, so `result` is untouched on failure.
  for (std::size_t i = 0; i < octets.size(); ++i) result[i] = OctetText(NormaliseOctet(octets[i]));
  return true;
}

}  // namespace

OctetText::OctetText(std::string_view text) {
  text = text.substr(0, kMaxLength);
  std::copy(text.begin(), text.end(), chars_.begin());
}

constexpr ItemInfo kIPV4AddressInfo{"IP Address (V4)", help_text::TOVNIPV4Address};
TOVNIPV4Address::TOVNIPV4Address() : TOVNIPV4Address(kIPV4AddressInfo) {}

TOVNIPV4Address::TOVNIPV4Address(const ItemInfo& info) : TOVNConfigData(info) {}

bool TOVNIPV4Address::IsValid() const {
  Octets probe;
  return ParseAddress(GetValueText(), true, probe);
}

std::string TOVNIPV4Address::GetValueText() const {
  std::string text;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    if (i > 0) text += '.';
    // Example: "005" shows as "5" and "000" as "0".
    const std::string octet = StripLeadingZeros(Value[i].view());
    text += octet.empty() ? "0" : octet;
  }
  return text;
}

void TOVNIPV4Address::ApplyDefault() {
  throw std::logic_error("TOVNIPV4Address has no default value");
}

void TOVNIPV4Address::ResetToDefault() {
  throw std::logic_error("TOVNIPV4Address has no default value");
}

bool TOVNIPV4Address::Parse(std::string_view text, bool wildcards) {
  return ParseAddress(text, wildcards, parsed_);
}

bool TOVNIPV4Address::SetFromText(std::string_view text) {
  if (!Parse(text, true)) return false;
  MaskText.Value = text;
  Value = parsed_;
  return true;
}

bool TOVNIPV4Address::Matches(std::string_view address) const {
  Octets candidate;
  if (!ParseAddress(address, false, candidate)) return false;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    const std::string_view mask = Value[i].view();
    const std::string_view digits = candidate[i].view();
    if (mask.size() != digits.size()) return false;
    for (std::size_t k = 0; k < mask.size(); ++k) {
      if (mask[k] != '?' && mask[k] != digits[k]) return false;
    }
  }
  return true;
}

constexpr ItemInfo kTaskSubIPV4Info{"Task Submitter IP Address", help_text::TOVNTaskSubIPV4};
TOVNTaskSubIPV4::TOVNTaskSubIPV4() : TOVNIPV4Address(kTaskSubIPV4Info) {}

}  // namespace selvane
