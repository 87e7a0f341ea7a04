#pragma once
// Entry names and paths inside the container. Names compare without regard to case: letters are
// folded to upper case in the 8-bit code page that stores write their names in (ASCII and the
// Latin-1 letters, as Windows-1252 has them), so that every store compares names the same way
// whatever the machine's locale. Paths read "\" as "/". Pure functions; safe
// from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace selvane {

// `name` with every letter upper-cased (ASCII and the Latin-1 letters).
std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);
// A hash that names equal under SameName share.
std::size_t FoldedNameHash(std::string_view name);

// `path` with every "\" turned into "/".
std::string NormalizePath(std::string_view path);

// The names between the slashes of a folder path; empty names ("//", a trailing "/") are
// skipped. REQUIRES: `path` normalized.
std::vector<std::string> FolderPathNames(std::string_view path);

// A path split at its last "/": "/a/b" gives folder "/a" and name "b", "/b" gives folder "/"
// and name "b", a path without "/" gives an empty folder (which no lookup accepts).
struct SplitPathResult {
  std::string folder;
  std::string name;
};
SplitPathResult SplitPath(std::string_view normalized_path);

}  // namespace selvane
