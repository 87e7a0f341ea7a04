#include "service/listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace selvane {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::unique_ptr<tcp::acceptor> OpenListener(asio::io_context& io, const tcp::endpoint& endpoint) {
  auto acceptor = std::make_unique<tcp::acceptor>(io);
  const int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          endpoint.protocol().protocol());
  if (fd < 0) throw boost::system::system_error(errno, boost::system::system_category(), "socket");
  boost::system::error_code ec;
  acceptor->assign(endpoint.protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    throw boost::system::system_error(ec, "socket");
  }
  acceptor->non_blocking(true);
  return acceptor;
}

std::unique_ptr<tcp::acceptor> ListenOn(asio::io_context& io, const tcp::endpoint& endpoint) {
  std::unique_ptr<tcp::acceptor> acceptor = OpenListener(io, endpoint);
  acceptor->set_option(asio::socket_base::reuse_address(true));
  acceptor->bind(endpoint);
  acceptor->listen(asio::socket_base::max_listen_connections);
  return acceptor;
}

tcp::socket AcceptConnection(tcp::acceptor& acceptor, boost::system::error_code& ec) {
  tcp::socket socket(acceptor.get_executor());
  int fd = -1;
  do {
    fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec.assign(errno, boost::system::system_category());
    return socket;
  }
  const tcp::endpoint local = acceptor.local_endpoint(ec);
  if (!ec) socket.assign(local.protocol(), fd, ec);
  if (ec) ::close(fd);
  return socket;
}

}  // namespace selvane
