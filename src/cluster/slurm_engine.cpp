#include "cluster/slurm_engine.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "cluster/tool_run.h"
#include "common/short_text.h"
#include "common/text_routines.h"
#include "platform/file.h"

namespace selvane {
namespace {

constexpr std::chrono::seconds kToolTime{20};
// An abort waits for scancel: the request that asks for it is answered with its outcome.
constexpr std::chrono::seconds kCancelTime{5};
constexpr std::chrono::milliseconds kRefreshInterval{900};
constexpr const char* kWrapperName = "selvane-slurm-job.sh";
// The job script: runs its arguments as given. Nothing of the task is put into it, so no task
// text is ever read by a shell.
constexpr const char* kWrapperText = "#!/bin/sh\nexec \"$@\"\n";

// An output file made for a job that never came: removed when nothing was written to it,
// else ended as abandoned.
void DropUnusedOutput(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return;
  // What cannot be removed or ended stays as it is: still writable, it is ended at the next
  // activation.
  if (size == 0) {
    (void)RemoveRunOutput(path);
  } else {
    (void)FinishRunOutput(path, kAbandonedLine);
  }
}

// A tool's complaint as one short line of an event.
std::string OneLine(const std::string& output) {
  std::string line = output.substr(0, 200);
  std::replace(line.begin(), line.end(), '\n', ' ');
  return TrimBlanks(line);
}

// The state of a job Slurm ended at its time limit.
constexpr std::string_view kTimeoutState = "TIMEOUT";

bool Ended(const std::string& state) {
  return state != "PENDING" && state != "RUNNING" && state != "CONFIGURING" &&
         state != "COMPLETING" && state != "SUSPENDED" && state != "REQUEUED" &&
         state != "RESIZING" && state != "STAGE_OUT" && state != "SIGNALING" &&
         state != "REQUEUE_HOLD" && state != "REQUEUE_FED" && state != "RESV_DEL_HOLD";
}

// The environment Slurm's reporting tools run with: the daemon's, times as Unix seconds.
std::vector<std::string> ReportEnvironment() {
  return WithVariables(InheritedEnvironment(),
                       {{kTimeFormatVariable.first, kTimeFormatVariable.second}});
}

// A time Slurm printed as Unix seconds; 0 for "N/A", "Unknown", "None" and the like.
int64_t ReadTime(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

// Whether the job was cancelled while it waited for a node: Slurm gave it none.
bool CancelledBeforeStart(const SlurmJobState& job) {
  return job.state == "CANCELLED" && job.node.empty() && (job.waiting || !job.cancelledByUs);
}

// Brings the job's output file within the limit of a local run's and ends it with the line a
// local run's output ends with, at the end time Slurm reported (else now), or with the line
// that says how it ended otherwise.
void FinishJobOutput(const SlurmJobState& job) {
  if (job.outputFile.empty()) return;
  // Output that cannot be brought within the limit stays whole; output that cannot be ended
  // stays writable and is ended at the next activation. The run's end is kept either way.
  (void)LimitRunOutput(job.outputFile, job.outputLimit);
  const int64_t now = std::time(nullptr);
  const int64_t end = job.endTime != 0 ? job.endTime : now;
  const int status = job.signal != 0 ? static_cast<int>(job.signal & 0x7f)
                                     : static_cast<int>((job.exitCode & 0xff) << 8);
  (void)FinishRunOutput(job.outputFile, job.unseen ? EndNotReportedLine(job.unseenCause, now)
                                        : CancelledBeforeStart(job) ? CancelledBeforeStartLine(end)
                                        : job.state == kTimeoutState && job.timeLimit > 0
                                            ? TimeLimitLine(job.timeLimit, end)
                                            : RunEndLine(status, end));
}

// The environment sbatch runs with, which the job gets whole: the task's variables and the
// daemon's Slurm settings (SLURM_CONF and the other SLURM_ variables, which sbatch needs and
// Slurm hands to every job anyway), nothing else of the daemon's.
std::vector<std::string> SubmitEnvironment(const LaunchRequest& request) {
  std::vector<std::string> environment = LaunchEnvironment(request);
  for (std::string& entry : InheritedEnvironment()) {
    if (entry.starts_with("SLURM_")) environment.push_back(std::move(entry));
  }
  return environment;
}

// Takes what Slurm reports of a job into its state.
void Apply(const SlurmJobReport& report, SlurmJobState& job) {
  job.state = report.state;
  job.waiting = report.state == "PENDING";
  job.reason = job.waiting ? report.reason : std::string();
  if (!report.node.empty()) job.node = report.node;
  // A waiting job's start time is only Slurm's guess.
  if (!job.waiting && report.startTime != 0) job.startTime = report.startTime;
  if (!Ended(job.state)) return;
  job.exitCode = report.exitCode;
  job.signal = report.signal;
  job.endTime = report.endTime;
  job.ended = true;
}

class SlurmJob final : public TProcess {
 public:
  SlurmJob(std::shared_ptr<SlurmJobState> state, std::string scancel)
      : state_(std::move(state)), scancel_(std::move(scancel)) {}

  bool ReadExitCode(uint32_t& exitCode, std::error_code& error) override {
    error.clear();
    exitCode = !state_->ended ? kStillActive : SlurmRunEnd(*state_) == RunEnd::kNormal ? 0 : 1;
    return true;
  }

  bool Terminate(uint32_t /*exitCode*/, std::error_code& error) override {
    error.clear();
    if (state_->ended) return true;
    const ToolResult result =
        RunTool({scancel_, state_->jobId}, InheritedEnvironment(), kCancelTime);
    if (!result.started || result.exitCode != 0) {
      error = result.started ? std::error_code(ECANCELED, std::system_category()) : result.error;
      return false;
    }
    // What Slurm last said: a job not yet given a node never started.
    state_->waiting = state_->state == "PENDING";
    state_->ended = true;
    state_->cancelledByUs = true;
    state_->state = "CANCELLED";
    state_->signal = 15;
    state_->endTime = std::time(nullptr);
    FinishJobOutput(*state_);
    return true;
  }

  RunEnd Ended() const override { return SlurmRunEnd(*state_); }
  bool TimedOut() const override { return state_->state == kTimeoutState; }
  std::string Host() const override { return state_->node; }
  std::string JobId() const override { return state_->jobId; }
  int64_t StartTime() const override { return state_->startTime; }
  int64_t EndTime() const override { return state_->endTime; }

 private:
  std::shared_ptr<SlurmJobState> state_;
  std::string scancel_;
};

}  // namespace

std::string SlurmJobName(int32_t queueId, int32_t taskId) {
  return "SelvaneQ" + std::to_string(queueId) + "T" + std::to_string(taskId);
}

RunEnd SlurmRunEnd(const SlurmJobState& job) {
  if (job.state == "COMPLETED" && job.exitCode == 0 && job.signal == 0) return RunEnd::kNormal;
  if (job.state == "CANCELLED" && !job.cancelledByUs) return RunEnd::kAborted;
  return RunEnd::kFailed;
}

std::vector<SlurmJobReport> ReadJobReports(const std::string& output) {
  constexpr std::size_t kFields = 8;  // before the output file
  std::vector<SlurmJobReport> reports;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Eight fields and the output file, which may hold the separator itself.
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (fields.size() < kFields) {
      const std::size_t bar = line.find('|', at);
      if (bar == std::string::npos) break;
      fields.push_back(line.substr(at, bar - at));
      at = bar + 1;
    }
    int32_t number = 0;
    int32_t status = 0;
    if (fields.size() < kFields || !ParseInt32(fields[0], number) || number <= 0 ||
        !ParseInt32(fields[3], status) || status < 0) {
      continue;
    }
    SlurmJobReport report;
    report.jobId = fields[0];
    report.state = fields[1];
    if (fields[2] != "n/a" && fields[2] != "(null)") report.node = fields[2];
    // The exit status as a wait status: the code in the high byte, a signal in the low one.
    report.exitCode = static_cast<uint32_t>(status) >> 8;
    report.signal = static_cast<uint32_t>(status) & 0x7f;
    report.startTime = ReadTime(fields[4]);
    report.endTime = ReadTime(fields[5]);
    report.reason = CutText(TrimBlanks(fields[6]));
    report.name = fields[7];
    report.outputFile = TrimBlanks(line.substr(at));
    reports.push_back(std::move(report));
  }
  return reports;
}

std::vector<SlurmJobReport> ReadAccountingReports(const std::string& output) {
  std::vector<SlurmJobReport> reports;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
    int32_t number = 0;
    int32_t code = 0;
    int32_t signal = 0;
    const std::size_t colon = fields.size() == 6 ? fields[2].find(':') : std::string::npos;
    if (colon == std::string::npos || !ParseInt32(fields[0], number) || number <= 0 ||
        !ParseInt32(fields[2].substr(0, colon), code) ||
        !ParseInt32(fields[2].substr(colon + 1), signal) || code < 0 || signal < 0) {
      continue;
    }
    SlurmJobReport report;
    report.jobId = fields[0];
    // "CANCELLED by 0": the state is the first word.
    report.state = fields[1].substr(0, fields[1].find(' '));
    report.exitCode = static_cast<uint32_t>(code) & 0xff;
    report.signal = static_cast<uint32_t>(signal) & 0x7f;
    report.startTime = ReadTime(fields[3]);
    report.endTime = ReadTime(fields[4]);
    if (fields[5] != "None assigned" && fields[5] != "(null)") report.node = fields[5];
    reports.push_back(std::move(report));
  }
  return reports;
}

