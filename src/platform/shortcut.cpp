/*
 * Turns a shortcut path into the program it starts, its arguments and its working folder. A
 * symbolic link gives its target, joined to the link's own folder when relative, and the target's
 * folder as working folder. Any other file has its first kMaxEntryBytes read as a desktop entry,
 * from whose Exec= and Path= lines the values come. Every value passes through Cut before it is
 * returned.
 */
#include "platform/shortcut.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "common/text_routines.h"
#include "platform/file.h"

namespace selvane {
namespace {

constexpr std::size_t kMaxLength = 500;
// A desktop entry is small; reading stops here.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::string Cut(std::string text) {
  if (text.size() > kMaxLength) text.resize(kMaxLength);
  return text;
}

// The first word of an Exec= value (double quotes group blanks) and the rest.
std::pair<std::string, std::string> SplitExec(const std::string& exec) {
  const std::string text = TrimBlanks(exec);
  std::size_t end = 0;
  std::string target;
  if (!text.empty() && text.front() == '"') {
    end = text.find('"', 1);
    // For `"a b" -x` the closing quote is at 4, so the target is "a b" and the rest starts at 5.
    // With no closing quote the target is everything after the opening quote.
    target = text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    end = end == std::string::npos ? text.size() : end + 1;
  } else {
    // Only a space ends an unquoted first word; a tab stays inside it.
    end = text.find(' ');
    if (end == std::string::npos) end = text.size();
    target = text.substr(0, end);
  }
  // When end equals the text's size, substr gives an empty view, so the arguments come out empty.
  return {target, TrimBlanks(std::string_view(text).substr(end))};
}

}  // namespace

Shortcut ResolveShortcut(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path link(path);
  if (fs::is_symlink(link, error)) {
    fs::path target = fs::read_symlink(link, error);
    if (error) return {};
    // A relative link target is read against the link's folder, not the process's current folder.
    if (target.is_relative()) target = link.parent_path() / target;
    return {Cut(target.string()), "", Cut(target.parent_path().string())};
  }
  std::string text;
  if (!ReadFileStart(path, kMaxEntryBytes, text, error)) return {};
  std::istringstream in(text);
  Shortcut shortcut;
  std::string line;
  // A later Exec= or Path= line replaces an earlier one, whichever section it is in.
  while (std::getline(in, line)) {
    // Drops the carriage return of CRLF line ends so it does not end up in the values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("Exec=")) {
      auto [target, arguments] = SplitExec(line.substr(5));
      shortcut.target = Cut(target);
      shortcut.arguments = Cut(arguments);
    } else if (line.starts_with("Path=")) {
      shortcut.workingFolder = Cut(TrimBlanks(line.substr(5)));
    }
  }
  return shortcut;
}

}  // namespace selvane
