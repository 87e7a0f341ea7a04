#pragma once
// The built-in Monitor user (logon mode 3), which is never stored: whether it may log on and
// its password hash, a daemon setting whose default is the documented hash.

#include <string>
#include <string_view>

namespace selvane {

inline constexpr std::string_view kDefaultMonitorHash = "7C2E9A41D0B85F36E4A1C97B02D58F3A";

struct MonitorSettings {
  bool enabled = true;
  std::string passwordHash{kDefaultMonitorHash};
};

}  // namespace selvane
