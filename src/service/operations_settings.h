#pragma once
// The daemon's settings for running it among other services: where metrics are served
// (MetricsListen) and TLS on the management port (TlsCertificateFile, TlsKeyFile, TlsOnly).
// All off by default. Pure parsing; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace selvane {

struct MetricsEndpoint {
  std::string address;  // an IPv4 or IPv6 address, without brackets
  uint16_t port = 0;    // 0 picks a free port (the daemon prints it)
};

struct OperationsSettings {
  // Where /metrics is served; none: not served.
  std::optional<MetricsEndpoint> metricsListen;
  // The management port's certificate chain and private key (PEM); TLS is on when both are
  // given.
  std::string tlsCertificateFile;
  std::string tlsKeyFile;
  // With TLS on: whether plain HTTP is refused (otherwise both are answered on the port).
  bool tlsOnly = false;

  bool TlsEnabled() const { return !tlsCertificateFile.empty() && !tlsKeyFile.empty(); }
};

// Whether `key` is one of these settings.
bool IsOperationsSetting(const std::string& key);
// Applies one "key = value" of the settings file; false with a message for a bad value.
bool ApplyOperationsSetting(const std::string& key, const std::string& value,
                            OperationsSettings& settings, std::string& error);
// False with a message when the settings cannot be used together (one TLS file without the
// other, TlsOnly without TLS).
bool CheckOperationsSettings(const OperationsSettings& settings, std::string& error);

// Reads "ADDRESS:PORT" ("[ADDRESS]:PORT" for IPv6) of MetricsListen; "off" or an empty text is
// none. False when the text is neither.
bool ParseMetricsListen(const std::string& text, std::optional<MetricsEndpoint>& endpoint);

}  // namespace selvane
