#pragma once
// The management port's TLS: the server context built from a certificate chain and a private
// key in PEM files. The key file must be readable by the daemon only: owned by its user (or
// root) with no permission for group or others, and not a symbolic link; any other key is
// refused, so that a key that others may have read is never put to use. TLS 1.2 at least.

#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace selvane {

// The key file's text when it may be used; throws std::runtime_error saying why not.
std::string ReadPrivateKeyFile(const std::string& path);

// The context; throws std::runtime_error naming the file at fault and why. TLS 1.2 is offered
// with forward-secret suites only.
std::unique_ptr<boost::asio::ssl::context> MakeServerTlsContext(const std::string& certificateFile,
                                                                const std::string& keyFile);

// A certificate this close to its end is warned of at each start.
inline constexpr int kCertificateWarningDays = 14;

// What to warn of about the certificate of `context` (read from `certificateFile`) at `now`
// (Unix seconds): that it has expired, or expires within kCertificateWarningDays; empty when it
// is good for longer.
std::string CertificateExpiryWarning(const boost::asio::ssl::context& context,
                                     const std::string& certificateFile, int64_t now);

}  // namespace selvane