void ReadJobStates(const SlurmReports& reports,
                   std::map<std::string, std::shared_ptr<SlurmJobState>>& states) {
  std::set<std::string> mentioned;
  // What the controller says first; the accounting only of the jobs it no longer knows.
  for (const auto& read :
       {ReadJobReports(reports.queue), ReadAccountingReports(reports.accounting)}) {
    for (const SlurmJobReport& report : read) {
      const auto found = states.find(report.jobId);
      if (found == states.end() || !mentioned.insert(report.jobId).second) continue;
      if (!found->second->ended) Apply(report, *found->second);
    }
  }
  // A job neither knows ended, and how is not known: a failed run, and its output says so.
  for (auto& [id, job] : states) {
    if (mentioned.contains(id) || job->ended) continue;
    job->state = "UNKNOWN";
    job->ended = true;
    job->unseen = true;
    job->unseenCause =
        "Slurm no longer reports job " + id +
        (reports.accountingFailure.empty()
             ? std::string(" and its accounting does not know it")
             : ", and its accounting could not be asked (" + reports.accountingFailure + ")");
  }
}

std::string SlurmFilenamePattern(const std::string& path) {
  const bool escaped = path.find('\\') != std::string::npos;
  const char special = escaped ? '\\' : '%';
  std::string pattern;
  for (const char c : path) {
    if (c == special) pattern += c;
    pattern += c;
  }
  return pattern;
}

