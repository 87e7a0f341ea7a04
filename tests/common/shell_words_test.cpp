/*
 * Checks that SplitShellWords breaks text into words by shell quoting and escaping rules, yet
 * leaves $, globs, ~ and operators as plain text. On success it replaces the given words and
 * clears the fault. On an unclosed quote or a trailing backslash it returns false, leaves the
 * words alone and gives a fault naming the 1-based character, the same text ShellWordsFault
 * returns. SplitShellWordsLeniently still returns what it read.
 */
#include "common/shell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvane {
namespace {

using Words = std::vector<std::string>;

TEST(ShellWordsTest, SplitAsAShellWithoutExpansion) {
  struct Case {
    const char* text;
    Words words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"a  b\tc\nd", {"a", "b", "c", "d"}},
      {"--name 'a b'", {"--name", "a b"}},
      {"--name \"a b\"", {"--name", "a b"}},
      {"x'y z'w", {"xy zw"}},
      {"'' \"\" a", {"", "", "a"}},
      {"a '' b", {"a", "", "b"}},
      {"'it'\\''s'", {"it's"}},
      {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"'a \\\" b'", {"a \\\" b"}},
      {"\"\\$HOME \\\\ \\n\"", {"$HOME \\ \\n"}},
      {"a\\ b c\\'d", {"a b", "c'd"}},
      {"one\\\ntwo", {"onetwo"}},
      {"\"one\\\ntwo\"", {"onetwo"}},
      {"C:\\\\dir", {"C:\\dir"}},
      {"$HOME *.txt ~ $(rm -rf /) ; `x` | y > z",
       {"$HOME", "*.txt", "~", "$(rm", "-rf", "/)", ";", "`x`", "|", "y", ">", "z"}},
      {"\"$HOME `x` *\"", {"$HOME `x` *"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Words and fault start non-empty, to show that success replaces the one and clears the other.
    Words words = {"left"};
    std::string fault = "left";
    EXPECT_TRUE(SplitShellWords(c.text, words, &fault));
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(ShellWordsFault(c.text), "");
    EXPECT_EQ(SplitShellWordsLeniently(c.text), c.words);
  }
}

// A text a shell would wait on for more is refused where it went wrong, and read leniently only
// where it was stored before.
TEST(ShellWordsTest, AnOpenQuoteOrAFinalBackslashIsRefusedWithItsPosition) {
  struct Case {
    const char* text;
    std::string fault;
    Words lenient;
  };
  // Character positions count from 1: in --name 'a b the quote is the eighth character.
  const Case cases[] = {
      {"--name 'a b", "the single quote at character 8 is not closed", {"--name", "a b"}},
      {"\"a b", "the double quote at character 1 is not closed", {"a b"}},
      {"'x' \"it's", "the double quote at character 5 is not closed", {"x", "it's"}},
      {"\"a \\\"", "the double quote at character 1 is not closed", {"a \""}},
      {"a'", "the single quote at character 2 is not closed", {"a"}},
      {"end\\", "the backslash at character 4 ends the text; double it for a backslash", {"end\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Words words = {"kept"};
    std::string fault;
    EXPECT_FALSE(SplitShellWords(c.text, words, &fault));
    EXPECT_EQ(words, Words{"kept"});
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(ShellWordsFault(c.text), c.fault);
    // Lenient reading keeps a final backslash as a literal one.
    EXPECT_EQ(SplitShellWordsLeniently(c.text), c.lenient);
  }
}

}  // namespace
}  // namespace selvane
