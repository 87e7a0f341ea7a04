#pragma once
// The daemon's own settings, which do not belong in the store: where it listens, whether the
// built-in Monitor user exists and its password hash, and whether messages go to a person.
// Read from "SelvaneSchedSrv.conf" in the data folder when present, then from the command line,
// which wins. Pure parsing; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/monitor_settings.h"

namespace selvane {

inline constexpr std::string_view kDaemonSettingsFileName = "SelvaneSchedSrv.conf";

struct DaemonSettings {
  std::string dataFolder;  // empty: the platform's data folder
  std::string listenAddress = "0.0.0.0";
  std::optional<int32_t> port;  // overrides the stored TCP port; 0 picks a free port
  MonitorSettings monitor;
  // Start due tasks and complete ended runs when it happens, not only at the base scans.
  bool immediateDispatch = true;
  bool interactive = false;  // messages to standard error
  bool help = false;
};

// The usage text of `SelvaneSchedSrv --help`.
std::string DaemonUsage();

// Applies "key = value" lines of a settings file (keys: ListenAddress, MonitorEnabled,
// MonitorPasswordHash, ImmediateDispatch; "#" starts a comment). False with a message for a
// bad line.
bool ApplySettingsText(const std::string& text, DaemonSettings& settings, std::string& error);

// Applies command-line arguments (without the program name). False with a message.
bool ApplyArguments(const std::vector<std::string>& arguments, DaemonSettings& settings,
                    std::string& error);

}  // namespace selvane
