/*
 * Tests the clear password item and the stored hash item that owns one. The clear rule accepts 8
 * to 16 printable characters, blanks included, or an empty text. HashText turns the current value
 * into 32 upper-case hexadecimal digits, and that is the only form the hash item accepts besides
 * empty.
 */
#include "items/password.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(PasswordTest, ClearPasswordRule) {
  TOVNPassword password;
  struct Case {
    const char* name;
    std::string candidate;
    bool valid;
  };
  const Case cases[] = {
      {"eight with a blank", "pass word", true},
      {"sixteen", std::string(16, 'p'), true},
      {"seven", "passwor", false},
      {"seventeen", std::string(17, 'p'), false},
      {"empty", "", true},
      {"control character", "passw\x01rd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(password.IsValidValue(c.candidate), c.valid);
  }
}

TEST(PasswordTest, HashTextIsUpperCaseMd5OfTheValue) {
  TOVNPassword password;
  password.Value = "password";
  EXPECT_EQ(password.HashText(), "5F9706BFAF87B74CDA08AE7B830DC6D0");
}

TEST(PasswordHashTest, HexadecimalRule) {
  TOVNPasswordHash hash;
  EXPECT_EQ(hash.RequiredRight(), "User Rights");
  EXPECT_EQ(hash.ItemId(), 203);
  // A lower-case hash, 31 or 33 digits, and a non-hexadecimal letter are all refused.
  EXPECT_TRUE(hash.IsValidValue("5F9706BFAF87B74CDA08AE7B830DC6D0"));
  EXPECT_FALSE(hash.IsValidValue("5f4dcc3b5aa765d61d8327deb882cf99"));
  EXPECT_FALSE(hash.IsValidValue("5F4DCC3B5AA765D61D8327DEB882CF9"));
  EXPECT_FALSE(hash.IsValidValue("5F9706BFAF87B74CDA08AE7B830DC6D0A"));
  EXPECT_FALSE(hash.IsValidValue("5F4DCC3B5AA765D61D8327DEB882CF9G"));
  EXPECT_TRUE(hash.IsValidValue(""));
  // The owned clear-password item validates and hashes what a user types.
  EXPECT_FALSE(hash.Password.IsValidValue("short"));
  hash.Password.Value = "password";
  // Filling the hash from the owned password's HashText turns a typed password into a valid stored
  // value.
  hash.Value = hash.Password.HashText();
  EXPECT_TRUE(hash.IsValid());
}

}  // namespace
}  // namespace selvane
