#include "service/systemd_notify.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <thread>

#include "support/notify_socket.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using namespace std::chrono_literals;

class SystemdNotifyTest : public ::testing::Test {
 protected:
  testing::ScopedTempFolder folder_;
};

// The pings come from the event loop: while a handler holds the loop none comes, so systemd
// notices a hung loop; once it is free again they resume.
TEST_F(SystemdNotifyTest, ABlockedEventLoopStopsTheWatchdogPings) {
  testing::NotifySocket notify(folder_.File("notify"), 100ms);
  boost::asio::io_context io;
  TSystemdNotifier notifier(io);
  EXPECT_EQ(notifier.WatchdogInterval(), 100ms);
  notifier.StartWatchdog();
  auto work = boost::asio::make_work_guard(io);
  std::thread loop([&] { io.run(); });

  EXPECT_GE(notify.CountLines("WATCHDOG=1", 500ms), 4);
  boost::asio::post(io, [] { std::this_thread::sleep_for(800ms); });
  // One ping may have been sent just before the handler took the loop.
  EXPECT_LE(notify.CountLines("WATCHDOG=1", 600ms), 1);
  std::this_thread::sleep_for(250ms);
  EXPECT_GE(notify.CountLines("WATCHDOG=1", 500ms), 4);

  io.stop();
  loop.join();
}

TEST_F(SystemdNotifyTest, NoWatchdogAskedForSendsNoPings) {
  testing::NotifySocket notify(folder_.File("notify"));
  boost::asio::io_context io;
  TSystemdNotifier notifier(io);
  EXPECT_EQ(notifier.WatchdogInterval().count(), 0);
  notifier.StartWatchdog();
  io.run_for(300ms);
  EXPECT_EQ(notify.CountLines("WATCHDOG=1", 100ms), 0);
}

// A status text with a line break cannot add an assignment of its own.
TEST_F(SystemdNotifyTest, StatusTextStaysOneLine) {
  testing::NotifySocket notify(folder_.File("notify"));
  boost::asio::io_context io;
  TSystemdNotifier notifier(io);
  notifier.Status("Listening\nREADY=1");
  const std::optional<std::string> message = notify.Next(2s);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(*message, "STATUS=Listening READY=1");
  notifier.Stopping("Stopping");
  EXPECT_EQ(notify.Next(2s).value_or(""), "STOPPING=1\nSTATUS=Stopping");
}

}  // namespace
}  // namespace selvane
