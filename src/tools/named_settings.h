#pragma once
// The settings of the service, its queues, tasks and users by name, as selvanectl lists and
// changes them: each name is the member name of the item in the client's model ("SystemPoll",
// "Title", "TrigDate"), a right is named by its right name ("Schedule Task"); names match
// ignoring case, blanks, "-" and "_". Values are read and shown in one form, so that what a
// listing shows can be given back to "set". Not thread-safe.

#include <string>
#include <string_view>
#include <vector>

#include "client/client_model.h"
#include "tools/listing.h"

namespace selvane {

struct NamedSetting {
  std::string name;
  TOVNConfigData* item = nullptr;
  // Whether the service accepts an update of it.
  bool updatable = false;
};

std::vector<NamedSetting> SystemSettings(ClientModel& model);
std::vector<NamedSetting> QueueSettings(ClientQueue& queue);
std::vector<NamedSetting> TaskSettings(ClientTask& task);
std::vector<NamedSetting> UserSettings(TOVNUserRights& user);

// The setting of that name, or nullptr.
const NamedSetting* FindSetting(const std::vector<NamedSetting>& settings, std::string_view name);

// The field a listing shows for an item: set members by name, dates as YYYY-MM-DD, times as
// HH:MM:SS, flags by the item's own texts, a repeating rule as its rule text
// ("T;F;2;1;0;0,0,0,0;": repeats, from start, frequency, units, week mask, month mask).
Field ItemField(const std::string& name, const TOVNConfigData& item);
Record SettingsRecord(const std::vector<NamedSetting>& settings);

// Reads `text` in the form ItemField shows into the item's Value, or with `committed` into
// its CommittedValue (the value an update says it last saw). Flags also take yes/no, on/off,
// true/false and 1/0; sets also take their number. False with a message when the text does
// not fit the item's kind, when a new number is outside the item's range (the message gives
// the range), or when a new repeating rule is one the service refuses (the message is then the
// service's reason, such as "No Repeat Unit Selected"); the item is then unchanged.
bool SetItemText(TOVNConfigData& item, std::string_view text, bool committed, std::string& error);

}  // namespace selvane
