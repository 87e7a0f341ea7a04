#include "crypto/key_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace selvane {
namespace {

// Expected texts worked out by hand from the generator's rule and constants (modulus 31,
// offset 64, step 11, wrap 85): they pin the key of every stored and sent byte.
TEST(KeyTextTest, MessageKeyTextsFollowTheGenerator) {
  struct Case {
    const char* name;
    int32_t seed;
    int32_t reduced;
    std::string text;
  };
  const Case cases[] = {
      {"zero", 0, 0, "uj_TI>3(}rg\\QF;0%zodYNC8-\"wlaVK@"},
      {"one", 1, 1, "vk`UJ?4)~sh]RG<1&{peZOD9.#xmbWLA"},
      {"just below the modulus", 30, 30, "3(}rg\\QF;0%zodYNC8-\"wlaVK@5*\x7fti^"},
      {"the modulus", 31, 0, "uj_TI>3(}rg\\QF;0%zodYNC8-\"wlaVK@"},
      {"twice the modulus", 62, 0, "uj_TI>3(}rg\\QF;0%zodYNC8-\"wlaVK@"},
      {"minus one", -1, -1, "ti^SH=2'|qf[PE:/$yncXMB7,!vk`UJ?"},
      {"just above minus the modulus", -30, -30, "WLA6+ uj_TI>3(}rg\\QF;0%zodYNC8-\""},
      {"minus the modulus", -31, 0, "uj_TI>3(}rg\\QF;0%zodYNC8-\"wlaVK@"},
      {"largest seed", std::numeric_limits<int32_t>::max(), 1, "vk`UJ?4)~sh]RG<1&{peZOD9.#xmbWLA"},
      {"smallest seed", std::numeric_limits<int32_t>::min(), -2,
       "sh]RG<1&{peZOD9.#xmbWLA6+ uj_TI>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReduceKeySeed(c.seed), c.reduced);
    EXPECT_EQ(MessageKeyText(c.seed), c.text);
  }
}

// Seed 30 starts at code 94 and climbs 105, 116, 127: 127 is still in the 7-bit range, the next
// step (138) is not, so the code wraps to 127 - 85 = 42 ("*").
TEST(KeyTextTest, CodeKeeps127AndWrapsAbove) {
  const std::string text = MessageKeyText(30);
  EXPECT_EQ(text.substr(text.size() - 5), "*\x7fti^");
}

TEST(KeyTextTest, EveryTextHas32CharactersInThe7BitRange) {
  for (int32_t seed = -key_text::kSeedModulus; seed <= key_text::kSeedModulus; ++seed) {
    SCOPED_TRACE(seed);
    const std::string text = MessageKeyText(seed);
    ASSERT_EQ(text.size(), key_text::kLength);
    for (char c : text) {
      EXPECT_GE(static_cast<unsigned char>(c), key_text::kLowestCode);
      EXPECT_LE(static_cast<unsigned char>(c), key_text::kHighestCode);
    }
    EXPECT_NE(text, DefaultStoreKeyText());
  }
}

TEST(KeyTextTest, DefaultStoreKeyTextStartsFromItsOwnCode) {
  EXPECT_EQ(DefaultStoreKeyText(), "F;0%zodYNC8-\"wlaVK@5*\x7fti^SH=2'|q");
}

}  // namespace
}  // namespace selvane
