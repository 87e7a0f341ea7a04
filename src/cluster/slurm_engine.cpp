#include "cluster/slurm_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "cluster/tool_run.h"
#include "common/text_routines.h"

extern char** environ;

namespace selvane {
namespace {

constexpr std::chrono::seconds kToolTime{20};
constexpr const char* kWrapperName = "selvane-slurm-job.sh";
// The job script: runs its arguments as given. Nothing of the task is put into it, so no task
// text is ever read by a shell.
constexpr const char* kWrapperText = "#!/bin/sh\nexec \"$@\"\n";

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return environment;
}

// The first "key=value" word of a line with this key.
std::string Field(const std::string& line, std::string_view key) {
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    if (word.size() > key.size() && word.compare(0, key.size(), key) == 0 &&
        word[key.size()] == '=') {
      return word.substr(key.size() + 1);
    }
  }
  return {};
}

bool Ended(const std::string& state) {
  return state != "PENDING" && state != "RUNNING" && state != "CONFIGURING" &&
         state != "COMPLETING" && state != "SUSPENDED" && state != "REQUEUED" &&
         state != "RESIZING" && state != "STAGE_OUT" && state != "SIGNALING" &&
         state != "REQUEUE_HOLD" && state != "REQUEUE_FED" && state != "RESV_DEL_HOLD";
}

class SlurmJob final : public TProcess {
 public:
  SlurmJob(std::shared_ptr<SlurmJobState> state, std::string scancel)
      : state_(std::move(state)), scancel_(std::move(scancel)) {}

  bool ReadExitCode(uint32_t& exitCode, int32_t& /*error*/) override {
    exitCode = state_->ended ? state_->exitCode : kStillActive;
    return true;
  }

  bool Terminate(uint32_t exitCode, int32_t& error) override {
    if (state_->ended) return true;
    const ToolResult result = RunTool({scancel_, state_->jobId}, InheritedEnvironment(), kToolTime);
    if (!result.started || result.exitCode != 0) {
      error = result.started ? ECANCELED : result.error;
      return false;
    }
    state_->ended = true;
    state_->state = "CANCELLED";
    state_->exitCode = exitCode;
    return true;
  }

 private:
  std::shared_ptr<SlurmJobState> state_;
  std::string scancel_;
};

}  // namespace

uint32_t SlurmRunExitCode(const std::string& state, uint32_t exitCode, uint32_t signal) {
  if (state == "COMPLETED" && exitCode == 0 && signal == 0) return 0;
  if (exitCode != 0) return exitCode;
  return signal != 0 ? 128 + signal : 1;
}

void ReadJobStates(const std::string& output,
                   std::map<std::string, std::shared_ptr<SlurmJobState>>& states) {
  std::map<std::string, bool> mentioned;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto found = states.find(Field(line, "JobId"));
    if (found == states.end()) continue;
    mentioned[found->first] = true;
    SlurmJobState& job = *found->second;
    job.state = Field(line, "JobState");
    job.node = Field(line, "BatchHost");
    if (!Ended(job.state)) continue;
    const std::string codes = Field(line, "ExitCode");
    const auto colon = codes.find(':');
    int32_t code = 0;
    int32_t signal = 0;
    if (colon != std::string::npos) {
      ParseInt32(codes.substr(0, colon), code);
      ParseInt32(codes.substr(colon + 1), signal);
    }
    job.exitCode = SlurmRunExitCode(job.state, static_cast<uint32_t>(std::max(code, 0)),
                                    static_cast<uint32_t>(std::max(signal, 0)));
    job.ended = true;
  }
  // A job the controller no longer knows ended long ago, and how is not known: a failed run.
  for (auto& [id, job] : states) {
    if (mentioned.contains(id) || job->ended) continue;
    job->state = "UNKNOWN";
    job->exitCode = 1;
    job->ended = true;
  }
}

TSlurmLauncher::TSlurmLauncher(SlurmSettings settings, std::string scriptFolder)
    : settings_(std::move(settings)), wrapper_(JoinPath(scriptFolder, kWrapperName)) {}

std::string TSlurmLauncher::Tool(const char* name) const {
  return JoinPath(settings_.toolFolder, name);
}

bool TSlurmLauncher::IsShared(int32_t queueId) const {
  return std::find(settings_.sharedQueues.begin(), settings_.sharedQueues.end(), queueId) !=
         settings_.sharedQueues.end();
}

bool TSlurmLauncher::Available() {
  if (::access(Tool("sbatch").c_str(), X_OK) == 0) return true;
  last_error_ = "Slurm's sbatch was not found in " + settings_.toolFolder;
  return false;
}

int32_t TSlurmLauncher::Outstanding() const { return static_cast<int32_t>(jobs_.size()); }

bool TSlurmLauncher::WriteWrapper(int32_t& error) {
  {
    std::ofstream out(wrapper_, std::ios::binary | std::ios::trunc);
    out << kWrapperText;
    if (out.flush()) return ::chmod(wrapper_.c_str(), 0644) == 0 || (error = errno, false);
  }
  error = errno != 0 ? errno : EIO;
  last_error_ = "the job script " + wrapper_ + " could not be written";
  return false;
}

std::unique_ptr<TProcess> TSlurmLauncher::Launch(const LaunchRequest& request, int32_t& error) {
  if (!Available()) {
    error = ENOENT;
    return nullptr;
  }
  if (!WriteWrapper(error)) return nullptr;
  std::vector<std::string> arguments = {Tool("sbatch"),
                                        "--parsable",
                                        "--job-name=" + request.runName,
                                        "--chdir=" + request.startFolder,
                                        "--output=/dev/null",
                                        "--export=ALL"};
  if (!settings_.partition.empty()) arguments.push_back("--partition=" + settings_.partition);
  if (!settings_.account.empty()) arguments.push_back("--account=" + settings_.account);
  arguments.insert(arguments.end(), settings_.extraOptions.begin(), settings_.extraOptions.end());
  arguments.push_back(wrapper_);
  for (std::string& argument : CommandArguments(request)) arguments.push_back(std::move(argument));
  const ToolResult result = RunTool(arguments, LaunchEnvironment(request), kToolTime);
  // "--parsable" prints "id" or "id;cluster".
  const std::string jobId = result.output.substr(0, result.output.find_first_of(";\n"));
  int32_t number = 0;
  if (!result.started || result.exitCode != 0 || !ParseInt32(jobId, number) || number <= 0) {
    error = result.started ? EAGAIN : result.error;
    last_error_ = result.started ? "sbatch refused the job: " + TrimBlanks(result.output)
                                 : "sbatch could not be started";
    return nullptr;
  }
  auto state = std::make_shared<SlurmJobState>();
  state->jobId = jobId;
  jobs_[jobId] = state;
  error = 0;
  return std::make_unique<SlurmJob>(state, Tool("scancel"));
}

bool TSlurmLauncher::Refresh() {
  std::erase_if(jobs_, [](const auto& entry) { return entry.second->ended; });
  if (jobs_.empty()) return true;
  const ToolResult result =
      RunTool({Tool("scontrol"), "-o", "show", "job"}, InheritedEnvironment(), kToolTime);
  if (!result.started || result.exitCode != 0) {
    last_error_ = "scontrol could not report the jobs: " + TrimBlanks(result.output);
    return false;
  }
  ReadJobStates(result.output, jobs_);
  return true;
}

}  // namespace selvane
