/*
 * Turns a user's record and the client model into what the user list, the new user dialog and the
 * rights window show and allow, and sends the item updates those windows make. Rows, refusals and
 * button states are read from the record or the model alone. FlipDeleted and ApplyProfile change
 * the local record first and then send one SendItemUpdate per changed item through the connection.
 * Both use the user target with the user's id number as key, as UserContext builds it.
 */
#include "rqm/user_rows.h"

#include "common/text_routines.h"

namespace selvane::rqm {
namespace {

const char* YesNo(bool value) { return value ? "Yes" : "No"; }

// Fills the refusal and returns false, so each check in CheckNewUser ends with a single return.
bool Refuse(TNewUserRefusal& refusal, TNewUserField field, std::string message) {
  refusal.Field = field;
  refusal.Message = std::move(message);
  return false;
}

}  // namespace

std::vector<int32_t> ShownRightSlots(const TOVNSchedulerRights& rights) {
  std::vector<int32_t> shown;
  // Slots run from 1 to kSlots inclusive; a slot with no name is skipped, as is one named
  // kNoRemote.
  for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
    const std::string name = rights.RightNameAt(slot);
    if (!name.empty() && name != kNoRemote) shown.push_back(slot);
  }
  return shown;
}

std::vector<std::string> UserRowTexts(const TOVNUserRights& user,
                                      const std::vector<int32_t>& shown) {
  // The four fixed columns come first, so the right columns line up with `shown` from the fifth
  // cell on.
  std::vector<std::string> texts = {user.UserName.Value.str(),
                                    user.Deleted.Value ? "Deleted" : "Active",
                                    user.UserTitle.Value.str(), YesNo(user.ForceNewPassword.Value)};
  for (const int32_t slot : shown) {
    const TOVNAccessRightItem* right = user.UserRights.RightAt(slot);
    // A slot for which the user has no right item reads "No".
    texts.emplace_back(YesNo(right != nullptr && right->Value));
  }
  return texts;
}

TUserListStates UserListStates(const ClientModel& model) {
  const int32_t users = model.Users.Count();
  // Delete needs a second user, since one's own id can never be deleted. Add stays on while the
  // count is below MaxUsers, so a model with 3 users and a MaxUsers of 3 turns it off.
  return {users > 0, users > 1, users < model.MaxUsers};
}

std::string DeleteRefusal(const TOVNUserRights* user, std::string_view sessionUser) {
  if (user == nullptr) return "Please Select A User From the List.";
  // Both names pass through UpperText, so a session logged on with other letter case still counts
  // as the same user.
  if (UpperText(user->UserName.Value.view()) == UpperText(sessionUser)) {
    return "You may not delete your own user id.";
  }
  return {};
}

std::string OwnRecordRefusal(const TOVNUserRights& user, std::string_view sessionUser) {
  if (UpperText(user.UserName.Value.view()) == UpperText(sessionUser)) {
    return "You may not modify your own access rights.";
  }
  return {};
}

bool FlipDeleted(ClientConnection& connection, TOVNUserRights& user, TRequestResult& result) {
  // The flag is changed on the local record before sending, so the update carries the new value.
  user.Deleted.Value = !user.Deleted.Value;
  TEditContext context;
  context.Row.Item = &user.Deleted;
  context.Target = kUserTarget;
  context.Key1 = user.UserId.Value;
  return SendItemUpdate(connection, context, result);
}

bool CheckNewUser(const TNewUserEntry& entry, ClientModel& model, protocol::AURB& block,
                  TNewUserRefusal& refusal) {
  // A scratch record, used only for its validators and its password hashing; nothing of it is
  // kept.
  TOVNUserRights work;
  if (!work.UserName.IsValidValue(entry.UserId)) {
    return Refuse(refusal, TNewUserField::kUserId,
                  "Invalid User Id - " + work.UserName.GetHelpText());
  }
  if (!work.UserTitle.IsValidValue(entry.Description)) {
    return Refuse(refusal, TNewUserField::kDescription,
                  "Invalid User Description - " + work.UserTitle.GetHelpText());
  }
  // The password is trimmed for the check and the hash, but the confirmation below compares both
  // fields as typed. A password of " abc" confirmed as "abc" is therefore refused as not matching.
  const std::string password = TrimBlanks(entry.Password);
  if (!work.PasswordHash.Password.IsUsable(password)) {
    return Refuse(refusal, TNewUserField::kPassword,
                  "Invalid Password - " + work.PasswordHash.Password.GetHelpText());
  }
  if (entry.Confirm != entry.Password) {
    return Refuse(refusal, TNewUserField::kConfirm,
                  "Confirming Password does not match original password");
  }
  const std::string name = TrimBlanks(entry.UserId);
  // The duplicate check runs last and looks up the trimmed id in the local model.
  if (model.FindUser(name) != nullptr) {
    return Refuse(refusal, TNewUserField::kUserId, "This user already exists - add not allowed.");
  }
  work.PasswordHash.Password.Value = password;
  block.force_new_password = entry.Force;
  block.profile_letter = entry.Profile;
  block.texts.user_name = name;
  block.texts.user_title = TrimBlanks(entry.Description);
  // Only the hash of the password goes into the block, not its text.
  block.texts.password_hash = work.PasswordHash.Password.HashText();
  return true;
}

std::vector<TOptionRow> RightsRows(TOVNUserRights& user) {
  std::vector<TOptionRow> rows;
  for (int32_t i = 0; i < user.EditItems.Count(); ++i) {
    const TOVNEditItem& entry = *user.EditItems.DataAt(i);
    // Every row gets kUpdateAllowed, with the item's group as its owner.
    rows.push_back({entry.Group.str(), std::string(kUpdateAllowed), entry.Item});
  }
  return rows;
}

std::string RightsValueText(const TOVNConfigData& item) {
  // A password hash is never shown. An integer set shows its value name rather than its number.
  if (dynamic_cast<const TOVNPasswordHash*>(&item) != nullptr) return "################";
  if (const auto* set = dynamic_cast<const TOVNIntegerSetItem*>(&item)) return set->GetValueName();
  return item.GetValueText();
}

TEditContext UserContext(const TOVNUserRights& user, const TOptionRow& row) {
  TEditContext context;
  context.Row = row;
  context.Target = kUserTarget;
  context.Key1 = user.UserId.Value;
  return context;
}

bool ApplyProfile(ClientConnection& connection, TOVNUserRights& user, char letter,
                  TRequestResult& result, int& sent) {
  for (const TOptionRow& row : RightsRows(user)) {
    auto* right = dynamic_cast<TOVNAccessRightItem*>(row.Item);
    if (right == nullptr) continue;
    // A right is compared with what the profile grants and left alone when they are equal, so a
    // second click on the same profile sends nothing.
    const bool granted = right->GrantedBy(ProfileOfLetter(letter));
    if (right->Value == granted) continue;
    right->Value = granted;
    // `sent` grows before the send, so a refused update is counted too. The loop stops there, and
    // the rights after it keep their old values.
    ++sent;
    if (!SendItemUpdate(connection, UserContext(user, row), result)) return false;
  }
  return true;
}

}  // namespace selvane::rqm
