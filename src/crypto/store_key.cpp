#include "crypto/store_key.h"

#include <filesystem>
#include <system_error>

#include "common/error.h"
#include "common/text_routines.h"
#include "crypto/key_text.h"
#include "platform/file.h"

namespace selvane {

namespace {

[[noreturn]] void Refuse(std::string_view text, const std::string& path, std::string_view cause) {
  std::string message = std::string(text) + path;
  if (!cause.empty()) message += " - " + std::string(cause);
  throw SelvaneError(message);
}

// The file's bytes, or a refusal.
std::string ReadKeyFile(const std::string& path) {
  std::error_code error;
  const TFile file = OpenFile(path, FileOpening{}, error);
  if (!file.IsOpen()) Refuse(store_key::kUnreadableText, path, error.message());
  std::string contents(store_key::kMaxKeyFileSize + 1, '\0');
  std::size_t got = 0;
  if (!file.ReadAt(0, contents.data(), contents.size(), got, error)) {
    Refuse(store_key::kUnreadableText, path, "read error");
  }
  contents.resize(got);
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
  FileOpening how;
  how.access = FileOpening::Access::kWrite;
  how.create = true;
  how.exclusive = true;
  how.permissions = 0600;
  std::error_code error;
  TFile file = OpenFile(path, how, error);
  if (!file.IsOpen()) Refuse(store_key::kUnwritableText, path, error.message());
  const std::string text = std::string(key_text) + "\n";
  std::size_t written = 0;
  if (file.WriteAt(0, text.data(), text.size(), written, error) && file.Sync(error) &&
      file.Close(error)) {
    return;
  }
  // A key file only partly written would lock the store under a key nobody chose.
  std::error_code ignored;
  RemoveFile(path, ignored);
  Refuse(store_key::kUnwritableText, path, error.message());
}

bool StoreKeyFileIsShared(std::string_view data_folder) {
  return !data_folder.empty() && IsOpenToOthers(JoinPath(data_folder, store_key::kKeyFileName));
}

}  // namespace selvane
