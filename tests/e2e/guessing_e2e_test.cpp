// End-to-end tests of password guessing as a guesser would try it against the real daemon:
// wrong passwords mixed with good logons of another account, one local user failing on purpose,
// and guessing spread over many IPv4 addresses, many IPv6 addresses of one /64 and many /64s.
// The addresses come from a private network namespace (root only). And a flood of requests that
// cannot be deciphered, which must not rotate the earlier history out of the event log.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "core/selvane_scheduler.h"
#include "server/request_handling.h"
#include "support/daemon_process.h"
#include "support/daemon_store.h"
#include "support/log_lines.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using namespace std::chrono_literals;
namespace kind = protocol::format::kind;

// What became of one logon.
enum class Logon {
  kAccepted,
  kChecked,  // the password was checked and found wrong
  kRefused,  // refused without its password being checked
  kNoAnswer,
};

// Posts `body` to the daemon at `to`:`port` from the local address `from` (both of one family).
testing::HttpResult PostFrom(const std::string& from, const std::string& to, int port,
                             const std::string& body) {
  testing::HttpResult result;
  const bool six = to.find(':') != std::string::npos;
  const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return result;
  sockaddr_storage source{};
  sockaddr_storage target{};
  socklen_t size = 0;
  if (six) {
    auto* s = reinterpret_cast<sockaddr_in6*>(&source);
    auto* t = reinterpret_cast<sockaddr_in6*>(&target);
    s->sin6_family = t->sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, from.c_str(), &s->sin6_addr);
    ::inet_pton(AF_INET6, to.c_str(), &t->sin6_addr);
    t->sin6_port = htons(static_cast<uint16_t>(port));
    size = sizeof(sockaddr_in6);
  } else {
    auto* s = reinterpret_cast<sockaddr_in*>(&source);
    auto* t = reinterpret_cast<sockaddr_in*>(&target);
    s->sin_family = t->sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &s->sin_addr);
    ::inet_pton(AF_INET, to.c_str(), &t->sin_addr);
    t->sin_port = htons(static_cast<uint16_t>(port));
    size = sizeof(sockaddr_in);
  }
  // IPv6 binds an address of a local route only with this (IPv4 does without).
  const int on = 1;
  ::setsockopt(fd, SOL_IP, IP_FREEBIND, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), size) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&target), size) != 0) {
    ::close(fd);
    return result;
  }
  const std::string request = testing::PostHead(body.size()) + body;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string answer = testing::ReceiveFor(fd, 10s);
  ::close(fd);
  const auto headEnd = answer.find("\r\n\r\n");
  if (answer.size() < 12 || headEnd == std::string::npos) return result;
  result.status = std::stoi(answer.substr(9, 3));
  result.body = answer.substr(headEnd + 4);
  return result;
}

class GuessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "unshare: " << std::strerror(errno);
    // Every address of these ranges is this host's own: the guesser's many addresses.
    for (const char* command : {"ip link set lo up", "ip route add local 10.99.0.0/16 dev lo",
                                "ip -6 route add local fd00:99::/48 dev lo"}) {
      ASSERT_EQ(std::system((std::string("/usr/sbin/") + command).c_str()), 0) << command;
    }
    testing::StorePlan plan;
    plan.queues = 0;
    plan.users.clear();
    for (const char* name : {"ann", "sam", "joe", "kim"}) {
      plan.users.push_back({name, name, UserProfile::kAdministrator, "password1"});
    }
    ASSERT_EQ(testing::MakeDaemonStore(folder_.Path(), plan), "");
    daemon_ = std::make_unique<testing::DaemonProcess>(SELVANE_DAEMON_PATH, folder_.Path(),
                                                       std::vector<std::string>{"--listen", "::"});
    ASSERT_TRUE(daemon_->Listening()) << daemon_->Output();
  }

  Logon LogOn(const std::string& from, const std::string& user, const std::string& password) {
    const std::string to = from.find(':') != std::string::npos ? "fd00:99::1" : "10.99.0.1";
    const testing::HttpResult result = PostFrom(
        from, to, daemon_->Port(),
        testing::HeaderOnlyRequest(testing::RequestHeader(user, password, kind::kLogon, 0)));
    if (result.status != 200) return Logon::kNoAnswer;
    const testing::Reply reply = testing::ReadReply(result.body);
    if (reply.header.status_code == request_status::kSuccess) return Logon::kAccepted;
    if (reply.header.status_text.find("Failed User Validation") != std::string::npos ||
        reply.header.status_text.find("Unknown User") != std::string::npos) {
      return Logon::kChecked;
    }
    if (reply.header.status_text.find("Too Many Failed Logons") != std::string::npos) {
      return Logon::kRefused;
    }
    ADD_FAILURE() << reply.header.status_code << " " << reply.header.status_text;
    return Logon::kNoAnswer;
  }

  // Tries `count` wrong passwords for `user`, spread over `addresses` in turn; how many of
  // them were checked.
  int Guess(const std::string& user, const std::vector<std::string>& addresses, int count) {
    int checked = 0;
    for (int i = 0; i < count; ++i) {
      const Logon logon = LogOn(addresses[i % addresses.size()], user, "guess" + std::to_string(i));
      EXPECT_NE(logon, Logon::kAccepted);
      EXPECT_NE(logon, Logon::kNoAnswer) << i;
      checked += logon == Logon::kChecked;
    }
    return checked;
  }

  testing::ScopedTempFolder folder_;
  std::unique_ptr<testing::DaemonProcess> daemon_;
};

