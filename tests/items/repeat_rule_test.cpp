/*
 * Tests the text form of a repeat rule: six fields, each ended by ";", holding two T/F flags, a
 * frequency number, then units, week mask and month mask. ParseRepeatRule checks the flags, the
 * frequency and the field count, and copies the other three fields as raw strings. When it refuses
 * a text, it leaves its output untouched.
 */
#include "items/repeat_rule.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(RepeatRuleTest, TextReadsBackFieldByField) {
  const std::string text = RepeatRuleText({.repeat = true,
                                           .fromBegin = false,
                                           .frequency = 5,
                                           .units = 4,
                                           .weekMask = "1,0,0,0,0,0,1",
                                           .monthMask = "0,0,0,1"});
  // The field order is repeat, fromBegin, frequency, units, weekMask, monthMask.
  EXPECT_EQ(text, "T;F;5;4;1,0,0,0,0,0,1;0,0,0,1;");
  RepeatRuleFields rule;
  ASSERT_TRUE(ParseRepeatRule(text, rule));
  EXPECT_EQ(rule, (RepeatRuleFields{true, false, 5, "4", "1,0,0,0,0,0,1", "0,0,0,1"}));
  // A default rule writes repeat as F and fromBegin as T, with the masks as "0" and "0,0,0,0".
  EXPECT_EQ(RepeatRuleText(RepeatRule{}), "F;T;0;0;0;0,0,0,0;");
}

TEST(RepeatRuleTest, RefusesTextsOfAnyOtherForm) {
  const RepeatRuleFields before{true, true, 9, "Days", "w", "m"};
  for (const char* text : {
           "",
           "T;T;5;4;0;0,0,0,0",      // the last field not ended
           "T;T;5;4;0;0,0,0,0;;",    // a seventh field
           "T;T;5;4;0;",             // five fields
           "Y;T;5;4;0;0,0,0,0;",     // a flag other than T or F
           "T;t;5;4;0;0,0,0,0;",     // flags are upper case
           "T;T;five;4;0;0,0,0,0;",  // the frequency not a number
           "T;T;;4;0;0,0,0,0;",
       }) {
    SCOPED_TRACE(text);
    RepeatRuleFields rule = before;
    EXPECT_FALSE(ParseRepeatRule(text, rule));
    EXPECT_EQ(rule, before);  // untouched
  }
}

TEST(RepeatRuleTest, LeavesUnitsAndMasksToTheCaller) {
  RepeatRuleFields rule;
  // Units "Weekly", an empty week mask and "x" all pass, because checking those fields is left to
  // the caller.
  ASSERT_TRUE(ParseRepeatRule("F;F;1;Weekly;;x;", rule));
  EXPECT_EQ(rule.units, "Weekly");
  EXPECT_EQ(rule.weekMask, "");
  EXPECT_EQ(rule.monthMask, "x");
}

}  // namespace
}  // namespace selvane
