/*
 * Table-driven checks of the text helpers (padding, stripping, trimming, upper-casing, duration
 * and integer parsing, path joining, environment reads), then of ShortText. The ShortText tests
 * expect it to cut assigned text to 255 bytes and keep inner zero bytes. They also expect a zero
 * byte after the last one, and copies, moves and copies made in two threads that stay independent
 * values. Each table test computes all its results up front, then compares them in a loop under
 * SCOPED_TRACE, so a failure names its case.
 */
#include "common/text_routines.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <thread>

#include "common/short_text.h"

namespace selvane {
namespace {

TEST(TextRoutinesTest, PaddingAndStripping) {
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // The cases pin the edges: zero padding never cuts a wider number (12345 in width 2 stays
  // whole), and a minus sign counts toward the width (-5 in width 4 gets two blanks). UpperText
  // changes only ASCII letters and leaves bytes above 127 as they are.
  const Case cases[] = {
      {"blank padded", IntToTextBlankPadded(5, 42), "   42"},
      {"zero padded", IntToTextZeroPadded(8, 7), "00000007"},
      {"never cut", IntToTextZeroPadded(2, 12345), "12345"},
      {"negative", IntToTextBlankPadded(4, -5), "  -5"},
      {"pad left", PadLeft("ab", '*', 4), "**ab"},
      {"pad right", PadRight("ab", '*', 4), "ab**"},
      {"pad already long", PadLeft("abcd", '*', 3), "abcd"},
      {"strip leading", StripLeading("00120", '0'), "120"},
      {"strip trailing", StripTrailing("abc>>", '>'), "abc"},
      {"strip all", StripLeading("000", '0'), ""},
      {"trim leading", TrimLeadingBlanks("  a b "), "a b "},
      {"trim trailing", TrimTrailingBlanks("  a b  "), "  a b"},
      {"trim both", TrimBlanks("  a b  "), "a b"},
      {"leading zeros", StripLeadingZeros("007"), "7"},
      {"upper", UpperText("run.bat x1"), "RUN.BAT X1"},
      {"upper leaves 8-bit bytes", UpperText("\xe9t\xe9"), "\xe9T\xe9"},
      {"choose a", ChooseText(true, "a", "b"), "a"},
      {"choose b", ChooseText(false, "a", "b"), "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(TextRoutinesTest, DurationsReadAndShown) {
  struct Case {
    const char* text;
    std::optional<int32_t> seconds;
  };
  // Read with a limit of 200000 seconds, units add up ("1h30m" is 3600 + 1800 = 5400) and a bare
  // number is seconds. A number left after a unit, a sign, an unknown unit or a total over the
  // limit fails; "2d" is 172800 and passes, "3d" is 259200 and fails.
  const Case cases[] = {
      {"45", 45},           {"90m", 5400},
      {"1h30m", 5400},      {"2s", 2},
      {"2d", 172800},       {"0", 0},
      {"", std::nullopt},   {"m", std::nullopt},
      {"5x", std::nullopt}, {"1h30", std::nullopt},
      {"-5", std::nullopt}, {"200001", std::nullopt},
      {"3d", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Seeded with -1 so the check below can tell that a failed read left the output untouched.
    int32_t seconds = -1;
    const bool read = ParseDurationText(c.text, 200000, seconds);
    EXPECT_EQ(read ? std::optional<int32_t>(seconds) : std::nullopt, c.seconds);
    if (!read) {
      EXPECT_EQ(seconds, -1) << "left as it was";
    }
  }
  EXPECT_EQ(DurationText(5400), "1h30m");
  EXPECT_EQ(DurationText(2), "2s");
  // 90061 = 86400 + 3600 + 60 + 1 shows every unit; zero units are left out, except that a zero
  // duration still shows as "0s".
  EXPECT_EQ(DurationText(90061), "1d1h1m1s");
  EXPECT_EQ(DurationText(0), "0s");
}

TEST(TextRoutinesTest, DigitsAndIntegers) {
  EXPECT_TRUE(IsAllDigits("0123"));
  EXPECT_FALSE(IsAllDigits(""));
  EXPECT_FALSE(IsAllDigits("12a"));
  EXPECT_FALSE(IsAllDigits("-1"));
  int32_t value = 99;
  // INT32_MIN parses although its magnitude, 2147483648, is rejected below in positive form.
  EXPECT_TRUE(ParseInt32("-2147483648", value));
  EXPECT_EQ(value, INT32_MIN);
  EXPECT_TRUE(ParseInt32("60", value));
  EXPECT_EQ(value, 60);
  // Surrounding blanks, a plus sign, exponent or hex notation and a lone minus all fail: only an
  // optional minus followed by decimal digits is read.
  for (const char* bad : {"", " 60", "60 ", "2147483648", "1e3", "+5", "0x10", "-"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseInt32(bad, value));
  }
  EXPECT_EQ(value, 60);  // unchanged by failures
}

TEST(TextRoutinesTest, JoinPathAndExtension) {
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // JoinPath keeps exactly one slash between the parts and adds none when either side is empty.
  // JoinExtension keeps one dot, but gives an empty result when the name or the extension is
  // empty.
  const Case cases[] = {
      {"plain", JoinPath("/srv/tasks", "run.bat"), "/srv/tasks/run.bat"},
      {"no doubled separator", JoinPath("/srv/tasks/", "/run.bat"), "/srv/tasks/run.bat"},
      {"root folder", JoinPath("/", "run.bat"), "/run.bat"},
      {"empty folder", JoinPath("", "run.bat"), "run.bat"},
      {"empty name", JoinPath("/srv", ""), "/srv"},
      {"extension", JoinExtension("00000012", "Abt"), "00000012.Abt"},
      {"no doubled dot", JoinExtension("name.", ".xml"), "name.xml"},
      {"empty name has no extension", JoinExtension("", "xml"), ""},
      {"empty extension", JoinExtension("name", ""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

// A 300-byte value comes back cut to 255 bytes, and an unset variable gives an empty text.
TEST(TextRoutinesTest, EnvironmentTextIsCutAndEmptyWhenUndefined) {
  ::setenv("SELVANE_TEST_LONG", std::string(300, 'x').c_str(), 1);
  EXPECT_EQ(EnvironmentText("SELVANE_TEST_LONG"), std::string(255, 'x'));
  ::unsetenv("SELVANE_TEST_UNDEFINED");
  EXPECT_EQ(EnvironmentText("SELVANE_TEST_UNDEFINED"), "");
}

TEST(ShortTextTest, AssignmentCutsTo255Bytes) {
  ShortText text = std::string(300, 'a');
  EXPECT_EQ(text.size(), 255u);
  text = "abc";
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(CutText(std::string(256, 'b')).size(), 255u);
}

TEST(ShortTextTest, EveryLengthKeepsItsBytesAndEndsWithAZeroByte) {
  // Lengths run from empty to the 255-byte limit, with several around 16. Each one is checked for
  // size, emptiness, every byte and the zero byte just past the end.
  for (std::size_t length : {0u, 1u, 14u, 15u, 16u, 17u, 254u, 255u}) {
    SCOPED_TRACE(length);
    std::string bytes(length, 'x');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('A' + i % 26);
    if (length > 2) bytes[1] = '\0';  // a zero byte inside is kept too
    const ShortText text = bytes;
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(text.empty(), length == 0);
    EXPECT_EQ(text.view(), bytes);
    EXPECT_EQ(text.c_str()[length], '\0');
  }
}

TEST(ShortTextTest, CopiesAndMovesStayIndependentValues) {
  // Runs once with a short value and once with a 40-byte one, so both sizes go through copy,
  // self-assignment, move and self-move.
  for (const std::string& value : {std::string("short"), std::string(40, 'L')}) {
    SCOPED_TRACE(value);
    ShortText original = value;
    ShortText copy = original;
    ShortText assigned;
    assigned = copy;
    original = "changed";  // the copies keep the value they took
    EXPECT_EQ(copy, value);
    EXPECT_EQ(assigned, value);
    assigned = assigned;  // NOLINT: self-assignment leaves it as it was
    EXPECT_EQ(assigned, value);
    ShortText moved = std::move(copy);
    EXPECT_EQ(moved, value);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
    {
      const ShortText last = moved;
      moved = ShortText();
      EXPECT_EQ(last, value);  // still held by the last copy
    }
    ShortText back = std::move(assigned);
    back = std::move(back);  // NOLINT
    EXPECT_EQ(back, value);
  }
}

TEST(ShortTextTest, CopiesOfOneLongTextMayBeMadeAndDroppedInTwoThreads) {
  const ShortText shared = std::string(100, 's');
  // Each thread copies the shared text, copies the copy and drops one, 20000 times. The original
  // must still hold its 100 bytes after both threads join.
  auto churn = [&shared] {
    for (int i = 0; i < 20000; ++i) {
      ShortText copy = shared;
      ShortText other = copy;
      copy = ShortText();
    }
  };
  std::thread first(churn);
  std::thread second(churn);
  first.join();
  second.join();
  EXPECT_EQ(shared, std::string(100, 's'));
}

}  // namespace
}  // namespace selvane
