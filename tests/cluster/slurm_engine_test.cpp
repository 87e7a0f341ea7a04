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
  const JobCase cases[] = {
      {"JobId=7 JobName=SelvaneQ1T1 JobState=RUNNING ExitCode=0:0 BatchHost=n1", false, {}},
      {"JobId=7 JobName=SelvaneQ1T1 JobState=PENDING ExitCode=0:0", false, {}},
      {"JobId=7 JobName=SelvaneQ1T1 JobState=COMPLETED ExitCode=0:0 BatchHost=n1", true,
       RunEnd::kNormal},
      {"JobId=7 JobName=SelvaneQ1T1 JobState=COMPLETED ExitCode=2:0 BatchHost=n1", true,
       RunEnd::kFailed},
      {"JobId=7 JobName=SelvaneQ1T1 JobState=FAILED ExitCode=3:0 BatchHost=n1", true,
       RunEnd::kFailed},
      {"JobId=7 JobName=SelvaneQ1T1 JobState=TIMEOUT ExitCode=0:15 BatchHost=n1", true,
       RunEnd::kFailed},
      {"JobId=7 JobName=SelvaneQ1T1 JobState=NODE_FAIL ExitCode=0:0 BatchHost=n1", true,
       RunEnd::kFailed},
      {"JobId=7 JobName=SelvaneQ1T1 JobState=OUT_OF_MEMORY ExitCode=0:0", true, RunEnd::kFailed},
      // Cancelled by someone else: an aborted run.
      {"JobId=7 JobName=SelvaneQ1T1 JobState=CANCELLED ExitCode=0:15", true, RunEnd::kAborted},
      // Only the first word with a key counts: a later look-alike cannot change the state.
      {"JobId=7 JobName=x JobState=RUNNING ExitCode=0:0 Command=/a JobState=COMPLETED", false, {}},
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
      "JobId=70 JobState=COMPLETED ExitCode=0:0\n"
      "JobId=8 JobState=RUNNING ExitCode=0:0 BatchHost=node2\n",
      jobs);
  EXPECT_TRUE(jobs["7"]->ended);
  EXPECT_EQ(SlurmRunEnd(*jobs["7"]), RunEnd::kFailed);
  EXPECT_FALSE(jobs["8"]->ended);
  EXPECT_EQ(jobs["8"]->node, "node2");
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
