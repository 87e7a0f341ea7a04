#pragma once
// What the user list, the new user dialog and the rights window decide, without a window: the
// right columns shown, the texts of a user's row, which buttons are on, the refusals of
// "&Delete User" and of changes to one's own record, the new user's checks in their order and
// the add-user block, the rights rows of a user, and the profile walk that sends one update
// per changed right. The requests are those of the ClientConnection; they block the caller.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/client_connection.h"
#include "rqm/option_rows.h"

namespace selvane::rqm {

// Slots 1 to 32 whose right has a name other than "No Remote".
std::vector<int32_t> ShownRightSlots(const TOVNSchedulerRights& rights);
// User id, "Deleted" or "Active", description, force-new-password "Yes"/"No", then "Yes" or
// "No" for each right of `shown`.
std::vector<std::string> UserRowTexts(const TOVNUserRights& user,
                                      const std::vector<int32_t>& shown);

struct TUserListStates {
  bool Select = false;
  bool Delete = false;
  bool Add = false;
};
TUserListStates UserListStates(const ClientModel& model);

// Why `user` (nullptr: none selected) may not be deleted or undeleted by `sessionUser`
// (empty: it may).
std::string DeleteRefusal(const TOVNUserRights* user, std::string_view sessionUser);
// Why `sessionUser` may not change `user`'s record (empty: he may).
std::string OwnRecordRefusal(const TOVNUserRights& user, std::string_view sessionUser);
// Flips the user's deleted flag and sends it; on refusal the flag is taken back.
bool FlipDeleted(ClientConnection& connection, TOVNUserRights& user, TRequestResult& result);

// The new user dialog's controls, as typed.
enum class TNewUserField { kNone, kUserId, kDescription, kPassword, kConfirm };
struct TNewUserEntry {
  std::string UserId;
  std::string Description;
  std::string Password;
  std::string Confirm;
  bool Force = true;
  char Profile = 'S';
};
struct TNewUserRefusal {
  TNewUserField Field = TNewUserField::kNone;
  std::string Message;
};
// Checks `entry` in order and builds the add-user block; false with the refusal otherwise.
bool CheckNewUser(const TNewUserEntry& entry, ClientModel& model, protocol::AURB& block,
                  TNewUserRefusal& refusal);

// The rows of the rights window: the user's editable items, owner their group.
std::vector<TOptionRow> RightsRows(TOVNUserRights& user);
// The value the rights window shows: a password hash as "################".
std::string RightsValueText(const TOVNConfigData& item);
// The edit context of a rights row: target 21, key the user's id number.
TEditContext UserContext(const TOVNUserRights& user, const TOptionRow& row);
// Sets every right of the user's rows to the profile `letter` grants, sending each change at
// once; stops at the first refusal (false, that right taken back). `sent` counts the updates.
bool ApplyProfile(ClientConnection& connection, TOVNUserRights& user, char letter,
                  TRequestResult& result, int& sent);

}  // namespace selvane::rqm
