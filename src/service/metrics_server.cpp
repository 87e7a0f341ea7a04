/*
 * Accepts metrics connections on an acceptor of its own and hands each one to a MetricsSession.
 * The session reads one header-only request under a deadline, answers it with the rendered text or
 * an error status, then shuts the socket. The server and its sessions share the render function
 * and a count of open sessions through shared pointers. Each session raises the count when built
 * and lowers it when destroyed, and the accept loop closes new connections while the count is at
 * the limit.
 */
#include "service/metrics_server.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <optional>

#include "service/listener.h"

namespace selvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// One scrape: read a request, answer it, close.
class MetricsSession : public std::enable_shared_from_this<MetricsSession> {
 public:
  // A session keeps itself alive through the shared_from_this captures of its pending read or
  // write; when the write handler has closed the socket, nothing holds it and the destructor
  // lowers the count.
  MetricsSession(tcp::socket socket, std::shared_ptr<TMetricsServer::Render> render,
                 std::shared_ptr<std::size_t> open)
      : stream_(std::move(socket)), render_(std::move(render)), open_(std::move(open)) {
    ++*open_;
  }
  ~MetricsSession() { --*open_; }
  MetricsSession(const MetricsSession&) = delete;
  MetricsSession& operator=(const MetricsSession&) = delete;

  void Start() {
    // The parser gets its header limit before any byte is read; a header over kMaxMetricsHeader
    // fails the read with an error outside the closing set below, so it is answered 400.
    parser_.emplace();
    parser_->header_limit(kMaxMetricsHeader);
    stream_.expires_after(kMetricsDeadline);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(beast::error_code ec) {
    // The peer is gone or the deadline passed, so there is no one to answer and the socket is only
    // closed.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::connection_reset || ec == asio::error::eof) {
      return Close();
    }
    if (ec) return Answer(http::status::bad_request, "Bad Request\n", {});
    const auto& request = parser_->get();
    const std::string_view target = request.target();
    // For "/metrics?x=1" the path is "/metrics"; without '?', find gives npos and the whole target
    // is kept.
    const std::string_view path = target.substr(0, target.find('?'));
    // The path is checked before the method, so POST /other gets 404, not 405.
    if (path != "/metrics") return Answer(http::status::not_found, "Not Found\n", {});
    if (request.method() != http::verb::get) {
      return Answer(http::status::method_not_allowed, "Method Not Allowed\n", "GET");
    }
    Answer(http::status::ok, (*render_)(), {});
  }

  void Answer(http::status status, std::string body, std::string_view allow) {
    response_.version(11);
    response_.result(status);
    response_.set(http::field::server, "SelvaneSchedSrv");
    // Only the 200 answer carries the Prometheus text format version.
    response_.set(http::field::content_type, status == http::status::ok
                                                 ? "text/plain; version=0.0.4; charset=utf-8"
                                                 : "text/plain; charset=utf-8");
    if (!allow.empty()) response_.set(http::field::allow, allow);
    // Each connection carries one request, so the answer says Connection: close, and the write
    // handler closes the socket even if the write failed.
    response_.keep_alive(false);
    response_.body() = std::move(body);
    response_.prepare_payload();
    // The deadline restarts for the write, so a slow reader gets kMetricsDeadline for the answer
    // too.
    stream_.expires_after(kMetricsDeadline);
    http::async_write(
        stream_, response_,
        [self = shared_from_this()](beast::error_code, std::size_t) { self->Close(); });
  }

  void Close() {
    beast::error_code ignored;
    // Shutdown errors are ignored; the peer may already have reset the connection.
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{kMaxMetricsHeader};
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::response<http::string_body> response_;
  std::shared_ptr<TMetricsServer::Render> render_;
  std::shared_ptr<std::size_t> open_;
};

}  // namespace

// bound_ is read from the acceptor after binding, so a requested port 0 is reported as the port
// actually chosen.
TMetricsServer::TMetricsServer(asio::io_context& io, const tcp::endpoint& endpoint, Render render)
    : acceptor_(ListenOn(io, endpoint, "The Metrics")),
      bound_(acceptor_->local_endpoint()),
      render_(std::make_shared<Render>(std::move(render))),
      open_(std::make_shared<std::size_t>(0)),
      retry_(io) {
  DoAccept();
}

// Cancelling the timer and closing the acceptor make pending handlers see operation_aborted and
// return without accepting again.
TMetricsServer::~TMetricsServer() {
  retry_.cancel();
  boost::system::error_code ignored;
  acceptor_->close(ignored);
}

void TMetricsServer::DoAccept() {
  acceptor_->async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& waited) {
    if (waited == asio::error::operation_aborted || !acceptor_->is_open()) return;
    boost::system::error_code ec;
    tcp::socket socket = AcceptConnection(*acceptor_, ec);
    if (!ec) {
      // With kMaxMetricsConnections at 8, an eighth open session makes the next connection close
      // at once.
      if (*open_ >= kMaxMetricsConnections) {
        // A scraper needs one connection; more at once are not scrapes.
        boost::system::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<MetricsSession>(std::move(socket), render_, open_)->Start();
      }
    }
    // Out of descriptors: the management port's own handling frees some; try again shortly.
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again &&
        ec != asio::error::connection_aborted) {
      retry_.expires_after(std::chrono::milliseconds(100));
      retry_.async_wait([this](const boost::system::error_code& error) {
        if (!error && acceptor_->is_open()) DoAccept();
      });
      return;
    }
    DoAccept();
  });
}

}  // namespace selvane
