// libFuzzer target: reads arbitrary bytes as the daemon's settings file, SelvaneSchedSrv.conf.
// A bad line is refused with a message (an exception that escapes, a crash or a sanitizer
// report is a finding); settings that read keep every number within its bounds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_require.h"
#include "service/daemon_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace selvane;
  using fuzz::Require;
  const std::string text(reinterpret_cast<const char*>(data), size);
  DaemonSettings settings;
  std::string error;
  if (!ApplySettingsText(text, settings, error)) {
    Require(!error.empty());
    return 0;
  }
  Require(settings.maxConnections >= kMinConnections && settings.maxConnections <= kMaxConnections);
  Require(settings.output.limit >= kMinOutputLimit &&
          settings.output.limit <= int64_t{kMaxOutputLimitKiB} * 1024);
  Require(settings.output.runsKept >= 1 && settings.output.runsKept <= kMaxOutputRunsKept);
  Require(settings.slurm.jobLimit >= 1 && settings.slurm.jobLimit <= kMaxSharedJobs);
  error.clear();
  if (!CheckSettings(settings, error)) Require(!error.empty());
  return 0;
}
