/*
 * Tests the IPv4 address item, which parses dotted text into four three-character octets,
 * optionally with wildcards, and matches other addresses against them. Parse pads each octet on
 * the left with zeros and widens "*" into as many "?" as are needed to fill three characters.
 * GetValueText strips the leading zeros again for display. SetFromText keeps the typed text in
 * MaskText and the octets in Value as uncommitted changes, while a refused text changes neither,
 * and the item has no default, so asking for one throws.
 */
#include "items/ipv4_address.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace selvane {
namespace {

TEST(IPV4AddressTest, ParseAndNormalise) {
  struct Case {
    const char* text;
    bool wildcards;
    bool ok;
    Octets octets;
  };
  // In "1*2" the star fills the one free position to give "1?2", while "1?" has no star and is
  // zero-padded to "01?".
  const Case cases[] = {
      {"192.168.50.3", false, true, {"192", "168", "050", "003"}},
      {"192.168.1.*", true, true, {"192", "168", "001", "???"}},
      {"10.*.1*.*5", true, true, {"010", "???", "1??", "??5"}},
      {"1.?.1?.1*2", true, true, {"001", "00?", "01?", "1?2"}},
      {"0.0.0.0", false, true, {"000", "000", "000", "000"}},
      {"255.255.255.255", false, true, {"255", "255", "255", "255"}},
      {"192.168.1.*", false, false, {}},
      {"192.168.256.1", false, false, {}},
      {"192.168.1", false, false, {}},
      {"192.168..1", false, false, {}},
      {"192.168.1.", false, false, {}},
      {"1.2.3.4.5", false, false, {}},
      {"1.2.3.0004", false, false, {}},  // an octet of four characters is refused
      {"1.2.3.a", true, false, {}},
      {" 1.2.3.4", false, false, {}},
      {"", true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TOVNIPV4Address address;
    // Wildcards pass only when the second argument is true; without it, "192.168.1.*" is refused.
    EXPECT_EQ(address.Parse(c.text, c.wildcards), c.ok);
    if (c.ok) {
      EXPECT_EQ(address.ParsedOctets(), c.octets);
    }
  }
}

TEST(IPV4AddressTest, SetFromTextKeepsTheTextAndShowsTheNormalisedValue) {
  TOVNIPV4Address address;
  ASSERT_TRUE(address.SetFromText("192.168.001.1*"));
  EXPECT_EQ(address.MaskText.Value, "192.168.001.1*");
  EXPECT_EQ(address.Value, (Octets{"192", "168", "001", "1??"}));
  EXPECT_EQ(address.GetValueText(), "192.168.1.1??");
  EXPECT_TRUE(address.IsValid());
  EXPECT_TRUE(address.IsModified());
  address.Commit();
  EXPECT_FALSE(address.IsModified());

  ASSERT_TRUE(address.SetFromText("10.0.?.01?"));
  // "01?" loses its leading zero in display and shows as "1?".
  EXPECT_EQ(address.GetValueText(), "10.0.?.1?");
  address.Revert();
  EXPECT_EQ(address.GetValueText(), "192.168.1.1??");

  EXPECT_FALSE(address.SetFromText("300.1.1.1"));
  // Unlike the week mask, a refused text does not replace MaskText here.
  EXPECT_EQ(address.MaskText.Value, "10.0.?.01?");  // untouched by a refusal
  EXPECT_EQ(address.GetValueText(), "192.168.1.1??");
  EXPECT_THROW(address.ApplyDefault(), std::logic_error);
  EXPECT_THROW(address.ResetToDefault(), std::logic_error);
}

TEST(IPV4AddressTest, UnsetAddressShowsZeros) {
  TOVNIPV4Address address;
  // With nothing set, the octets read as zeros and still count as valid.
  EXPECT_EQ(address.GetValueText(), "0.0.0.0");
  EXPECT_TRUE(address.IsValid());
  EXPECT_EQ(address.GetCaption(), "IP Address (V4)");
  EXPECT_EQ(address.GetHelpText(), "IP Address (V4)");
  TOVNTaskSubIPV4 submitter;
  EXPECT_EQ(submitter.GetCaption(), "Task Submitter IP Address");
}

TEST(IPV4AddressTest, MatchesDigitByDigit) {
  struct Case {
    const char* mask;
    const char* address;
    bool matches;
  };
  const Case cases[] = {
      {"192.168.200.1??", "192.168.200.150", true},
      {"192.168.200.1??", "192.168.200.99", false},
      {"192.168.200.1??", "192.168.200.200", false},
      {"192.168.*.*", "192.168.7.255", true},
      {"192.168.*.*", "192.169.7.255", false},
      {"*.*.*.*", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1", "127.0.0.*", false},  // the address itself takes no wildcards
      {"127.0.0.1", "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.address);
    TOVNIPV4Address mask;
    ASSERT_TRUE(mask.SetFromText(c.mask));
    EXPECT_EQ(mask.Matches(c.address), c.matches);
  }
}

}  // namespace
}  // namespace selvane
