/*
 * Reads a PEM private key under strict checks and builds the management port's server TLS context
 * from it and a certificate chain, then reports how close that certificate is to expiry.
 * ReadPrivateKeyFile applies every check to the open descriptor and returns the key's text.
 * MakeServerTlsContext then passes that text to the context and overwrites it.
 * CertificateExpiryWarning reads the certificate back out of a finished context, so it must be
 * given one that MakeServerTlsContext returned.
 */
#include "service/tls_context.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace selvane {
namespace {

// A PEM key with its chain is a few kilobytes; more is not a key file.
constexpr std::size_t kMaxKeyFileBytes = 1 << 20;

// The TLS 1.2 suites offered: forward secret (ephemeral elliptic-curve keys) and authenticated
// encryption only. TLS 1.3's suites are all so.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

}  // namespace

std::string ReadPrivateKeyFile(const std::string& path) {
  const std::string what = "TLS Key File " + path + " - ";
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. All later
  // checks use fstat on this descriptor, so they describe the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(what + std::strerror(errno));
  struct stat status {};
  std::string text;
  std::string refusal;
  if (::fstat(fd, &status) != 0) {
    refusal = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    refusal = "Not A Regular File";
  } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    refusal = "Open To Other Users (chmod 600 it)";
  } else if (status.st_uid != ::geteuid() && status.st_uid != 0) {
    refusal = "Owned By Another User";
  } else if (static_cast<uint64_t>(status.st_size) > kMaxKeyFileBytes) {
    refusal = "Too Large For A Key File";
  } else {
    // The buffer is sized from fstat, so a file that grows after the check is read only up to its
    // earlier size.
    text.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      // An interrupted read is retried. A short read just continues the loop until the recorded
      // size is filled.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A zero return before the buffer is full means the file shrank after fstat.
        refusal = n < 0 ? std::strerror(errno) : "Shorter Than Its Size";
        break;
      }
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  // The descriptor is already closed here, so both the throwing path and the returning path
  // release it.
  if (!refusal.empty()) throw std::runtime_error(what + refusal);
  return text;
}

std::unique_ptr<boost::asio::ssl::context> MakeServerTlsContext(const std::string& certificateFile,
                                                                const std::string& keyFile) {
  namespace ssl = boost::asio::ssl;
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_compression |
                       ssl::context::single_dh_use);
  ::SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  // This list governs TLS 1.2 only (the minimum set above). The call fails when the library offers
  // none of the suites, and the context is then refused rather than left with its defaults.
  if (::SSL_CTX_set_cipher_list(context->native_handle(), kTls12Suites) != 1) {
    throw std::runtime_error("TLS - The Forward-Secret Cipher Suites Are Not Available");
  }
  std::string key = ReadPrivateKeyFile(keyFile);
  boost::system::error_code ec;
  context->use_certificate_chain_file(certificateFile, ec);
  if (ec) {
    throw std::runtime_error("TLS Certificate File " + certificateFile + " - " + ec.message());
  }
  context->use_private_key(boost::asio::buffer(key), ssl::context::pem, ec);
  // The key text is overwritten whether or not the load succeeded, before any throw below.
  std::fill(key.begin(), key.end(), '\0');
  if (ec) throw std::runtime_error("TLS Key File " + keyFile + " - " + ec.message());
  // This needs both the chain and the key already loaded, which is why it comes last.
  if (::SSL_CTX_check_private_key(context->native_handle()) != 1) {
    throw std::runtime_error("TLS Key File " + keyFile + " - Does Not Match The Certificate");
  }
  return context;
}

std::string CertificateExpiryWarning(const boost::asio::ssl::context& context,
                                     const std::string& certificateFile, int64_t now) {
  // The context keeps ownership of the certificate. The const_cast exists only because
  // native_handle is not const.
  X509* certificate =
      ::SSL_CTX_get0_certificate(const_cast<boost::asio::ssl::context&>(context).native_handle());
  if (certificate == nullptr) return {};
  const ASN1_TIME* notAfter = ::X509_get0_notAfter(certificate);
  // ASN1_TIME_set with a null target allocates a new time, which is freed right after the
  // comparison.
  ASN1_TIME* current = ::ASN1_TIME_set(nullptr, static_cast<time_t>(now));
  int days = 0;
  int seconds = 0;
  // ASN1_TIME_diff gives the span from now to notAfter as days plus leftover seconds. For example,
  // 3 days and 2 hours ahead gives days 3 and seconds 7200.
  const bool compared = current != nullptr && ::ASN1_TIME_diff(&days, &seconds, current, notAfter);
  ::ASN1_TIME_free(current);
  std::tm end{};
  if (!compared || ::ASN1_TIME_to_tm(notAfter, &end) != 1) return {};
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &end);
  const std::string what = "TLS Certificate File " + certificateFile;
  // Zero days with positive seconds means less than a day is left. That case falls through and
  // reads "In 0 Days".
  if (days < 0 || (days == 0 && seconds <= 0)) {
    return what + " Expired On " + stamp + " - Clients Refuse It: Renew It";
  }
  // With the limit of 14, 14 or more whole days left gives no warning, and 13 gives one.
  if (days >= kCertificateWarningDays) return {};
  return what + " Expires On " + stamp + ", In " + std::to_string(days) +
         (days == 1 ? " Day" : " Days") + " - Renew It Before Then";
}

}  // namespace selvane
