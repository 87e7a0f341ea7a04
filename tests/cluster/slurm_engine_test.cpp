// Reading Slurm's job reports into run ends, and running its tools without a shell.

#include <gtest/gtest.h>

#include "cluster/slurm_engine.h"
#include "cluster/tool_run.h"

namespace selvane {
namespace {

using namespace std::chrono_literals;

struct JobCase {
  const char* line;
  bool ended;
  RunEnd end;
};

TEST(SlurmJobStatesTest, StatesBecomeRunEnds) {
  // squeue's exit status is a wait status: 512 is exit code 2, 15 is signal 15.
  const JobCase cases[] = {
      {"7|RUNNING|n1|0|0|0|None|SelvaneQ1T1|/d/o.log", false, {}},
      {"7|PENDING|n/a|0|0|0|Priority|SelvaneQ1T1|/d/o.log", false, {}},
      {"7|COMPLETED|n1|0|0|0|None|SelvaneQ1T1|/d/o.log", true, RunEnd::kNormal},
      {"7|COMPLETED|n1|512|0|0|None|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      {"7|FAILED|n1|768|0|0|None|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      {"7|TIMEOUT|n1|15|0|0|None|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      {"7|NODE_FAIL|n1|0|0|0|None|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      {"7|OUT_OF_MEMORY|n/a|0|0|0|None|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      // Cancelled by someone else: an aborted run.
      {"7|CANCELLED|n1|15|0|0|None|SelvaneQ1T1|/d/o.log", true, RunEnd::kAborted},
      // A line of another form says nothing: the job counts as gone.
      {"7 RUNNING n1 0", true, RunEnd::kFailed},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::map<std::string, std::shared_ptr<SlurmJobState>> jobs;
    jobs["7"] = std::make_shared<SlurmJobState>();
    jobs["7"]->jobId = "7";
    ReadJobStates({std::string(c.line) + "\n", {}, {}}, jobs);
    EXPECT_EQ(jobs["7"]->ended, c.ended);
    if (c.ended) {
      EXPECT_EQ(SlurmRunEnd(*jobs["7"]), c.end);
    }
  }
}

// Slurm's reason is kept while the job waits, and forgotten once it runs.
TEST(SlurmJobStatesTest, AWaitingJobKeepsSlurmsReasonUntilItRuns) {
  std::map<std::string, std::shared_ptr<SlurmJobState>> jobs;
  jobs["7"] = std::make_shared<SlurmJobState>();
  jobs["7"]->jobId = "7";
  ReadJobStates({"7|PENDING|n/a|0|0|0|Resources|SelvaneQ1T1|/d/o.log\n", {}, {}}, jobs);
  EXPECT_TRUE(jobs["7"]->Pending());
  EXPECT_EQ(jobs["7"]->reason, "Resources");
  ReadJobStates({"7|RUNNING|n1|0|0|0|None|SelvaneQ1T1|/d/o.log\n", {}, {}}, jobs);
  EXPECT_FALSE(jobs["7"]->Pending());
  EXPECT_EQ(jobs["7"]->reason, "");
}

TEST(SlurmJobStatesTest, AJobTheControllerForgotEndsAsFailedAndOthersAreLeftAlone) {
  std::map<std::string, std::shared_ptr<SlurmJobState>> jobs;
  for (const char* id : {"7", "8"}) {
    jobs[id] = std::make_shared<SlurmJobState>();
    jobs[id]->jobId = id;
  }
  ReadJobStates({"70|COMPLETED|node1|0|0|0|None|x|/d/a.log\n"
                 "8|RUNNING|node2|0|0|0|None|SelvaneQ1T2|/d/b.log\n",
                 {},
                 {}},
                jobs);
  EXPECT_TRUE(jobs["7"]->ended);
  EXPECT_EQ(SlurmRunEnd(*jobs["7"]), RunEnd::kFailed);
  EXPECT_FALSE(jobs["8"]->ended);
  EXPECT_EQ(jobs["8"]->node, "node2");
}

TEST(SlurmJobStatesTest, AReportKeepsAnOutputPathWithTheSeparatorAndNoNodeBeforeOne) {
  const std::vector<SlurmJobReport> reports = ReadJobReports(
      "12|PENDING|n/a|0|0|0|Priority|SelvaneQ3T4|/data/a|b c/Output/Q003/T00000004-R0001.log\n"
      "13|FAILED|n2|265|0|0|None|SelvaneQ3T5|/d/o.log\n"
      "x|RUNNING|n2|0|0|0|None|SelvaneQ3T5|/d/o.log\n");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].jobId, "12");
  EXPECT_EQ(reports[0].node, "");
  EXPECT_EQ(reports[0].name, "SelvaneQ3T4");
  EXPECT_EQ(reports[0].reason, "Priority");
  EXPECT_EQ(reports[0].outputFile, "/data/a|b c/Output/Q003/T00000004-R0001.log");
  EXPECT_EQ(reports[1].exitCode, 1u);
  EXPECT_EQ(reports[1].signal, 9u);
}

// Times come as Unix seconds (SLURM_TIME_FORMAT=%s). A waiting job's start time is Slurm's
// guess and is not taken; an end time only once the job has ended.
TEST(SlurmJobStatesTest, StartAndEndTimesAreTakenOnlyOnceTheyHappened) {
  struct Case {
    const char* line;
    int64_t start;
    int64_t end;
  };
  const Case cases[] = {
      {"7|PENDING|n/a|0|1797192700|N/A|Priority|SelvaneQ1T1|/d/o.log", 0, 0},
      {"7|RUNNING|n1|0|1797192654|1797196254|None|SelvaneQ1T1|/d/o.log", 1797192654, 0},
      {"7|COMPLETED|n1|0|1797192654|1797192660|None|SelvaneQ1T1|/d/o.log", 1797192654, 1797192660},
      {"7|COMPLETED|n1|0|Unknown|N/A|None|SelvaneQ1T1|/d/o.log", 0, 0},
      {"7|COMPLETED|n1|0|-5|12x|None|SelvaneQ1T1|/d/o.log", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::map<std::string, std::shared_ptr<SlurmJobState>> jobs;
    jobs["7"] = std::make_shared<SlurmJobState>();
    jobs["7"]->jobId = "7";
    ReadJobStates({std::string(c.line) + "\n", {}, {}}, jobs);
    EXPECT_EQ(jobs["7"]->startTime, c.start);
    EXPECT_EQ(jobs["7"]->endTime, c.end);
  }
}

// A job the controller forgot is looked up in Slurm's accounting; without an answer there it
// ends unseen, and why is kept for its output's end line.
TEST(SlurmJobStatesTest, AForgottenJobIsTakenFromTheAccountingElseEndsUnseen) {
  std::map<std::string, std::shared_ptr<SlurmJobState>> jobs;
  for (const char* id : {"7", "8", "9", "10"}) {
    jobs[id] = std::make_shared<SlurmJobState>();
    jobs[id]->jobId = id;
  }
  ReadJobStates({"10|RUNNING|n3|0|1797192600|N/A|None|SelvaneQ1T4|/d/d.log\n",
                 "7|COMPLETED|0:0|1797192654|1797192660|node1\n"
                 "8|CANCELLED by 0|0:15|1797192670|1797192670|None assigned\n"
                 "10|COMPLETED|0:0|1797192600|1797192610|n3\n",
                 ""},
                jobs);
  EXPECT_EQ(SlurmRunEnd(*jobs["7"]), RunEnd::kNormal);
  EXPECT_EQ(jobs["7"]->node, "node1");
  EXPECT_EQ(jobs["7"]->endTime, 1797192660);
  EXPECT_EQ(jobs["8"]->state, "CANCELLED");
  EXPECT_EQ(jobs["8"]->node, "");
  EXPECT_EQ(SlurmRunEnd(*jobs["8"]), RunEnd::kAborted);
  EXPECT_TRUE(jobs["9"]->ended);
  EXPECT_TRUE(jobs["9"]->unseen);
  EXPECT_EQ(SlurmRunEnd(*jobs["9"]), RunEnd::kFailed);
  // The controller's word comes first.
  EXPECT_FALSE(jobs["10"]->ended);
  std::map<std::string, std::shared_ptr<SlurmJobState>> lost = {
      {"9", std::make_shared<SlurmJobState>()}};
  ReadJobStates({"", "", "Slurm accounting storage is disabled"}, lost);
  EXPECT_TRUE(lost["9"]->unseen);
  EXPECT_NE(lost["9"]->unseenCause.find("Slurm accounting storage is disabled"), std::string::npos)
      << lost["9"]->unseenCause;
}

// sbatch expands "%" patterns in --output; a path holding a backslash is taken without
// expansion, each pair of backslashes standing for one.
TEST(SlurmFilenamePatternTest, SlurmWritesToThePathItself) {
  struct Case {
    const char* path;
    const char* pattern;
  };
  const Case cases[] = {
      {"/d/Output/Q001/T00000001-R0001.log", "/d/Output/Q001/T00000001-R0001.log"},
      {"/d/a%x b'c\"d/o.log", "/d/a%%x b'c\"d/o.log"},
      {"/d/%%j%/o.log", "/d/%%%%j%%/o.log"},
      {"/d/back\\slash %j/o.log", "/d/back\\\\slash %j/o.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SlurmFilenamePattern(c.path), c.pattern);
  }
}

TEST(ToolRunTest, ArgumentsReachTheToolUnchangedAndOutputIsRead) {
  const ToolResult result =
      RunTool({"/bin/echo", "a b", "$HOME;", "*"}, {"PATH=/usr/bin:/bin"}, 5s);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "a b $HOME; *\n");
}

TEST(ToolRunTest, AToolPastItsTimeIsKilledAndAMissingOneIsNotStarted) {
  const ToolResult slow = RunTool({"/bin/sleep", "10"}, {}, 200ms);
  EXPECT_TRUE(slow.timedOut);
  EXPECT_EQ(slow.exitCode, -1);
  const ToolResult missing = RunTool({"/no/such/tool"}, {}, 1s);
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error, std::error_code(ENOENT, std::system_category()));
}

}  // namespace
}  // namespace selvane
