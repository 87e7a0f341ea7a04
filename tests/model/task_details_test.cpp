/*
 * Tests the task detail model: reading a task document from a stream, writing it back, the
 * setters' checks, the optional run-control element, the due-time check and the per-run fail
 * semaphore. The fixture gives each test a temporary data folder, a logging manager that writes
 * into it, and a fake clock fixed at one date and time, so saved times and logged end times are
 * known in advance. Load attaches logging and naming to a task before it reads, and Save writes to
 * a string and expects success. Most tests load the valid fixture, change one thing, and then
 * check IsModified, the written text or a reload of that text.
 */
#include "model/task_details.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>

#include <fstream>
#include <sstream>

#include "model/logging_manager.h"
#include "support/fake_clock.h"
#include "support/fixture_file.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace selvane {
namespace {

// Reads a named fixture document from the model fixtures folder given by the
// SELVANE_MODEL_FIXTURES build setting.
std::string Fixture(const std::string& name) {
  return testing::ReadFixture(SELVANE_MODEL_FIXTURES, name);
}

class TaskDetailsTest : public ::testing::Test {
 protected:
  // The log and the naming both point at the same temporary folder, so logged events and semaphore
  // files land where the tests can look for them and go away with the folder.
  TaskDetailsTest() {
    log_.SetLogFolder(folder_.Path());
    naming_.dataFolder = folder_.Path();
  }

  // A task read from a document, with logging and the data folder.
  bool Load(TOVNTaskDetails& task, const std::string& document) {
    // Logging and naming are attached before reading because loading can log events and name
    // semaphore files, as the running-on-load test shows.
    task.SetLogging(&log_);
    task.SetNaming(std::make_shared<const NamingParts>(naming_));
    std::istringstream in(document);
    return task.LoadFromStream(in);
  }

  std::string Save(TOVNTaskDetails& task) {
    std::ostringstream out;
    // A failed save is reported with the task's result text, but whatever was written is still
    // returned, so the caller's own checks fail as well.
    EXPECT_TRUE(task.SaveToStream(out)) << task.ResultText();
    return out.str();
  }

