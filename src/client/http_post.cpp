// The only unit of the client that includes Boost.Beast (slow to compile): keep it that way.
#include "client/http_post.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "client/client_texts.h"
#include "common/text_routines.h"
#include "protocol/protocol_format.h"
#include "protocol/protocol_texts.h"

namespace selvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

constexpr unsigned kHttp10 = 10;
constexpr int32_t kMaxPort = 65535;
constexpr std::string_view kHttpsScheme = "https://";

std::mutex ca_file_mutex;
std::string ca_file;

// One exchange on its own event loop. Every step runs under the time-out, so a silent or
// stalled service ends the exchange instead of blocking the caller. With TLS the service's
// certificate must verify for the host asked for before anything is sent.
class HttpExchange {
 public:
  HttpExchange(std::string host, std::string port, std::string body, bool tls)
      : resolver_(io_), socket_(io_), host_(std::move(host)), port_(std::move(port)) {
    request_.method(http::verb::post);
    request_.target(std::string(http_post::kPath));
    request_.version(kHttp10);
    request_.set(http::field::host, host_);
    request_.set(http::field::content_type, std::string(http_post::kContentType));
    request_.body() = std::move(body);
    request_.prepare_payload();
    if (tls) tls_context_.emplace(ssl::context::tls_client);
  }

  // How an exchange ended.
  enum class Outcome { kAnswered, kNoAnswer, kTooLarge, kNotTrusted, kTlsFailed, kTlsRequired };

  // The body of the answer, whatever its status; kNoAnswer when none came whole in time,
  // kTooLarge when its body is longer than any reply the service sends. With TLS, kNotTrusted
  // or kTlsFailed with the reason in `detail`; without it, kTlsRequired when the service takes
  // TLS only.
  Outcome Run(std::string& reply, std::string& detail) {
    if (tls_context_ && !SetUpTls(detail)) return Outcome::kNotTrusted;
    response_.body_limit(protocol::format::kMaxReplyStream);
    resolver_.async_resolve(host_, port_, [this](beast::error_code ec, auto results) {
      if (ec) return;
      socket_.expires_after(http_post::kTimeOut);
      socket_.async_connect(results, [this](beast::error_code ec, const tcp::endpoint&) {
        if (ec) return;
        if (!tls_) return Exchange(socket_);
        socket_.expires_after(http_post::kTimeOut);
        tls_->async_handshake(ssl::stream_base::client, [this](beast::error_code ec) {
          if (!ec) return Exchange(*tls_);
          const long verified = ::SSL_get_verify_result(tls_->native_handle());
          if (verified != X509_V_OK) {
            outcome_ = Outcome::kNotTrusted;
            detail_ = ::X509_verify_cert_error_string(verified);
          } else {
            outcome_ = Outcome::kTlsFailed;
            detail_ = ec.message();
          }
        });
      });
    });
    // The resolver has no time-out of its own, so the loop as a whole is bounded as well,
    // beyond the steps' own time-outs.
    io_.run_for(5 * http_post::kTimeOut);
    beast::error_code ignored;
    socket_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    if (outcome_ == Outcome::kAnswered) {
      // A plain request to a service that takes TLS only is refused in plain text.
      if (!tls_ && response_.get().result_int() == 400 &&
          response_.get().body() == protocol::text::kTlsRequired) {
        return Outcome::kTlsRequired;
      }
      reply = std::move(response_.get().body());
    }
    detail = detail_;
    return outcome_;
  }

 private:
  // The trust store (the system's, or the CA file set), the host name the certificate must
  // hold, and the name asked for in the handshake. False with the reason when the CA file
  // cannot be read.
  bool SetUpTls(std::string& detail) {
    ssl::context& context = *tls_context_;
    ::SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    beast::error_code ec;
    const std::string caFile = HttpsCaFile();
    if (caFile.empty()) {
      context.set_default_verify_paths(ec);
    } else {
      context.load_verify_file(caFile, ec);
    }
    if (ec) {
      detail = "cannot read " +
               (caFile.empty() ? std::string("the system's trust store") : caFile) + ": " +
               ec.message();
      return false;
    }
    context.set_verify_mode(ssl::verify_peer);
    tls_.emplace(socket_, context);
    tls_->set_verify_callback(ssl::host_name_verification(host_));
    // The name for the service to choose its certificate by (not sent for an address).
    beast::error_code addressError;
    asio::ip::make_address(host_, addressError);
    if (addressError) ::SSL_set_tlsext_host_name(tls_->native_handle(), host_.c_str());
    return true;
  }

