/*
 * Checks that ParseYesNoWord accepts yes, on, true and 1, and no, off, false and 0, in any letter
 * case. It must reject anything else, near words, a leading blank and a trailing newline included,
 * and leave the output alone when it does.
 */
#include "common/yes_no_word.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(YesNoWordTest, ReadsEveryWordInAnyCaseAndNothingElse) {
  struct Case {
    const char* text;
    bool known;
    bool value;
  };
  const Case cases[] = {
      {"yes", true, true},   {"ON", true, true},      {"True", true, true},   {"1", true, true},
      {"No", true, false},   {"off", true, false},    {"FALSE", true, false}, {"0", true, false},
      {"", false, false},    {"y", false, false},     {" yes", false, false}, {"2", false, false},
      {"onn", false, false}, {"yes\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from the opposite value shows whether the call wrote it.
    bool value = !c.value;
    EXPECT_EQ(ParseYesNoWord(c.text, value), c.known);
    // A word it does not know leaves the value as it was.
    EXPECT_EQ(value, c.known ? c.value : !c.value);
  }
}

}  // namespace
}  // namespace selvane
