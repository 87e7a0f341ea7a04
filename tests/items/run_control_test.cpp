/*
 * Tests the run-control helpers and items: the retry wait, the "After" list of queue:task pairs,
 * and the bounds and item numbers of the time-limit, retry and retry-delay items. RetryWaitSeconds
 * doubles the base delay for each attempt after the first and caps the result at 86400 seconds.
 * ParseAfterText trims blanks around entries and accepts an empty text as an empty list. When it
 * refuses a text, it clears the list and can report why through an optional error string.
 */
#include "items/run_control.h"

#include <gtest/gtest.h>

#include "items/catalogue.h"

namespace selvane {
namespace {

TEST(RunControlSettingsTest, RetryWaitDoublesUpToADay) {
  struct Case {
    int32_t delay;
    int32_t attempt;
    int32_t wait;
  };
  // For example, 30 at attempt 3 gives 30*2*2 = 120. 60000 at attempt 2 would be 120000, so the
  // cap gives 86400, and 1 at attempt 40 also ends at the cap.
  const Case cases[] = {
      {30, 1, 30},       {30, 2, 60},       {30, 3, 120},   {0, 5, 0},
      {60000, 2, 86400}, {86400, 1, 86400}, {1, 40, 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay) + " " + std::to_string(c.attempt));
    EXPECT_EQ(RetryWaitSeconds(c.delay, c.attempt), c.wait);
  }
}

TEST(RunControlSettingsTest, AfterTextReadsBackAndRefusesOtherForms) {
  std::vector<TaskRef> after;
  ASSERT_TRUE(ParseAfterText(" 1:42, 2:7 ", after));
  EXPECT_EQ(after, (std::vector<TaskRef>{{1, 42}, {2, 7}}));
  EXPECT_EQ(AfterText(after), "1:42,2:7");
  ASSERT_TRUE(ParseAfterText("", after));
  EXPECT_TRUE(after.empty());
  struct Case {
    const char* text;
    const char* error;
  };
  // Numbers must be plain positive digits, a trailing comma makes an empty entry, a pair may
  // appear only once, and the list holds at most 16 pairs.
  const Case refused[] = {
      {"1", "After Entry \"1\" Is Not Queue:Task"},
      {"1:0", "After Entry \"1:0\" Is Not Queue:Task"},
      {"1:-4", "After Entry \"1:-4\" Is Not Queue:Task"},
      {"1:+4", "After Entry \"1:+4\" Is Not Queue:Task"},
      {"1:4,", "After Entry \"\" Is Not Queue:Task"},
      {"a:4", "After Entry \"a:4\" Is Not Queue:Task"},
      {"1:4,1:4", "After Names Task # 4 on Queue # 1 Twice"},
      {"1:1,1:2,1:3,1:4,1:5,1:6,1:7,1:8,1:9,1:10,1:11,1:12,1:13,1:14,1:15,1:16,1:17",
       "After Names More Than 16 Tasks"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    std::string error;
    after = {{9, 9}};
    EXPECT_FALSE(ParseAfterText(c.text, after, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(after.empty());
  }
  TOVNTaskAfter item;
  EXPECT_TRUE(item.IsValidValue("1:42,2:7"));
  EXPECT_TRUE(item.IsValidValue(""));
  // Only commas may separate entries.
  EXPECT_FALSE(item.IsValidValue("1:42;2:7"));
  EXPECT_EQ(item.ItemId(), 143);
}

TEST(RunControlSettingsTest, ItemsCarryTheBoundsAndNumbersOfTheUpdateRequests) {
  const TOVNTaskTimeLimit limit;
  const TOVNTaskRetries retries;
  const TOVNTaskRetryDelay delay;
  EXPECT_EQ(limit.ItemId(), 140);
  EXPECT_EQ(retries.ItemId(), 141);
  EXPECT_EQ(delay.ItemId(), 142);
  // Zero and the maximum are both allowed, but one past the maximum is refused.
  EXPECT_TRUE(limit.IsValidValue(0));
  EXPECT_TRUE(limit.IsValidValue(kMaxTimeLimitSeconds));
  EXPECT_FALSE(limit.IsValidValue(kMaxTimeLimitSeconds + 1));
  EXPECT_FALSE(retries.IsValidValue(kMaxRetries + 1));
  EXPECT_FALSE(delay.IsValidValue(-1));
}

}  // namespace
}  // namespace selvane
