// libFuzzer target: reads arbitrary bytes as squeue's answer about the daemon's jobs, and as
// sacct's, as each pass does. Every report names a positive job id and a signal of at most 127;
// a job asked for ends, or is left running, only as the answers say, and one neither mentions
// ends.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cluster/slurm_engine.h"
#include "fuzz_require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using selvane::fuzz::Require;
  const std::string output(reinterpret_cast<const char*>(data), size);
  bool mentioned = false;
  for (const auto& reports :
       {selvane::ReadJobReports(output), selvane::ReadAccountingReports(output)}) {
    for (const selvane::SlurmJobReport& report : reports) {
      Require(!report.jobId.empty() && report.jobId[0] != '-' && report.jobId != "0");
      Require(report.signal <= 0x7f);
      Require(report.startTime >= 0 && report.endTime >= 0);
      mentioned = mentioned || report.jobId == "7";
    }
  }
  const auto asked = std::make_shared<selvane::SlurmJobState>();
  asked->jobId.assign(1, '7');
  std::map<std::string, std::shared_ptr<selvane::SlurmJobState>> jobs{{asked->jobId, asked}};
  selvane::ReadJobStates({output, output, {}}, jobs);
  Require(mentioned || asked->ended);
  static_cast<void>(selvane::SlurmRunEnd(*asked));
  return 0;
}
