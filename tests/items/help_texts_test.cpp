/*
 * Checks the help texts that items build for display against their expected wording. Paragraphs
 * are joined by "\r\n\n" and single lines by "\r\n". Any limits in a text come from the item's
 * bounds at the moment GetHelpText is called. An item with no text of its own gives its caption or
 * an empty string, and the repeating item gives the same text as the repeat item.
 */
#include "items/help_texts.h"

#include <gtest/gtest.h>

#include "items/catalogue.h"
#include "items/password.h"
#include "items/rqm_items.h"
#include "items/scheduler_rights.h"

namespace selvane {
namespace {

TEST(HelpTextsTest, WholeTexts) {
  TOVNQueueTitle queueTitle;
  TOVNTaskSchedDate schedDate;
  TOVNPurgeTimeOfDay purgeTime;
  TOVNSystemPoll poll;
  TOVNPurgeTasks purgeTasks;
  TOVNRightUndefined undefined;
  TOVNTaskRepeating repeating;
  TOVNTaskRepeat repeat;
  TOVNPasswordHash hash;
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // The poll case compares only the first 109 characters, which are the opening sentence and the
  // limits paragraph, so later wording can change without failing it.
  const Case cases[] = {
      {"queue title", queueTitle.GetHelpText(),
       "Select a title for the queue.\r\n\n"
       "Title may consist of from 3 to 30 Ascii printable (7 bit) characters.\r\n\n"
       "Title is provided for documentation only.  In a multi-queue environment, the queue "
       "title can assist you in organizing your queues."},
      {"line marks", schedDate.GetHelpText(),
       "Date that task was placed on the queue\r\n"
       "It will be the same as \"Submitted Date\"\r\n"
       "except for Repeating Tasks."},
      {"leading blanks kept", purgeTime.GetHelpText(),
       "Time of day that completed task purging is to occur if:\r\n\n"
       " (a) automatic purging is turned on and\r\n\n"
       " (b) \"purge on task end\" is turned off"},
      {"integer limits", poll.GetHelpText().substr(0, 109),
       "Select system base polling interval (in seconds).\r\n\n"
       "Values may be from 5 seconds to 86400 seconds (1 day).\r\n\n"},
      {"caption only", purgeTasks.GetHelpText(), "Completed Task Purging Status"},
      {"undefined right", undefined.GetHelpText(), ""},
      {"repeating is the repeat text", repeating.GetHelpText(), repeat.GetHelpText()},
      {"hash", hash.GetHelpText(),
       "Passwords must be from 32 to 32 printable Ascii (7 bit) characters and may not contain "
       "spaces\r\n\n"
       "We recommend that a password consist of a mixture of letters, digits, and special "
       "characters.\r\n\n"
       "Note that passwords are case sensative."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(HelpTextsTest, BuiltFromTheCurrentLimits) {
  TOVNQueueTitle title;
  // The bounds are changed after construction, and the text follows them, so GetHelpText reads
  // them on each call.
  title.MinLength = 5;
  title.MaxLength = 12;
  EXPECT_NE(title.GetHelpText().find("Title may consist of from 5 to 12 Ascii printable (7 bit) "
                                     "characters.\r\n\n"),
            std::string::npos);
  TOVNTaskPriority priority;
  // Only the upper bound changes here, so the lower bound of 1 still appears in the text.
  priority.MaxValue = 4;
  EXPECT_NE(priority.GetHelpText().find("Values may be from 1 to 4.  Lower numbers"),
            std::string::npos);
}

}  // namespace
}  // namespace selvane
