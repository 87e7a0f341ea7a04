#pragma once
// TSystemdNotifier: tells systemd how the daemon is doing when it runs as a notify service
// (NOTIFY_SOCKET set): ready once it listens, its status in a line, stopping and reloading, and
// the watchdog pings, which come from the event loop so that a hung loop stops them. Outside
// systemd every call does nothing. Use from the event loop's thread only.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace selvane {

class TSystemdNotifier {
 public:
  // Reads NOTIFY_SOCKET and WATCHDOG_USEC (and WATCHDOG_PID) as systemd sets them; "io" must
  // outlive the notifier.
  explicit TSystemdNotifier(boost::asio::io_context& io);
  TSystemdNotifier(const TSystemdNotifier&) = delete;
  TSystemdNotifier& operator=(const TSystemdNotifier&) = delete;

  // READY=1 with a status line: the daemon serves requests.
  void Ready(std::string_view status);
  // A status line alone.
  void Status(std::string_view status);
  // STOPPING=1 with a status line.
  void Stopping(std::string_view status);
  // RELOADING=1 with a status line; Ready follows once the reload is done.
  void Reloading(std::string_view status);
  // Starts the watchdog pings, every half of the interval systemd asked for, when it asked.
  void StartWatchdog();
  // The watchdog interval systemd asked for; zero when none.
  std::chrono::microseconds WatchdogInterval() const { return watchdog_interval_; }

 private:
  void Send(const std::string& state);
  void ArmWatchdog();

  boost::asio::steady_timer watchdog_;
  std::chrono::microseconds watchdog_interval_{0};
  bool watchdog_started_ = false;
};

}  // namespace selvane
