#pragma once
// Shortcut (".LNK") files: what a shortcut starts. On this system a shortcut is either a
// symbolic link (its target, no arguments, the target's folder as working folder) or a
// desktop-entry text file ("Exec=" target and arguments, "Path=" working folder).
// Safe from any thread.

#include <string>

namespace selvane {

struct Shortcut {
  std::string target;
  std::string arguments;
  std::string workingFolder;
};

// Each value is at most 500 characters; a shortcut that cannot be read gives empty values.
Shortcut ResolveShortcut(const std::string& path);

}  // namespace selvane
