#pragma once
// TMetricsServer: serves the daemon's metrics (GET /metrics, the Prometheus text format) on a
// listening socket of its own, without credentials. It is bounded like every other input: at
// most kMaxMetricsConnections at once (a further one is closed at once), one request per
// connection with a header of at most kMaxMetricsHeader bytes and no body, and
// kMetricsDeadline for reading the request and for writing the answer. Only GET /metrics is
// answered (200); another path 404, another method 405, a malformed request 400. Use from the event
// loop's thread only.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace selvane {

inline constexpr std::size_t kMaxMetricsConnections = 8;
inline constexpr std::size_t kMaxMetricsHeader = 4096;
inline constexpr std::chrono::seconds kMetricsDeadline{10};

class TMetricsServer {
 public:
  // Builds the text of one scrape.
  using Render = std::function<std::string()>;
  // Listens on `endpoint` at once; throws boost::system::system_error when it cannot.
  // "io" must outlive the server.
  TMetricsServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                 Render render);
  TMetricsServer(const TMetricsServer&) = delete;
  TMetricsServer& operator=(const TMetricsServer&) = delete;
  ~TMetricsServer();

  const boost::asio::ip::tcp::endpoint& Endpoint() const { return bound_; }

 private:
  void DoAccept();

  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  boost::asio::ip::tcp::endpoint bound_;
  // Shared with the connections, which may outlive the server while the loop is torn down.
  std::shared_ptr<Render> render_;
  std::shared_ptr<std::size_t> open_;
  boost::asio::steady_timer retry_;
};

}  // namespace selvane
