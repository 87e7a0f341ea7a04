#include "items/scheduler_rights.h"

#include "items/day_masks.h"
#include "items/help_texts.h"

namespace selvane {

TOVNAccessRightItem::TOVNAccessRightItem(const ItemInfo& info, std::string_view rightName,
                                         std::string_view profileLetters)
    : TOVNYesNoItem(info), RightName(rightName), ProfileLetters(profileLetters) {}

TOVNRightCoreConfig::TOVNRightCoreConfig()
    : TOVNAccessRightItem(
          {"Core Service Configuration", help_text::TOVNRightCoreConfig, kNoRemote, 206},
          right_name::kCoreConfig, "A") {}

TOVNRightRightsUser::TOVNRightRightsUser()
    : TOVNAccessRightItem(
          {"User Access Rights Maintenance", help_text::TOVNRightRightsUser, kNoRemote, 207},
          right_name::kRightsUser, "A") {}

TOVNRightRightsIPAddress::TOVNRightRightsIPAddress()
    : TOVNAccessRightItem({"IP Address Access Rights Maintenance",
                           help_text::TOVNRightRightsIPAddress, kNoRemote, 208},
                          right_name::kRightsIPAddress, "A") {}

TOVNRightQueueConfig::TOVNRightQueueConfig()
    : TOVNAccessRightItem(
          {"Add Or Modify Queue Configurations", help_text::TOVNRightQueueConfig, kNoRemote, 209},
          right_name::kQueueConfig, "AP") {}

// Item id 200, the same number as the user id item.
TOVNRightQueueStatus::TOVNRightQueueStatus()
    : TOVNAccessRightItem(
          {"Modify Queue Operational Status", help_text::TOVNRightQueueStatus, kNoRemote, 200},
          right_name::kQueueStatus, "APS") {}

TOVNRightTaskConfig::TOVNRightTaskConfig()
    : TOVNAccessRightItem(
          {"Modify Existing Task Configurations", help_text::TOVNRightTaskConfig, kNoRemote, 211},
          right_name::kTaskConfig, "AP") {}

TOVNRightTaskSchedule::TOVNRightTaskSchedule()
    : TOVNAccessRightItem({"Schedule (Add New) Tasks to Queue(s)", help_text::TOVNRightTaskSchedule,
                           kNoRemote, 212},
                          right_name::kTaskSchedule, "APS") {}

TOVNRightTaskStatus::TOVNRightTaskStatus()
    : TOVNAccessRightItem(
          {"Hold or Release Scheduled Tasks", help_text::TOVNRightTaskStatus, kNoRemote, 213},
          right_name::kTaskStatus, "APS") {}

TOVNRightTaskCancel::TOVNRightTaskCancel()
    : TOVNAccessRightItem(
          {"Cancel Scheduled Tasks", help_text::TOVNRightTaskCancel, kNoRemote, 214},
          right_name::kTaskCancel, "AP") {}

TOVNRightTaskAbort::TOVNRightTaskAbort()
    : TOVNAccessRightItem({"Abort Executing Tasks", help_text::TOVNRightTaskAbort, kNoRemote, 215},
                          right_name::kTaskAbort, "A") {}

TOVNRightPurgeTasks::TOVNRightPurgeTasks()
    : TOVNAccessRightItem(
          {"Manually Force Completed Task Purging", help_text::TOVNRightPurgeTasks, kNoRemote, 216},
          right_name::kPurgeTasks, "A") {}

TOVNRightUndefined::TOVNRightUndefined()
    : TOVNAccessRightItem({"", help_text::TOVNRightUndefined}, kNoRemote, "N") {}

TOVNSchedulerRights::TOVNSchedulerRights() {
  rights_[0] = std::make_unique<TOVNRightCoreConfig>();
  rights_[1] = std::make_unique<TOVNRightRightsUser>();
  rights_[2] = std::make_unique<TOVNRightRightsIPAddress>();
  rights_[3] = std::make_unique<TOVNRightQueueConfig>();
  rights_[4] = std::make_unique<TOVNRightQueueStatus>();
  rights_[5] = std::make_unique<TOVNRightTaskConfig>();
  rights_[6] = std::make_unique<TOVNRightTaskSchedule>();
  rights_[7] = std::make_unique<TOVNRightTaskStatus>();
  rights_[8] = std::make_unique<TOVNRightTaskCancel>();
  rights_[9] = std::make_unique<TOVNRightTaskAbort>();
  rights_[10] = std::make_unique<TOVNRightPurgeTasks>();
  for (std::size_t i = 11; i < rights_.size(); ++i) {
    rights_[i] = std::make_unique<TOVNRightUndefined>();
  }
}

bool TOVNSchedulerRights::SetFromText(std::string_view text) {
  MaskText = text;
  std::array<bool, 32> members{};
  if (!ParseFourByteMask(text, members)) return false;
  for (std::size_t i = 0; i < rights_.size(); ++i) {
    rights_[i]->Value = members[i];
    rights_[i]->Commit();
  }
  return true;
}

TOVNAccessRightItem* TOVNSchedulerRights::RightAt(int32_t slot) {
  return slot >= 1 && slot <= kSlots ? rights_[static_cast<std::size_t>(slot - 1)].get() : nullptr;
}

const TOVNAccessRightItem* TOVNSchedulerRights::RightAt(int32_t slot) const {
  return const_cast<TOVNSchedulerRights*>(this)->RightAt(slot);
}

std::string TOVNSchedulerRights::RightNameAt(int32_t slot) const {
  const TOVNAccessRightItem* right = RightAt(slot);
  return right != nullptr ? right->RightName.str() : std::string();
}

TOVNAccessRightItem* TOVNSchedulerRights::FindRight(std::string_view name) {
  for (auto& right : rights_) {
    if (right->RightName == name) return right.get();
  }
  return nullptr;
}

const TOVNAccessRightItem* TOVNSchedulerRights::FindRight(std::string_view name) const {
  return const_cast<TOVNSchedulerRights*>(this)->FindRight(name);
}

bool TOVNSchedulerRights::HasRight(std::string_view name) const {
  const TOVNAccessRightItem* right = FindRight(name);
  return right != nullptr && right->Value;
}

bool TOVNSchedulerRights::SetRightByName(std::string_view name, bool value) {
  TOVNAccessRightItem* right = FindRight(name);
  if (right == nullptr) return false;
  right->Value = value;
  return true;
}

std::string TOVNSchedulerRights::RightsText() {
  std::array<bool, 32> members{};
  for (std::size_t i = 0; i < rights_.size(); ++i) {
    members[i] = rights_[i]->Value;
    rights_[i]->Commit();
  }
  return FourByteMaskText(members);
}

bool TOVNSchedulerRights::AnyModified() const {
  for (const auto& right : rights_) {
    if (right->IsModified()) return true;
  }
  return false;
}

}  // namespace selvane
