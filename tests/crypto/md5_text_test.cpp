#include "crypto/md5_text.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(Md5TextTest, KnownDigestsInUpperCaseHex) {
  EXPECT_EQ(Md5HexText(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Md5HexText("password"), "5F4DCC3B5AA765D61D8327DEB882CF99");
  EXPECT_EQ(Md5HexText("The quick brown fox jumps over the lazy dog"),
            "9E107D9D372BB6826BD81D3542A419D6");
  // Every byte counts, a zero byte and those after it included.
  EXPECT_EQ(Md5HexText(std::string("a\0b", 3)), "70350F6027BCE3713F6B76473084309B");
}

TEST(Md5TextTest, KeyedSha256KnownAnswers) {
  // RFC 4231, test cases 2 and 6 (a key longer than the block).
  EXPECT_EQ(HmacSha256HexText("Jefe", "what do ya want for nothing?"),
            "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
  EXPECT_EQ(HmacSha256HexText(std::string(131, '\xaa'),
                              "Test Using Larger Than Block-Size Key - Hash Key First"),
            "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54");
}

}  // namespace
}  // namespace selvane
