#pragma once
// The result rule of the cluster library: nothing throws. A Slurm tool that cannot be run or
// fails is an answer like any other: a submission carries its refusal text, a refresh or a
// search that failed is reported as not ok and the jobs stay as they were, and Failure() says
// why the cluster is out of reach.
//
// Runs the tasks of Shared queues as Slurm batch jobs. Submit hands a task to `sbatch`; the
// submission comes back (TakeSubmitted) with the job, a process like a local one whose exit
// code is kStillActive until Slurm reports its end and whose termination is `scancel`.
// Refresh asks Slurm about the jobs still out with one `squeue` call (which reports node, exit
// status, start and end times without the accounting database), however many jobs run; `sacct`
// is asked only about jobs the controller has forgotten (ended long before), and where Slurm keeps
// no accounting their output says that their end was not seen. A run whose job Slurm may
// hold without the daemon knowing it (a daemon killed between `sbatch` and the save, an `sbatch`
// whose answer was lost) is a stray: its task is not submitted again until `squeue` has been asked
// for the job by its name, and the job found comes back as a submission (adopted). Given an event
// loop, the tools run on a worker thread of the engine's own and their results are taken back on
// the loop, which is never held up by them; without one they run at once (tests). The tools are run
// with argument vectors, never through a shell. Used from the loop's thread.

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/launcher.h"
#include "platform/run_output.h"

namespace selvane {

struct SlurmSettings {
  std::string toolFolder = "/usr/bin";    // where sbatch, squeue, scancel and sacct are
  std::string partition;                  // empty: the cluster's default partition
  std::string account;                    // empty: the user's default account
  std::vector<std::string> extraOptions;  // further sbatch options, one argument each
  int32_t jobLimit = 100;                 // jobs of Shared queues in Slurm at once
  // A tool that has not answered for this long puts the cluster out of reach until it does.
  std::chrono::milliseconds stallTime = std::chrono::seconds(10);
};

// What Slurm last said about one job.
struct SlurmJobState {
  std::string jobId;
  std::string state = "PENDING";
  std::string node;
  uint32_t exitCode = 0;
  uint32_t signal = 0;
  int64_t startTime = 0;  // Unix seconds, once Slurm says the job started; else 0
  int64_t endTime = 0;    // Unix seconds, once Slurm says the job ended; else 0
  bool ended = false;
  bool cancelledByUs = false;
  bool waiting = false;  // Slurm last said the job waits for a node
  // Why Slurm keeps the job waiting, in its own words ("Priority", "Resources"), as last said.
  std::string reason;
  bool Pending() const { return waiting && !ended; }
  // Ended without Slurm reporting how (it forgot the job and keeps no accounting of it);
  // `unseenCause` says what was asked.
  bool unseen = false;
  std::string unseenCause;
  std::string outputFile;  // limited and ended with the run's end line; empty: none
  int64_t outputLimit = kDefaultOutputLimit;
  int32_t timeLimit = 0;  // the task's time limit in seconds, which Slurm keeps; 0: none
};

// The name of the jobs of a task: "SelvaneQ<queue>T<task>".
std::string SlurmJobName(int32_t queueId, int32_t taskId);

// How a run ends for a job that ended as `job` says: COMPLETED with exit code 0 as a normal
// end (the fail semaphore still decides), CANCELLED by someone else as aborted, anything else
// failed.
RunEnd SlurmRunEnd(const SlurmJobState& job);

// The `squeue --Format` the engine asks for: one line per job, fields split by "|", the
// output file last (it may hold the separator). Times are asked for as Unix seconds
// (kTimeFormatVariable).
inline constexpr const char* kJobReportFormat =
    "JobID:|,State:|,BatchHost:|,exit_code:|,StartTime:|,EndTime:|,Reason:|,Name:|,STDOUT:";
// The `sacct` fields asked for the jobs the controller no longer knows, in this order.
inline constexpr const char* kAccountingFormat = "JobID,State,ExitCode,Start,End,NodeList";
// The variable that makes Slurm's tools print times as Unix seconds.
inline constexpr std::pair<const char*, const char*> kTimeFormatVariable = {"SLURM_TIME_FORMAT",
                                                                            "%s"};

// One line of squeue output in kJobReportFormat (or of sacct in kAccountingFormat).
struct SlurmJobReport {
  std::string jobId;
  std::string state;
  std::string node;  // empty until Slurm gives the job a node
  uint32_t exitCode = 0;
  uint32_t signal = 0;
  int64_t startTime = 0;  // 0: not reported
  int64_t endTime = 0;
  std::string reason;  // Slurm's reason code for a waiting job; "None" or empty otherwise
  std::string name;
  std::string outputFile;  // as Slurm keeps it: the filename pattern given to sbatch
};

// Reads squeue output in kJobReportFormat; lines of another form are left out.
std::vector<SlurmJobReport> ReadJobReports(const std::string& output);
// Reads `sacct -n -P -X` output in kAccountingFormat; lines of another form are left out.
std::vector<SlurmJobReport> ReadAccountingReports(const std::string& output);

// The jobs Slurm reports, as the engine reads them.
struct SlurmReports {
  std::string queue;  // squeue output in kJobReportFormat
  // sacct output for the jobs squeue left out; `accountingFailure` says why there is none.
  std::string accounting;
  std::string accountingFailure;
};

// Reads what Slurm reported into `states`; a job neither squeue nor sacct mentions has left
// the controller unseen and ends as failed.
void ReadJobStates(const SlurmReports& reports,
                   std::map<std::string, std::shared_ptr<SlurmJobState>>& states);

// A path as sbatch's --output takes it, so that Slurm writes to the path itself: "%" is
// doubled; a path holding a backslash has every backslash doubled instead (Slurm then expands
// nothing and keeps one of each pair).
std::string SlurmFilenamePattern(const std::string& path);

// One task handed to the cluster, as the scan asks for it and as it comes back.
struct SlurmSubmission {
  int32_t queueId = 0;
  int32_t taskId = 0;
  LaunchRequest request;
  std::string runToken;
  // When it comes back: the job, or null and why Slurm did not take it (empty: not tried).
  std::unique_ptr<TProcess> job;
  std::string refusal;
  // A stray's job, found in Slurm: only the output file of the request is filled in, and the
  // run token is not known here.
  bool adopted = false;
};

class TSlurmLauncher {
 public:
  // `scriptFolder`: where the job wrapper script is kept (the daemon's data folder).
  // `events`: the loop results are taken back on; nullptr: the tools run at once.
  TSlurmLauncher(SlurmSettings settings, std::string scriptFolder, RunOutputSettings output = {},
                 boost::asio::io_context* events = nullptr);
  TSlurmLauncher(const TSlurmLauncher&) = delete;
  TSlurmLauncher& operator=(const TSlurmLauncher&) = delete;
  // Waits for the tool running now; submissions not yet made are dropped.
  ~TSlurmLauncher();

