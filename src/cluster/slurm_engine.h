#pragma once
// Runs tasks as Slurm batch jobs. TSlurmLauncher is a launcher like the local one, so the
// scan's selection and completion serve both: Launch submits the task with `sbatch`, and the
// process it returns is the job, whose exit code is kStillActive until Slurm reports its end
// and whose termination is `scancel`. Refresh asks Slurm once for the state of every job
// still out (`scontrol -o show job`, which also reports the node and the exit code without
// the accounting database), so each scan costs one call however many jobs run. The tools are
// run with argument vectors, never through a shell. Used from one thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace selvane {

struct SlurmSettings {
  std::string toolFolder = "/usr/bin";    // where sbatch, scontrol and scancel are
  std::string partition;                  // empty: the cluster's default partition
  std::string account;                    // empty: the user's default account
  std::vector<std::string> extraOptions;  // further sbatch options, one argument each
  int32_t jobLimit = 100;                 // jobs of Shared queues in Slurm at once
  std::vector<int32_t> sharedQueues;      // ids of the queues whose tasks run in Slurm
};

// What Slurm last said about one job.
struct SlurmJobState {
  std::string jobId;
  std::string state = "PENDING";
  std::string node;
  uint32_t exitCode = 0;
  bool ended = false;
};

// The exit code a run ends with for a job that ended in `state` with the job's own exit code
// `exitCode` (and terminating signal `signal`): COMPLETED with 0 is 0, anything else is
// failed (never 0).
uint32_t SlurmRunExitCode(const std::string& state, uint32_t exitCode, uint32_t signal);

// Reads `scontrol -o show job` output into `states`; a job it does not mention has left the
// controller and ends as failed.
void ReadJobStates(const std::string& output,
                   std::map<std::string, std::shared_ptr<SlurmJobState>>& states);

class TSlurmLauncher final : public TLauncher {
 public:
  // `scriptFolder`: where the job wrapper script is kept (the daemon's data folder).
  TSlurmLauncher(SlurmSettings settings, std::string scriptFolder);

  // Submits the request as a job; nullptr with a system error code when it was not accepted.
  // `LastError()` then says why in words.
  std::unique_ptr<TProcess> Launch(const LaunchRequest& request, int32_t& error) override;
  // Asks Slurm about the jobs still out; false (with `LastError()`) when it could not.
  bool Refresh();
  // Jobs submitted and not yet ended.
  int32_t Outstanding() const;
  // Whether sbatch exists; false with `LastError()` when it does not.
  bool Available();
  const std::string& LastError() const { return last_error_; }
  const SlurmSettings& Settings() const { return settings_; }
  bool IsShared(int32_t queueId) const;

 private:
  std::string Tool(const char* name) const;
  bool WriteWrapper(int32_t& error);

  SlurmSettings settings_;
  std::string wrapper_;
  std::string last_error_;
  // Jobs still out, by job id; the job objects share their entries.
  std::map<std::string, std::shared_ptr<SlurmJobState>> jobs_;
};

}  // namespace selvane
