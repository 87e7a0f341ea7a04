// TOVNUserRights: one user of the access rights (declared in access_rights.h).

#include <optional>

#include "crypto/constant_time.h"
#include "model/access_rights.h"
#include "model/access_rights_format.h"
#include "model/rights_support.h"

namespace selvane {

namespace fmt = access_rights_format;

// The id can be set only while the stored one is still 0, so it is set once. A second call, or a
// value IsValidValue rejects, returns false and leaves Modified as it was.
bool TOVNUserRights::SetUserId(int32_t id) {
  if (!UserId.IsValidValue(id) || UserId.Value != 0) return false;
  UserId.Value = id;
  Modified = true;
  return true;
}

// The name follows the same once-only rule as the id: it is taken only while UserName is still
// empty.
bool TOVNUserRights::SetUserName(std::string_view name) {
  if (!UserName.IsValidValue(name) || !UserName.Value.empty()) return false;
  UserName.Value = name;
  Modified = true;
  return true;
}

// The title may change any number of times. Modified is raised only when the text really differs,
// so setting the same title again leaves the user unmodified.
bool TOVNUserRights::SetUserTitle(std::string_view title) {
  if (!UserTitle.IsValidValue(title)) return false;
  if (UserTitle.Value != title) {
    UserTitle.Value = title;
    Modified = true;
  }
  return true;
}

// The clear password goes through HashClearPassword, and the result is false when that gives no
// hash. The new hash is compared with the stored one first, so an unchanged password does not mark
// the user Modified.
bool TOVNUserRights::SetPassword(std::string_view password) {
  const std::optional<std::string> hash = HashClearPassword(PasswordHash, password);
  if (!hash) return false;
  if (PasswordHash.Value.view() != *hash) {
    PasswordHash.Value = *hash;
    Modified = true;
  }
  return true;
}

// A ready hash is stored after the validity check only; unlike SetPassword, this does not raise
// the Modified flag.
bool TOVNUserRights::SetPasswordHash(std::string_view hash) {
  if (!PasswordHash.IsValidValue(hash)) return false;
  PasswordHash.Value = hash;
  return true;
}

// Always succeeds; Modified rises only on a real change, and this is how a deletion shows in
// IsModified, which does not ask Deleted itself.
bool TOVNUserRights::SetDeleted(bool deleted) {
  if (Deleted.Value != deleted) {
    Deleted.Value = deleted;
    Modified = true;
  }
  return true;
}

bool TOVNUserRights::SetForceNewPassword(bool force) {
  if (ForceNewPassword.Value != force) {
    ForceNewPassword.Value = force;
    Modified = true;
  }
  return true;
}

// Every value is validated before any is written, so a rejected argument leaves the user as it
// was. CommitAll then makes the loaded values the baseline and clears Modified. The rights text is
// parsed after that, and the edit items are built only when parsing succeeds.
bool TOVNUserRights::LoadUser(int32_t id, int32_t version, std::string_view rightsText,
                              std::string_view hash, std::string_view title, std::string_view name,
                              bool force) {
  if (!UserId.IsValidValue(id) || !UserName.IsValidValue(name) || !UserTitle.IsValidValue(title) ||
      !PasswordHash.IsValidValue(hash) || !Version.IsValidValue(version)) {
    return false;
  }
  UserId.Value = id;
  Version.Value = version;
  PasswordHash.Value = hash;
  UserTitle.Value = title;
  UserName.Value = name;
  ForceNewPassword.Value = force;
  CommitAll();
  if (!UserRights.SetFromText(rightsText)) return false;
  BuildEditItems();
  return true;
}

// An empty hash never matches. SameInConstantTime compares the two texts so that the time taken
// does not depend on where they differ.
bool TOVNUserRights::PasswordMatches(std::string_view hash) const {
  return !hash.empty() && PasswordHash.IsValidValue(hash) &&
         SameInConstantTime(hash, PasswordHash.Value);
}

bool TOVNUserRights::IsValidUser() const {
  return UserName.IsValid() && UserTitle.IsValid() && PasswordHash.IsValid();
}

// Version and Deleted are not asked here; a deletion counts only through the Modified flag that
// SetDeleted raises.
bool TOVNUserRights::IsModified() const {
  return Modified || UserId.IsModified() || UserName.IsModified() || UserTitle.IsModified() ||
         PasswordHash.IsModified() || ForceNewPassword.IsModified() || UserRights.AnyModified();
}

// Reset comes first so that rebuilding does not add rows twice. The rows follow in a fixed order:
// title, password, force flag, then one row per right.
void TOVNUserRights::BuildEditItems() {
  EditItems.Reset();
  AddEditItem(EditItems, fmt::kUserGroup, fmt::kTitleLabel, UserTitle);
  AddEditItem(EditItems, fmt::kUserGroup, fmt::kPasswordLabel, PasswordHash);
  AddEditItem(EditItems, fmt::kUserGroup, fmt::kForceLabel, ForceNewPassword);
  AddRightRows(EditItems, fmt::kUserGroup, UserRights);
}

// Version and Deleted are committed too, although IsModified does not read them, so after this
// call nothing counts as changed.
void TOVNUserRights::CommitAll() {
  UserId.Commit();
  UserName.Commit();
  UserTitle.Commit();
  PasswordHash.Commit();
  ForceNewPassword.Commit();
  Version.Commit();
  Deleted.Commit();
  UserRights.Commit();
  Modified = false;
}

}  // namespace selvane