TSlurmLauncher::TSlurmLauncher(SlurmSettings settings, std::string scriptFolder,
                               RunOutputSettings output, boost::asio::io_context* events)
    : settings_(std::move(settings)),
      wrapper_(JoinPath(scriptFolder, kWrapperName)),
      output_(output),
      events_(events) {
  if (events_ != nullptr) worker_ = std::thread([this] { WorkerLoop(); });
}

TSlurmLauncher::~TSlurmLauncher() {
  *alive_ = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    work_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void TSlurmLauncher::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
    if (stopping_) return;
    QueuedWork next = std::move(work_.front());
    work_.pop_front();
    busy_ = true;
    running_ = next.task;
    running_tool_ = next.tool;
    running_since_ = std::chrono::steady_clock::now();
    const int64_t made = std::time(nullptr);
    running_made_ = made;
    lock.unlock();
    std::function<void()> done = next.work();
    lock.lock();
    inbox_.push_back([this, made, done = std::move(done)] {
      result_call_made_ = made;
      done();
    });
    busy_ = false;
    running_ = {};
    running_tool_ = nullptr;
    idle_.notify_all();
    boost::asio::post(*events_, [this, alive = std::weak_ptr<bool>(alive_)] {
      if (const auto live = alive.lock(); live && *live) TakeInbox();
    });
  }
}

