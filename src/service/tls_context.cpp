#include "service/tls_context.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace selvane {
namespace {

// A PEM key with its chain is a few kilobytes; more is not a key file.
constexpr std::size_t kMaxKeyFileBytes = 1 << 20;

}  // namespace

std::string ReadPrivateKeyFile(const std::string& path) {
  const std::string what = "TLS Key File " + path + " - ";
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
    text.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        refusal = n < 0 ? std::strerror(errno) : "Shorter Than Its Size";
        break;
      }
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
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
  std::string key = ReadPrivateKeyFile(keyFile);
  boost::system::error_code ec;
  context->use_certificate_chain_file(certificateFile, ec);
  if (ec) {
    throw std::runtime_error("TLS Certificate File " + certificateFile + " - " + ec.message());
  }
  context->use_private_key(boost::asio::buffer(key), ssl::context::pem, ec);
  std::fill(key.begin(), key.end(), '\0');
  if (ec) throw std::runtime_error("TLS Key File " + keyFile + " - " + ec.message());
  if (::SSL_CTX_check_private_key(context->native_handle()) != 1) {
    throw std::runtime_error("TLS Key File " + keyFile + " - Does Not Match The Certificate");
  }
  return context;
}

}  // namespace selvane
