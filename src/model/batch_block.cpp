#include "model/batch_block.h"

#include "common/text_routines.h"
#include "items/scheduler_rights.h"
#include "model/access_rights.h"

namespace selvane {
namespace {

constexpr std::size_t kQueueDigits = 4;
constexpr std::size_t kTaskDigits = 8;
constexpr std::size_t kUserWidth = 16;
constexpr std::size_t kHashLength = kRunTokenDigits;

}  // namespace

std::string BatchBlockText(int32_t queueId, int32_t taskId, std::string_view user,
                           std::string_view runToken, TOVNAccessRights& rights) {
  if (!rights.FindUser(user)) return std::string(kBatchRefusalText);
  const TOVNUserRights& found = *rights.CurrentUser();
  if (!found.UserRights.HasRight(right_name::kTaskSchedule)) {
    return std::string(kBatchRefusalText);
  }
  return IntToTextZeroPadded(kQueueDigits, queueId) + IntToTextZeroPadded(kTaskDigits, taskId) +
         PadRight(found.UserName.Value, ' ', kUserWidth) + std::string(runToken);
}

std::string BuildBatchBlock(int32_t queueId, int32_t taskId, std::string_view user,
                            std::string_view runToken, TOVNAccessRights& rights,
                            const BlowfishKey& storeKey) {
  return storeKey.EncipherToBase64(BatchBlockText(queueId, taskId, user, runToken, rights));
}

bool ReadBatchBlock(std::string_view text, const BlowfishKey& storeKey, BatchBlock& block,
                    std::string& error) {
  const DecipherResult result = storeKey.DecipherFromBase64(text);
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
