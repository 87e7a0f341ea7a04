/*
 * Turns the operations keys of the settings file into OperationsSettings, one key and value at a
 * time, with a message for each bad value. CheckOperationsSettings judges the TLS keys together,
 * so its answer is final only once every key has been applied.
 */
#include "service/operations_settings.h"

#include <arpa/inet.h>

#include "common/text_routines.h"
#include "common/yes_no_word.h"

namespace selvane {

bool IsOperationsSetting(const std::string& key) {
  return key == "MetricsListen" || key == "TlsCertificateFile" || key == "TlsKeyFile" ||
         key == "TlsOnly";
}

bool ParseMetricsListen(const std::string& text, std::optional<MetricsEndpoint>& endpoint) {
  // "off" matches in any case; empty text also clears the endpoint.
  if (text.empty() || UpperText(text) == "OFF") {
    endpoint.reset();
    return true;
  }
  std::string address;
  std::string port;
  // "[::1]:9100" finds "]:" at 4, giving address "::1" and port "9100".
  if (text.front() == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    address = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // Only whether the address parses is used; 16 bytes holds either family.
  unsigned char bytes[16];
  const bool v4 = ::inet_pton(AF_INET, address.c_str(), bytes) == 1;
  const bool v6 = !v4 && ::inet_pton(AF_INET6, address.c_str(), bytes) == 1;
  // An IPv6 address needs its brackets, so that its last group is not taken for the port.
  if (!v4 && !(v6 && text.front() == '[')) return false;
  int32_t number = 0;
  // Port 0 is accepted; a negative port or one above 65535 fails.
  if (port.empty() || !ParseInt32(port, number) || number < 0 || number > 65535) return false;
  endpoint = MetricsEndpoint{address, static_cast<uint16_t>(number)};
  return true;
}

bool ApplyOperationsSetting(const std::string& key, const std::string& value,
                            OperationsSettings& settings, std::string& error) {
  if (key == "MetricsListen") {
    if (ParseMetricsListen(value, settings.metricsListen)) return true;
    error =
        "MetricsListen takes ADDRESS:PORT (an IP address, [ADDRESS]:PORT for IPv6, port 0 to "
        "65535) or off, not \"" +
        value + "\"";
    return false;
  }
  if (key == "TlsCertificateFile" || key == "TlsKeyFile") {
    // Only a leading '/' is required; whether the file exists is not checked here.
    if (value.empty() || value.front() != '/') {
      error = key + " takes a full path";
      return false;
    }
    (key == "TlsKeyFile" ? settings.tlsKeyFile : settings.tlsCertificateFile) = value;
    return true;
  }
  if (key == "TlsOnly") {
    if (ParseYesNoWord(value, settings.tlsOnly)) return true;
    error = "TlsOnly takes yes or no, not \"" + value + "\"";
    return false;
  }
  error = "unknown setting \"" + key + "\"";
  return false;
}

bool CheckOperationsSettings(const OperationsSettings& settings, std::string& error) {
  // Fails when exactly one of the two paths is given.
  if (settings.tlsCertificateFile.empty() != settings.tlsKeyFile.empty()) {
    error = "TLS needs both TlsCertificateFile and TlsKeyFile";
    return false;
  }
  // Runs after the pairing check, so a lone file is reported as such even with TlsOnly set.
  if (settings.tlsOnly && !settings.TlsEnabled()) {
    error = "TlsOnly needs TlsCertificateFile and TlsKeyFile";
    return false;
  }
  return true;
}

}  // namespace selvane