void TSlurmLauncher::Post(const char* tool, Work work, TaskKey task) {
  if (events_ == nullptr) {
    result_call_made_ = std::time(nullptr);
    work()();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    work_.push_back({tool, task, std::move(work)});
  }
  wake_.notify_one();
}

void TSlurmLauncher::NoteFailure(std::string failure) {
  if (failure_.empty()) {
    failing_since_ = result_call_made_ != 0 ? result_call_made_ : std::time(nullptr);
  }
  failure_ = std::move(failure);
}

void TSlurmLauncher::ClearFailure() {
  failure_.clear();
  failing_since_ = 0;
}

std::optional<TSlurmLauncher::Stall> TSlurmLauncher::Stalled() const {
  std::lock_guard lock(mutex_);
  const auto waited = std::chrono::steady_clock::now() - running_since_;
  if (running_tool_ == nullptr || waited < settings_.stallTime) return std::nullopt;
  return Stall{running_tool_, std::chrono::duration_cast<std::chrono::seconds>(waited),
               running_made_};
}

std::string TSlurmLauncher::Failure() const {
  if (!failure_.empty()) return failure_;
  const std::optional<Stall> stall = Stalled();
  if (!stall) return {};
  return std::string(stall->tool) + " has not answered for " +
         std::to_string(stall->waited.count()) + " s";
}

int64_t TSlurmLauncher::FailingSince() const {
  if (!failure_.empty()) return failing_since_;
  const std::optional<Stall> stall = Stalled();
  return stall ? stall->made : 0;
}

void TSlurmLauncher::TakeInbox() {
  std::vector<std::function<void()>> results;
  {
    std::lock_guard lock(mutex_);
    results.swap(inbox_);
  }
  for (const auto& done : results) done();
}

void TSlurmLauncher::Settle() {
  if (events_ == nullptr) return;
  refused_through_ = submit_sequence_.load();
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return work_.empty() && !busy_; });
  }
  TakeInbox();
}

bool TSlurmLauncher::AwaitSubmission(int32_t queueId, int32_t taskId,
                                     std::chrono::milliseconds limit) {
  const TaskKey task(queueId, taskId);
  if (events_ == nullptr || !submitting_.contains(task)) return true;
  {
    std::unique_lock lock(mutex_);
    const bool back = idle_.wait_for(lock, limit, [this, &task] {
      return running_ != task &&
             std::none_of(work_.begin(), work_.end(),
                          [&task](const QueuedWork& queued) { return queued.task == task; });
    });
    if (!back) return false;
  }
  TakeInbox();
  return true;
}

std::string TSlurmLauncher::Tool(const char* name) const {
  return JoinPath(settings_.toolFolder, name);
}

bool TSlurmLauncher::Available() {
  if (IsExecutableFile(Tool("sbatch"))) return true;
  result_call_made_ = 0;
  NoteFailure("Slurm's sbatch was not found in " + settings_.toolFolder);
  return false;
}

int32_t TSlurmLauncher::Outstanding() const {
  const auto out = std::count_if(jobs_.begin(), jobs_.end(),
                                 [](const auto& entry) { return !entry.second->ended; });
  return static_cast<int32_t>(out + submitting_.size() + strays_.size());
}

