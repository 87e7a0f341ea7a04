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

}  // namespace
}  // namespace selvane
