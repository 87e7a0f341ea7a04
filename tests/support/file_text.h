#pragma once
// Reads a whole file for a test. Pure helper.

#include <fstream>
#include <sstream>
#include <string>

namespace selvane::testing {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace selvane::testing
