/*
 * Lists the regular, non-dot files in a folder whose names CommandFileKind recognises; only a
 * failure to open the folder reaches the caller's error code.
 */
#include "platform/command_folder.h"

#include <filesystem>

#include "common/command_files.h"

namespace selvane {

std::vector<std::string> ListCommandFiles(std::string_view folder, std::error_code& error) {
  std::vector<std::string> names;
  error.clear();
  std::filesystem::directory_iterator entries(std::filesystem::path(folder), error);
  if (error) return names;
  for (const auto& entry : entries) {
    std::error_code ignored;
    // A per-entry error is dropped and the entry skipped, so one entry that cannot be examined
    // does not end the listing.
    if (!entry.is_regular_file(ignored)) continue;
    std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    if (CommandFileKind(name) != CommandKind::kNone) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace selvane
