/*
 * Tests the repetition code: NextByUnits, NextWeekly and NextMonthly find the next date of a rule,
 * RescheduleTask adds the next task of a repeating chain to a queue, and NextTriggerTimes predicts
 * a chain's coming trigger times. Every result depends on the current moment, so each test fixes a
 * fake clock first. RescheduleTest builds one queue with its own task-id counter, logging into a
 * temporary folder. Its Finished helper adds task 41 as the completed run of a chain started by
 * task 40. RescheduleTask is then expected either to add task 42 and log event 1311, or to end the
 * chain.
 */
#include "model/repetition.h"

#include <gtest/gtest.h>

#include "model/logging_manager.h"
#include "model/queue_details.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

// "a base several days back": the base is 20240107 08:00, and adding one day at a time lands on
// 20240111 08:00, the first step after the clock's 20240110 10:00. "years": 20240110 09:00 is
// still before the clock, so the result moves on to 2025. "minutes" and "seconds" keep the
// hundredths: 09:59:59.99 plus 5 minutes is 10:04:59.99.
TEST(NextOccurrenceTest, ByUnits) {
  struct Case {
    const char* name;
    int32_t today, now;  // the clock
    int32_t date, time;  // the base
    int32_t years, days, hours, minutes, seconds;
    PackedDateTime expected;
  };
  // "hours across midnight and the month end": 23:30 on 31 January plus 2 hours is 01:30 on 1
  // February.
  const Case cases[] = {
      {"a day from the trigger",
       20240101,
       9000500,
       20240101,
       9000000,
       0,
       1,
       0,
       0,
       0,
       {20240102, 9000000}},
      {"a day from the run's end",
       20240101,
       9000500,
       20240101,
       9000500,
       0,
       1,
       0,
       0,
       0,
       {20240102, 9000500}},
      {"hours across midnight and the month end",
       20240131,
       23450000,
       20240131,
       23300000,
       0,
       0,
       2,
       0,
       0,
       {20240201, 1300000}},
      {"a base several days back",
       20240110,
       10000000,
       20240107,
       8000000,
       0,
       1,
       0,
       0,
       0,
       {20240111, 8000000}},
      {"minutes, hundredths kept",
       20240110,
       10000000,
       20240110,
       9595999,
       0,
       0,
       0,
       5,
       0,
       {20240110, 10045999}},
      {"seconds", 20240110, 10000000, 20240110, 9595950, 0, 0, 0, 0, 45, {20240110, 10004450}},
      {"years", 20240110, 10000000, 20230110, 9000000, 1, 0, 0, 0, 0, {20250110, 9000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedFakeClock clock(c.today, c.now);
    EXPECT_EQ(NextByUnits(c.date, c.time, c.years, c.days, c.hours, c.minutes, c.seconds),
              c.expected);
  }
}

TEST(NextOccurrenceTest, WeeklyAndMonthly) {
  struct Case {
    const char* name;
    int32_t today;
    int32_t base;
    const char* week;  // nullptr: monthly
    const char* month;
    int32_t expected;
  };
  // The masks' meanings come from the case names. A weekday match on the base day itself is
  // skipped, and an empty mask moves on one week, or one month for a monthly rule. 2024 is a leap
  // year, so the last day of February is the 29th. The case for day 30 only lands on 1 March; see
  // the note on wrapping in the NextTriggerTimes cases.
  const Case cases[] = {
      // 20240108 is a Monday.
      {"weekly, today's weekday", 20240108, 20240108, "32", nullptr, 20240115},
      {"weekly, empty mask", 20240108, 20240108, "0", nullptr, 20240115},
      {"weekly, Friday then", 20240108, 20240108, "34", nullptr, 20240112},
      {"weekly, base weeks back", 20240125, 20240101, "32", nullptr, 20240129},
      {"monthly 1 and 15, from the 10th", 20240110, 20240110, nullptr, "64,1,0,0", 20240115},
      {"monthly 1 and 15, from the 20th", 20240120, 20240120, nullptr, "64,1,0,0", 20240201},
      {"monthly last day", 20240110, 20240110, nullptr, "128,0,0,0", 20240131},
      {"monthly last day of February", 20240215, 20240215, nullptr, "128,0,0,0", 20240229},
      {"30 January with only day 30", 20240130, 20240130, nullptr, "0,0,0,2", 20240301},
      {"monthly, empty mask", 20240110, 20240110, nullptr, "0,0,0,0", 20240210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The time is fixed at 12:00:00.00; only the dates are checked.
    testing::ScopedFakeClock clock(c.today, 12000000);
    if (c.week != nullptr) {
      TOVNTaskWeekMask week;
      ASSERT_TRUE(week.SetFromText(c.week));
      EXPECT_EQ(NextWeekly(c.base, week), c.expected);
    } else {
      TOVNTaskMonthMask month;
      ASSERT_TRUE(month.SetFromText(c.month));
      EXPECT_EQ(NextMonthly(c.base, month), c.expected);
    }
  }
}

// The log folder lets the events be read back. queue_ takes counter_, which hands out task ids, so
// the counter must be declared before the queue.
class RescheduleTest : public ::testing::Test {
 protected:
  RescheduleTest() {
    log_.SetLogFolder(folder_.Path());
    NamingParts naming;
    naming.dataFolder = folder_.Path();
    queue_.SetNaming(naming);
    queue_.SetLogging(&log_);
    queue_.SetQueueId(1);
  }

  // A finished task of the chain started by task 40.
  // Added with frequency 1; tests store other rules into the task afterwards.
  TOVNTaskDetails& Finished(int32_t units, int32_t runStatus) {
    TaskSubmission s;
    s.taskId = 41;
    s.origTaskId = 40;
    s.title = "Chain";
    s.command = "run.bat";
    s.params = "-x";
    s.priority = 2;
    s.subUser = "ann";
    s.subIPV4 = "10.0.0.5";
    s.subDate = 20231201;
    s.subTime = 8000000;
    s.schedDate = s.trigDate = 20240101;
    s.schedTime = s.trigTime = 9000000;
    s.repeat = true;
    s.repUnits = units;
    s.repFreq = 1;
    // The finished task is BTS; the test below expects the next task to be RQM.
    s.clientType = client_type::kBTS;
    // The mask is set even for rules that are not weekly, so the copy into the next task can be
    // checked.
    s.weekMask = "32";
    counter_.Value = 41;  // the counter gave this task its id
    EXPECT_TRUE(queue_.AddTask(s));
    TOVNTaskDetails& task = *queue_.SelectedTask();
    task.Status.Value = task_status::kCompleted;
    task.RunStatus.Value = runStatus;
    task.RunEndDate.Value = 20240101;
    task.RunEndTime.Value = 9000500;
    return task;
  }

  // The clock matches the run end of 20240101 09:00:05.00 that Finished records.
  testing::ScopedFakeClock clock_{20240101, 9000500};
  testing::ScopedTempFolder folder_;
  TOVNLoggingManager log_;
  TOVNMaxTaskId counter_;
  TOVNQueueDetails queue_{counter_};
};

TEST_F(RescheduleTest, NextTaskOfTheChain) {
  TOVNTaskDetails& finished = Finished(repeat_units::kDays, run_status::kCompleted);
  // Day units with frequency 1: the next trigger is 20240102 09:00:00.00, one day after the
  // trigger rather than after the run end. The scheduled moment is the clock, the submitted date
  // is kept, the run fields are reset, and the counter moves to 42.
  ASSERT_TRUE(RescheduleTask(queue_, finished));
  EXPECT_EQ(counter_.Value, 42);
  ASSERT_TRUE(queue_.SelectTaskById(42));
  const TOVNTaskDetails& next = *queue_.SelectedTask();
  EXPECT_EQ(next.OrigTaskId.Value, 40);
  EXPECT_EQ(next.Status.Value, task_status::kReady);
  EXPECT_EQ(next.ClientType.Value, client_type::kRQM);
  EXPECT_EQ(next.TrigDate.Value, 20240102);
  EXPECT_EQ(next.TrigTime.Value, 9000000);
  EXPECT_EQ(next.SchedDate.Value, 20240101);
  EXPECT_EQ(next.SchedTime.Value, 9000500);
  EXPECT_EQ(next.SubDate.Value, 20231201);
  EXPECT_EQ(next.SubIPV4.GetValueText(), "10.0.0.5");
  EXPECT_EQ(next.Params.Value, "-x");
  EXPECT_EQ(next.Priority.Value, 2);
  EXPECT_EQ(next.WeekMask.ValueText(), "32");
  EXPECT_TRUE(next.Repeat.Value);
  EXPECT_EQ(next.RunStatus.Value, run_status::kNone);
  EXPECT_EQ(next.RunEndDate.Value, 0);
  const auto events = testing::ReadLoggedEvents(folder_.Path());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().number, 1311);
  EXPECT_EQ(events.back().message, "Scheduled Task # 42 onto Queue #1");
}

TEST_F(RescheduleTest, EachRuleAndRunOutcomeGivesItsNextTaskOrEndsTheChain) {
  struct Case {
    const char* name;
    int32_t units;
    int32_t frequency;
    bool fromBegin;
    int32_t runStatus;
    bool repeat;
    PackedDateTime next;  // {0, 0}: no new task
  };
  // "unknown runs repeat": 09:00 plus one hour gives 10:00 on the same day. "weekly on Monday":
  // 20240101 is a Monday, so the next one is 20240108. For a failed run or a task that does not
  // repeat, RescheduleTask still returns true but adds no task 42.
  const Case cases[] = {
      {"from the run's end",
       repeat_units::kDays,
       1,
       false,
       run_status::kCompleted,
       true,
       {20240102, 9000500}},
      {"unknown runs repeat",
       repeat_units::kHours,
       1,
       true,
       run_status::kUnknown,
       true,
       {20240101, 10000000}},
      {"weekly on Monday",
       repeat_units::kWeekly,
       0,
       true,
       run_status::kCompleted,
       true,
       {20240108, 9000000}},
      {"failed run ends the chain",
       repeat_units::kDays,
       1,
       true,
       run_status::kFailed,
       true,
       {0, 0}},
      {"not repeating", repeat_units::kDays, 1, true, run_status::kCompleted, false, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The queue is emptied and Finished resets the counter to 41, so each case starts with only
    // task 41.
    queue_.Tasks().Reset();
    TOVNTaskDetails& finished = Finished(c.units, c.runStatus);
    finished.RepBegin.Value = c.fromBegin;
    finished.Repeat.Value = c.repeat;
    finished.RepFreq.Value = c.frequency;
    EXPECT_TRUE(RescheduleTask(queue_, finished));
    EXPECT_EQ(queue_.SelectTaskById(42), c.next.date != 0);
    if (c.next.date != 0) {
      EXPECT_EQ(queue_.SelectedTask()->TrigDate.Value, c.next.date);
      EXPECT_EQ(queue_.SelectedTask()->TrigTime.Value, c.next.time);
    }
  }
}

// A rule that cannot be followed is refused wherever a rule is set, but a store may still hold
// one: its chain ends after the run, with an event that says why, instead of bringing the next
// task round at once (no units) or never moving on (frequency 0).
TEST_F(RescheduleTest, StoredRuleThatCannotBeFollowedEndsItsChain) {
  struct Case {
    const char* name;
    int32_t units;
    int32_t frequency;
    const char* week;
    const char* month;
    const char* reason;
  };
  const Case cases[] = {
      {"no units", repeat_units::kNone, 0, "0", "0,0,0,0", "No Repeat Unit Selected"},
      {"no units with a frequency", repeat_units::kNone, 5, "62", "0,0,0,0",
       "No Repeat Unit Selected"},
      {"frequency 0", repeat_units::kMinutes, 0, "0", "0,0,0,0",
       "Repeating Frequency Not Specified"},
      {"weekly without days", repeat_units::kWeekly, 0, "0", "192,0,0,0",
       "No Day(s) Selected For Weekly Repeat"},
      {"monthly without days", repeat_units::kMonthly, 0, "62", "0,0,0,0",
       "No Day(s) Selected For Monthly Repeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue_.Tasks().Reset();
    TOVNTaskDetails& finished = Finished(repeat_units::kDays, run_status::kCompleted);
    // The rule as a store holds it, past every check.
    finished.RepUnits.Value = c.units;
    finished.RepFreq.Value = c.frequency;
    ASSERT_TRUE(finished.WeekMask.SetFromText(c.week));
    ASSERT_TRUE(finished.MonthMask.SetFromText(c.month));
    EXPECT_TRUE(RescheduleTask(queue_, finished));
    // Only the finished task remains, and the counter still reads 41. Event 1314 (category 5,
    // severity 12) carries the rule's reason.
    EXPECT_EQ(queue_.TaskCount(), 1);
    EXPECT_EQ(counter_.Value, 41);  // no task id spent
    const auto events = testing::ReadLoggedEvents(folder_.Path());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().number, 1314);
    EXPECT_EQ(events.back().category, 5);
    EXPECT_EQ(events.back().severity, 12);
    EXPECT_EQ(events.back().message,
              std::string("Repeating Task # 41 Not Rescheduled - ") + c.reason);
  }
}

TEST_F(RescheduleTest, YearlyChainFrom29FebruaryEnds) {
  // The clock is moved to the leap day before Finished adds the task.
  clock_.Set(20240229, 9000500);
  TOVNTaskDetails& finished = Finished(repeat_units::kYears, run_status::kCompleted);
  finished.TrigDate.Value = 20240229;
  // RescheduleTask returns false here, unlike a chain that ends by its rule, and the queue keeps
  // only the finished task.
  EXPECT_FALSE(RescheduleTask(queue_, finished));  // 20250229 is no date
  EXPECT_EQ(queue_.TaskCount(), 1);                // nothing half-made stays
}

TEST_F(RescheduleTest, ExhaustedCounterEndsTheChain) {
  TOVNTaskDetails& finished = Finished(repeat_units::kDays, run_status::kCompleted);
  // With the counter at its maximum, no id can be drawn, so RescheduleTask returns false and adds
  // nothing.
  counter_.Value = counter_.MaxValue;
  EXPECT_FALSE(RescheduleTask(queue_, finished));
  EXPECT_EQ(queue_.TaskCount(), 1);
}

}  // namespace
}  // namespace selvane

namespace selvane {
namespace {

// The next trigger times come from the rescheduling code, each run taken to start at its
// trigger time (or now, when that has passed) and to end as it starts.
TEST(NextTriggerTimesTest, FollowTheRuleAndStopWhereTheChainEnds) {
  struct Case {
    const char* name;
    PackedDateTime now;
    PackedDateTime trigger;
    int32_t units;
    int32_t frequency;
    bool fromBegin;
    const char* week;
    const char* month;
    int32_t count;
    std::vector<PackedDateTime> expected;
    const char* end;
  };
  // The first time is always the trigger itself. The run is late by 5 seconds, so counting from
  // the end carries 09:00:05.00 into the later times, while counting from the begin keeps
  // 09:00:00.00. A chain that ends lists only the times before the end and gives the reason in
  // end.
  const Case cases[] = {
      {"daily from begin, the run 5 seconds late",
       {20240101, 9000500},
       {20240101, 9000000},
       repeat_units::kDays,
       1,
       true,
       "0",
       "0,0,0,0",
       3,
       {{20240101, 9000000}, {20240102, 9000000}, {20240103, 9000000}},
       ""},
      {"daily from the end, the run 5 seconds late",
       {20240101, 9000500},
       {20240101, 9000000},
       repeat_units::kDays,
       1,
       false,
       "0",
       "0,0,0,0",
       3,
       {{20240101, 9000000}, {20240102, 9000500}, {20240103, 9000500}},
       ""},
      {"every 2 hours across midnight",
       {20240131, 23450000},
       {20240131, 23300000},
       repeat_units::kHours,
       2,
       true,
       "0",
       "0,0,0,0",
       3,
       {{20240131, 23300000}, {20240201, 1300000}, {20240201, 3300000}},
       ""},
      {"weekly on Mondays",
       {20240108, 8000000},
       {20240108, 10000000},
       repeat_units::kWeekly,
       0,
       true,
       "32",
       "0,0,0,0",
       3,
       {{20240108, 10000000}, {20240115, 10000000}, {20240122, 10000000}},
       ""},
      {"weekly with an empty mask is a rule the chain cannot follow",
       {20240108, 8000000},
       {20240108, 10000000},
       repeat_units::kWeekly,
       0,
       true,
       "0",
       "0,0,0,0",
       3,
       {{20240108, 10000000}},
       "The chain ends: No Day(s) Selected For Weekly Repeat"},
      // The day counter wraps with the length of the month the search started in.
      {"monthly on day 30 from 30 January",
       {20240130, 11000000},
       {20240130, 12000000},
       repeat_units::kMonthly,
       0,
       true,
       "0",
       "0,0,0,2",
       5,
       {{20240130, 12000000},
        {20240301, 12000000},
        {20240330, 12000000},
        {20240430, 12000000},
        {20240530, 12000000}},
       ""},
      {"yearly from 29 February",
       {20240229, 9000000},
       {20240229, 10000000},
       repeat_units::kYears,
       1,
       true,
       "0",
       "0,0,0,0",
       3,
       {{20240229, 10000000}},
       "The chain ends: the next trigger date is refused: 20250229"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedFakeClock clock(c.now.date, c.now.time);
    // The task is built on its own, on no queue; NextTriggerTimes reads only its fields and the
    // now passed in.
    TOVNTaskDetails task;
    task.Status.Value = task_status::kReady;
    task.TrigDate.Value = c.trigger.date;
    task.TrigTime.Value = c.trigger.time;
    task.Repeat.Value = true;
    task.RepUnits.Value = c.units;
    task.RepFreq.Value = c.frequency;
    task.RepBegin.Value = c.fromBegin;
    ASSERT_TRUE(task.WeekMask.SetFromText(c.week));
    ASSERT_TRUE(task.MonthMask.SetFromText(c.month));
    const NextTriggers next = NextTriggerTimes(task, c.count, c.now);
    EXPECT_EQ(next.times, c.expected);
    EXPECT_EQ(next.end, c.end);
  }
}

TEST(NextTriggerTimesTest, ATaskThatDoesNotRepeatOrHasEndedSaysSo) {
  testing::ScopedFakeClock clock(20240101, 8000000);
  TOVNTaskDetails task;
  // A Held task that does not repeat gives its one trigger. Once it is Completed it gives none,
  // and a repeating task that has ended points to the task its run made.
  task.Status.Value = task_status::kHeld;
  task.TrigDate.Value = 20240102;
  task.TrigTime.Value = 9000000;
  NextTriggers next = NextTriggerTimes(task, 5, {20240101, 8000000});
  EXPECT_EQ(next.times, (std::vector<PackedDateTime>{{20240102, 9000000}}));
  EXPECT_EQ(next.end, "The task does not repeat");
  task.Status.Value = task_status::kCompleted;
  next = NextTriggerTimes(task, 5, {20240101, 8000000});
  EXPECT_TRUE(next.times.empty());
  EXPECT_EQ(next.end, "The task has ended and does not repeat: nothing follows it");
  // A repeating task's chain goes on in the task its run made.
  task.Repeat.Value = true;
  next = NextTriggerTimes(task, 5, {20240101, 8000000});
  EXPECT_TRUE(next.times.empty());
  EXPECT_EQ(next.end, "The task has ended: its chain goes on in a later task");
}

}  // namespace
}  // namespace selvane
