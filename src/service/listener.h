#pragma once
// Listening sockets of the daemon (the management port and the metrics port) and the
// connections taken off them, close-on-exec from their creation (the library's own opening
// leaves them inheritable), so that no program started meanwhile holds the daemon's ports.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string_view>

namespace selvane {

// A socket for `endpoint`, not yet bound. Throws boost::system::system_error.
std::unique_ptr<boost::asio::ip::tcp::acceptor> OpenListener(
    boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint);

// OpenListener, then bound to `endpoint` (the address reused) and listening. Throws a
// SelvaneError that names the address and port, `what` listens there ("the management port")
// and what to do about the system's refusal.
std::unique_ptr<boost::asio::ip::tcp::acceptor> ListenOn(
    boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
    std::string_view what);

// Takes the next waiting connection off `acceptor`; `ec` says why there is none.
boost::asio::ip::tcp::socket AcceptConnection(boost::asio::ip::tcp::acceptor& acceptor,
                                              boost::system::error_code& ec);

}  // namespace selvane
