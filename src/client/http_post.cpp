// The only unit of the client that includes Boost.Beast (slow to compile): keep it that way.
#include "client/http_post.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "client/client_texts.h"
#include "common/text_routines.h"
#include "protocol/protocol_format.h"

namespace selvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr unsigned kHttp10 = 10;
constexpr int32_t kMaxPort = 65535;

// One exchange on its own event loop. Every step runs under the time-out, so a silent or
// stalled service ends the exchange instead of blocking the caller.
class HttpExchange {
 public:
  HttpExchange(std::string host, std::string port, std::string body)
      : resolver_(io_), socket_(io_), host_(std::move(host)), port_(std::move(port)) {
    request_.method(http::verb::post);
    request_.target(std::string(http_post::kPath));
    request_.version(kHttp10);
    request_.set(http::field::host, host_);
    request_.set(http::field::content_type, std::string(http_post::kContentType));
    request_.body() = std::move(body);
    request_.prepare_payload();
  }

  // How an exchange ended.
  enum class Outcome { kAnswered, kNoAnswer, kTooLarge };

  // The body of the answer, whatever its status; kNoAnswer when none came whole in time,
  // kTooLarge when its body is longer than any reply the service sends.
  Outcome Run(std::string& reply) {
    response_.body_limit(protocol::format::kMaxReplyStream);
    resolver_.async_resolve(host_, port_, [this](beast::error_code ec, auto results) {
      if (ec) return;
      socket_.expires_after(http_post::kTimeOut);
      socket_.async_connect(results, [this](beast::error_code ec, const tcp::endpoint&) {
        if (ec) return;
        socket_.expires_after(http_post::kTimeOut);
        http::async_write(socket_, request_, [this](beast::error_code ec, std::size_t) {
          if (ec) return;
          socket_.expires_after(http_post::kTimeOut);
          http::async_read(socket_, buffer_, response_, [this](beast::error_code ec, std::size_t) {
            outcome_ = !ec                             ? Outcome::kAnswered
                       : ec == http::error::body_limit ? Outcome::kTooLarge
                                                       : Outcome::kNoAnswer;
          });
        });
      });
    });
    // The resolver has no time-out of its own, so the loop as a whole is bounded as well,
    // beyond the three steps' own time-outs.
    io_.run_for(4 * http_post::kTimeOut);
    beast::error_code ignored;
    socket_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    if (outcome_ == Outcome::kAnswered) reply = std::move(response_.get().body());
    return outcome_;
  }

 private:
  asio::io_context io_;
  tcp::resolver resolver_;
  beast::tcp_stream socket_;
  std::string host_;
  std::string port_;
  http::request<http::string_body> request_;
  beast::flat_buffer buffer_;
  http::response_parser<http::string_body> response_;
  Outcome outcome_ = Outcome::kNoAnswer;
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

bool PostRequestStream(const std::string& serviceUrl, std::string& stream, std::string& error) {
  std::string host;
  std::string port;
  std::string reply;
  const auto outcome = SplitServiceUrl(serviceUrl, host, port)
                           ? HttpExchange(host, port, stream).Run(reply)
                           : HttpExchange::Outcome::kNoAnswer;
  if (outcome != HttpExchange::Outcome::kAnswered) {
    error =
        std::string(outcome == HttpExchange::Outcome::kTooLarge ? client_text::kReplyTooLarge
                                                                : client_text::kFailedToConnect) +
        serviceUrl;
    return false;
  }
  stream = std::move(reply);
  return true;
}

}  // namespace selvane
