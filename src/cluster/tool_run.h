#pragma once
// Runs a cluster's command-line tool to its end and returns what it wrote, as the platform's
// captured run does: the program and its arguments are given as a vector (never to a shell),
// standard input is /dev/null, standard output and error are read together, and no other
// descriptor of the daemon reaches the tool. Output beyond kMaxToolOutput is dropped and a tool
// that outlives its time limit is killed, so a stuck tool cannot hold the caller for long.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace selvane {

inline constexpr std::size_t kMaxToolOutput = 4 * 1024 * 1024;

using ToolResult = CapturedRun;

// `environment`: the complete environment of the tool ("NAME=value").
ToolResult RunTool(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment,
                   std::chrono::milliseconds timeLimit);

}  // namespace selvane
