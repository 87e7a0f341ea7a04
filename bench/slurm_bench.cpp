// Measures a Shared queue handing 1,000 trivial tasks to Slurm, beside sbatch called directly
// in a loop on the same private single-node cluster, in the same run:
//   1. submission rate: jobs per second taken by Slurm (ours: from releasing the queue to the
//      last run registered; sbatch's: the loop);
//   2. drain time: from the first submission until every job has ended (ours: until the daemon
//      has completed every task; sbatch's: until Slurm lists no job).
// The daemon's job limit is set to the task count, so both may have every job out at once.
//
// Usage: slurm_bench [tasks]   (default 1000). Needs root and Slurm (scripts/setup installs
// slurm-wlm and munge); the cluster, the store and the tasks live in temporary folders.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/selvane_scheduler.h"
#include "protocol/block_writer.h"
#include "protocol/message_envelope.h"
#include "support/daemon_process.h"
#include "support/log_lines.h"
#include "support/private_cluster.h"
#include "support/protocol_messages.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using selvane::testing::PrivateCluster;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Jobs Slurm still lists as pending, running or ending.
bool SlurmBusy() {
  return !PrivateCluster::Tool({"/usr/bin/squeue", "-h", "-o", "%i"}).output.empty();
}

void AwaitSlurmIdle() {
  while (SlurmBusy()) std::this_thread::sleep_for(50ms);
}

// Events of `number` whose text starts with `start` in the daemon's log.
int Logged(const std::string& folder, int32_t number, std::string_view start) {
  int count = 0;
  for (const auto& event : selvane::testing::ReadLoggedEvents(folder)) {
    if (event.number == number && event.message.starts_with(start)) ++count;
  }
  return count;
}

struct Figures {
  double submitSeconds = 0;
  double drainSeconds = 0;
};

Figures SbatchLoop(const std::string& folder, int tasks) {
  const std::string wrapper = folder + "/job.sh";
  std::ofstream(wrapper) << "#!/bin/sh\nexec \"$@\"\n";
  std::ofstream(folder + "/exit0.bat") << "exit 0\n";
  const auto start = Clock::now();
  for (int i = 1; i <= tasks; ++i) {
    const auto result = PrivateCluster::Tool(
        {"/usr/bin/sbatch", "--parsable", "--job-name=ref" + std::to_string(i), "--chdir=" + folder,
         "--output=/dev/null", "--export=ALL", wrapper, "/bin/sh", folder + "/exit0.bat"});
    if (result.exitCode != 0) std::fprintf(stderr, "sbatch failed: %s\n", result.output.c_str());
  }
  Figures figures;
  figures.submitSeconds = Seconds(Clock::now() - start);
  AwaitSlurmIdle();
  figures.drainSeconds = Seconds(Clock::now() - start);
  return figures;
}

Figures SharedQueue(const std::string& folder, int tasks) {
  const std::string taskFolder = folder + "/tasks";
  std::filesystem::create_directories(taskFolder);
  std::ofstream(taskFolder + "/exit0.bat") << "exit 0\n";
  {
    selvane::TOVNSelvaneScheduler cfg(selvane::TOVNSelvaneScheduler::Program::kConfigUtility,
                                      folder);
    cfg.Activate(true);
    selvane::TOVNQueueManager& manager = cfg.QueueManager();
    manager.SetDefaultTaskFolder(taskFolder);
    manager.SetStartDelay(1);
    manager.SetBaseScan(600);
    manager.AddQueue();
    manager.SelectedQueue()->SetPollSeconds(600);
    manager.SelectedQueue()->SetQueueType(true);  // Held until the measurement starts
    cfg.AccessRights().AddUser("ann", "Ann Admin", selvane::UserProfile::kAdministrator, false,
                               false, "password1");
    for (int i = 1; i <= tasks; ++i) {
      selvane::TaskSubmission s;
      s.queueId = 1;
      s.title = "Trivial " + std::to_string(i);
      s.command = "exit0.bat";
      s.subUser = "ann";
      s.subIPV4 = "127.0.0.1";
      if (!manager.AddTask(s)) std::fprintf(stderr, "%s\n", manager.ResultText().c_str());
    }
    cfg.Save(true);
  }
  std::ofstream(folder + "/SelvaneSchedSrv.conf") << "SharedJobLimit = " << tasks << "\n";
  selvane::testing::DaemonProcess daemon(SELVANE_DAEMON_PATH, folder);
  std::this_thread::sleep_for(1500ms);  // past the start-up delay
  namespace f = selvane::protocol::format;
  selvane::protocol::BlockWriter writer;
  if (!writer.Write(selvane::testing::RequestHeader("ann", "password1", f::kind::kUpdate, 2))) {
    std::fprintf(stderr, "slurm_bench: the release request could not be written\n");
  }
  writer.Write(f::target::kUpdateQueue, selvane::protocol::URM{1, 0, 51});
  writer.Write(selvane::protocol::URIV{2, 1});  // Held to Ready
  writer.Write(selvane::protocol::kTerminator);
  const auto start = Clock::now();
  selvane::testing::Post(daemon.Port(), selvane::protocol::EncipherMessage(writer.Body()));
  Figures figures;
  constexpr int32_t kLaunched = 1;
  constexpr int32_t kRunEnded = 1312;
  while (Logged(folder, kLaunched, "Launched Task #") < tasks) {
    std::this_thread::sleep_for(20ms);
  }
  figures.submitSeconds = Seconds(Clock::now() - start);
  while (Logged(folder, kRunEnded, "") < tasks) std::this_thread::sleep_for(50ms);
  figures.drainSeconds = Seconds(Clock::now() - start);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int tasks = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (::geteuid() != 0) {
    std::fprintf(stderr, "slurm_bench: a private Slurm cluster needs root\n");
    return 2;
  }
  selvane::testing::ScopedTempFolder clusterRoot;
  PrivateCluster cluster(clusterRoot.Path());
  if (!cluster.Idle()) {
    std::fprintf(stderr, "slurm_bench: the private cluster did not come up\n%s\n",
                 cluster.Logs().c_str());
    return 1;
  }
  selvane::testing::ScopedTempFolder reference;
  const Figures theirs = SbatchLoop(reference.Path(), tasks);
  selvane::testing::ScopedTempFolder ours;
  const Figures mine = SharedQueue(ours.Path(), tasks);
  const double ourRate = tasks / mine.submitSeconds;
  const double theirRate = tasks / theirs.submitSeconds;
  std::printf("%d trivial tasks on one private single-node cluster (32 job slots)\n", tasks);
  std::printf("submission rate   ours %8.1f jobs/s   sbatch loop %8.1f jobs/s   ratio %5.2f\n",
              ourRate, theirRate, ourRate / theirRate);
  std::printf("drain time        ours %8.1f s        sbatch loop %8.1f s        ratio %5.2f\n",
              mine.drainSeconds, theirs.drainSeconds, mine.drainSeconds / theirs.drainSeconds);
  return 0;
}
