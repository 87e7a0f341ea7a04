/*
 * Tests the envelope that enciphers a plain message for the wire. The first four bytes, the
 * sequence number, stay in clear and choose the key through MessageKeyText. The remainder is
 * enciphered with BlowfishKey in independent 8-byte groups and followed by a final group that
 * holds the leftover bytes, zero fill and, in its last byte, the count of leftover bytes.
 * DecipherMessage checks the length and the final group, then returns the plain message or an
 * error text.
 */
#include "protocol/message_envelope.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/error.h"
#include "crypto/key_text.h"
#include "protocol/block_writer.h"
#include "protocol/protocol_texts.h"
#include "sample_blocks.h"

namespace selvane::protocol {
namespace {

using samples::Image;

// Cipher group size in bytes.
constexpr std::size_t kGroup = 8;

// A plain message numbered `sequence` whose remainder after the seed is `rest`.
std::string Message(int32_t sequence, const std::string& rest) {
  // The sequence number is written little-endian as the four-byte seed.
  return Image(4).I32(0, sequence).str() + rest;
}

// One 8-byte group enciphered on its own under the key of `sequence`: ECB enciphers each group
// as it stands, so it is the first group of the envelope of those 8 bytes.
std::string EncipheredGroup(int32_t sequence, const std::string& group) {
  return BlowfishKey(MessageKeyText(sequence)).Encipher(group).substr(0, kGroup);
}

TEST(MessageEnvelopeTest, HeaderAndTerminatorAre172BytesOnTheWire) {
  BlockWriter writer;
  ASSERT_TRUE(writer.Write(samples::RequestHeader(1, 1, 0)));
  writer.Write(kTerminator);
  const std::string& plain = writer.Body();
  // 157 bytes of MH and 8 of terminator.
  ASSERT_EQ(plain.size(), 165u);

  const std::string wire = EncipherMessage(plain);
  // 4 clear bytes, 160 bytes of full groups and one final group of 8 add up to 172.
  ASSERT_EQ(wire.size(), 172u);
  // The seed travels unenciphered.
  EXPECT_EQ(wire.substr(0, 4), plain.substr(0, 4));
  // 161 bytes after the seed: 20 full groups, then the last byte, zero fill and its count 1.
  EXPECT_EQ(wire.substr(4, 20 * kGroup),
            BlowfishKey(MessageKeyText(1)).Encipher(plain.substr(4, 20 * kGroup)).substr(0, 160));
  // The final group starts at byte 164 and must equal the padded leftover enciphered on its own.
  EXPECT_EQ(wire.substr(164), EncipheredGroup(1, plain.substr(164) + std::string(6, '\0') + '\1'));

  const DecipherResult back = DecipherMessage(wire);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.plain, plain);
}

TEST(MessageEnvelopeTest, ExactMultipleOfEightStillGainsAFinalGroupWithCountZero) {
  const std::string plain = Message(3, "ABCDEFGHIJKLMNOP");
  const std::string wire = EncipherMessage(plain);
  // 16 bytes after the seed fill two groups exactly, yet a third all-zero group with count 0 is
  // still added: 4 + 24 = 28.
  ASSERT_EQ(wire.size(), 4 + 3 * kGroup);
  EXPECT_EQ(wire.substr(4 + 2 * kGroup), EncipheredGroup(3, std::string(kGroup, '\0')));
  const DecipherResult back = DecipherMessage(wire);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.plain, plain);
}

TEST(MessageEnvelopeTest, TheKeyComesFromTheSequenceNumberReduced) {
  const std::string rest = "The rest of a message";
  struct Case {
    const char* name;
    int32_t sequence;
    int32_t same_key_as;
    int32_t other_key_as;
  };
  // Numbers 31 apart share a key and neighbours do not. Because -1 and -32 share a key while 1
  // differs, a negative number keeps its sign when reduced instead of wrapping to a positive
  // remainder.
  const Case cases[] = {
      {"first message", 1, 32, 2},
      {"a multiple of the modulus", 31, 62, 30},
      {"negative numbers keep their sign", -1, -32, 1},
      {"lowest number", INT_MIN, INT_MIN + 31, INT_MIN + 1},
      {"highest number", INT_MAX, INT_MAX - 31, INT_MAX - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wire = EncipherMessage(Message(c.sequence, rest));
    // MessageSeed reads the clear sequence number back out of the wire form.
    EXPECT_EQ(MessageSeed(wire), c.sequence);
    EXPECT_EQ(wire.substr(4), BlowfishKey(MessageKeyText(c.sequence)).Encipher(rest));
    EXPECT_EQ(wire.substr(4), EncipherMessage(Message(c.same_key_as, rest)).substr(4));
    EXPECT_NE(wire.substr(4), EncipherMessage(Message(c.other_key_as, rest)).substr(4));
    const DecipherResult back = DecipherMessage(wire);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.plain, Message(c.sequence, rest));
  }
}

TEST(MessageEnvelopeTest, RefusesWireFormsThatCannotBeDeciphered) {
  // The seed is sequence 5 in clear, so every case below is deciphered under the key of 5.
  const std::string seed = Image(4).I32(0, 5);
  std::string count_eight(kGroup, '\0');
  // A last byte of 8 claims eight leftover bytes, which leaves no room in the group for the count
  // itself.
  count_eight.back() = 8;
  std::string count_high(kGroup, '\0');
  count_high.back() = '\xFF';
  struct Case {
    const char* name;
    std::string wire;
    std::string_view error;
  };
  // With fewer than 4 bytes there is no seed. After the seed, the length must be a non-zero
  // multiple of 8, so 0, 7 and 9 are refused.
  const Case cases[] = {
      {"empty", "", text::kShortMessage},
      {"three bytes", "abc", text::kShortMessage},
      {"the seed alone", seed, envelope::kBadLengthText},
      {"seven bytes after the seed", seed + std::string(7, 'x'), envelope::kBadLengthText},
      {"nine bytes after the seed", seed + std::string(9, 'x'), envelope::kBadLengthText},
      {"final count 8", seed + EncipheredGroup(5, count_eight), envelope::kBadFinalGroupText},
      {"final count 255", seed + EncipheredGroup(5, count_high), envelope::kBadFinalGroupText},
      {"enciphered under another sequence number",
       seed + EncipheredGroup(6, std::string(kGroup, '\0')), envelope::kBadFinalGroupText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecipherResult result = DecipherMessage(c.wire);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    // A refused message yields no partial plain text.
    EXPECT_TRUE(result.plain.empty());
  }
}

TEST(MessageEnvelopeTest, EncipheringNeedsTheFourSeedBytes) {
  // Fewer than four bytes leave no sequence number to key from, so enciphering throws.
  EXPECT_THROW(EncipherMessage("abc"), SelvaneError);
  // An empty remainder still gets its final group, for 4 + 8 bytes.
  const std::string wire = EncipherMessage(Message(9, ""));
  EXPECT_EQ(wire.size(), 4 + kGroup);
  const DecipherResult back = DecipherMessage(wire);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.plain, Message(9, ""));
}

}  // namespace
}  // namespace selvane::protocol
