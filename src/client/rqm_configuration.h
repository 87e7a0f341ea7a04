#pragma once
// TOVNRQMConfiguration: a remote client's own settings, kept in "SelvaneSchedulerRQM.Ini" in
// the data folder: the last user and host, the known hosts (most recent first) and the default
// TCP port. Beside it, the rules that turn a typed host text into a service URL and tell
// whether two host texts name the same service. One instance for the life of a program;
// not thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "items/ipv4_address.h"

namespace selvane {

namespace rqm_ini {
inline constexpr std::string_view kFileName = "SelvaneSchedulerRQM.Ini";
inline constexpr int32_t kStandardPort = 61762;

inline constexpr std::string_view kGeneral = "GENERAL";
inline constexpr std::string_view kLastLogonUser = "LAST_LOGON_USER";
inline constexpr std::string_view kLastLogonHost = "LAST_LOGON_HOST";
inline constexpr std::string_view kDefaultTcpPort = "DEFAULT_TCP_PORT";
inline constexpr std::string_view kKnownHosts = "KNOWN_HOSTS";
inline constexpr std::string_view kHostPrefix = "HOST_";
inline constexpr std::string_view kNumber = "NUMBER";

inline constexpr std::string_view kWriteGeneralHeading =
    "Failed Client Ini File Write (General Heading)";
inline constexpr std::string_view kWriteLastUser = "Failed Client Ini File Write (Last User)";
inline constexpr std::string_view kWriteLastHost = "Failed Client Ini File Write (Last Host)";
inline constexpr std::string_view kWriteDefaultPort = "Failed Client Ini File Write (Default Port)";
inline constexpr std::string_view kWriteKnownHostsHeading =
    "Failed Client Ini File Write (Known Hosts Heading";
inline constexpr std::string_view kWriteHost1 = "Failed Client Ini File Write (Host_1)";
inline constexpr std::string_view kWriteHostN = "Failed Client Ini File Write (Host_n)";
inline constexpr std::string_view kWriteHostCount = "Failed Client Ini File Write (Host Count)";

// A typed host text is acceptable at 3 to 60 characters (blanks trimmed).
inline constexpr std::size_t kMinHostLength = 3;
inline constexpr std::size_t kMaxHostLength = 60;
inline constexpr std::size_t kMaxPortDigits = 6;
}  // namespace rqm_ini

// The service URL for a typed host text: the text trimmed, then ":" and `defaultPort` appended
// unless it already ends in a colon and one to six digits. False (url untouched) when the
// trimmed text is not 3 to 60 characters long.
bool HostTextToServiceUrl(std::string_view hostText, int32_t defaultPort, std::string& url);

// The host part of a host text and its port: the host is everything before the first colon,
// the port the decimal number after it. Without a colon, or when what follows it is not a
// decimal number, the host is the whole text and the port `defaultPort`.
void SplitHostText(std::string_view hostText, int32_t defaultPort, std::string& host,
                   int32_t& port);

// Whether two host texts name the same service: equal ports, and host parts equal ignoring
// case or both valid IPv4 addresses equal as addresses ("10.0.0.5" and "010.000.000.005").
bool SameHost(std::string_view a, std::string_view b, int32_t defaultPort);

class TOVNRQMConfiguration {
 public:
  // One known host; a removed one is left out at the next save.
  struct KnownHost {
    std::string text;
    bool removed = false;
  };

  // Works out the data folder (the platform's unless one is given) and the folder of the
  // settings file, sets the defaults and loads the settings file when it exists. The settings
  // belong to the person, not the machine: they live in `settingsFolder`, else in a data folder
  // that was given (everything in one place), else in the user's own settings folder; there,
  // while no file exists yet, the one an earlier version kept in the data folder is read (and
  // left as it is). The data folder is empty when none could be found or made.
  explicit TOVNRQMConfiguration(std::string dataFolder = {}, std::string settingsFolder = {});
  TOVNRQMConfiguration(const TOVNRQMConfiguration&) = delete;
  TOVNRQMConfiguration& operator=(const TOVNRQMConfiguration&) = delete;

  const std::string& DataFolder() const { return data_folder_; }
  // The settings file's full name.
  std::string FilePath() const;

  // Clears the known hosts and reads the file: HOST_1 up to HOST_NUMBER, stopping at the
  // first missing or empty one. The entry that is the same host as the last logon host gives
  // the last logon index.
  void Load() { LoadFrom(FilePath()); }
  // Makes `hostText` (its IPv4 address normalised, its port kept only when it is not the
  // default TCP port) the last logon host and `user` the last logon user (an empty argument
  // leaves its setting alone), writes the file anew and loads it again. False, with the
  // failure in LastErrorText, when a line cannot be written; the previous file then stays as
  // it was.
  bool Save(std::string_view user, std::string_view hostText);

  const std::string& LastLogonUser() const { return last_user_; }
  const std::string& LastLogonHost() const { return last_host_; }
  // 1-based position of the last logon host among the known hosts; 0 when it is not there.
  int32_t LastLogonIndex() const { return last_index_; }
  const std::string& LastErrorText() const { return last_error_; }

  int32_t DefaultTcpPort() const { return default_port_; }
  void SetDefaultTcpPort(int32_t port) { default_port_ = port; }

  int32_t HostCount() const { return static_cast<int32_t>(hosts_.size()); }
  // 1-based; empty for a removed entry or a position outside the list.
  std::string HostText(int32_t index) const;
  void SetRemoved(int32_t index, bool removed);

 private:
  // The host text as saved: IPv4 host parts in their normal form, the port only when it is
  // not the default TCP port.
  std::string NormalHostText(std::string_view hostText);
  void LoadFrom(const std::string& path);
  bool WriteFile(std::string& error) const;

  std::string data_folder_;
  std::string settings_folder_;
  std::string last_user_;
  std::string last_host_;
  int32_t default_port_ = rqm_ini::kStandardPort;
  std::vector<KnownHost> hosts_;
  int32_t last_index_ = 0;
  std::string last_error_;
  TOVNIPV4Address address_;
};

}  // namespace selvane
