#pragma once
// Polls a text file that running tasks append to, for end-to-end tests. Pure helper.

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "support/eventually.h"

namespace selvane::testing {

// The lines of `path` once it has `count` of them, or what it has after `limit`, looking again
// every `every`.
inline std::vector<std::string> AwaitLines(const std::string& path, std::size_t count,
                                           std::chrono::milliseconds limit,
                                           std::chrono::milliseconds every) {
  std::vector<std::string> lines;
  Eventually(
      [&] {
        lines.clear();
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines.size() >= count;
      },
      limit, every);
  return lines;
}

}  // namespace selvane::testing
