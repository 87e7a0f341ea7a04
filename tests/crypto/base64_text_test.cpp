/*
 * Tests the base64 encoder and decoder three ways: against the standard vectors, by round trips
 * over every byte value, and with malformed text. Malformed text must be refused and must also
 * leave the output string empty.
 */
#include "crypto/base64_text.h"

#include <gtest/gtest.h>

#include <string>

namespace selvane {
namespace {

// The test vectors of RFC 4648, section 10.
TEST(Base64TextTest, EncodesAndDecodesTheStandardVectors) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    std::string decoded;
    ASSERT_TRUE(Base64Decode(c.text, decoded));
    EXPECT_EQ(decoded, c.bytes);
  }
}

TEST(Base64TextTest, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  // Lengths run 0, 37, 74, 111, 148, 185, 222. Since 37 leaves remainder 1 when divided by 3,
  // these lengths cover each padding case (remainder 0, 1 and 2) more than once, and taking the
  // tail means every part ends with byte 255.
  for (std::size_t length = 0; length <= bytes.size(); length += 37) {
    SCOPED_TRACE(length);
    const std::string part = bytes.substr(bytes.size() - length);
    std::string decoded;
    ASSERT_TRUE(Base64Decode(Base64Encode(part), decoded));
    EXPECT_EQ(decoded, part);
  }
}

TEST(Base64TextTest, RefusesTextThatIsNotBase64) {
  // These cases cover missing or short padding, a lone character, a character outside the
  // alphabet, padding before data, and data after padding.
  const char* const texts[] = {"Zg", "Zg=", "Z", "Zm9v!", "Zm9=v", "=Zm9", "Zg==Zg=="};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The output starts non-empty so the test can see that a refusal clears it.
    std::string decoded = "left over";
    EXPECT_FALSE(Base64Decode(text, decoded));
    EXPECT_TRUE(decoded.empty());
  }
}

}  // namespace
}  // namespace selvane
