/*
 * Keeps the users and IP address masks of TOVNAccessRights in two keyed lists: users under their
 * upper-cased names, masks under their display texts. Its methods add, find, select and remove
 * records. Every refusal goes through SetResult, which records a code from the format's message
 * table and returns true only for success, so a caller can test and report with one call. AddUser
 * and AddAddress check each value against a scratch record's rules before touching the lists.
 * Selecting moves the list's current item, and the remembered numbers change only when asked.
 */
#include "model/access_rights.h"

#include <optional>

#include "common/text_routines.h"
#include "crypto/constant_time.h"
#include "model/access_rights_format.h"
#include "model/result_text.h"
#include "model/rights_support.h"

namespace selvane {

namespace fmt = access_rights_format;

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: users and masks

bool TOVNAccessRights::AddUser(std::string_view name, std::string_view title, UserProfile profile,
                               bool force, bool passwordIsHash, std::string_view password) {
  // Cleared first so that a success carries no earlier failure code; each early return below
  // replaces it.
  SetResult(fmt::kSuccess);
  // The limit counts deleted records too, since UserCount includes them.
  if (UserCount() >= MaxUsers) return SetResult(fmt::kTooManyUsers);
  // FindUser also makes the match current, so a duplicate name leaves that user current and
  // remembered.
  if (FindUser(name)) return SetResult(fmt::kDuplicateUser);
  // scratch_user_ only lends its items' validation rules; nothing is stored in it here.
  if (!scratch_user_.UserName.IsValidValue(name)) return SetResult(fmt::kInvalidUserName);
  if (!scratch_user_.UserTitle.IsValidValue(title)) return SetResult(fmt::kInvalidUserTitle);
  // A hash text and a clear password follow different rules: the hash item checks the hash, and
  // its Password member checks clear text.
  const bool passwordValid = passwordIsHash
                                 ? scratch_user_.PasswordHash.IsValidValue(password)
                                 : scratch_user_.PasswordHash.Password.IsValidValue(password);
  if (!passwordValid) return SetResult(fmt::kInvalidPassword);
  // Both the counter's ceiling and its own validity rule must allow the next id before the counter
  // moves; at MaxValue no id is left.
  if (MaxUserId.Value >= MaxUserId.MaxValue || !MaxUserId.IsValidValue(MaxUserId.Value + 1)) {
    return SetResult(fmt::kNoUserId);
  }
  // The counter only moves up here, so an id given out by AddUser is not handed out again by a
  // later AddUser.
  ++MaxUserId.Value;

  // Keyed by the upper-cased name, so names that differ only in case collide, matching the lookup
  // in FindUser.
  auto& slot = users_.InsertListItem(UpperText(name));
  slot = std::make_unique<TOVNUserRights>();
  // Marked here because the slot is already on the list.
  Modified = true;
  TOVNUserRights& user = *slot;
  if (!user.SetUserId(MaxUserId.Value)) return SetResult(fmt::kNoUserId);
  if (!user.SetUserName(name)) return SetResult(fmt::kInvalidUserName);
  if (!user.SetUserTitle(title)) return SetResult(fmt::kInvalidUserTitle);
  const bool passwordSet =
      passwordIsHash ? user.SetPasswordHash(password) : user.SetPassword(password);
  if (!passwordSet) return SetResult(fmt::kInvalidPassword);
  user.SetForceNewPassword(force);
  // Rights come only from the profile; kNone grants none.
  user.UserRights.GrantProfile(profile);
  // The edit rows are built last, so they refer to the filled items.
  user.BuildEditItems();
  return true;
}

bool TOVNAccessRights::AddAddress(std::string_view mask, std::string_view title) {
  SetResult(fmt::kSuccess);
  TOVNIPV4Address& probe = scratch_address_.Address;
  // Checks first that the mask text parses at all.
  if (!probe.Parse(mask, true)) return SetResult(fmt::kInvalidAddress);
  if (!scratch_address_.AddressTitle.IsValidValue(title)) {
    return SetResult(fmt::kInvalidAddressTitle);
  }
  if (!probe.SetFromText(mask)) return SetResult(fmt::kInvalidAddress);
  // The key is the stored mask's display text, the same text ReadAddress keys by, so masks added
  // here and masks read from a document are compared alike.
  const std::string key = probe.GetValueText();
  if (addresses_.FindKey(key)) return SetResult(fmt::kDuplicateAddress);

  auto& slot = addresses_.InsertListItem(key);
  slot = std::make_unique<TOVNAddressRights>();
  Modified = true;
  TOVNAddressRights& address = *slot;
  // The record's own Address is set from the text again; the probe only served the checks.
  if (!address.Address.SetFromText(mask)) return SetResult(fmt::kInvalidAddress);
  if (!address.AddressTitle.IsValidValue(title)) return SetResult(fmt::kInvalidAddressTitle);
  address.AddressTitle.Value = title;
  address.BuildEditItems();
  return true;
}

bool TOVNAccessRights::RemoveUser(std::string_view name) {
  // FindKey makes the match current, so DeleteCurrent removes exactly that user.
  if (!users_.FindKey(UpperText(name))) return false;
  users_.DeleteCurrent();
  // Positions after the removed user shift down, so the remembered number is cleared rather than
  // left pointing at another user.
  current_user_number_ = 0;
  Modified = true;
  return true;
}

TOVNUserRights* TOVNAccessRights::UserByName(std::string_view name) {
  // Find, unlike FindKey, leaves the current item where it is.
  auto* user = users_.Find(UpperText(name));
  return user != nullptr ? user->get() : nullptr;
}

const TOVNUserRights* TOVNAccessRights::UserByName(std::string_view name) const {
  const auto* user = users_.Find(UpperText(name));
  return user != nullptr ? user->get() : nullptr;
}

bool TOVNAccessRights::FindUser(std::string_view name) {
  if (!users_.FindKey(UpperText(name))) return false;
  // Remembers the match's 1-based position for CurrentUserNumber.
  current_user_number_ = users_.CurrentNumber();
  return true;
}

int32_t TOVNAccessRights::UserPositionById(int32_t id) const {
  // A linear scan in key order that returns the first match.
  for (int32_t n = 1; n <= users_.Count(); ++n) {
    if ((*users_.DataAt(n - 1))->UserId.Value == id) return n;
  }
  return 0;
}

// An unknown id gives position 0, which UserAt treats as outside the list.
TOVNUserRights* TOVNAccessRights::UserById(int32_t id) { return UserAt(UserPositionById(id)); }

TOVNUserRights* TOVNAccessRights::UserAt(int32_t n) {
  auto* user = users_.DataAt(n - 1);
  return user != nullptr ? user->get() : nullptr;
}

bool TOVNAccessRights::FindUserById(int32_t id) {
  const int32_t n = UserPositionById(id);
  // The found position is always remembered.
  return n != 0 && SelectUser(n, true);
}

bool TOVNAccessRights::SelectUser(int32_t n, bool remember) {
  if (!users_.SelectNumber(n)) return false;
  if (remember) current_user_number_ = n;
  return true;
}

bool TOVNAccessRights::SelectAddress(int32_t n, bool remember) {
  // Unlike SelectUser, a miss here also records result 53.
  if (!addresses_.SelectNumber(n)) return SetResult(fmt::kAddressNotFound);
  if (remember) current_address_number_ = n;
  return true;
}

TOVNUserRights* TOVNAccessRights::CurrentUser() {
  auto* user = users_.CurrentData();
  return user != nullptr ? user->get() : nullptr;
}

TOVNAddressRights* TOVNAccessRights::CurrentAddress() {
  auto* address = addresses_.CurrentData();
  return address != nullptr ? address->get() : nullptr;
}

const TOVNAddressRights* TOVNAccessRights::MatchAddress(std::string_view address) const {
  // The first non-deleted match in key order wins, whatever the other masks say.
  for (int32_t i = 0; i < addresses_.Count(); ++i) {
    const TOVNAddressRights& mask = **addresses_.DataAt(i);
    if (!mask.Deleted && mask.Address.Matches(address)) return &mask;
  }
  return nullptr;
}

void TOVNAccessRights::SetIPSecurity(bool on) {
  // Setting the value it already has leaves Modified alone.
  if (IPSecurity.Value == on) return;
  IPSecurity.Value = on;
  Modified = true;
}

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: configuration password

bool TOVNAccessRights::UnlockConfig(std::string_view password) {
  // Once unlocked, no password is needed again.
  if (config_unlocked_) return SetResult(fmt::kSuccess);
  if (password.empty()) return SetResult(fmt::kConfigPasswordMissing);
  // Hashed by ConfigPassword's rules; no value means those rules refuse the text, and that is
  // reported as a wrong password.
  const std::optional<std::string> hash = HashClearPassword(ConfigPassword, password);
  // Compared in constant time, so the time taken does not show how much of the hash matched.
  if (!hash || !SameInConstantTime(*hash, ConfigPassword.Value)) {
    return SetResult(fmt::kConfigPasswordWrong);
  }
  config_unlocked_ = true;
  return SetResult(fmt::kSuccess);
}

bool TOVNAccessRights::SetConfigPassword(std::string_view password) {
  // Needs an unlocked configuration, whether UnlockConfig unlocked it or the document read had no
  // configuration password.
  if (!config_unlocked_) return SetResult(fmt::kConfigLocked);
  if (password.empty()) {
    // An empty text removes the password, so HasConfigPassword becomes false.
    ConfigPassword.Value = ShortText();
  } else {
    const std::optional<std::string> hash = HashClearPassword(ConfigPassword, password);
    // A refused password leaves both the stored hash and the result as they were.
    if (!hash) return false;
    ConfigPassword.Value = *hash;
  }
  Modified = true;
  return SetResult(fmt::kSuccess);
}

// ---------------------------------------------------------------------------------------------
// TOVNAccessRights: state and results

bool TOVNAccessRights::IsModified() const {
  // Modified when the object itself is, or the IPSecurity item, or any user or mask.
  if (Modified || IPSecurity.IsModified()) return true;
  for (int32_t i = 0; i < users_.Count(); ++i) {
    if ((*users_.DataAt(i))->IsModified()) return true;
  }
  for (int32_t i = 0; i < addresses_.Count(); ++i) {
    if ((*addresses_.DataAt(i))->IsModified()) return true;
  }
  return false;
}

bool TOVNAccessRights::SetResult(int32_t code) {
  // KeepResult builds the text from the message table; StreamError supplies the detail for codes
  // that take one, such as 20.
  return KeepResult(code, fmt::kResultMessages, StreamError());
}

void TOVNAccessRights::AddIPSecurityRow() {
  // Added only when a list was given and the edit level is above 4.
  if (edit_list_ == nullptr || edit_level_ <= fmt::kIPSecurityEditLevel) return;
  AddEditItem(*edit_list_, fmt::kAccessGroup, fmt::kIPSecurityLabel, IPSecurity);
}

}  // namespace selvane
