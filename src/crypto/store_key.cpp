#include "crypto/store_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/error.h"
#include "common/text_routines.h"
#include "crypto/key_text.h"

namespace selvane {

namespace {

[[noreturn]] void Refuse(std::string_view text, const std::string& path, std::string_view cause) {
  std::string message = std::string(text) + path;
  if (!cause.empty()) message += " - " + std::string(cause);
  throw SelvaneError(message);
}

// The file's bytes, or a refusal.
std::string ReadKeyFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) Refuse(store_key::kUnreadableText, path, std::strerror(errno));
  std::string contents(store_key::kMaxKeyFileSize + 1, '\0');
  file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (file.bad()) Refuse(store_key::kUnreadableText, path, "read error");
  contents.resize(static_cast<std::size_t>(file.gcount()));
  if (contents.size() > store_key::kMaxKeyFileSize) Refuse(store_key::kTooLongText, path, {});
  return contents;
}

}  // namespace

std::string StoreKeyText(std::string_view data_folder) {
  if (data_folder.empty()) return DefaultStoreKeyText();
  const std::string path = JoinPath(data_folder, store_key::kKeyFileName);

  // A name that exists in any form (a dangling link included) is meant as a key file: it must
  // be readable, or the store would silently be enciphered under the default key.
  std::error_code error;
  const auto entry = std::filesystem::symlink_status(path, error);
  if (entry.type() == std::filesystem::file_type::not_found) return DefaultStoreKeyText();
  if (error) Refuse(store_key::kUnreadableText, path, error.message());
  const auto target = std::filesystem::status(path, error);
  if (error) Refuse(store_key::kUnreadableText, path, error.message());
  if (target.type() != std::filesystem::file_type::regular) {
    Refuse(store_key::kUnreadableText, path, "not a regular file");
  }

  std::string key = ReadKeyFile(path);
  if (key.ends_with("\r\n")) {
    key.resize(key.size() - 2);
  } else if (key.ends_with('\n')) {
    key.pop_back();
  }
  if (key.empty()) Refuse(store_key::kEmptyText, path, {});
  return key;
}

void CreateStoreKeyFile(std::string_view data_folder, std::string_view key_text) {
  const std::string path = JoinPath(data_folder, store_key::kKeyFileName);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Refuse(store_key::kUnwritableText, path, std::strerror(errno));
  const std::string text = std::string(key_text) + "\n";
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  const int cause = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    Refuse(store_key::kUnwritableText, path, std::strerror(cause));
  }
}

bool StoreKeyFileIsShared(std::string_view data_folder) {
  if (data_folder.empty()) return false;
  struct stat info {};
  const std::string path = JoinPath(data_folder, store_key::kKeyFileName);
  if (::stat(path.c_str(), &info) != 0) return false;
  return (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

}  // namespace selvane