  // Called on the loop when submissions came back or a job ended.
  void SetChangedHandler(std::function<void()> changed) { changed_ = std::move(changed); }

  // Whether sbatch exists; false, with Failure() saying so, when it does not.
  bool Available();
  // Hands a task to sbatch. Its output goes to the request's output file, whose folder is made
  // first.
  void Submit(SlurmSubmission submission);
  // The submissions that came back since the last call, in the order made.
  std::vector<SlurmSubmission> TakeSubmitted();
  // Whether the task's submission is under way, or its job is sought as a stray.
  bool Submitting(int32_t queueId, int32_t taskId) const;
  // Waits for the task's submission under way (if any) to come back, for at most `limit`, and
  // takes what came back, so that its job can be registered at once. False when it did not
  // come back in time. Blocks the loop.
  bool AwaitSubmission(int32_t queueId, int32_t taskId, std::chrono::milliseconds limit);
  // Notes a run of the task, writing `outputFile`, whose job Slurm may hold unknown to us. Its
  // job is sought by the task's job name at the next Refresh: found, it comes back adopted;
  // not found, the output file is removed when empty, else ended as abandoned.
  void ExpectStray(int32_t queueId, int32_t taskId, const std::string& outputFile);
  // Asks Slurm about the jobs still out and the strays (one call at a time).
  void Refresh();
  // Before the daemon stops or pauses: the submissions not yet made are given up (their tasks
  // stay Ready), the tool running now is waited for, and what came back is taken, so that every
  // job Slurm took can be registered and saved. Blocks the loop for at most one tool's time.
  void Settle();
  // Follows a job submitted earlier (by a daemon that stopped), whose output is `outputFile`,
  // submitted with a time limit of `timeLimit` seconds (0: none).
  std::unique_ptr<TProcess> Follow(const std::string& jobId, const std::string& outputFile,
                                   int32_t timeLimit = 0);
  // Jobs out, submissions under way and strays sought.
  int32_t Outstanding() const;
  // Why the cluster cannot take or report jobs now: what the last tool that failed said, or
  // that a tool has not answered for the settings' stall time; empty while it works.
  std::string Failure() const;
  // When (Unix seconds) the call that put the cluster out of reach was made: the first that
  // failed since it last worked, or the one that has not answered; 0 while it works.
  int64_t FailingSince() const;
  const SlurmSettings& Settings() const { return settings_; }
  // What Slurm last said of a job out, or nullptr for a job not out.
  const SlurmJobState* Job(const std::string& jobId) const;

