#pragma once
// The remote client's HTTP transport: one POST of an enciphered request, one answer. A fresh
// connection for each request; blocking for the caller, bounded by a 90-second time-out.
// Safe from any thread (each call owns everything it uses).

#include <chrono>
#include <string>
#include <string_view>

namespace selvane {

namespace http_post {
inline constexpr std::string_view kPath = "/";
inline constexpr std::string_view kContentType = "Application/octet-stream";
inline constexpr std::chrono::seconds kTimeOut{90};
}  // namespace http_post

// Posts `stream` to the service at `serviceUrl` ("host:port", or "https://host:port" for TLS; no
// path) with HTTP
// 1.0, path "/" and content type "Application/octet-stream", and replaces `stream` with the
// body of whatever answer comes back: the status of the answer is not examined, the parser
// judges the body. False, with "Failed To Connect To " and the URL in `error`, when the URL
// has no port, the host cannot be resolved or reached, or no whole answer arrives in time;
// with "Reply Too Large From " and the URL when the answer's body is longer than
// protocol::format::kMaxReplyStream (the service never sends such a reply). Over TLS the
// service's certificate must verify against HttpsCaFile (the system's trust store when none)
// for the host named, else nothing is sent and `error` starts with "TLS Certificate Not
// Trusted From " (other handshake failures: "TLS Handshake Failed With "), with the URL and
// the reason; there is no fallback to plain HTTP. A plain request that a TLS-only service
// refuses fails with "TLS Required By The Service - Use https:// - " and the URL.
bool PostRequestStream(const std::string& serviceUrl, std::string& stream, std::string& error);

// Whether the service URL asks for TLS ("https://", any case).
bool IsHttpsServiceUrl(std::string_view serviceUrl);

// The CA file (PEM) that TLS services' certificates are verified against, for the whole
// process: the one set here (a tool's --ca-file), else $SELVANE_CA_FILE, else none (the
// system's trust store). Safe from any thread.
void SetHttpsCaFile(const std::string& path);
std::string HttpsCaFile();

// Splits "host:port" at its last colon; false when there is no host or the port is not 1 to
// 65535.
bool SplitServiceUrl(std::string_view serviceUrl, std::string& host, std::string& port);

}  // namespace selvane
