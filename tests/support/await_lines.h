#pragma once
// Polls a text file that running tasks append to, for end-to-end tests. Pure helper.

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace selvane::testing {

// The lines of `path` once it has `count` of them, or what it has after `limit`, looking again
// every `every`.
inline std::vector<std::string> AwaitLines(const std::string& path, std::size_t count,
                                           std::chrono::milliseconds limit,
                                           std::chrono::milliseconds every) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<std::string> lines;
  do {
    lines.clear();
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(every);
  } while (std::chrono::steady_clock::now() < deadline);
  return lines;
}

}  // namespace selvane::testing