 private:
  using Jobs = std::map<std::string, std::shared_ptr<SlurmJobState>>;
  using Strays = std::map<std::string, std::pair<int32_t, int32_t>>;  // output file: task
  // Runs on the worker; returns what is then done on the loop.
  using Work = std::function<std::function<void()>()>;

  std::string Tool(const char* name) const;
  bool WriteWrapper();
  std::vector<std::string> SubmitArguments(const LaunchRequest& request) const;
  using TaskKey = std::pair<int32_t, int32_t>;  // (queue, task); (0, 0) for none
  struct QueuedWork {
    const char* tool;
    TaskKey task;
    Work work;
  };
  // Runs `work`, which calls `tool`, for `task` on the worker (or now), then its result on the
  // loop.
  void Post(const char* tool, Work work, TaskKey task = {});
  // Notes why the cluster is out of reach; the first failure since it worked dates the outage
  // from the call that failed.
  void NoteFailure(std::string failure);
  void ClearFailure();
  // A tool call that has not answered for the settings' stall time: the tool, how long it has
  // waited and when it was made (Unix seconds).
  struct Stall {
    const char* tool;
    std::chrono::seconds waited;
    int64_t made;
  };
  std::optional<Stall> Stalled() const;
  void WorkerLoop();
  void TakeInbox();
  void Submitted(SlurmSubmission submission, const std::string& jobId, std::string refusal,
                 bool tried);
  // On the worker: asks sacct about the jobs of `asked` that squeue's answer in `reports` left
  // out, into `reports`.
  static void AskAccounting(const Jobs& asked, const std::string& sacct,
                            const std::vector<std::string>& environment, SlurmReports& reports);
  void Refreshed(Jobs asked, bool ok, const SlurmReports& reports);
  void StraysSought(const Strays& asked, bool ok, const std::string& output);
  void Changed();

  SlurmSettings settings_;
  std::string wrapper_;
  RunOutputSettings output_;
  boost::asio::io_context* events_;
  std::function<void()> changed_;
  std::string failure_;
  int64_t failing_since_ = 0;  // Unix seconds; see FailingSince
  // When the call whose result is being taken on the loop was made (Unix seconds).
  int64_t result_call_made_ = 0;
  Jobs jobs_;  // jobs out, by job id; the job objects share their entries
  std::vector<SlurmSubmission> submitted_;
  std::set<TaskKey> submitting_;  // under way
  Strays strays_;
  bool refreshing_ = false;
  std::chrono::steady_clock::time_point last_refresh_{};
  // Numbers of the submissions asked for, and of the last one not to try (see Submit).
  std::atomic<uint64_t> submit_sequence_ = 0;
  std::atomic<uint64_t> refused_through_ = 0;
  // Cleared by the destructor, so that results posted after it are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<QueuedWork> work_;  // guarded by mutex_
  TaskKey running_{};            // the task of the work running; guarded by mutex_
  // The tool the work running calls and when it began, for a call that does not answer;
  // guarded by mutex_.
  const char* running_tool_ = nullptr;
  std::chrono::steady_clock::time_point running_since_{};
  int64_t running_made_ = 0;
  std::vector<std::function<void()>> inbox_;  // results for the loop; guarded by mutex_
  bool busy_ = false;                         // guarded by mutex_
  bool stopping_ = false;                     // guarded by mutex_
  std::thread worker_;
};

}  // namespace selvane
