#pragma once
// The management port's TLS: the server context built from a certificate chain and a private
// key in PEM files. The key file must be readable by the daemon only: owned by its user (or
// root) with no permission for group or others, and not a symbolic link; any other key is
// refused, so that a key that others may have read is never put to use. TLS 1.2 at least.

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace selvane {

// The key file's text when it may be used; throws std::runtime_error saying why not.
std::string ReadPrivateKeyFile(const std::string& path);

// The context; throws std::runtime_error naming the file at fault and why.
std::unique_ptr<boost::asio::ssl::context> MakeServerTlsContext(const std::string& certificateFile,
                                                                const std::string& keyFile);

}  // namespace selvane
