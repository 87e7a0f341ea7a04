#include "service/systemd_notify.h"

#include <systemd/sd-daemon.h>

#include <cstdint>

namespace selvane {
namespace {

// A status line is one line: a line break in it would start another assignment.
std::string StatusLine(std::string_view status) {
  std::string line = "STATUS=";
  for (const char c : status) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

}  // namespace

TSystemdNotifier::TSystemdNotifier(boost::asio::io_context& io) : watchdog_(io) {
  uint64_t usec = 0;
  // The variables stay set: sd_notify reads NOTIFY_SOCKET at each call.
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
    watchdog_interval_ = std::chrono::microseconds(usec);
  }
}

void TSystemdNotifier::Send(const std::string& state) {
  // A lost notification is no reason to stop serving: systemd then restarts or times out as
  // configured, and outside systemd there is nobody to tell.
  sd_notify(0, state.c_str());
}

void TSystemdNotifier::Ready(std::string_view status) { Send("READY=1\n" + StatusLine(status)); }

void TSystemdNotifier::Status(std::string_view status) { Send(StatusLine(status)); }

void TSystemdNotifier::Stopping(std::string_view status) {
  Send("STOPPING=1\n" + StatusLine(status));
}

void TSystemdNotifier::Reloading(std::string_view status) {
  Send("RELOADING=1\n" + StatusLine(status));
}

void TSystemdNotifier::StartWatchdog() {
  if (watchdog_interval_.count() == 0 || watchdog_started_) return;
  watchdog_started_ = true;
  Send("WATCHDOG=1");
  ArmWatchdog();
}

void TSystemdNotifier::ArmWatchdog() {
  // Half the interval, so that one late turn of the loop does not count as a hang.
  watchdog_.expires_after(watchdog_interval_ / 2);
  watchdog_.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;
    Send("WATCHDOG=1");
    ArmWatchdog();
  });
}

}  // namespace selvane
