#include "server/logon_throttle.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace selvane {
namespace {

TEST(LogonThrottleTest, AddressGroups) {
  struct Case {
    const char* address;
    const char* group;
  };
  const Case cases[] = {
      {"10.1.2.3", "10.1.2.3"},
      {"127.0.0.1", "localhost"},
      {"127.8.9.10", "localhost"},
      {"::1", "localhost"},
      {"::ffff:127.0.0.1", "localhost"},
      {"::ffff:10.0.0.5", "10.0.0.5"},
      {"2001:db8:0:7::1", "2001:db8:0:7::/64"},
      {"2001:db8:0:7:ffff:1:2:3", "2001:db8:0:7::/64"},
      {"2001:DB8:0:8::1", "2001:db8:0:8::/64"},
      {"fe80::1%eth0", "fe80::/64"},
      {"not an address", "not an address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(AddressGroup(c.address), c.group);
  }
}

class LogonThrottleTableTest : public ::testing::Test {
 protected:
  void Fail(TLogonThrottle& throttle, const std::string& account, const std::string& address,
            int times = 1) {
    for (int i = 0; i < times; ++i) throttle.Failed(account, address, notices_);
  }
  bool Refuses(TLogonThrottle& throttle, const std::string& account, const std::string& address) {
    return throttle.Refuses(account, address, notices_);
  }

  testing::ScopedFakeClock clock_{20240131, 12000000};
  std::vector<TLogonThrottle::Notice> notices_;
};

TEST_F(LogonThrottleTableTest, LockedEntriesOutliveAFullTable) {
  TLogonThrottle throttle(16, 16);
  Fail(throttle, "ann", "10.0.0.1", TLogonThrottle::kFailuresAllowed);
  ASSERT_TRUE(Refuses(throttle, "ann", "10.0.0.1"));
  // Many more addresses than the table holds, each failing once as someone else.
  for (int i = 0; i < 100; ++i) Fail(throttle, "", "10.1.0." + std::to_string(i));
  EXPECT_TRUE(Refuses(throttle, "ann", "10.0.0.1"));
  clock_.AdvanceSeconds(TLogonThrottle::kFirstLockoutSeconds);
  EXPECT_FALSE(Refuses(throttle, "ann", "10.0.0.1"));
}

TEST_F(LogonThrottleTableTest, NewcomersToATableOfLockedEntriesShareOne) {
  TLogonThrottle throttle(4, 4);
  for (int i = 0; i < 4; ++i) {
    Fail(throttle, "", "10.1.0." + std::to_string(i), TLogonThrottle::kFailuresAllowed);
  }
  // A newcomer is not refused until the newcomers together have failed as often as one may.
  EXPECT_FALSE(Refuses(throttle, "", "10.2.0.1"));
  for (int i = 0; i < TLogonThrottle::kFailuresAllowed; ++i) {
    Fail(throttle, "", "10.2.0." + std::to_string(i));
  }
  EXPECT_TRUE(Refuses(throttle, "", "10.2.0.99"));
  // Every locked entry is still locked.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Refuses(throttle, "", "10.1.0." + std::to_string(i)));
  // Once the lockouts end, newcomers get entries of their own again.
  clock_.AdvanceSeconds(TLogonThrottle::kFirstLockoutSeconds);
  Fail(throttle, "", "10.3.0.1");
  EXPECT_FALSE(Refuses(throttle, "", "10.3.0.2"));
}

TEST_F(LogonThrottleTableTest, TrustIsKeptOverQuietStrangers) {
  TLogonThrottle throttle(8, 8);
  throttle.Succeeded("ann", "10.0.0.1");
  for (int i = 0; i < 50; ++i) Fail(throttle, "ann", "10.1.0." + std::to_string(i));
  // The budget of ann is spent for strangers but not for her own address.
  EXPECT_TRUE(Refuses(throttle, "ann", "10.9.0.1"));
  EXPECT_FALSE(Refuses(throttle, "ann", "10.0.0.1"));
}

}  // namespace
}  // namespace selvane
