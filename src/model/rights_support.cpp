/*
 * Helpers the access rights records share: a clear password is hashed through the item's own
 * password field, and each right that has a name other than kNoRemote becomes one edit row.
 */
#include "model/rights_support.h"

#include "model/access_rights_format.h"

namespace selvane {

std::optional<std::string> HashClearPassword(TOVNPasswordHash& item, std::string_view password) {
  TOVNPassword& clear = item.Password;
  if (!clear.IsValidValue(password)) return std::nullopt;
  clear.Value = password;
  std::string hash = clear.HashText();
  // Empties the clear text once it is hashed, so only the hash outlives the call.
  clear.Value = ShortText();
  return hash;
}

void AddRightRows(TOVNEditList& list, std::string_view group, TOVNSchedulerRights& rights) {
  for (int32_t slot = 1; slot <= TOVNSchedulerRights::kSlots; ++slot) {
    const std::string name = rights.RightNameAt(slot);
    if (name.empty() || name == kNoRemote) continue;
    AddEditItem(list, group, std::string(access_rights_format::kRightLabel) + std::to_string(slot),
                *rights.RightAt(slot));
  }
}

}  // namespace selvane
