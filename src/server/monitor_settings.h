#pragma once
// The built-in Monitor user (logon mode 3), which is never stored: whether it may log on and
// its password hash, daemon settings. It is off unless switched on with a hash of the
// operator's own choosing; the hash once published for it is never accepted.

#include <string>
#include <string_view>

namespace selvane {

inline constexpr std::string_view kPublishedMonitorHash = "7C2E9A41D0B85F36E4A1C97B02D58F3A";

struct MonitorSettings {
  bool enabled = false;
  std::string passwordHash;
};

}  // namespace selvane
