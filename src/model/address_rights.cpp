// TOVNAddressRights: one IP address mask of the access rights (declared in access_rights.h).

#include "model/access_rights.h"
#include "model/access_rights_format.h"
#include "model/rights_support.h"

namespace selvane {

namespace fmt = access_rights_format;

// The mask and the title are both checked before anything is set, so a bad one leaves the entry
// unchanged. They are committed before the rights text is read, so a failing rights text still
// leaves the new address and title in place.
bool TOVNAddressRights::LoadAddress(std::string_view mask, std::string_view title,
                                    std::string_view rightsText) {
  if (!Address.Parse(mask, true) || !AddressTitle.IsValidValue(title)) return false;
  Address.SetFromText(mask);
  AddressTitle.Value = title;
  CommitAll();
  if (!AddressRights.SetFromText(rightsText)) return false;
  BuildEditItems();
  return true;
}

void TOVNAddressRights::SetDeleted(bool deleted) {
  if (Deleted != deleted) {
    Deleted = deleted;
    Modified = true;
  }
}

bool TOVNAddressRights::IsValidAddress() const { return Address.IsValid(); }

bool TOVNAddressRights::IsModified() const {
  return Modified || Address.IsModified() || AddressTitle.IsModified() ||
         AddressRights.AnyModified();
}

void TOVNAddressRights::BuildEditItems() {
  // Reset first, so calling this again replaces the rows instead of adding more.
  EditItems.Reset();
  AddEditItem(EditItems, fmt::kAddressGroup, fmt::kTitleLabel, AddressTitle);
  AddRightRows(EditItems, fmt::kAddressGroup, AddressRights);
}

void TOVNAddressRights::CommitAll() {
  Address.Commit();
  AddressTitle.Commit();
  AddressRights.Commit();
  // Clearing Modified here makes a changed deletion flag count as saved too.
  Modified = false;
}

}  // namespace selvane
