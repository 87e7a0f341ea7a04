#pragma once
// The key text that enciphers the store's documents and the batch block. By default it is the
// built-in one (DefaultStoreKeyText); a key file in the data folder, when present, replaces it,
// so that an installation can keep its store secret. Every program that reads the store or the
// batch block takes its key text from StoreKeyText and from nowhere else.
// Pure apart from reading the key file; safe from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace selvane {

namespace store_key {
// The key file's name in the data folder. Its contents are the key text, byte for byte, except
// that one line break at the very end ("\n" or "\r\n") is not part of it, so that the file can
// be written with an ordinary editor or `echo`. Any other byte counts, blanks included.
inline constexpr std::string_view kKeyFileName = "SelvaneScheduler.Key";
// A key file longer than this is refused rather than read.
inline constexpr std::size_t kMaxKeyFileSize = 4096;

inline constexpr std::string_view kUnreadableText = "Unable To Read Store Key File ";
inline constexpr std::string_view kEmptyText = "Store Key File Holds No Key Text - ";
inline constexpr std::string_view kTooLongText = "Store Key File Is Too Long - ";
inline constexpr std::string_view kUnwritableText = "Unable To Create Store Key File ";
inline constexpr std::string_view kSharedText = "Store Key File Is Open To Other Users - ";
}  // namespace store_key

// The store key text for the data folder `data_folder` into `key`: the contents of its key file
// when that file exists, DefaultStoreKeyText() when it does not or when `data_folder` is empty
// (no data folder, no store). False, never falling back to the default, when the key file exists
// but cannot be read (not a regular file, no permission, read error), holds no key text, or is
// longer than store_key::kMaxKeyFileSize bytes; `failure` then names the file and the cause.
bool StoreKeyText(std::string_view data_folder, std::string& key, std::string& failure);

// Writes a new key file holding `key_text` into `data_folder`, readable and writable by its
// owner only. False, with the text that names the file and the cause in `failure`, when it
// cannot be written or a key file already exists.
bool CreateStoreKeyFile(std::string_view data_folder, std::string_view key_text,
                        std::string& failure);

// True when `data_folder` has a key file that users other than its owner may read or write.
bool StoreKeyFileIsShared(std::string_view data_folder);

}  // namespace selvane
