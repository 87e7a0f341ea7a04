#pragma once
// Reads a fixture document of a test folder whole. Use from one thread.

#include <string>

#include "support/file_text.h"

namespace selvane::testing {

inline std::string ReadFixture(const std::string& folder, const std::string& name) {
  return ReadFile(folder + "/" + name);
}

}  // namespace selvane::testing