bool TSlurmLauncher::Submitting(int32_t queueId, int32_t taskId) const {
  const TaskKey task(queueId, taskId);
  return submitting_.contains(task) ||
         std::any_of(strays_.begin(), strays_.end(),
                     [&task](const auto& stray) { return stray.second == task; });
}

void TSlurmLauncher::ExpectStray(int32_t queueId, int32_t taskId, const std::string& outputFile) {
  strays_[outputFile] = {queueId, taskId};
}

bool TSlurmLauncher::WriteWrapper() {
  const std::string_view wanted = kWrapperText;
  std::string text;
  std::error_code error;
  if (ReadFileStart(wrapper_, wanted.size() + 1, text, error) && text == wanted) return true;
  // Written aside and renamed into place: an sbatch reading it meanwhile never sees it half
  // written.
  if (ReplaceFileText(wrapper_, wanted, 0644, error)) return true;
  result_call_made_ = 0;
  NoteFailure("the job script " + wrapper_ + " could not be written");
  return false;
}

std::vector<std::string> TSlurmLauncher::SubmitArguments(const LaunchRequest& request) const {
  std::vector<std::string> arguments = {Tool("sbatch"),
                                        "--parsable",
                                        "--job-name=" + request.runName,
                                        "--chdir=" + request.startFolder,
                                        "--output=" + SlurmFilenamePattern(request.outputFile),
                                        "--open-mode=append"};
  // The job gets sbatch's environment (SubmitEnvironment), which holds nothing of the daemon's
  // but Slurm's own variables. Naming the variables instead (--export=NAME,...) would make
  // Slurm load the user's login environment on the node first, seconds for every job.
  arguments.push_back("--export=ALL");
  // Slurm keeps the time limit ("minutes:seconds"; it enforces it in whole minutes).
  if (request.timeLimit > 0) {
    const int32_t seconds = request.timeLimit % 60;
    arguments.push_back("--time=" + std::to_string(request.timeLimit / 60) + ":" +
                        (seconds < 10 ? "0" : "") + std::to_string(seconds));
  }
  if (!settings_.partition.empty()) arguments.push_back("--partition=" + settings_.partition);
  if (!settings_.account.empty()) arguments.push_back("--account=" + settings_.account);
  arguments.insert(arguments.end(), settings_.extraOptions.begin(), settings_.extraOptions.end());
  arguments.push_back(wrapper_);
  for (std::string& argument : CommandArguments(request)) arguments.push_back(std::move(argument));
  return arguments;
}

void TSlurmLauncher::Submit(SlurmSubmission submission) {
  // The job script is checked (a removed or changed one is written again) and the output file
  // made here, on the loop: both are quick local file work.
  if (!WriteWrapper()) {
    submission.refusal = failure_;
    submitted_.push_back(std::move(submission));
    return;
  }
  // The job is submitted either way: a file that cannot be made here is made where the job
  // writes it (sbatch --output), and older runs that cannot go now stay until the next activation
  // lists them again.
  std::error_code error;
  if (OpenRunOutput(submission.request.outputFile, error).IsOpen()) {
    (void)PruneRunOutput(submission.request.outputFile, output_.runsKept);
  }
  submitting_.emplace(submission.queueId, submission.taskId);
  auto shared = std::make_shared<SlurmSubmission>(std::move(submission));
  const uint64_t sequence = ++submit_sequence_;
  Post(
      "sbatch",
      [this, shared, sequence, arguments = SubmitArguments(shared->request),
       environment = SubmitEnvironment(shared->request)]() -> std::function<void()> {
        // Once sbatch failed, the submissions asked for before that failure are not tried: each
        // could wait out the time limit of a cluster out of reach. Their tasks wait for the next
        // dispatch.
        if (sequence <= refused_through_) {
          return [this, shared] { Submitted(std::move(*shared), {}, {}, false); };
        }
        const ToolResult result = RunTool(arguments, environment, kToolTime);
        // "--parsable" prints "id" or "id;cluster".
        std::string jobId = result.output.substr(0, result.output.find_first_of(";\n"));
        int32_t number = 0;
        std::string refusal;
        if (!result.started) {
          refusal = "sbatch could not be started";
        } else if (result.exitCode != 0 || !ParseInt32(jobId, number) || number <= 0) {
          refusal = "sbatch refused the job: " + OneLine(result.output);
        }
        if (!refusal.empty()) refused_through_ = submit_sequence_.load();
        return [this, shared, jobId, refusal, tried = result.started] {
          Submitted(std::move(*shared), jobId, refusal, tried);
        };
      },
      TaskKey(shared->queueId, shared->taskId));
}

