/*
 * Runs a cluster tool through the platform's captured run, keeping at most kMaxToolOutput bytes of
 * output.
 */
#include "cluster/tool_run.h"

namespace selvane {

ToolResult RunTool(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment,
                   std::chrono::milliseconds timeLimit) {
  return RunCaptured(arguments, environment, timeLimit, kMaxToolOutput);
}

}  // namespace selvane
