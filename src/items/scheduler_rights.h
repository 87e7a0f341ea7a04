#pragma once
// Access rights: the 32 right slots a user or an IP address mask holds, stored as four decimal
// bytes ("255,224,0,0" grants slots 1 to 11). Whether a holder may do something is
// FindRight(name) and that item's Value; an unknown name means no. Not thread-safe.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/short_text.h"
#include "items/config_data.h"

namespace selvane {

// Right names, as items and requests name them.
namespace right_name {
inline constexpr std::string_view kCoreConfig = "Core Config";
inline constexpr std::string_view kRightsUser = "User Rights";
inline constexpr std::string_view kRightsIPAddress = "IP Address Rights";
inline constexpr std::string_view kQueueConfig = "Queue Config";
inline constexpr std::string_view kQueueStatus = "Queue Status";
inline constexpr std::string_view kTaskConfig = "Task Config";
inline constexpr std::string_view kTaskSchedule = "Schedule Task";
inline constexpr std::string_view kTaskStatus = "Task Status";
inline constexpr std::string_view kTaskCancel = "Cancel Task";
inline constexpr std::string_view kTaskAbort = "Abort Task";
inline constexpr std::string_view kPurgeTasks = "Purge Tasks";
}  // namespace right_name

// The initial rights of a new user, by profile; each value is the letter that names the profile
// in requests and in a right's ProfileLetters.
enum class UserProfile : char {
  kNone = ' ',
  kAdministrator = 'A',
  kPowerUser = 'P',
  kStandardOperator = 'S',
};

// The profile a letter names; kNone for a letter that names none.
UserProfile ProfileOfLetter(char letter);

// One right slot: Value is whether the right is granted.
class TOVNAccessRightItem : public TOVNYesNoItem {
 public:
  ShortText RightName;
  // The initial-rights profiles that grant this right to a new user: "A" System Administrator,
  // "P" Power User, "S" Standard Operator; "N" for undefined slots.
  ShortText ProfileLetters{"N"};

  // Whether `profile` grants this right to a new user.
  bool GrantedBy(UserProfile profile) const;

 protected:
  TOVNAccessRightItem(const ItemInfo& info, std::string_view rightName,
                      std::string_view profileLetters);
};

#define SELVANE_RIGHT_CLASS(Name)           \
  class Name : public TOVNAccessRightItem { \
   public:                                  \
    Name();                                 \
  };
SELVANE_RIGHT_CLASS(TOVNRightCoreConfig)
SELVANE_RIGHT_CLASS(TOVNRightRightsUser)
SELVANE_RIGHT_CLASS(TOVNRightRightsIPAddress)
SELVANE_RIGHT_CLASS(TOVNRightQueueConfig)
SELVANE_RIGHT_CLASS(TOVNRightQueueStatus)
SELVANE_RIGHT_CLASS(TOVNRightTaskConfig)
SELVANE_RIGHT_CLASS(TOVNRightTaskSchedule)
SELVANE_RIGHT_CLASS(TOVNRightTaskStatus)
SELVANE_RIGHT_CLASS(TOVNRightTaskCancel)
SELVANE_RIGHT_CLASS(TOVNRightTaskAbort)
SELVANE_RIGHT_CLASS(TOVNRightPurgeTasks)
SELVANE_RIGHT_CLASS(TOVNRightUndefined)
#undef SELVANE_RIGHT_CLASS

class TOVNSchedulerRights {
 public:
  static constexpr int32_t kSlots = 32;

  // The 32 right items of the slot table, all "No".
  TOVNSchedulerRights();
  TOVNSchedulerRights(const TOVNSchedulerRights&) = delete;
  TOVNSchedulerRights& operator=(const TOVNSchedulerRights&) = delete;

  ShortText MaskText;

  // MaskText := text; on success every right is set from its bit and committed; a text that
  // does not parse leaves the rights unchanged and gives false.
  bool SetFromText(std::string_view text);
  // The item of slot 1..32, nullptr otherwise.
  TOVNAccessRightItem* RightAt(int32_t slot);
  const TOVNAccessRightItem* RightAt(int32_t slot) const;
  // Empty outside 1..32.
  std::string RightNameAt(int32_t slot) const;
  // The first slot whose RightName equals `name` exactly; nullptr when none.
  TOVNAccessRightItem* FindRight(std::string_view name);
  const TOVNAccessRightItem* FindRight(std::string_view name) const;
  // Whether the right of that name is granted (no such right: false).
  bool HasRight(std::string_view name) const;
  bool SetRightByName(std::string_view name, bool value);
  // Sets every right to whether `profile` grants it.
  void GrantProfile(UserProfile profile);
  // The text form of the current values.
  std::string RightsText() const;
  bool AnyModified() const;
  // Commits every right.
  void Commit();

 private:
  std::array<std::unique_ptr<TOVNAccessRightItem>, kSlots> rights_;
};

}  // namespace selvane
