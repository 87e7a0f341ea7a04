/*
 * Keeps a remote client's logon settings in an INI file, along with the host-text rules they rely
 * on. The constructor picks the data and settings folders and loads the file, or a copy kept in
 * the data folder. LoadFrom fills the known hosts and uses SameHost to find the last logon host
 * among them. Save normalises the host, WriteFile writes the file aside and renames it into place,
 * and Load reads it back.
 */
#include "client/rqm_configuration.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "client/ini_file.h"
#include "common/text_routines.h"
#include "platform/data_folder.h"

namespace selvane {
namespace {

// The normal form of an IPv4 host part ("010.000.000.005" is "10.0.0.5"); empty when the
// host part is not a plain dotted address.
std::string NormalAddress(std::string_view host, TOVNIPV4Address& address) {
  if (!address.Parse(host, false)) return {};
  address.Value = address.ParsedOctets();
  return address.GetValueText();
}

}  // namespace

// The last colon decides the port. "host:8080" is kept as it is, while "host" with default 61762
// becomes "host:61762". A colon followed by letters or by more than six digits gets the default
// appended.
bool HostTextToServiceUrl(std::string_view hostText, int32_t defaultPort, std::string& url) {
  const std::string text = TrimBlanks(hostText);
  if (text.size() < rqm_ini::kMinHostLength || text.size() > rqm_ini::kMaxHostLength) {
    return false;
  }
  const std::size_t colon = text.rfind(':');
  const bool hasPort = colon != std::string::npos && colon + 1 < text.size() &&
                       text.size() - colon - 1 <= rqm_ini::kMaxPortDigits &&
                       IsAllDigits(std::string_view(text).substr(colon + 1));
  url = hasPort ? text : text + ":" + std::to_string(defaultPort);
  return true;
}

void SplitHostText(std::string_view hostText, int32_t defaultPort, std::string& host,
                   int32_t& port) {
  // This splits at the first colon, not the last. "a:b:80" stays whole with the default port,
  // because "b:80" is not all digits.
  const std::size_t colon = hostText.find(':');
  int32_t number = 0;
  if (colon != std::string_view::npos && IsAllDigits(hostText.substr(colon + 1)) &&
      ParseInt32(hostText.substr(colon + 1), number)) {
    host = hostText.substr(0, colon);
    port = number;
    return;
  }
  host = hostText;
  port = defaultPort;
}

bool SameHost(std::string_view a, std::string_view b, int32_t defaultPort) {
  std::string hostA;
  std::string hostB;
  int32_t portA = 0;
  int32_t portB = 0;
  SplitHostText(a, defaultPort, hostA, portA);
  SplitHostText(b, defaultPort, hostB, portB);
  // Ports are compared after the default fills in, so "srv" and "SRV:61762" match when 61762 is
  // the default. The empty check keeps two non-addresses from matching on their empty normal
  // forms.
  if (portA != portB) return false;
  if (UpperText(hostA) == UpperText(hostB)) return true;
  TOVNIPV4Address address;
  const std::string normalA = NormalAddress(hostA, address);
  return !normalA.empty() && normalA == NormalAddress(hostB, address);
}

namespace {

// A client never makes the machine's data folder (the daemon's package makes it, with its owner
// and mode): it reads one that exists, else keeps to the user's own. A folder named by the
// environment is taken as the other programs take it.
std::string ClientDataFolder() {
  DataFolderBases bases = CurrentDataFolderBases();
  if (!bases.data_dir_override.empty()) return ResolveDataFolder(bases);
  if (std::string existing = FindDataFolder(bases); !existing.empty()) return existing;
  bases.system_base.clear();
  return ResolveDataFolder(bases);
}

}  // namespace

TOVNRQMConfiguration::TOVNRQMConfiguration(std::string dataFolder, std::string settingsFolder)
    : data_folder_(dataFolder.empty() ? ClientDataFolder() : dataFolder),
      settings_folder_(!settingsFolder.empty() ? std::move(settingsFolder)
                       : !dataFolder.empty()   ? std::move(dataFolder)
                                               : UserConfigFolder()) {
  // With no user settings folder known, the settings live in the data folder.
  if (settings_folder_.empty()) settings_folder_ = data_folder_;
  std::error_code failed;
  if (!settings_folder_.empty() && std::filesystem::exists(FilePath(), failed)) {
    Load();
    return;
  }
  // In one shared folder there is no other file to read. Otherwise the data folder's file is only
  // read, and the next save goes to the settings folder.
  if (data_folder_.empty() || data_folder_ == settings_folder_) return;
  const std::string earlier = JoinPath(data_folder_, rqm_ini::kFileName);
  if (std::filesystem::exists(earlier, failed)) LoadFrom(earlier);
}

std::string TOVNRQMConfiguration::FilePath() const {
  return JoinPath(settings_folder_, rqm_ini::kFileName);
}

void TOVNRQMConfiguration::LoadFrom(const std::string& path) {
  hosts_.clear();
  last_index_ = 0;
  const TOReadOnlyIniFile ini(path);
  last_user_ = ini.ReadString(rqm_ini::kGeneral, rqm_ini::kLastLogonUser, "");
  last_host_ = ini.ReadString(rqm_ini::kGeneral, rqm_ini::kLastLogonHost, "");
  // This is read before the hosts, so the matching below uses the file's port; a port set with
  // SetDefaultTcpPort is replaced.
  default_port_ =
      ini.ReadInteger(rqm_ini::kGeneral, rqm_ini::kDefaultTcpPort, rqm_ini::kStandardPort);
  const int32_t count = ini.ReadInteger(rqm_ini::kKnownHosts, rqm_ini::kNumber, 0);
  for (int32_t i = 1; i <= count; ++i) {
    std::string text = ini.ReadString(rqm_ini::kKnownHosts,
                                      std::string(rqm_ini::kHostPrefix) + std::to_string(i), "");
    // The list ends at the first empty entry even if NUMBER is larger. Only the first entry
    // matching the last host sets the index.
    if (text.empty()) break;
    if (last_index_ == 0 && SameHost(text, last_host_, default_port_)) last_index_ = i;
    hosts_.push_back(KnownHost{std::move(text), false});
  }
}

std::string TOVNRQMConfiguration::NormalHostText(std::string_view hostText) {
  std::string host;
  int32_t port = 0;
  SplitHostText(hostText, default_port_, host, port);
  const std::string address = NormalAddress(host, address_);
  if (!address.empty()) host = address;
  if (port != default_port_) host += ":" + std::to_string(port);
  return host;
}

bool TOVNRQMConfiguration::WriteFile(std::string& error) const {
  // Written beside the file and renamed over it, so a failed save leaves the old settings.
  const std::string path = FilePath();
  // The user's own settings folder may not exist yet; a data folder is never made here.
  if (settings_folder_ != data_folder_) {
    std::error_code ignored;
    std::filesystem::create_directories(settings_folder_, ignored);
  }
  const std::string fresh = path + ".new";
  std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
  // Each line is flushed so a failure is charged to the line that met it. Later lines are skipped,
  // so the first failure is the one kept; a file that could not be opened fails at the heading.
  const auto line = [&out, &error](std::string_view text, std::string_view failure) {
    if (!error.empty()) return;
    out << text << "\r\n";
    out.flush();
    if (!out) error = failure;
  };
  line("[GENERAL]", rqm_ini::kWriteGeneralHeading);
  line("LAST_LOGON_USER=" + last_user_, rqm_ini::kWriteLastUser);
  line("LAST_LOGON_HOST=" + last_host_, rqm_ini::kWriteLastHost);
  if (default_port_ != rqm_ini::kStandardPort) {
    line("DEFAULT_TCP_PORT=" + std::to_string(default_port_), rqm_ini::kWriteDefaultPort);
  }
  line("[KNOWN_HOSTS]", rqm_ini::kWriteKnownHostsHeading);
  // Removed entries and those matching the last host are skipped. Hosts [A, B removed, C] with
  // last host C give HOST_1=C, HOST_2=A and NUMBER=2.
  line("HOST_1=" + last_host_, rqm_ini::kWriteHost1);
  int32_t written = 1;
  for (const KnownHost& host : hosts_) {
    if (host.removed || SameHost(host.text, last_host_, default_port_)) continue;
    ++written;
    line("HOST_" + std::to_string(written) + "=" + host.text, rqm_ini::kWriteHostN);
  }
  line("NUMBER=" + std::to_string(written), rqm_ini::kWriteHostCount);
  // The file is complete only once closed and in place: a failure there counts as one of
  // its last line.
  out.close();
  if (error.empty() && out.fail()) error = rqm_ini::kWriteHostCount;
  std::error_code renamed;
  if (error.empty()) std::filesystem::rename(fresh, path, renamed);
  if (renamed) error = rqm_ini::kWriteHostCount;
  if (error.empty()) return true;
  std::error_code ignored;
  std::filesystem::remove(fresh, ignored);
  return false;
}

bool TOVNRQMConfiguration::Save(std::string_view user, std::string_view hostText) {
  // These change before the write, so after a failed save they hold the new values while the file
  // does not.
  if (!hostText.empty()) last_host_ = NormalHostText(hostText);
  if (!user.empty()) last_user_ = user;
  std::string error;
  if (!WriteFile(error)) {
    last_error_ = error;
    return false;
  }
  // Reading back drops removed entries and puts the last host at index 1.
  Load();
  return true;
}

std::string TOVNRQMConfiguration::HostText(int32_t index) const {
  if (index < 1 || index > HostCount()) return {};
  const KnownHost& host = hosts_[static_cast<std::size_t>(index - 1)];
  return host.removed ? std::string() : host.text;
}

void TOVNRQMConfiguration::SetRemoved(int32_t index, bool removed) {
  if (index >= 1 && index <= HostCount())
    hosts_[static_cast<std::size_t>(index - 1)].removed = removed;
}

}  // namespace selvane