  // Declared first, so the fake clock is in effect before the other members are built and for the
  // whole test; the saved Date and Time attributes and the logged run end below equal these two
  // values.
  testing::ScopedFakeClock clock_{20240131, 13050950};
  testing::ScopedTempFolder folder_;
  TOVNLoggingManager log_;
  NamingParts naming_;
};

// Quotes and ampersands in the fixture come back decoded from their entities, and a task that was
// only read counts as unmodified.
TEST_F(TaskDetailsTest, ReadsEveryFieldAndIsNotModified) {
  TOVNTaskDetails task;
  ASSERT_TRUE(Load(task, Fixture("task_valid.TCF"))) << task.ResultText();
  EXPECT_EQ(task.ResultText(), "(0) Operation Successful");
  EXPECT_TRUE(task.Loaded());
  EXPECT_FALSE(task.IsModified());
  EXPECT_EQ(task.TaskId.Value, 42);
  EXPECT_EQ(task.OrigTaskId.Value, 40);
  EXPECT_EQ(task.Version.Value, 7);
  EXPECT_EQ(task.Title.Value, "Nightly \"load\" & check");
  EXPECT_EQ(task.Params.Value, "-v \"a b\"");
  EXPECT_EQ(task.Priority.Value, 3);
  EXPECT_EQ(task.Status.Value, task_status::kReady);
  EXPECT_EQ(task.TrigTime.Value, 2000000);
  EXPECT_TRUE(task.Repeat.Value);
  EXPECT_EQ(task.RepUnits.Value, repeat_units::kWeekly);
  // The week mask is checked through its day list rather than its stored number.
  EXPECT_EQ(task.WeekMask.DayList(), "Mon,Tue,Wed,Thu,Fri");
  EXPECT_EQ(task.SubIPV4.GetValueText(), "192.168.1.20");
  EXPECT_EQ(task.ClientType.Value, client_type::kBTS);
}

// Each save adds one to Version and clears the modified flag. The fixture is at version 7, so the
// first save writes 8. A task built with no document starts at 0, so its saves give 1 and then 2.
TEST_F(TaskDetailsTest, WrittenDocumentReadsBackEqualAndVersionsCountWrites) {
  TOVNTaskDetails task;
  ASSERT_TRUE(Load(task, Fixture("task_valid.TCF")));
  task.SetTitle("Say \"hi\" & <go>");
  const std::string first = Save(task);
  EXPECT_EQ(task.Version.Value, 8);
  EXPECT_FALSE(task.IsModified());
  // Saving stamps the Scheduled element with the fake clock's date and time, and every written
  // line ends in CR LF.
  EXPECT_NE(first.find(" <Scheduled Priority=\"3\" Status=\"Ready\" Date=\"20240131\" "
                       "Time=\"13050950\"/>\r\n"),
            std::string::npos);
  // On write, quote, ampersand and angle brackets are turned into entities, and the reader decodes
  // them again, as the check on the copy's title shows.
  EXPECT_NE(first.find("Title=\"Say &quot;hi&quot; &amp; &lt;go&gt;\""), std::string::npos);
  EXPECT_TRUE(first.starts_with("<?xml version=\"1.0\"?>\r\n<!--"));

  TOVNTaskDetails copy;
  ASSERT_TRUE(Load(copy, first)) << copy.ResultText();
  EXPECT_FALSE(copy.IsModified());
  // Saving both tasks again moves each to version 9, so the two texts match only if the reloaded
  // copy kept every field.
  EXPECT_EQ(Save(copy), Save(task));  // both now at version 9
  EXPECT_EQ(copy.Title.Value, "Say \"hi\" & <go>");

  TOVNTaskDetails fresh;
  fresh.TaskId.Value = 5;
  Save(fresh);
  EXPECT_EQ(fresh.Version.Value, 1);
  Save(fresh);
  EXPECT_EQ(fresh.Version.Value, 2);
}

// 251 characters plus ".bat" make a command of exactly 255. The 255 ampersands are each written as
// "&amp;", giving a 1275-character attribute value, so the reader must not cut lines at 255.
TEST_F(TaskDetailsTest, LongTextsSurviveTheRoundTrip) {
  // Command and parameters of 255 characters, with entities, make lines far longer than 255.
  TOVNTaskDetails task;
  ASSERT_TRUE(Load(task, Fixture("task_valid.TCF")));
  const std::string command = std::string(251, 'c') + ".bat";
  const std::string params(255, '&');
  ASSERT_TRUE(task.SetCommand(command));
  ASSERT_TRUE(task.SetParams(params));
  // Parameters that cannot be split into arguments are refused, as on submission.
  EXPECT_FALSE(task.SetParams("--name \"a b"));
  // The refused setter left the earlier value in place.
  EXPECT_EQ(task.Params.Value, params);
  TOVNTaskDetails copy;
  ASSERT_TRUE(Load(copy, Save(task))) << copy.ResultText();
  EXPECT_EQ(copy.Command.Value, command);
  EXPECT_EQ(copy.Params.Value, params);
}

// Each malformed fixture fails to load with result code 20. StreamError holds a detail code naming
// where the reader stopped, and the result text joins the two.
TEST_F(TaskDetailsTest, ReaderFailuresCarryTheirDetailCodes) {
  struct Case {
    const char* fixture;
    const char* detail;
  };
  const Case cases[] = {
      {"task_no_declaration.TCF", "PTDX1"}, {"task_no_repeat.TCF", "PTDXX"},
      {"task_second_general.TCF", "PTDG1"}, {"task_unknown_attribute.TCF", "PTDC2"},
      {"task_bad_status.TCF", "PTDS2"},     {"task_bad_address.TCF", "PTDU2"},
      {"task_after_root.TCF", "PTDK5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TOVNTaskDetails task;
    EXPECT_FALSE(Load(task, Fixture(c.fixture)));
    EXPECT_FALSE(task.Loaded());
    EXPECT_EQ(task.ResultCode(), 20);
    EXPECT_EQ(task.StreamError(), c.detail);
    EXPECT_EQ(task.ResultText(), std::string("(20) Task Detail Stream Error - ") + c.detail);
  }
  // A document without the comment that the writer puts after the declaration still loads, so that
  // comment is optional on read.
  TOVNTaskDetails task;
  EXPECT_TRUE(Load(task, Fixture("task_no_comment.TCF"))) << task.ResultText();
}

// A task stored as Running cannot still be running when it is read, so loading sets it to
// Completed and marks it modified. RunStatus depends on the case: Failed when the run's semaphore
// exists, Unknown when it does not, and None when no logging is attached. Without logging nothing
// else is done: no end time, no event, and the semaphore is left where it is.
TEST_F(TaskDetailsTest, RunningOnLoadBecomesCompleted) {
  struct Case {
    const char* name;
    bool semaphore;
    bool logging;
    int32_t runStatus;
  };
  const Case cases[] = {
      {"semaphore present", true, true, run_status::kFailed},
      {"no semaphore", false, true, run_status::kUnknown},
      {"no logging reference", true, false, run_status::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run under way wrote output file 3: its semaphore is named after it.
    TOVNTaskDetails named;
    named.SetNaming(std::make_shared<const NamingParts>(naming_));
    named.QueueId.Value = 1;
    named.TaskId.Value = 42;
    const std::string semaphore = named.FailSemaphorePath(3);
    // The presence of this file is what makes the load record the run as failed.
    if (c.semaphore) std::ofstream(semaphore) << "x";
    TOVNTaskDetails task;
    task.SetNaming(std::make_shared<const NamingParts>(naming_));
    task.SetLogging(c.logging ? &log_ : nullptr);
    std::string document = Fixture("task_running.TCF");
    // Adds Output="3" as the first attribute of LastRun; 9 is the length of "<LastRun ", which is
    // replaced with the longer text.
    document.replace(document.find("<LastRun "), 9, "<LastRun Output=\"3\" ");
    std::istringstream in(document);
    ASSERT_TRUE(task.LoadFromStream(in)) << task.ResultText();
    EXPECT_TRUE(task.WasRunningOnLoad());
    EXPECT_EQ(task.Status.Value, task_status::kCompleted);
    EXPECT_EQ(task.RunStatus.Value, c.runStatus);
    EXPECT_TRUE(task.IsModified());  // stored as completed at the next save
    if (c.logging) {
      EXPECT_EQ(task.RunEndDate.Value, 20240131);
      EXPECT_EQ(task.RunEndTime.Value, 13050950);
      EXPECT_FALSE(std::filesystem::exists(semaphore));
      const auto events = testing::ReadLoggedEvents(folder_.Path());
      ASSERT_FALSE(events.empty());
      // Event 137 with severity 12 is the one the forced completion logs.
      EXPECT_EQ(events.back().number, 137);
      EXPECT_EQ(events.back().severity, 12);
      EXPECT_EQ(events.back().message,
                "Task #42 Shown Running On Load Forced To \"Completed\" Status");
    } else {
      // Without logging, loading leaves the end date at 0 and the semaphore in place, so the test
      // removes the semaphore itself.
      EXPECT_EQ(task.RunEndDate.Value, 0);
      EXPECT_TRUE(std::filesystem::exists(semaphore));
      std::filesystem::remove(semaphore);
    }
  }
}

// A LastRun carrying a JobId marks a cluster job that may still be running, so loading keeps the
// task Running, logs nothing and does not mark it modified.
TEST_F(TaskDetailsTest, AClusterJobStaysRunningOnLoadAndItsIdIsKept) {
  const std::string running = Fixture("task_running.TCF");
  // Returns the running fixture with JobId added as the last attribute of LastRun, just before its
  // "/>".
  const auto withJob = [&](const std::string& id) {
    std::string document = running;
    const auto end = document.find("/>", document.find("<LastRun"));
    return document.insert(end, " JobId=\"" + id + "\"");
  };
  TOVNTaskDetails task;
  task.SetNaming(std::make_shared<const NamingParts>(naming_));
  task.SetLogging(&log_);
  ASSERT_TRUE(Load(task, withJob("4711")));
  EXPECT_FALSE(task.WasRunningOnLoad());
  EXPECT_EQ(task.Status.Value, task_status::kRunning);
  EXPECT_EQ(task.RunJobId, "4711");
  EXPECT_FALSE(task.IsModified());
  EXPECT_TRUE(testing::ReadLoggedEvents(folder_.Path()).empty());
  // Kept across a save; a change of it alone is a change of the task.
  TOVNTaskDetails copy;
  ASSERT_TRUE(Load(copy, Save(task)));
  EXPECT_EQ(copy.RunJobId, "4711");
  // A direct assignment, made without any setter, is enough for IsModified to report a change.
  copy.RunJobId = "4712";
  EXPECT_TRUE(copy.IsModified());
  // Only a job id Slurm could have given is read.
  for (const char* bad : {"", "12;rm", "12 13", "123456789012345678901234567890123"}) {
    SCOPED_TRACE(bad);
    TOVNTaskDetails refused;
    EXPECT_FALSE(Load(refused, withJob(bad)));
  }
  // A task that ran here writes no job id.
  TOVNTaskDetails local;
  ASSERT_TRUE(Load(local, Fixture("task_valid.TCF")));
  // A job id is written only when the task has one.
  EXPECT_EQ(Save(local).find("JobId"), std::string::npos);
}

// Run control is stored only when set, and only the attributes that are set; a store written
// before it reads unchanged, and a reader that does not know the element passes over it.
TEST_F(TaskDetailsTest, RunControlIsStoredOnlyWhenSetAndReadBack) {
  TOVNTaskDetails plain;
  ASSERT_TRUE(Load(plain, Fixture("task_valid.TCF")));
  // The valid fixture has no RunControl element, so Control stays empty and saving adds none.
  EXPECT_TRUE(plain.Control.Empty());
  EXPECT_EQ(Save(plain).find("RunControl"), std::string::npos);

  TOVNTaskDetails task;
  ASSERT_TRUE(Load(task, Fixture("task_valid.TCF")));
  // Both setters mark the task modified. The save writes a single element on its own indented
  // line, with After as comma-joined queue:task pairs.
  ASSERT_TRUE(task.SetTimeLimit(5400));
  ASSERT_TRUE(task.SetAfter({{1, 40}, {2, 7}}));
  EXPECT_TRUE(task.IsModified());
  const std::string document = Save(task);
  EXPECT_NE(document.find(" <RunControl TimeLimit=\"5400\" After=\"1:40,2:7\"/>\r\n"),
            std::string::npos)
      << document;
  // The retry fields are set directly rather than through setters, to check that all of them
  // survive a save and reload. Control is compared as a whole value, and a change to any one field
  // counts as a change of the task.
  task.Control.retries = 3;
  task.Control.retryDelay = 30;
  task.Control.attempt = 2;
  task.Control.retryDate = 20240131;
  task.Control.retryTime = 13200000;
  TOVNTaskDetails copy;
  ASSERT_TRUE(Load(copy, Save(task))) << copy.ResultText();
  EXPECT_EQ(copy.Control, task.Control);
  EXPECT_FALSE(copy.IsModified());
  copy.Control.attempt = 1;
  EXPECT_TRUE(copy.IsModified());

  // An element the reader does not know is passed over, as an older reader passes over this one.
  std::string future = Fixture("task_valid.TCF");
  // Inserted just before the closing root tag, so the unknown element is the last child.
  future.insert(future.find("</VNQueueTask>"), " <Future Setting=\"1\"/>\r\n");
  TOVNTaskDetails older;
  EXPECT_TRUE(Load(older, future)) << older.ResultText();

  struct Case {
    const char* name;
    const char* element;
  };
  // Each entry must fail with detail PTDW1 or PTDW2. 8640001 is one second over 100 days (100 ×
  // 86400 = 8640000).
  const Case refused[] = {
      {"limit beyond 100 days", "<RunControl TimeLimit=\"8640001\"/>"},
      {"too many retries", "<RunControl Retries=\"11\"/>"},
      {"negative delay", "<RunControl RetryDelay=\"-1\"/>"},
      {"list not queue:task", "<RunControl After=\"1-40\"/>"},
      {"unknown attribute", "<RunControl Timeout=\"5\"/>"},
      {"second element", "<RunControl Retries=\"1\"/><RunControl Retries=\"1\"/>"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::string bad = Fixture("task_valid.TCF");
    std::string elements = c.element;
    // Splits adjacent elements onto CR LF lines with the one-space indent the writer uses: "/><"
    // becomes "/>\r\n <".
    for (std::size_t at = 0; (at = elements.find("/><", at)) != std::string::npos;) {
      elements.replace(at, 3, "/>\r\n <");
    }
    bad.insert(bad.find("</VNQueueTask>"), " " + elements + "\r\n");
    TOVNTaskDetails t;
    EXPECT_FALSE(Load(t, bad));
    EXPECT_TRUE(t.StreamError() == "PTDW1" || t.StreamError() == "PTDW2") << t.StreamError();
  }
}

// A time limit of 0 is accepted. One over the limit, too many retries, a negative delay, a task
// waiting on itself, and more After entries than kMaxAfterTasks are all refused. None of the
// refusals mark the task modified, and once the task is Completed even a valid retry count is
// refused.
TEST_F(TaskDetailsTest, RunControlSettersCheckBoundsStatusAndTheTaskItself) {
  TOVNTaskDetails task;
  ASSERT_TRUE(Load(task, Fixture("task_valid.TCF")));
  EXPECT_TRUE(task.SetTimeLimit(0));
  EXPECT_FALSE(task.SetTimeLimit(kMaxTimeLimitSeconds + 1));
  EXPECT_FALSE(task.SetRetries(kMaxRetries + 1));
  EXPECT_FALSE(task.SetRetryDelay(-1));
  EXPECT_FALSE(task.SetAfter({{task.QueueId.Value, task.TaskId.Value}}));
  EXPECT_FALSE(task.SetAfter(std::vector<TaskRef>(kMaxAfterTasks + 1, TaskRef{1, 1})));
  EXPECT_FALSE(task.IsModified());
  task.Status.Value = task_status::kCompleted;
  EXPECT_FALSE(task.SetRetries(1));
}

// Setters refuse: a one-character title, priority 10, a command path climbing out with "..", and a
// change to Cancelled. A Running task cannot be held, and a Completed task refuses changes to its
// title and its repeat rule.
TEST_F(TaskDetailsTest, SettersRespectStatusAndValidation) {
  TOVNTaskDetails task;
  ASSERT_TRUE(Load(task, Fixture("task_valid.TCF")));
  EXPECT_TRUE(task.SetStatus(task_status::kHeld));
  EXPECT_TRUE(task.IsModified());
  EXPECT_TRUE(task.SetTitle("Held task"));
  EXPECT_FALSE(task.SetTitle("x"));  // too short
  EXPECT_FALSE(task.SetStatus(task_status::kCancelled));
  EXPECT_FALSE(task.SetPriority(10));
  EXPECT_FALSE(task.SetCommand("../escape.bat"));
  EXPECT_TRUE(task.SetStatus(task_status::kReady));

  // Status is assigned directly, bypassing SetStatus, to put the task into states the setters are
  // then checked against.
  task.Status.Value = task_status::kRunning;
  EXPECT_FALSE(task.SetStatus(task_status::kHeld));
  task.Status.Value = task_status::kCompleted;
  EXPECT_FALSE(task.SetTitle("Changed title"));
  EXPECT_EQ(task.Title.Value, "Held task");
  EXPECT_FALSE(task.SetRepeat(false, true, 0, 0, "0", "0,0,0,0"));
}

TEST_F(TaskDetailsTest, SetRepeatChecksTheWholeRuleBeforeChangingIt) {
  TOVNTaskDetails task;
  ASSERT_TRUE(Load(task, Fixture("task_valid.TCF")));
  // A bad month mask leaves the week mask as it was.
  EXPECT_FALSE(task.SetRepeat(true, true, repeat_units::kMonthly, 0, "65", "1,2,3"));
  EXPECT_EQ(task.WeekMask.ValueText(), "62");
  EXPECT_FALSE(task.IsModified());
  // Refused: a zero frequency, an unknown unit value of 8, and a frequency of 3601 days.
  EXPECT_FALSE(task.SetRepeat(true, true, repeat_units::kMinutes, 0, "0", "0,0,0,0"));
  EXPECT_FALSE(task.SetRepeat(true, true, 8, 1, "0", "0,0,0,0"));
  EXPECT_FALSE(task.SetRepeat(true, true, repeat_units::kDays, 3601, "0", "0,0,0,0"));
  // The second argument sets RepBegin, which is checked as false below; the month mask "192,1,0,0"
  // lists as 1, 15 and Last.
  EXPECT_TRUE(task.SetRepeat(true, false, repeat_units::kMonthly, 0, "0", "192,1,0,0"));
  EXPECT_TRUE(task.IsModified());
  EXPECT_EQ(task.MonthMask.DayList(), "1,15,Last");
  EXPECT_FALSE(task.RepBegin.Value);
  // Masks are compared by their text: setting the same rule again changes nothing.
  TOVNTaskDetails same;
  ASSERT_TRUE(Load(same, Fixture("task_valid.TCF")));
  // This is the fixture's own rule, so comparing the masks by their text finds no change.
  EXPECT_TRUE(same.SetRepeat(true, true, repeat_units::kWeekly, 0, "62", "0,0,0,0"));
  EXPECT_FALSE(same.IsModified());
}

// A repeating rule that can never fire is refused, with the reason given through the out
// parameter, and the task is left unchanged. The same rule with repeating off is accepted and read
// back whole by CurrentRepeatRule. RestoreRepeat puts any rule back, and RepeatFault then gives
// the reason it cannot be followed.
TEST_F(TaskDetailsTest, SetRepeatRefusesARuleThatCannotBeFollowedAndRestoreTakesOneBack) {
  struct Case {
    const char* name;
    int32_t units;
    int32_t frequency;
    const char* week;
    const char* month;
    const char* reason;
  };
  const Case cases[] = {
      {"no units", repeat_units::kNone, 3, "62", "192,0,0,0", "No Repeat Unit Selected"},
      {"frequency 0", repeat_units::kYears, 0, "0", "0,0,0,0", "Repeating Frequency Not Specified"},
      {"weekly without days", repeat_units::kWeekly, 2, "128", "192,0,0,0",
       "No Day(s) Selected For Weekly Repeat"},
      {"monthly without days", repeat_units::kMonthly, 2, "62", "0,0,0,0",
       "No Day(s) Selected For Monthly Repeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOVNTaskDetails task;
    ASSERT_TRUE(Load(task, Fixture("task_valid.TCF")));
    RepeatRule rule{.repeat = true,
                    .frequency = c.frequency,
                    .units = c.units,
                    .weekMask = c.week,
                    .monthMask = c.month};
    std::string fault;
    EXPECT_FALSE(task.SetRepeat(rule, &fault));
    EXPECT_EQ(fault, c.reason);
    EXPECT_FALSE(task.IsModified());
    // The refusal reason is handed back through the out parameter only; nothing about it is kept
    // on the task.
    EXPECT_EQ(task.RepeatFault(), "");
    // The same rule without repeating is no fault.
    rule.repeat = false;
    EXPECT_TRUE(task.SetRepeat(rule));
    EXPECT_EQ(task.CurrentRepeatRule(), rule);
    // Taking a change back puts a stored rule back whatever it holds.
    rule.repeat = true;
    EXPECT_TRUE(task.RestoreRepeat(rule));
    EXPECT_EQ(task.RepeatFault(), c.reason);
    EXPECT_EQ(task.WeekMask.ValueText(), c.week);
  }
}

// IsDue compares the trigger date, then the time, with the fake clock; a trigger equal to or
// earlier than now is due. Once a trigger path is set, the file must also exist, and the argument
// is the folder in which a relative path is looked up.
TEST_F(TaskDetailsTest, DueOnceItsTriggerTimeHasComeAndItsTriggerFileExists) {
  TOVNTaskDetails task;
  struct Case {
    const char* name;
    int32_t trigDate;
    int32_t trigTime;
    bool due;
  };
  const Case cases[] = {
      {"date passed", 20240130, 23595999, true},
      {"date to come", 20240201, 0, false},
      {"today, time passed", 20240131, 13050949, true},
      {"today, exactly now", 20240131, 13050950, true},
      {"today, time to come", 20240131, 13050951, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    task.TrigDate.Value = c.trigDate;
    task.TrigTime.Value = c.trigTime;
    EXPECT_EQ(task.IsDue("/"), c.due);
  }
  task.TrigDate.Value = 20240101;
  // An absolute trigger path is checked as given, whatever folder is passed.
  task.TrigPath.Value = folder_.File("go.flag");
  EXPECT_FALSE(task.IsDue("/"));
  std::ofstream(folder_.File("go.flag")) << "x";
  EXPECT_TRUE(task.IsDue("/"));
  // A relative trigger path is looked for in the task folder, never in the daemon's own
  // working folder.
  std::filesystem::create_directories(folder_.File("tasks"));
  task.TrigPath.Value = "go.flag";
  EXPECT_TRUE(task.IsDue(folder_.Path()));
  EXPECT_FALSE(task.IsDue(folder_.File("tasks")));
  // Moving the working folder to one that holds go.flag must still not find it for a relative
  // path; the old working folder is restored so later tests are not affected.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_.Path());
  EXPECT_FALSE(task.IsDue(folder_.File("tasks")));
  std::filesystem::current_path(before);
  std::ofstream(folder_.File("tasks/go.flag")) << "x";
  EXPECT_TRUE(task.IsDue(folder_.File("tasks")));
}

// A document name is T, the task id padded to 8 digits, then ".TCF"; a longer id is written in
// full, and a task with no id has no name. Without a run there is no semaphore path, and clearing
// finds nothing.
TEST_F(TaskDetailsTest, NamesAndFailSemaphore) {
  TOVNTaskDetails task;
  task.SetNaming(std::make_shared<const NamingParts>(naming_));
  EXPECT_EQ(task.DocumentName(), "");
  task.TaskId.Value = 42;
  EXPECT_EQ(task.DocumentName(), "T00000042.TCF");
  task.TaskId.Value = 123456789;
  EXPECT_EQ(task.DocumentName(), "T123456789.TCF");
  task.TaskId.Value = 42;
  task.QueueId.Value = 1;
  // No run, no semaphore.
  EXPECT_EQ(task.FailSemaphorePath(), "");
  EXPECT_FALSE(task.ClearFailSemaphore());
}

// A run's semaphore is named by a secret of the run: no other run, nor anyone without the key,
// can name it, and the same key names it again after a restart. Whatever is at that path counts
// (a file, a FIFO, a link, a folder with files in it) and is removed; nothing else does.
TEST_F(TaskDetailsTest, FailSemaphoreIsTheRunsOwn) {
  // Builds a task whose naming differs from the fixture's only in the semaphore key, with the
  // queue, task and SemaphoreRun set; the path depends on all four.
  auto taskWith = [this](const std::string& key, int32_t queueId, int32_t taskId, int32_t run) {
    NamingParts naming = naming_;
    naming.semaphoreKey = key;
    auto task = std::make_unique<TOVNTaskDetails>();
    task->SetNaming(std::make_shared<const NamingParts>(naming));
    task->QueueId.Value = queueId;
    task->TaskId.Value = taskId;
    task->SemaphoreRun = run;
    return task;
  };
  const std::string path = taskWith("key-one", 1, 42, 7)->FailSemaphorePath();
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder_.Path()));
  EXPECT_EQ(path, taskWith("key-one", 1, 42, 7)->FailSemaphorePath());  // made again
  const std::string name = std::filesystem::path(path).filename();
  // Besides the "42." start and ".Abt" end (7 characters in all), the name holds at least 32
  // characters worked out from the key and the run.
  EXPECT_TRUE(name.starts_with("42.") && name.ends_with(".Abt")) << name;
  EXPECT_GE(name.size(), 32u + 7u);
  // Changing any one of key, run, queue or task gives a different path, and the plain "42.Abt"
  // name is never the run's own.
  for (const std::string& other :
       {taskWith("key-two", 1, 42, 7)->FailSemaphorePath(),
        taskWith("key-one", 1, 42, 8)->FailSemaphorePath(),
        taskWith("key-one", 2, 42, 7)->FailSemaphorePath(),
        taskWith("key-one", 1, 43, 7)->FailSemaphorePath(), folder_.File("42.Abt")}) {
    EXPECT_NE(other, path);
  }
  // Without a key of its own the process makes one.
  EXPECT_NE(taskWith("", 1, 42, 7)->FailSemaphorePath(), "");

  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
  };
  // Each case plants a different kind of entry at the run's path; clearing must remove all of
  // them, the folder together with its contents.
  const Case cases[] = {
      {"file", [](const std::string& p) { std::ofstream(p) << "x"; }},
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"dangling link",
       [](const std::string& p) { std::filesystem::create_symlink("/nonexistent/x", p); }},
      {"folder with files",
       [](const std::string& p) {
         std::filesystem::create_directories(p + "/sub");
         std::ofstream(p + "/sub/f") << "x";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = taskWith("key-one", 1, 42, 7);
    // A file under the plain name must neither count as the semaphore nor be removed.
    std::ofstream(folder_.File("42.Abt")) << "x";  // the old name: nobody's
    EXPECT_FALSE(task->ClearFailSemaphore());
    c.plant(path);
    EXPECT_TRUE(task->ClearFailSemaphore());
    std::error_code error;
    // symlink_status is used so that a dangling link left behind would still show as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path, error)));
    EXPECT_TRUE(std::filesystem::exists(folder_.File("42.Abt")));
  }
}

}  // namespace
}  // namespace selvane
