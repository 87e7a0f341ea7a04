#pragma once
// The command files a task folder offers: what a client lists to choose a task's command from.
// Safe from any thread.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace selvane {

// The names of the ordinary, not hidden, files in `folder` that are command files (see
// CommandFileKind), in the order the folder lists them. Empty, with the cause in `error`, when
// the folder cannot be read; entries that cannot be examined are passed over.
std::vector<std::string> ListCommandFiles(std::string_view folder, std::error_code& error);

}  // namespace selvane