std::vector<std::string> Addresses(const std::string& prefix, const std::string& suffix, int n) {
  std::vector<std::string> addresses;
  for (int i = 1; i <= n; ++i) addresses.push_back(prefix + std::to_string(i) + suffix);
  return addresses;
}

// Four wrong passwords for ann, then a good logon as sam, from one address, 40 times: sam's
// successes clear nothing of ann's count (before, all 160 wrong passwords were checked).
TEST_F(GuessingTest, GoodLogonsOfAnotherAccountDoNotResetTheCount) {
  int checked = 0;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 4; ++i) checked += LogOn("10.99.0.2", "ann", "guess") == Logon::kChecked;
    EXPECT_EQ(LogOn("10.99.0.2", "sam", "password1"), Logon::kAccepted) << round;
  }
  std::cout << "mixed with good logons: " << checked << " of 160 wrong passwords checked\n";
  EXPECT_LE(checked, 5);
}

// A local user failing on purpose, as another account and as names nobody has, locks out
// neither the administrator on the same loopback address nor anyone else.
TEST_F(GuessingTest, ALocalGuesserLocksOnlyTheAccountHeGuesses) {
  for (int i = 0; i < 20; ++i) {
    EXPECT_NE(LogOn("127.0.0.1", "sam", "guess"), Logon::kAccepted);
    EXPECT_NE(LogOn("127.0.0.1", "nobody", "guess"), Logon::kAccepted);
  }
  EXPECT_EQ(LogOn("127.0.0.1", "ann", "password1"), Logon::kAccepted);
  EXPECT_EQ(LogOn("127.0.0.5", "joe", "password1"), Logon::kAccepted);
  EXPECT_EQ(LogOn("127.0.0.1", "sam", "password1"), Logon::kRefused);
}

// Guessing spread over many addresses: 40 IPv4 addresses and 40 /64s are held to the account's
// budget of about 20; 40 addresses of one /64 count as one (before, all 200 were checked). An
// address its owner logged on from still lets the owner in.
TEST_F(GuessingTest, SpreadGuessingIsHeldToTheAccountsBudget) {
  ASSERT_EQ(LogOn("10.99.0.100", "ann", "password1"), Logon::kAccepted);
  const int overIpv4 = Guess("ann", Addresses("10.99.1.", "", 40), 200);
  const int overOne64 = Guess("sam", Addresses("fd00:99::", "", 40), 200);
  const int overMany64s = Guess("joe", Addresses("fd00:99:0:", "::1", 40), 200);
  std::cout << "spread guessing: " << overIpv4 << " of 200 checked over 40 IPv4 addresses, "
            << overOne64 << " of 200 over 40 addresses of one /64, " << overMany64s
            << " of 200 over 40 /64s\n";
  // The budget is 20, refilled by one each 30 s.
  EXPECT_LE(overIpv4, 22);
  EXPECT_LE(overOne64, 5);
  EXPECT_LE(overMany64s, 22);
  EXPECT_EQ(LogOn("10.99.0.100", "ann", "password1"), Logon::kAccepted);
  // The one who never guessed is untouched.
  EXPECT_EQ(LogOn("10.99.2.1", "kim", "password1"), Logon::kAccepted);
}

// A flood of requests that cannot be deciphered: logged condensed, so the history before it
// stays in the log.
TEST(FloodTest, UndecipherablePostsDoNotRotateTheHistoryAway) {
  testing::ScopedTempFolder folder;
  {
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder.Path());
    cfg.Activate(true);
    cfg.Save(true);
  }
  testing::DaemonProcess daemon(SELVANE_DAEMON_PATH, folder.Path());
  ASSERT_TRUE(daemon.Listening()) << daemon.Output();
  const std::vector<testing::LoggedEvent> before = testing::ReadLoggedEvents(folder.Path());
  ASSERT_FALSE(before.empty());
#ifdef __SANITIZE_ADDRESS__
  constexpr int kPosts = 10000;
#else
  constexpr int kPosts = 50000;
#endif
  constexpr int kThreads = 4;
  std::atomic<int> answered{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPosts / kThreads; ++i) {
        answered += testing::Post(daemon.Port(), "x").status != 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << kPosts << " undecipherable posts in " << seconds << " s\n";
  EXPECT_EQ(answered.load(), kPosts);
  const std::vector<testing::LoggedEvent> after = testing::ReadLoggedEvents(folder.Path());
  ASSERT_GE(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].message, before[i].message) << i;
  }
  // One by one only the first few of each address group in a minute, and a bounded number in
  // all (the count follows once the minute has ended).
  EXPECT_LE(after.size() - before.size(), 110u);
}

}  // namespace
}  // namespace selvane
