/*
 * Checks the tables through which the tool finds system, user and queue settings by name, and how
 * that name lookup matches. It then checks SetItemText, which reads text into a config item,
 * either as the new value or, with its flag set, as the committed value expected to be there
 * already. Each refused text is checked too: texts that do not fit the item, repeating rules the
 * service would refuse, and parameters with an unclosed quote.
 */
#include "tools/named_settings.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(NamedSettingsTest, NamesMatchIgnoringCaseBlanksAndDashes) {
  ClientModel model;
  const std::vector<NamedSetting> system = SystemSettings(model);
  // "system-poll" and "SYSTEM_POLL" both find SystemPoll, so case, dashes and underscores do not
  // count in a match.
  ASSERT_NE(FindSetting(system, "system-poll"), nullptr);
  EXPECT_EQ(FindSetting(system, "SYSTEM_POLL")->item, &model.SystemPoll);
  EXPECT_EQ(FindSetting(system, "nothing"), nullptr);
  // Read-only settings are still found, with updatable false.
  EXPECT_FALSE(FindSetting(system, "LastPurgeDate")->updatable);
  EXPECT_TRUE(FindSetting(system, "LogHttpTrace")->updatable);

  TOVNUserRights user;
  const std::vector<NamedSetting> settings = UserSettings(user);
  const NamedSetting* right = FindSetting(settings, "schedule task");
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(right->updatable);
  // The item id is pinned, so a table that points this name at another item fails here.
  EXPECT_EQ(right->item->ItemId(), 212);
  EXPECT_FALSE(FindSetting(settings, "UserName")->updatable);

  ClientQueue queue;
  const std::vector<NamedSetting> queueSettings = QueueSettings(queue);
  const NamedSetting* type = FindSetting(queueSettings, "type");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->item, &queue.Type);
  EXPECT_TRUE(type->updatable);
  EXPECT_EQ(type->item->ItemId(), 56);
}

