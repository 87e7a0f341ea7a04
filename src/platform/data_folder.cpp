/*
 * Derives the program's folders from environment variables and the password database.
 * CurrentDataFolderBases gathers the override, the fixed system base and the XDG user base.
 * ResolveDataFolder and FindDataFolder try these in the same order: the override, then the system
 * base, then the user base. ResolveDataFolder creates the chosen folder with owner-only
 * permissions, while FindDataFolder only tests that a folder exists. UserConfigFolder and
 * CommonDocumentsFolder read their own XDG variables and fall back to the home folder.
 */
#include "platform/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace selvane {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both give empty text, so every caller treats them alike.
  return value == nullptr ? std::string() : std::string(value);
}

// $HOME, else the password database's entry for this user; empty when neither is known.
std::string HomeFolder() {
  std::string home = Variable("HOME");
  if (!home.empty()) return home;
  // getpwuid_r writes the entry's strings into this buffer. If the entry needs more space the call
  // fails, and the home folder counts as unknown.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

// True when `folder` is a directory now, creating it (and its parents) when missing. A folder
// made here is for its owner only: it holds the store, its keys and the event log.
bool EnsureFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // An existing directory is accepted whatever its mode; only a folder made here gets 0700.
  if (std::filesystem::is_directory(folder, error)) return true;
  // Errors from creating the parents are ignored here, because the mkdir below and the final check
  // decide the result.
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  // EEXIST is accepted because another process may create the folder between the check and this
  // call. The final is_directory still rejects a file of that name.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(folder, error);
}

}  // namespace

DataFolderBases CurrentDataFolderBases() {
  DataFolderBases bases;
  bases.data_dir_override = Variable(std::string(kDataDirVariable).c_str());
  bases.system_base = std::string(kSystemDataBase);
  // XDG: a relative XDG_DATA_HOME is invalid and ignored.
  std::string xdg = Variable("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') {
    bases.user_base = xdg;
  } else if (std::string home = HomeFolder(); !home.empty()) {
    // With XDG_DATA_HOME unset or relative and HOME set to /h, the user base becomes
    // /h/.local/share.
    bases.user_base = (std::filesystem::path(home) / ".local" / "share").string();
  }
  return bases;
}

std::string ResolveDataFolder(const DataFolderBases& bases) {
  if (!bases.data_dir_override.empty()) {
    // An override that cannot be created gives empty text; there is no fallback to the other
    // bases.
    return EnsureFolder(bases.data_dir_override) ? bases.data_dir_override : std::string();
  }
  for (const std::string* base : {&bases.system_base, &bases.user_base}) {
    if (base->empty()) continue;
    const std::filesystem::path folder = std::filesystem::path(*base) / kVendorFolderName;
    if (EnsureFolder(folder)) return folder.string();
  }
  return {};
}

std::string DataFolder() { return ResolveDataFolder(CurrentDataFolderBases()); }

std::string FindDataFolder(const DataFolderBases& bases) {
  // The override is returned without checking that it exists.
  if (!bases.data_dir_override.empty()) return bases.data_dir_override;
  for (const std::string* base : {&bases.system_base, &bases.user_base}) {
    if (base->empty()) continue;
    const std::filesystem::path folder = std::filesystem::path(*base) / kVendorFolderName;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return folder.string();
  }
  return {};
}

std::string ExistingDataFolder() { return FindDataFolder(CurrentDataFolderBases()); }

std::string UserConfigFolder() {
  std::filesystem::path base;
  if (std::string xdg = Variable("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/') {
    base = xdg;
  } else if (std::string home = HomeFolder(); !home.empty()) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return (base / "selvane").string();
}

std::string CommonDocumentsFolder() {
  // An effective uid of 0 gets /srv whatever the environment says.
  if (geteuid() == 0) return "/srv";
  std::string xdg = Variable("XDG_DOCUMENTS_DIR");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : (std::filesystem::path(home) / "Documents").string();
}

}  // namespace selvane