  template <class Stream>
  void Exchange(Stream& stream) {
    socket_.expires_after(http_post::kTimeOut);
    http::async_write(stream, request_, [this, &stream](beast::error_code ec, std::size_t) {
      if (ec) return;
      socket_.expires_after(http_post::kTimeOut);
      http::async_read(stream, buffer_, response_, [this](beast::error_code ec, std::size_t) {
        outcome_ = !ec                             ? Outcome::kAnswered
                   : ec == http::error::body_limit ? Outcome::kTooLarge
                                                   : Outcome::kNoAnswer;
      });
    });
  }

  asio::io_context io_;
  tcp::resolver resolver_;
  beast::tcp_stream socket_;
  std::optional<ssl::context> tls_context_;
  std::optional<ssl::stream<beast::tcp_stream&>> tls_;
  std::string host_;
  std::string port_;
  http::request<http::string_body> request_;
  beast::flat_buffer buffer_;
  http::response_parser<http::string_body> response_;
  Outcome outcome_ = Outcome::kNoAnswer;
  std::string detail_;
};

}  // namespace

bool SplitServiceUrl(std::string_view serviceUrl, std::string& host, std::string& port) {
  const std::size_t colon = serviceUrl.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  int32_t number = 0;
  const std::string_view digits = serviceUrl.substr(colon + 1);
  if (!IsAllDigits(digits) || !ParseInt32(digits, number) || number < 1 || number > kMaxPort) {
    return false;
  }
  host = serviceUrl.substr(0, colon);
  port = digits;
  return true;
}

bool IsHttpsServiceUrl(std::string_view serviceUrl) {
  return serviceUrl.size() > kHttpsScheme.size() &&
         UpperText(serviceUrl.substr(0, kHttpsScheme.size())) == UpperText(kHttpsScheme);
}

void SetHttpsCaFile(const std::string& path) {
  std::lock_guard lock(ca_file_mutex);
  ca_file = path;
}

std::string HttpsCaFile() {
  std::lock_guard lock(ca_file_mutex);
  if (!ca_file.empty()) return ca_file;
  const char* fromEnvironment = std::getenv("SELVANE_CA_FILE");
  return fromEnvironment != nullptr ? fromEnvironment : "";
}

bool PostRequestStream(const std::string& serviceUrl, std::string& stream, std::string& error) {
  const bool tls = IsHttpsServiceUrl(serviceUrl);
  const std::string_view address =
      tls ? std::string_view(serviceUrl).substr(kHttpsScheme.size()) : serviceUrl;
  std::string host;
  std::string port;
  std::string reply;
  std::string detail;
  using Outcome = HttpExchange::Outcome;
  const Outcome outcome = SplitServiceUrl(address, host, port)
                              ? HttpExchange(host, port, stream, tls).Run(reply, detail)
                              : Outcome::kNoAnswer;
  switch (outcome) {
    case Outcome::kAnswered:
      stream = std::move(reply);
      return true;
    case Outcome::kTooLarge:
      error = std::string(client_text::kReplyTooLarge) + serviceUrl;
      return false;
    case Outcome::kNotTrusted:
      error = std::string(client_text::kTlsNotTrusted) + serviceUrl + ": " + detail;
      return false;
    case Outcome::kTlsFailed:
      error = std::string(client_text::kTlsFailed) + serviceUrl + ": " + detail;
      return false;
    case Outcome::kTlsRequired:
      error = std::string(client_text::kTlsRequiredBy) + serviceUrl;
      return false;
    case Outcome::kNoAnswer:
      break;
  }
  error = std::string(client_text::kFailedToConnect) + serviceUrl;
  return false;
}

}  // namespace selvane
