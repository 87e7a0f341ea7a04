/*
 * Defines the access-right items and the 32-slot table that holds them for one user or IP address
 * mask. Each right item carries a name and the profile letters that grant it to a new user. The
 * table puts its eleven named rights in slots 1 to 11 and fills slots 12 to 32 with undefined
 * items. Masks are read and written through the four-byte mask routines. Name lookups scan the
 * slots in order, and Commit and AnyModified run over every slot.
 */
#include "items/scheduler_rights.h"

#include "items/day_masks.h"
#include "items/help_texts.h"

namespace selvane {

// Each case value is the enum's own letter. Any other char, including kNone's ' ', gives kNone.
UserProfile ProfileOfLetter(char letter) {
  switch (letter) {
    case static_cast<char>(UserProfile::kAdministrator):
      return UserProfile::kAdministrator;
    case static_cast<char>(UserProfile::kPowerUser):
      return UserProfile::kPowerUser;
    case static_cast<char>(UserProfile::kStandardOperator):
      return UserProfile::kStandardOperator;
    default:
      return UserProfile::kNone;
  }
}

bool TOVNAccessRightItem::GrantedBy(UserProfile profile) const {
  // kNone is refused before its blank letter is searched for. E.g. "APS" grants to all three
  // profiles, "A" only to kAdministrator, and the undefined slots' "N" to none.
  return profile != UserProfile::kNone &&
         ProfileLetters.view().find(static_cast<char>(profile)) != std::string_view::npos;
}

TOVNAccessRightItem::TOVNAccessRightItem(const ItemInfo& info, std::string_view rightName,
                                         std::string_view profileLetters)
    : TOVNYesNoItem(info), RightName(rightName), ProfileLetters(profileLetters) {}

constexpr ItemInfo kRightCoreConfigInfo{"Core Service Configuration",
                                        help_text::TOVNRightCoreConfig, kNoRemote, 206};
TOVNRightCoreConfig::TOVNRightCoreConfig()
    : TOVNAccessRightItem(kRightCoreConfigInfo, right_name::kCoreConfig, "A") {}

constexpr ItemInfo kRightRightsUserInfo{"User Access Rights Maintenance",
                                        help_text::TOVNRightRightsUser, kNoRemote, 207};
TOVNRightRightsUser::TOVNRightRightsUser()
    : TOVNAccessRightItem(kRightRightsUserInfo, right_name::kRightsUser, "A") {}

constexpr ItemInfo kRightRightsIPAddressInfo{"IP Address Access Rights Maintenance",
                                             help_text::TOVNRightRightsIPAddress, kNoRemote, 208};
TOVNRightRightsIPAddress::TOVNRightRightsIPAddress()
    : TOVNAccessRightItem(kRightRightsIPAddressInfo, right_name::kRightsIPAddress, "A") {}

constexpr ItemInfo kRightQueueConfigInfo{"Add Or Modify Queue Configurations",
                                         help_text::TOVNRightQueueConfig, kNoRemote, 209};
TOVNRightQueueConfig::TOVNRightQueueConfig()
    : TOVNAccessRightItem(kRightQueueConfigInfo, right_name::kQueueConfig, "AP") {}

constexpr ItemInfo kRightQueueStatusInfo{"Modify Queue Operational Status",
                                         help_text::TOVNRightQueueStatus, kNoRemote, 200};
// Item id 200, the same number as the user id item.
TOVNRightQueueStatus::TOVNRightQueueStatus()
    : TOVNAccessRightItem(kRightQueueStatusInfo, right_name::kQueueStatus, "APS") {}

constexpr ItemInfo kRightTaskConfigInfo{"Modify Existing Task Configurations",
                                        help_text::TOVNRightTaskConfig, kNoRemote, 211};
TOVNRightTaskConfig::TOVNRightTaskConfig()
    : TOVNAccessRightItem(kRightTaskConfigInfo, right_name::kTaskConfig, "AP") {}

constexpr ItemInfo kRightTaskScheduleInfo{"Schedule (Add New) Tasks to Queue(s)",
                                          help_text::TOVNRightTaskSchedule, kNoRemote, 212};
TOVNRightTaskSchedule::TOVNRightTaskSchedule()
    : TOVNAccessRightItem(kRightTaskScheduleInfo, right_name::kTaskSchedule, "APS") {}

constexpr ItemInfo kRightTaskStatusInfo{"Hold or Release Scheduled Tasks",
                                        help_text::TOVNRightTaskStatus, kNoRemote, 213};
TOVNRightTaskStatus::TOVNRightTaskStatus()
    : TOVNAccessRightItem(kRightTaskStatusInfo, right_name::kTaskStatus, "APS") {}

constexpr ItemInfo kRightTaskCancelInfo{"Cancel Scheduled Tasks", help_text::TOVNRightTaskCancel,
                                        kNoRemote, 214};
TOVNRightTaskCancel::TOVNRightTaskCancel()
    : TOVNAccessRightItem(kRightTaskCancelInfo, right_name::kTaskCancel, "AP") {}

constexpr ItemInfo kRightTaskAbortInfo{"Abort Executing Tasks", help_text::TOVNRightTaskAbort,
                                       kNoRemote, 215};
TOVNRightTaskAbort::TOVNRightTaskAbort()
    : TOVNAccessRightItem(kRightTaskAbortInfo, right_name::kTaskAbort, "A") {}

constexpr ItemInfo kRightPurgeTasksInfo{"Manually Force Completed Task Purging",
                                        help_text::TOVNRightPurgeTasks, kNoRemote, 216};
TOVNRightPurgeTasks::TOVNRightPurgeTasks()
    : TOVNAccessRightItem(kRightPurgeTasksInfo, right_name::kPurgeTasks, "A") {}

constexpr ItemInfo kRightUndefinedInfo{"", help_text::TOVNRightUndefined};
// Undefined slots take kNoRemote as their right name, so a lookup by that name finds slot 12, the
// first undefined slot. "N" is no profile's letter, so GrantProfile always sets these slots to No.
TOVNRightUndefined::TOVNRightUndefined()
    : TOVNAccessRightItem(kRightUndefinedInfo, kNoRemote, "N") {}

TOVNSchedulerRights::TOVNSchedulerRights() {
  // rights_[i] takes members[i] in SetFromText and gives it in RightsText. This order therefore
  // fixes which mask bit each right reads, and reordering these lines changes what every stored
  // mask grants.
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
  // Slots 12 to 32 get undefined rights, so every pointer in the table is non-null; RightAt,
  // FindRight and GrantProfile depend on this.
  for (std::size_t i = 11; i < rights_.size(); ++i) {
    rights_[i] = std::make_unique<TOVNRightUndefined>();
  }
}

bool TOVNSchedulerRights::SetFromText(std::string_view text) {
  MaskText = text;
  std::array<bool, 32> members{};
  // members starts all false. Parsing into it, rather than into the rights, is what keeps a failed
  // parse from changing any right.
  if (!ParseFourByteMask(text, members)) return false;
  for (std::size_t i = 0; i < rights_.size(); ++i) {
    rights_[i]->Value = members[i];
    // Each right is committed as it is set, so after a successful call AnyModified is false.
    rights_[i]->Commit();
  }
  return true;
}

TOVNAccessRightItem* TOVNSchedulerRights::RightAt(int32_t slot) {
  // Slots are 1-based: slot 1 is rights_[0]. Slot 0, negative slots and slots above 32 give
  // nullptr.
  return slot >= 1 && slot <= kSlots ? rights_[static_cast<std::size_t>(slot - 1)].get() : nullptr;
}

const TOVNAccessRightItem* TOVNSchedulerRights::RightAt(int32_t slot) const {
  // The const overload reuses the non-const lookup, which changes nothing; the const_cast only
  // lets it make that call.
  return const_cast<TOVNSchedulerRights*>(this)->RightAt(slot);
}

std::string TOVNSchedulerRights::RightNameAt(int32_t slot) const {
  const TOVNAccessRightItem* right = RightAt(slot);
  return right != nullptr ? right->RightName.str() : std::string();
}

TOVNAccessRightItem* TOVNSchedulerRights::FindRight(std::string_view name) {
  for (auto& right : rights_) {
    // The comparison is exact, so a difference in case or blanks means no match. The scan stops at
    // the first matching slot.
    if (right->RightName == name) return right.get();
  }
  return nullptr;
}

const TOVNAccessRightItem* TOVNSchedulerRights::FindRight(std::string_view name) const {
  return const_cast<TOVNSchedulerRights*>(this)->FindRight(name);
}

bool TOVNSchedulerRights::HasRight(std::string_view name) const {
  const TOVNAccessRightItem* right = FindRight(name);
  // An unknown name and a known but ungranted right both give false.
  return right != nullptr && right->Value;
}

bool TOVNSchedulerRights::SetRightByName(std::string_view name, bool value) {
  TOVNAccessRightItem* right = FindRight(name);
  if (right == nullptr) return false;
  // Unlike SetFromText, this does not commit, so the change shows in AnyModified until Commit is
  // called.
  right->Value = value;
  return true;
}

void TOVNSchedulerRights::GrantProfile(UserProfile profile) {
  for (int32_t slot = 1; slot <= kSlots; ++slot) {
    // The constructor fills every slot 1..32, so RightAt cannot give nullptr in this loop.
    TOVNAccessRightItem& right = *RightAt(slot);
    // Every slot is overwritten. E.g. kStandardOperator turns on only Queue Status, Schedule Task
    // and Task Status (the "APS" rights) and turns every other right off; kNone turns all of them
    // off. Nothing is committed here.
    right.Value = right.GrantedBy(profile);
  }
}

std::string TOVNSchedulerRights::RightsText() const {
  std::array<bool, 32> members{};
  // Slot i+1 goes to mask position i, the same order SetFromText reads.
  for (std::size_t i = 0; i < rights_.size(); ++i) members[i] = rights_[i]->Value;
  return FourByteMaskText(members);
}

void TOVNSchedulerRights::Commit() {
  for (const auto& right : rights_) right->Commit();
}

bool TOVNSchedulerRights::AnyModified() const {
  for (const auto& right : rights_) {
    if (right->IsModified()) return true;
  }
  return false;
}

}  // namespace selvane
