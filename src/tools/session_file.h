#pragma once
// selvanectl's saved session: the service URL (with "https://" for TLS), the user name, the
// password hash and the CA file given to the last "login", so that later commands need no
// password and no --ca-file. The hash lets anyone who reads it act as
// the user, so the file is written for its owner only (mode 0600, replaced in one rename) and
// refused when others may read it; "logout" removes it.

#include <string>

namespace selvane {

struct SavedSession {
  std::string serviceUrl;
  std::string userName;
  std::string passwordHash;
  // The CA certificates an https:// service's certificate is verified with, as a full path;
  // empty: none was given.
  std::string caFile;
};

// The file to use: `given` when not empty, else $SELVANECTL_SESSION, else
// $XDG_CONFIG_HOME/selvane/selvanectl.session, else ~/.config/selvane/selvanectl.session.
std::string SessionFilePath(const std::string& given);

bool WriteSession(const std::string& path, const SavedSession& session, std::string& error);
// False with a message when the file is missing, incomplete, or readable by others.
bool ReadSession(const std::string& path, SavedSession& session, std::string& error);
// True also when there was no file.
bool RemoveSession(const std::string& path, std::string& error);

}  // namespace selvane
