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
      {"7|RUNNING|n1|0|SelvaneQ1T1|/d/o.log", false, {}},
      {"7|PENDING|n/a|0|SelvaneQ1T1|/d/o.log", false, {}},
      {"7|COMPLETED|n1|0|SelvaneQ1T1|/d/o.log", true, RunEnd::kNormal},
      {"7|COMPLETED|n1|512|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      {"7|FAILED|n1|768|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      {"7|TIMEOUT|n1|15|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      {"7|NODE_FAIL|n1|0|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      {"7|OUT_OF_MEMORY|n/a|0|SelvaneQ1T1|/d/o.log", true, RunEnd::kFailed},
      // Cancelled by someone else: an aborted run.
      {"7|CANCELLED|n1|15|SelvaneQ1T1|/d/o.log", true, RunEnd::kAborted},
      // A line of another form says nothing: the job counts as gone.
      {"7 RUNNING n1 0", true, RunEnd::kFailed},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::map<std::string, std::shared_ptr<SlurmJobState>> jobs;
    jobs["7"] = std::make_shared<SlurmJobState>();
    jobs["7"]->jobId = "7";
    ReadJobStates(std::string(c.line) + "\n", jobs);
    EXPECT_EQ(jobs["7"]->ended, c.ended);
    if (c.ended) {
      EXPECT_EQ(SlurmRunEnd(*jobs["7"]), c.end);
    }
  }
}

TEST(SlurmJobStatesTest, AJobTheControllerForgotEndsAsFailedAndOthersAreLeftAlone) {
  std::map<std::string, std::shared_ptr<SlurmJobState>> jobs;
  for (const char* id : {"7", "8"}) {
    jobs[id] = std::make_shared<SlurmJobState>();
    jobs[id]->jobId = id;
  }
  ReadJobStates(
      "70|COMPLETED|node1|0|x|/d/a.log\n"
      "8|RUNNING|node2|0|SelvaneQ1T2|/d/b.log\n",
      jobs);
  EXPECT_TRUE(jobs["7"]->ended);
  EXPECT_EQ(SlurmRunEnd(*jobs["7"]), RunEnd::kFailed);
  EXPECT_FALSE(jobs["8"]->ended);
  EXPECT_EQ(jobs["8"]->node, "node2");
}

TEST(SlurmJobStatesTest, AReportKeepsAnOutputPathWithTheSeparatorAndNoNodeBeforeOne) {
  const std::vector<SlurmJobReport> reports = ReadJobReports(
      "12|PENDING|n/a|0|SelvaneQ3T4|/data/a|b c/Output/Q003/T00000004-R0001.log\n"
      "13|FAILED|n2|265|SelvaneQ3T5|/d/o.log\n"
      "x|RUNNING|n2|0|SelvaneQ3T5|/d/o.log\n");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].jobId, "12");
  EXPECT_EQ(reports[0].node, "");
  EXPECT_EQ(reports[0].name, "SelvaneQ3T4");
  EXPECT_EQ(reports[0].outputFile, "/data/a|b c/Output/Q003/T00000004-R0001.log");
  EXPECT_EQ(reports[1].exitCode, 1u);
  EXPECT_EQ(reports[1].signal, 9u);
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
  EXPECT_NE(missing.error, 0);
}

}  // namespace
}  // namespace selvane