void TSlurmLauncher::Submitted(SlurmSubmission submission, const std::string& jobId,
                               std::string refusal, bool tried) {
  submitting_.erase({submission.queueId, submission.taskId});
  const std::string& outputFile = submission.request.outputFile;
  if (!jobId.empty() && refusal.empty()) {
    ClearFailure();
    submission.job = Follow(jobId, outputFile, submission.request.timeLimit);
  } else if (tried) {
    // sbatch may have failed after the controller took the job (a lost answer, a time-out):
    // the task waits until that job has been sought.
    ExpectStray(submission.queueId, submission.taskId, outputFile);
  } else {
    DropUnusedOutput(outputFile);
  }
  if (!refusal.empty()) {
    NoteFailure(refusal);
    submission.refusal = std::move(refusal);
  }
  // Taken at the next pass (a second at most while jobs are out): a dispatch for each
  // submission would only compete with the submissions for the processor.
  submitted_.push_back(std::move(submission));
}

std::vector<SlurmSubmission> TSlurmLauncher::TakeSubmitted() {
  std::vector<SlurmSubmission> taken;
  taken.swap(submitted_);
  return taken;
}

std::unique_ptr<TProcess> TSlurmLauncher::Follow(const std::string& jobId,
                                                 const std::string& outputFile, int32_t timeLimit) {
  auto state = std::make_shared<SlurmJobState>();
  state->jobId = jobId;
  state->outputFile = outputFile;
  state->timeLimit = timeLimit;
  state->outputLimit = output_.limit;
  jobs_[jobId] = state;
  return std::make_unique<SlurmJob>(state, Tool("scancel"));
}

void TSlurmLauncher::Refresh() {
  std::erase_if(jobs_, [](const auto& entry) { return entry.second->ended; });
  // At most one call a second from the loop: with many jobs out each is work for the
  // controller too.
  const auto now = std::chrono::steady_clock::now();
  const bool tooSoon = events_ != nullptr && now - last_refresh_ < kRefreshInterval;
  if ((jobs_.empty() && strays_.empty()) || refreshing_ || tooSoon) return;
  refreshing_ = true;
  last_refresh_ = now;
  // One call for the jobs out and the strays' alike, among the daemon user's jobs (`--me`):
  // squeue asks the controller for every job whatever ids, names or user it is given (but a
  // single id) and picks those out itself, so naming them would save the controller nothing.
  // Only the jobs out and the strays now are looked for: one submitted while squeue runs is
  // not yet in its answer.
  Post("squeue",
       [this, asked = jobs_, strays = strays_, squeue = Tool("squeue"),
        sacct = Tool("sacct")]() -> std::function<void()> {
         const std::vector<std::string> environment = ReportEnvironment();
         const ToolResult result = RunTool(
             {squeue, "--me", "-h", "-t", "all", std::string("--Format=") + kJobReportFormat},
             environment, kToolTime);
         // A cut answer would leave jobs out that are still there.
         const bool ok =
             result.started && result.exitCode == 0 && result.output.size() < kMaxToolOutput;
         SlurmReports reports{result.output, {}, {}};
         if (ok) AskAccounting(asked, sacct, environment, reports);
         return [this, asked, strays, ok, reports = std::move(reports)] {
           refreshing_ = false;
           if (!asked.empty()) Refreshed(asked, ok, reports);
           if (!strays.empty()) StraysSought(strays, ok, reports.queue);
         };
       });
}

