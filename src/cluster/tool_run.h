#pragma once
// Runs a command-line tool to its end and returns what it wrote: the program and its arguments
// are given as a vector (never to a shell), standard input is /dev/null, standard output and
// error are read together. Output beyond kMaxToolOutput is dropped and a tool that outlives
// its time limit is killed, so a stuck tool cannot hold the caller for long.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace selvane {

inline constexpr std::size_t kMaxToolOutput = 4 * 1024 * 1024;

struct ToolResult {
  bool started = false;  // false: `error` says why the tool could not be started
  int error = 0;
  int exitCode = -1;  // -1 when the tool was killed or ended by a signal
  bool timedOut = false;
  std::string output;
};

// `environment`: the complete environment of the tool ("NAME=value").
ToolResult RunTool(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment,
                   std::chrono::milliseconds timeLimit);

}  // namespace selvane
