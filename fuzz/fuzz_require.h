#pragma once
// How a fuzz target reports a broken rule: it aborts, which libFuzzer records as a crash with
// the input that caused it.

#include <cstdlib>

namespace selvane::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace selvane::fuzz