void TSlurmLauncher::AskAccounting(const Jobs& asked, const std::string& sacct,
                                   const std::vector<std::string>& environment,
                                   SlurmReports& reports) {
  std::set<std::string> reported;
  for (const SlurmJobReport& report : ReadJobReports(reports.queue)) reported.insert(report.jobId);
  std::string gone;
  for (const auto& [id, job] : asked) {
    if (!reported.contains(id)) gone += (gone.empty() ? "" : ",") + id;
  }
  if (gone.empty()) return;
  const ToolResult result =
      RunTool({sacct, "-n", "-P", "-X", "-j", gone, std::string("--format=") + kAccountingFormat},
              environment, kToolTime);
  if (!result.started) {
    reports.accountingFailure = "sacct could not be started";
  } else if (result.exitCode != 0) {
    reports.accountingFailure = OneLine(result.output);
  } else {
    reports.accounting = result.output;
  }
}

void TSlurmLauncher::Refreshed(Jobs asked, bool ok, const SlurmReports& reports) {
  if (!ok) {
    NoteFailure("squeue could not report the jobs: " + OneLine(reports.queue));
    return;
  }
  ClearFailure();
  std::erase_if(asked, [](const auto& entry) { return entry.second->ended; });
  ReadJobStates(reports, asked);
  bool anyEnded = false;
  for (const auto& [id, job] : asked) {
    if (!job->ended) continue;
    FinishJobOutput(*job);
    anyEnded = true;
  }
  if (anyEnded) Changed();
}

void TSlurmLauncher::StraysSought(const Strays& asked, bool ok, const std::string& output) {
  if (!ok) {
    NoteFailure("squeue could not report the jobs: " + OneLine(output));
    return;
  }
  // A stray's job has the task's name and writes the stray's output file: an earlier run of
  // the same task, another daemon's job of the same name and a job already followed write
  // others. Slurm keeps the output file as the pattern it was given.
  std::map<std::string, std::string> byPattern;  // pattern: output file
  for (const auto& [file, task] : asked) byPattern[SlurmFilenamePattern(file)] = file;
  std::set<std::string> adopted;
  for (const SlurmJobReport& report : ReadJobReports(output)) {
    const auto pattern = byPattern.find(report.outputFile);
    if (pattern == byPattern.end()) continue;
    const std::string& file = pattern->second;
    const auto stray = asked.find(file);
    if (report.name != SlurmJobName(stray->second.first, stray->second.second) ||
        jobs_.contains(report.jobId) || !adopted.insert(file).second) {
      continue;
    }
    SlurmSubmission submission;
    submission.queueId = stray->second.first;
    submission.taskId = stray->second.second;
    submission.request.outputFile = file;
    submission.job = Follow(report.jobId, file);
    submission.adopted = true;
    Jobs found = {{report.jobId, jobs_.at(report.jobId)}};
    ReadJobStates({output, {}, {}}, found);
    if (found.begin()->second->ended) FinishJobOutput(*found.begin()->second);
    submitted_.push_back(std::move(submission));
  }
  for (const auto& [file, task] : asked) {
    strays_.erase(file);
    if (!adopted.contains(file)) DropUnusedOutput(file);
  }
  if (!adopted.empty()) Changed();
}

const SlurmJobState* TSlurmLauncher::Job(const std::string& jobId) const {
  const auto found = jobs_.find(jobId);
  return found == jobs_.end() ? nullptr : found->second.get();
}

void TSlurmLauncher::Changed() {
  if (events_ != nullptr && changed_) changed_();
}

}  // namespace selvane
