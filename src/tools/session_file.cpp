/*
 * Resolves where the session file lives, then writes, reads and removes it as a small INI file
 * with one SESSION section. WriteSession builds the whole file under a ".new" name beside the
 * target and only then renames it over the target, so a failed write leaves the old file
 * untouched. ReadSession accepts only a regular file closed to group and others that holds URL,
 * USER and HASH. Each function reports failure by returning false and filling the caller's error
 * text.
 */
#include "tools/session_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/ini_file.h"
#include "common/text_routines.h"
#include "platform/data_folder.h"

namespace selvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSection = "SESSION";
constexpr std::string_view kUrl = "URL";
constexpr std::string_view kUser = "USER";
constexpr std::string_view kHash = "HASH";
constexpr std::string_view kCaFile = "CA_FILE";
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
// Any group or other bit (read, write or execute) makes ReadSession refuse the file.
constexpr fs::perms kOthers = fs::perms::group_all | fs::perms::others_all;

}  // namespace

std::string SessionFilePath(const std::string& given) {
  // An explicit path wins, then the environment variable; an empty variable counts as unset.
  if (!given.empty()) return given;
  const std::string variable = EnvironmentText("SELVANECTL_SESSION");
  if (!variable.empty()) return variable;
  return JoinPath(UserConfigFolder(), "selvanectl.session");
}

bool WriteSession(const std::string& path, const SavedSession& session, std::string& error) {
  const fs::path file(path);
  const fs::path fresh = file.string() + ".new";
  std::error_code failed;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), failed);
  {
    // Created empty and made private before the hash goes in.
    std::ofstream(fresh, std::ios::binary | std::ios::trunc);
    fs::permissions(fresh, kOwnerOnly, fs::perm_options::replace, failed);
    // Reopening with trunc keeps the permissions just set, because the file already exists.
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << "[" << kSection << "]\n"
        << kUrl << "=" << session.serviceUrl << "\n"
        << kUser << "=" << session.userName << "\n"
        << kHash << "=" << session.passwordHash << "\n";
    // CA_FILE is left out when empty; ReadSession reads a missing key as empty, so both forms read
    // back the same.
    if (!session.caFile.empty()) out << kCaFile << "=" << session.caFile << "\n";
    out.close();
    if (failed || !out) {
      // The partial ".new" copy holding the hash is not left beside the target.
      fs::remove(fresh, failed);
      error = "cannot write the session file " + path;
      return false;
    }
  }
  fs::rename(fresh, file, failed);
  if (failed) {
    error = "cannot write the session file " + path + ": " + failed.message();
    return false;
  }
  return true;
}

bool ReadSession(const std::string& path, SavedSession& session, std::string& error) {
  std::error_code failed;
  // fs::status follows symbolic links, so both checks apply to the file a link points to.
  const fs::file_status status = fs::status(path, failed);
  if (failed || !fs::is_regular_file(status)) {
    error = "not logged in (no session file " + path + "); run \"selvanectl login\" first";
    return false;
  }
  if ((status.permissions() & kOthers) != fs::perms::none) {
    error = "the session file " + path +
            " may be read by other users; remove it and run \"selvanectl login\" again";
    return false;
  }
  const TOReadOnlyIniFile ini(path);
  session.serviceUrl = ini.ReadString(kSection, kUrl, "");
  session.userName = ini.ReadString(kSection, kUser, "");
  session.passwordHash = ini.ReadString(kSection, kHash, "");
  session.caFile = ini.ReadString(kSection, kCaFile, "");
  // CA_FILE may be empty, but the other three are all needed to act as the user.
  if (session.serviceUrl.empty() || session.userName.empty() || session.passwordHash.empty()) {
    error = "the session file " + path + " is incomplete; run \"selvanectl login\" again";
    return false;
  }
  return true;
}

bool RemoveSession(const std::string& path, std::string& error) {
  std::error_code failed;
  // fs::remove reports a missing file as false without setting an error code, so a second logout
  // still succeeds.
  fs::remove(path, failed);
  if (failed) {
    error = "cannot remove the session file " + path + ": " + failed.message();
    return false;
  }
  return true;
}

}  // namespace selvane
