#pragma once
// Comparing secrets (password hashes, run tokens) in a time that does not depend on where they
// differ, so that timing a refusal tells nothing about the secret.

#include <cstddef>
#include <string_view>

namespace selvane {

inline bool SameInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace selvane
