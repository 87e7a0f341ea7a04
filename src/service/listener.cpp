/*
 * Creates the daemon's listening sockets and its accepted connections with raw system calls that
 * set close-on-exec in the same call, then hands each descriptor to a Boost.Asio object.
 * OpenListener makes the bare socket, ListenOn adds address reuse, binding and listening and turns
 * a system error into a SelvaneError with advice, and AcceptConnection takes one waiting
 * connection at a time. A caller runs ListenOn once per port, then calls AcceptConnection on that
 * acceptor for each connection.
 */
#include "service/listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/error.h"

namespace selvane {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::unique_ptr<tcp::acceptor> OpenListener(asio::io_context& io, const tcp::endpoint& endpoint) {
  auto acceptor = std::make_unique<tcp::acceptor>(io);
  // Non-blocking from creation, so accept4 on this socket returns at once with an error when no
  // connection waits instead of stalling the event loop.
  const int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          endpoint.protocol().protocol());
  if (fd < 0) throw boost::system::system_error(errno, boost::system::system_category(), "socket");
  boost::system::error_code ec;
  acceptor->assign(endpoint.protocol(), fd, ec);
  // The acceptor took no ownership when assign failed, so the descriptor is closed here or it
  // would leak.
  if (ec) {
    ::close(fd);
    throw boost::system::system_error(ec, "socket");
  }
  acceptor->non_blocking(true);
  return acceptor;
}

std::unique_ptr<tcp::acceptor> ListenOn(asio::io_context& io, const tcp::endpoint& endpoint,
                                        std::string_view what) {
  try {
    std::unique_ptr<tcp::acceptor> acceptor = OpenListener(io, endpoint);
    // Lets a restarted daemon bind the port again while connections of its previous run still
    // linger in TIME_WAIT.
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen(asio::socket_base::max_listen_connections);
    return acceptor;
  } catch (const boost::system::system_error& e) {
    const boost::system::error_code& code = e.code();
    std::string advice;
    // Advice is added only for operating-system codes; for example, binding port 80 without the
    // right gives EACCES and the message ends with the advice to choose a port from 1024 up.
    if (code.category() == boost::system::system_category()) {
      if (code.value() == EADDRINUSE) {
        advice = ": another program holds the port; stop it or choose another port";
      } else if (code.value() == EACCES) {
        advice = ": ports below 1024 need the right to bind them; choose a port from 1024 up";
      } else if (code.value() == EADDRNOTAVAIL) {
        advice = ": the address is not one of this machine's; choose one it has";
      }
    }
    // An IPv6 address is bracketed so the port's colon stays readable, as in "[::1]:7000".
    const std::string address = endpoint.address().is_v6()
                                    ? "[" + endpoint.address().to_string() + "]"
                                    : endpoint.address().to_string();
    throw SelvaneError("Unable To Listen On " + address + ":" + std::to_string(endpoint.port()) +
                       " For " + std::string(what) + " - " + code.message() + advice);
  }
}

tcp::socket AcceptConnection(tcp::acceptor& acceptor, boost::system::error_code& ec) {
  tcp::socket socket(acceptor.get_executor());
  int fd = -1;
  do {
    // The accepted descriptor gets only the flags passed here; the peer's address is not asked
    // for, and a signal interrupting the call only repeats it.
    fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // On the non-blocking listener an empty queue shows up here as EAGAIN or EWOULDBLOCK in `ec`,
  // and the socket returned stays unopened.
  if (fd < 0) {
    ec.assign(errno, boost::system::system_category());
    return socket;
  }
  // The listener's endpoint is read only for its protocol (IPv4 or IPv6), which assign needs; if
  // this or assign fails, the descriptor is closed and the unopened socket comes back with `ec`
  // set.
  const tcp::endpoint local = acceptor.local_endpoint(ec);
  if (!ec) socket.assign(local.protocol(), fd, ec);
  if (ec) ::close(fd);
  return socket;
}

}  // namespace selvane