TEST(NamedSettingsTest, ValuesRoundTripThroughTheirListedForm) {
  ClientTask task;
  ClientQueue queue;
  ClientModel model;
  struct Case {
    const char* name;
    // Held by reference, so each case sets and then lists the real item inside task, queue or
    // model.
    TOVNConfigData& item;
    const char* text;
    const char* shown;
  };
  // A set takes a name in any case or its number, so "4" is listed as Cancelled. A flag takes its
  // own text, or a common word such as "yes" that is listed as the flag's own text, Day. A weekly
  // unit given as "Weekly" is listed back as its number 7.
  const Case cases[] = {
      {"integer", task.Priority, "7", "7"},
      {"set by name", task.Status, "held", "Held"},
      {"set by number", task.Status, "4", "Cancelled"},
      {"date", task.TrigDate, "2025-03-04", "2025-03-04"},
      {"time", task.TrigTime, "06:05:04", "06:05:04"},
      {"text", task.Title, "A title", "A title"},
      {"flag by its own text", model.LogHttpTrace, "On", "On"},
      {"flag by a common word", model.PurgeKeepBasis, "yes", "Day"},
      {"queue type", queue.Type, "shared", "Shared"},
      {"repeating rule", task.Repeating, "T;F;2;1;0;0,0,0,0;", "T;F;2;1;0;0,0,0,0;"},
      {"weekly rule", task.Repeating, "T;T;0;Weekly;66;0,0,0,0;", "T;T;0;7;66;0,0,0,0;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(SetItemText(c.item, c.text, false, error)) << error;
    EXPECT_EQ(ItemField("x", c.item).text, c.shown);
    // Each accepted text marks the item modified.
    EXPECT_TRUE(c.item.IsModified());
  }
}

TEST(NamedSettingsTest, CommittedValueTakesTheExpectedValue) {
  ClientTask task;
  std::string error;
  // With the third argument true, the text becomes the committed value rather than the new one.
  // RepeatUpdateText(true) and (false) show that the two values are kept apart.
  ASSERT_TRUE(SetItemText(task.Repeating, "T;F;3;2;0;0,0,0,0;", true, error)) << error;
  ASSERT_TRUE(SetItemText(task.Repeating, "F;T;0;0;0;0,0,0,0;", false, error));
  EXPECT_EQ(task.Repeating.RepeatUpdateText(true), "T;F;3;2;0;0,0,0,0;");
  EXPECT_EQ(task.Repeating.RepeatUpdateText(false), "F;T;0;0;0;0,0,0,0;");
  ASSERT_TRUE(SetItemText(task.Title, "Old", true, error));
  EXPECT_EQ(task.Title.CommittedValue.str(), "Old");
  // Setting only the committed value leaves Value empty.
  EXPECT_TRUE(task.Title.Value.empty());
}

// A new repeating rule the service would refuse is refused here with the service's reason; the
// rule a task holds now is taken as it is.
TEST(NamedSettingsTest, NewRuleThatCannotBeFollowedIsRefusedWithItsReason) {
  struct Case {
    const char* rule;
    const char* reason;
  };
  // Each rule is well formed but cannot be followed, and the expected text is the service's own
  // reason for refusing it.
  const Case cases[] = {
      {"T;T;0;0;0;0,0,0,0;", "No Repeat Unit Selected"},
      {"T;T;4;None;0;0,0,0,0;", "No Repeat Unit Selected"},
      {"T;F;0;Days;0;0,0,0,0;", "Repeating Frequency Not Specified"},
      {"T;T;0;Weekly;128;0,0,0,0;", "No Day(s) Selected For Weekly Repeat"},
      {"T;T;0;6;66;0,0,0,0;", "No Day(s) Selected For Monthly Repeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ClientTask task;
    std::string error;
    EXPECT_FALSE(SetItemText(task.Repeating, c.rule, false, error));
    EXPECT_EQ(error, c.reason);
    // The refused rule leaves the new value at the untouched default rule.
    EXPECT_EQ(task.Repeating.RepeatUpdateText(false), "F;T;0;0;0;0,0,0,0;");
    // The same rule is taken as the committed value, since a task may already hold it.
    EXPECT_TRUE(SetItemText(task.Repeating, c.rule, true, error)) << error;
  }
}

// New parameters that could not be split into arguments are refused where they go wrong; a value
// expected to be there already is taken as it is.
TEST(NamedSettingsTest, ParametersWithAnOpenQuoteAreRefusedWithItsPlace) {
  ClientTask task;
  std::string error;
  EXPECT_FALSE(SetItemText(task.Params, "-x \"a b", false, error));
  // The item's caption starts the message, and places count from 1: in -x "a b the double quote is
  // character 4.
  EXPECT_EQ(error, task.Params.GetCaption() + ": the double quote at character 4 is not closed");
  // A refused text leaves Value unchanged, here still empty.
  EXPECT_EQ(task.Params.Value, "");
  EXPECT_TRUE(SetItemText(task.Params, "-x \"a b", true, error)) << error;
  // Single quotes close here, so the text is kept exactly as written, quotes included.
  EXPECT_TRUE(SetItemText(task.Params, "-x 'a b'", false, error)) << error;
  EXPECT_EQ(task.Params.Value, "-x 'a b'");
}

TEST(NamedSettingsTest, TextsThatDoNotFitTheItemAreRefused) {
  ClientTask task;
  ClientModel model;
  struct Case {
    TOVNConfigData& item;
    const char* text;
  };
  // Mostly texts of the wrong kind for their item: a word for a number, an unknown or out-of-range
  // status, a date or time in another form, a flag word the item does not know, and repeating
  // rules with too few fields or mask parts.
  const Case cases[] = {
      {task.Priority, "high"},      {task.Status, "Sleeping"},
      {task.Status, "9"},           {task.TrigDate, "03/04/25"},
      {task.TrigTime, "noon"},      {model.LogHttpTrace, "maybe"},
      {task.Repeating, "T;F;2;1;"}, {task.Repeating, "T;F;2;1;0;0,0;"},
      {task.SubIPV4, "10.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::string before = ItemField("x", c.item).text;
    EXPECT_FALSE(SetItemText(c.item, c.text, false, error));
    EXPECT_EQ(error, "\"" + std::string(c.text) + "\" is not a value of " + c.item.GetCaption());
    // A refused text leaves the listed value as it was.
    EXPECT_EQ(ItemField("x", c.item).text, before);
  }
}

}  // namespace
}  // namespace selvane
