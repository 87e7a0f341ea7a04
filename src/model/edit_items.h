#pragma once
// Editable-item lists: the rows through which the editing dialogs show and change a record's
// settings. A row names its group and label and refers to an item that the record owns; the
// list owns the rows, never the items. Not thread-safe.

#include "common/linked_list.h"
#include "common/short_text.h"
#include "items/config_data.h"

namespace selvane {

struct TOVNEditItem {
  ShortText Group;                 // the dialogs show it followed by " Configuration"
  ShortText Label;                 // the option's name within its group
  TOVNConfigData* Item = nullptr;  // not owned; lives as long as its record
};

// Rows are appended unordered (AddItem), in the order the dialogs show them.
using TOVNEditList = TOLinkedList<TOVNEditItem>;

// Appends one row to `list`.
inline void AddEditItem(TOVNEditList& list, std::string_view group, std::string_view label,
                        TOVNConfigData& item) {
  list.AddItem() = TOVNEditItem{group, label, &item};
}

}  // namespace selvane
