#include "model/event_catalogue.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "model/logging_manager.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

using testing::ReadLoggedEvents;
using testing::ScopedTempFolder;

std::string Describe(const EventEntry& event) {
  return std::to_string(static_cast<int32_t>(event.category)) + "/" + std::to_string(event.number) +
         " \"" + std::string(event.text) + "\"";
}

// Two events may share a category and a number only when their texts tell them apart; one
// event written from several places is one entry.
TEST(EventCatalogueTest, CategoryNumberAndTextNameOneEntry) {
  std::map<std::tuple<LogCategory, int32_t, std::string_view>, const EventEntry*> seen;
  for (const EventEntry* event : events::AllEvents()) {
    const auto [other, added] =
        seen.try_emplace({event->category, event->number, event->text}, event);
    EXPECT_TRUE(added) << Describe(*event) << " is in the catalogue twice";
  }
}

// An entry whose writer makes the whole message has no text to tell it apart: no other such
// entry has its category and number.
TEST(EventCatalogueTest, WriterMadeMessagesHaveNumbersOfTheirOwn) {
  std::map<std::pair<LogCategory, int32_t>, const EventEntry*> seen;
  for (const EventEntry* event : events::AllEvents()) {
    if (event->form != EventText::kWriters) continue;
    const auto [other, added] = seen.try_emplace({event->category, event->number}, event);
    EXPECT_TRUE(added) << Describe(*event) << " shares its number with another writer-made event";
  }
}

// The texts match their forms, the numbers fit the log's field and no event is written under
// the categories the system keeps for others (6 and 8).
TEST(EventCatalogueTest, EntriesFitTheLogAndTheirForms) {
  for (const EventEntry* event : events::AllEvents()) {
    SCOPED_TRACE(Describe(*event));
    EXPECT_EQ(event->text.empty(), event->form == EventText::kWriters);
    EXPECT_GE(event->number, 0);
    EXPECT_LE(event->number, 99999);
    EXPECT_NE(event->category, LogCategory::kHttpAudit);
    EXPECT_NE(event->category, LogCategory::kBTSAudit);
  }
}

// The settings an update can change have one row each, every outcome a number, and none of
// those numbers stands for another event of the same category.
TEST(EventCatalogueTest, UpdateEventsAreOnePerSettingAndApart) {
  std::set<std::pair<LogCategory, int32_t>> others;
  for (const EventEntry* event : events::AllEvents()) {
    others.insert({event->category, event->number});
  }
  for (const UpdateEvents* table : events::update::AllUpdateEvents()) {
    std::set<int32_t> items;
    for (const UpdateItemEvents& row : table->items) {
      SCOPED_TRACE("item " + std::to_string(row.item));
      EXPECT_TRUE(items.insert(row.item).second) << "listed twice";
      EXPECT_NE(row.mismatch, 0);
      EXPECT_NE(row.changed, 0);
      for (int32_t number : {row.mismatch, row.unable, row.changed}) {
        if (number == 0) continue;
        EXPECT_FALSE(others.contains({table->category, number})) << number;
      }
    }
  }
}

TEST(EventCatalogueTest, UpdateEventOfASettingAndOutcome) {
  struct Case {
    const char* name;
    const UpdateEvents& table;
    int32_t item;
    UpdateOutcome outcome;
    LogCategory category;
    int32_t number;
    LogSeverity severity;
  };
  const Case cases[] = {
      {"system poll mismatch", events::update::kSystem, 1, UpdateOutcome::kMismatch,
       LogCategory::kCoreAudit, 1280, LogSeverity::kFailure},
      {"start delay shares the default poll's numbers", events::update::kSystem, 17,
       UpdateOutcome::kChanged, LogCategory::kCoreAudit, 1213, LogSeverity::kSuccess},
      {"a log switch cannot refuse", events::update::kSystem, 15, UpdateOutcome::kUnable,
       LogCategory::kCoreAudit, 0, LogSeverity::kFailure},
      {"queue type refused", events::update::kQueue, 56, UpdateOutcome::kUnable,
       LogCategory::kCoreAudit, 1259, LogSeverity::kFailure},
      {"abort right mismatch has its own number", events::update::kUser, 215,
       UpdateOutcome::kMismatch, LogCategory::kUserAudit, 1267, LogSeverity::kFailure},
      {"task status changed", events::update::kTask, 103, UpdateOutcome::kChanged,
       LogCategory::kTaskAudit, 1210, LogSeverity::kSuccess},
      {"task waits-for refused", events::update::kTask, 143, UpdateOutcome::kUnable,
       LogCategory::kTaskAudit, 1237, LogSeverity::kFailure},
      {"a setting the object does not have", events::update::kTask, 51, UpdateOutcome::kChanged,
       LogCategory::kTaskAudit, 0, LogSeverity::kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EventEntry event = c.table.Event(c.item, c.outcome);
    EXPECT_EQ(event.category, c.category);
    EXPECT_EQ(event.number, c.number);
    EXPECT_EQ(event.severity, c.severity);
    EXPECT_EQ(event.form, EventText::kWriters);
  }
  EXPECT_EQ(events::update::kTask.Find(51), nullptr);
  EXPECT_EQ(events::update::kSystem.Find(15)->unable, 0);
}

// An entry is written with its own category, number and severity, its text followed by the
// writer's part; an entry held for a change that is not stored yet keeps them too.
TEST(EventCatalogueTest, WrittenAndHeldWithTheEntrysFields) {
  ScopedTempFolder folder;
  TOVNLoggingManager log;
  ASSERT_TRUE(log.SetLogFolder(folder.Path()));
  ASSERT_TRUE(log.WriteEvent(SystemLogContext(), events::requests::kQueueAdded, "7"));
  ASSERT_TRUE(log.WriteEvent(SystemLogContext(), events::service::kStartDelayExpired));
  ASSERT_TRUE(log.WriteEvent(SystemLogContext(), events::scan::kScanError, "disk full"));
  const std::vector<testing::LoggedEvent> written = ReadLoggedEvents(folder.Path());
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].category, 3);
  EXPECT_EQ(written[0].number, 1313);
  EXPECT_EQ(written[0].severity, 10);
  EXPECT_EQ(written[0].message, "Added Queue # 7");
  EXPECT_EQ(written[1].number, 2);
  EXPECT_EQ(written[1].message, "Startup Delay Expired - Polling Begins");
  EXPECT_EQ(written[2].category, 2);
  EXPECT_EQ(written[2].number, 197);
  EXPECT_EQ(written[2].severity, 19);
  EXPECT_EQ(written[2].message, "disk full");

  std::vector<HeldEvent> held;
  TOVNLogContext context = SystemLogContext();
  context.held = &held;
  ASSERT_TRUE(log.WriteEvent(context, events::runs::kPurged, "12 Purged"));
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].category, LogCategory::kTaskAudit);
  EXPECT_EQ(held[0].eventNumber, 1400);
  EXPECT_EQ(held[0].severity, LogSeverity::kInformation);
  EXPECT_EQ(held[0].message, "Task # 12 Purged");
  EXPECT_EQ(ReadLoggedEvents(folder.Path()).size(), 3u);
}

}  // namespace
}  // namespace selvane
