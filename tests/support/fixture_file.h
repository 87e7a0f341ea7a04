#pragma once
// Reads a fixture document of a test folder whole. Use from one thread.

#include <fstream>
#include <sstream>
#include <string>

namespace selvane::testing {

inline std::string ReadFixture(const std::string& folder, const std::string& name) {
  std::ifstream in(folder + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace selvane::testing
