#pragma once
// A stand-in for systemd's notification socket: binds a Unix datagram socket at a path, sets
// NOTIFY_SOCKET (and optionally WATCHDOG_USEC) for the programs started meanwhile, and reads
// the notifications they send. Restores the environment when destroyed. Use from one thread.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace selvane::testing {

class NotifySocket {
 public:
  // `watchdog`: the interval announced in WATCHDOG_USEC; none when zero.
  explicit NotifySocket(const std::string& path,
                        std::chrono::microseconds watchdog = std::chrono::microseconds(0)) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd_ < 0 || path.size() >= sizeof address.sun_path) throw std::runtime_error("socket");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      throw std::runtime_error("bind " + path);
    }
    ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    if (watchdog.count() > 0)
      ::setenv("WATCHDOG_USEC", std::to_string(watchdog.count()).c_str(), 1);
  }
  ~NotifySocket() {
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    ::close(fd_);
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  // The next notification within `wait`, or none.
  std::optional<std::string> Next(std::chrono::milliseconds wait) {
    pollfd poller{fd_, POLLIN, 0};
    if (::poll(&poller, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
  }

  // Reads notifications until one holds a line starting with `line` (true), or `wait` passed
  // (false); every notification read is appended to `seen`, one per line.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds wait, std::string& seen) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const std::optional<std::string> message = Next(left);
      if (!message) return false;
      seen += *message + "\n";
      if (HasLine(*message, line)) return true;
    }
  }

  // Counts the notifications holding `line` that come within `span`.
  int CountLines(const std::string& line, std::chrono::milliseconds span) {
    int count = 0;
    const auto until = std::chrono::steady_clock::now() + span;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return count;
      const std::optional<std::string> message = Next(left);
      if (!message) return count;
      if (HasLine(*message, line)) ++count;
    }
  }

  // Whether a line of `message` starts with `line`.
  static bool HasLine(const std::string& message, const std::string& line) {
    std::size_t at = 0;
    while (at <= message.size()) {
      const std::size_t end = std::min(message.find('\n', at), message.size());
      if (std::string_view(message).substr(at, end - at).starts_with(line)) return true;
      at = end + 1;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

}  // namespace selvane::testing
