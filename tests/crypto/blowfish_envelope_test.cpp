#include "crypto/blowfish_envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/key_text.h"

namespace selvane {
namespace {

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

class BlowfishEnvelopeTest : public ::testing::Test {
 protected:
  // One 8-byte group enciphered as it stands: ECB enciphers each group on its own, so it is the
  // first group of the envelope of those 8 bytes.
  std::string EncipheredGroup(const std::string& group) const {
    return key_.Encipher(group).substr(0, envelope::kGroupSize);
  }

  // The key of a message whose sequence number is 1.
  BlowfishKey key_{MessageKeyText(1)};
};

// Expected bodies computed independently (OpenSSL's Blowfish ECB under the MD5 digest of the key
// text, with the final group built by hand). They fix the layout, the byte order of the cipher
// and the passphrase-to-key routine; changing any of them makes existing stores unreadable.
TEST_F(BlowfishEnvelopeTest, EnciphersKnownAnswersAndRoundTrips) {
  struct Case {
    const char* name;
    std::string plain;
    const char* body_hex;
  };
  const Case cases[] = {
      {"empty: the final group alone, count 0", "", "a7d17538fc2c279d"},
      {"one byte", "A", "6d7d05d34a4e052f"},
      {"seven bytes: final group full but for its count", "ABCDEFG", "85408a8f3a3fcd40"},
      {"eight bytes: one group and an extra final group with count 0", "ABCDEFGH",
       "194813e13c31b9fca7d17538fc2c279d"},
      {"nine bytes", "ABCDEFGHI", "194813e13c31b9fc794be6419da4a07e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = key_.Encipher(c.plain);
    EXPECT_EQ(body, FromHex(c.body_hex));
    const DecipherResult result = key_.Decipher(body);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.plain, c.plain);
    EXPECT_TRUE(result.error.empty());
  }
}

TEST_F(BlowfishEnvelopeTest, EveryLengthAndByteValueRoundTrips) {
  std::string plain;
  for (int length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    const std::string body = key_.Encipher(plain);
    EXPECT_EQ(body.size(), (plain.size() / 8 + 1) * 8);
    const DecipherResult result = key_.Decipher(body);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.plain, plain);
    plain += static_cast<char>(length * 7);
  }
}

TEST_F(BlowfishEnvelopeTest, RefusesBodiesThatAreNotWholeGroups) {
  const std::string body = key_.Encipher("ABCDEFGHI");
  const std::size_t lengths[] = {0, 1, 7, 9, 15};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const DecipherResult result = key_.Decipher(std::string_view(body).substr(0, length));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, envelope::kBadLengthText);
    EXPECT_TRUE(result.plain.empty());
  }
}

// Final groups forged under the right key: the count byte out of range, or fill that is not zero.
TEST_F(BlowfishEnvelopeTest, RefusesAFinalGroupWithABadCountOrFill) {
  struct Case {
    const char* name;
    std::string final_plain;  // the 8 plain bytes of the final group, count byte last
    bool ok;
  };
  const Case cases[] = {
      {"count 7 is the largest", std::string("ABCDEFG\x07", 8), true},
      {"count 8", std::string("ABCDEFG\x08", 8), false},
      {"count 255", std::string("ABCDEFG\xff", 8), false},
      {"count 0 with zero fill", std::string(8, '\0'), true},
      {"count 0 with fill", std::string("\0\0\0X\0\0\0\0", 8), false},
      {"count 2 with fill", std::string("AB\0\0\0\0X\x02", 8), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = EncipheredGroup("12345678") + EncipheredGroup(c.final_plain);
    const DecipherResult result = key_.Decipher(body);
    EXPECT_EQ(result.ok, c.ok);
    if (c.ok) {
      const auto count = static_cast<std::size_t>(c.final_plain.back());
      EXPECT_EQ(result.plain, "12345678" + c.final_plain.substr(0, count));
    } else {
      EXPECT_EQ(result.error, envelope::kBadFinalGroupText);
      EXPECT_TRUE(result.plain.empty());
    }
  }
}

// A wrong key deciphers to noise: the final group is refused, or (rarely) some bytes that differ
// from the plain text come back. Either way nothing crashes or overruns (see the sanitizer build).
TEST_F(BlowfishEnvelopeTest, WrongKeyIsRefusedOrYieldsOtherBytes) {
  const std::string plain = "<TaskDetails Version=\"1\">";
  const std::string body = key_.Encipher(plain);
  int refused = 0;
  // Every other message key: the reduced seeds other than 1.
  for (int32_t seed = 1 - key_text::kSeedModulus; seed < key_text::kSeedModulus; ++seed) {
    if (seed == 1) continue;
    SCOPED_TRACE(seed);
    const DecipherResult result = DecipherWithKeyText(MessageKeyText(seed), body);
    if (result.ok) {
      EXPECT_NE(result.plain, plain);
      EXPECT_LE(result.plain.size(), body.size() - 1);
    } else {
      EXPECT_EQ(result.error, envelope::kBadFinalGroupText);
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST_F(BlowfishEnvelopeTest, DecipherWithKeyTextMatchesTheKeyObject) {
  const std::string body = key_.Encipher("same bytes either way");
  const DecipherResult result = DecipherWithKeyText(MessageKeyText(1), body);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.plain, "same bytes either way");
}

// The batch block's form: the envelope under the default store key, in base64.
TEST(BlowfishEnvelopeBase64Test, EnciphersKnownAnswerAndRoundTrips) {
  const BlowfishKey key(DefaultStoreKeyText());
  const std::string plain = "*** Batch Submissions Not Allowed ***";
  const std::string text = key.EncipherToBase64(plain);
  EXPECT_EQ(text, "jkzrEGvSCaTFtM0KtIdw7Kd9y9/fU+psoA6iUqymegcfrMu80Wcemw==");
  const DecipherResult result = key.DecipherFromBase64(text);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.plain, plain);
}

TEST(BlowfishEnvelopeBase64Test, RefusesBadBase64AndBadBodies) {
  const BlowfishKey key(DefaultStoreKeyText());
  struct Case {
    const char* name;
    std::string text;
    std::string_view error;
  };
  const Case cases[] = {
      {"not base64", "not base64!", envelope::kBadBase64Text},
      {"empty", "", envelope::kBadLengthText},
      {"six bytes", "QUJDREVG", envelope::kBadLengthText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecipherResult result = key.DecipherFromBase64(c.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
  }
}

}  // namespace
}  // namespace selvane
