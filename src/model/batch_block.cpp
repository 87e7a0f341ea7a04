#include "model/batch_block.h"

#include "common/text_routines.h"
#include "crypto/md5_text.h"
#include "items/scheduler_rights.h"
#include "model/access_rights.h"
#include "platform/file.h"
#include "platform/random_text.h"

namespace selvane {
namespace {

constexpr std::size_t kQueueDigits = 4;
constexpr std::size_t kTaskDigits = 8;
constexpr std::size_t kUserWidth = 16;
constexpr std::size_t kHashLength = kRunTokenDigits;
// Hexadecimal digits of a new run-token key (256 bits), and the most a key file may hold.
constexpr std::size_t kRunKeyDigits = 64;
constexpr std::size_t kRunKeyMaxSize = 4096;

std::string RunKeyUnusable(const std::string& path, const std::string& cause) {
  return std::string(kRunKeyUnusableText) + path + " - " + cause;
}

// What reading the key file found.
enum class KeyFile { kRead, kMissing, kUnusable };

// The key file's bytes into `key`; kUnusable with the reason in `reason`.
KeyFile ReadRunKey(const std::string& path, std::string& key, std::string& reason) {
  std::error_code error;
  FileOpening reading;
  reading.noFollow = true;
  TFile file = OpenFile(path, reading, error);
  if (!file.IsOpen()) {
    if (error == std::errc::no_such_file_or_directory) return KeyFile::kMissing;
    reason = RunKeyUnusable(path, error.message());
    return KeyFile::kUnusable;
  }
  key.assign(kRunKeyMaxSize, '\0');
  std::size_t done = 0;
  if (!file.ReadAt(0, key.data(), key.size(), done, error)) {
    reason = RunKeyUnusable(path, error.message());
    return KeyFile::kUnusable;
  }
  key.resize(done);
  return KeyFile::kRead;
}

// Makes a new key file at `path`, with the new key in `key`; false with the reason in `reason`.
// Made whole under a name of its own and linked into place, so that a daemon killed meanwhile
// never leaves a short key, and one made meanwhile by another start wins.
bool MakeRunKey(const std::string& dataFolder, const std::string& path, std::string& key,
                std::string& reason) {
  std::error_code error;
  key = RandomHexText(kRunKeyDigits, error);
  if (error) {
    reason = std::string(kRandomSourceFailedText);
    return false;
  }
  std::string made;
  TFile file = CreateUniqueFile(dataFolder, std::string(kRunKeyFileName) + ".", made, error);
  std::size_t done = 0;
  const bool written = file.IsOpen() && file.WriteAt(0, key.data(), key.size(), done, error) &&
                       file.Sync(error) && file.Close(error);
  const bool linked = written && (LinkFile(made, path, error) || error == std::errc::file_exists);
  std::error_code ignored;
  if (!made.empty()) RemoveFile(made, ignored);
  if (!linked) reason = RunKeyUnusable(path, error.message());
  return linked;
}

}  // namespace

bool RunTokenKey(const std::string& dataFolder, std::string& key, std::string& reason) {
  const std::string path = JoinPath(dataFolder, kRunKeyFileName);
  KeyFile found = ReadRunKey(path, key, reason);
  if (found == KeyFile::kMissing) {
    if (!MakeRunKey(dataFolder, path, key, reason)) return false;
    // The key that won, when another start linked its own first.
    found = ReadRunKey(path, key, reason);
  }
  if (found == KeyFile::kUnusable) return false;
  if (key.size() < kRunTokenDigits) {
    reason = RunKeyUnusable(path, "too short");
    return false;
  }
  return true;
}

std::string ClusterRunToken(std::string_view key, int32_t queueId, int32_t taskId,
                            int32_t outputRun) {
  const std::string run = "SelvaneQ" + std::to_string(queueId) + "T" + std::to_string(taskId) +
                          "R" + std::to_string(outputRun);
  return HmacSha256HexText(key, run).substr(0, kRunTokenDigits);
}

std::string BatchBlockText(int32_t queueId, int32_t taskId, std::string_view user,
                           std::string_view runToken, const TOVNAccessRights& rights) {
  const TOVNUserRights* found = rights.UserByName(user);
  if (found == nullptr || !found->UserRights.HasRight(right_name::kTaskSchedule)) {
    return std::string(kBatchRefusalText);
  }
  return IntToTextZeroPadded(kQueueDigits, queueId) + IntToTextZeroPadded(kTaskDigits, taskId) +
         PadRight(found->UserName.Value, ' ', kUserWidth) + std::string(runToken);
}

std::string BuildBatchBlock(int32_t queueId, int32_t taskId, std::string_view user,
                            std::string_view runToken, const TOVNAccessRights& rights,
                            const BlowfishKey& key) {
  return key.EncipherToBase64(BatchBlockText(queueId, taskId, user, runToken, rights));
}

bool ReadBatchBlock(std::string_view text, const BlowfishKey& key, BatchBlock& block,
                    std::string& error) {
  const DecipherResult result = key.DecipherFromBase64(text);
  if (!result.ok) {
    error = "Unreadable Batch Block - " + std::string(result.error);
    return false;
  }
  const std::string& plain = result.plain;
  if (plain == kBatchRefusalText) {
    error = kBatchNotAllowedText;
    return false;
  }
  // The user name is padded to 16 but never cut, so the hash is the last 32 characters.
  const std::size_t fixed = kQueueDigits + kTaskDigits;
  if (plain.size() < fixed + kUserWidth + kHashLength || !IsAllDigits(plain.substr(0, fixed))) {
    error = "Invalid Batch Block Layout";
    return false;
  }
  block.queueId = std::stoi(plain.substr(0, kQueueDigits));
  block.taskId = std::stoi(plain.substr(kQueueDigits, kTaskDigits));
  block.passwordHash = plain.substr(plain.size() - kHashLength);
  block.user =
      TrimTrailingBlanks(std::string_view(plain).substr(fixed, plain.size() - fixed - kHashLength));
  return true;
}

}  // namespace selvane
