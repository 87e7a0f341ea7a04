#include "crypto/store_key.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/text_routines.h"
#include "crypto/key_text.h"
#include "platform/file.h"

namespace selvane {

namespace {

// The text of a refusal: what went wrong, the file, and the cause when there is one.
std::string Refusal(std::string_view text, const std::string& path, std::string_view cause) {
  std::string message = std::string(text) + path;
  if (!cause.empty()) message += " - " + std::string(cause);
  return message;
}

// The file's bytes into `contents`; false with the refusal in `failure`.
bool ReadKeyFile(const std::string& path, std::string& contents, std::string& failure) {
  std::error_code error;
  const TFile file = OpenFile(path, FileOpening{}, error);
  if (!file.IsOpen()) {
    failure = Refusal(store_key::kUnreadableText, path, error.message());
    return false;
  }
  contents.assign(store_key::kMaxKeyFileSize + 1, '\0');
  std::size_t got = 0;
  if (!file.ReadAt(0, contents.data(), contents.size(), got, error)) {
    failure = Refusal(store_key::kUnreadableText, path, "read error");
    return false;
  }
  contents.resize(got);
  if (contents.size() > store_key::kMaxKeyFileSize) {
    failure = Refusal(store_key::kTooLongText, path, {});
    return false;
  }
  return true;
}

}  // namespace

bool StoreKeyText(std::string_view data_folder, std::string& key, std::string& failure) {
  if (data_folder.empty()) {
    key = DefaultStoreKeyText();
    return true;
  }
  const std::string path = JoinPath(data_folder, store_key::kKeyFileName);

  // A name that exists in any form (a dangling link included) is meant as a key file: it must
  // be readable, or the store would silently be enciphered under the default key.
  std::error_code error;
  const auto entry = std::filesystem::symlink_status(path, error);
  if (entry.type() == std::filesystem::file_type::not_found) {
    key = DefaultStoreKeyText();
    return true;
  }
  std::filesystem::file_status target;
  if (!error) target = std::filesystem::status(path, error);
  if (error) {
    failure = Refusal(store_key::kUnreadableText, path, error.message());
    return false;
  }
  if (target.type() != std::filesystem::file_type::regular) {
    failure = Refusal(store_key::kUnreadableText, path, "not a regular file");
    return false;
  }

  std::string text;
  if (!ReadKeyFile(path, text, failure)) return false;
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with('\n')) {
    text.pop_back();
  }
  if (text.empty()) {
    failure = Refusal(store_key::kEmptyText, path, {});
    return false;
  }
  key = std::move(text);
  return true;
}

bool CreateStoreKeyFile(std::string_view data_folder, std::string_view key_text,
                        std::string& failure) {
  const std::string path = JoinPath(data_folder, store_key::kKeyFileName);
  FileOpening how;
  how.access = FileOpening::Access::kWrite;
  how.create = true;
  how.exclusive = true;
  how.permissions = 0600;
  std::error_code error;
  TFile file = OpenFile(path, how, error);
  if (!file.IsOpen()) {
    failure = Refusal(store_key::kUnwritableText, path, error.message());
    return false;
  }
  const std::string text = std::string(key_text) + "\n";
  std::size_t written = 0;
  if (file.WriteAt(0, text.data(), text.size(), written, error) && file.Sync(error) &&
      file.Close(error)) {
    return true;
  }
  failure = Refusal(store_key::kUnwritableText, path, error.message());
  // A key file only partly written would lock the store under a key nobody chose: it goes, as
  // far as the system lets it; the failure reported is the write's.
  std::error_code ignored;
  RemoveFile(path, ignored);
  return false;
}

bool StoreKeyFileIsShared(std::string_view data_folder) {
  return !data_folder.empty() && IsOpenToOthers(JoinPath(data_folder, store_key::kKeyFileName));
}

}  // namespace selvane
