#pragma once
// What the access rights records share: hashing a clear password and the editable rows of a
// set of rights. Used by the model's access rights files only.

#include <optional>
#include <string>
#include <string_view>

#include "items/password.h"
#include "items/scheduler_rights.h"
#include "model/edit_items.h"

namespace selvane {

// The hash text of a clear password that the password rules of `item` accept; nothing when
// they refuse it. The clear text does not stay in the item.
std::optional<std::string> HashClearPassword(TOVNPasswordHash& item, std::string_view password);

// Adds a row for every right that can be granted remotely.
void AddRightRows(TOVNEditList& list, std::string_view group, TOVNSchedulerRights& rights);

}  // namespace selvane
