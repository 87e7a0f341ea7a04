#pragma once
// The daemon's own settings, which do not belong in the store: where it listens, how many
// connections it serves at once, whether the built-in Monitor user exists and its password
// hash, and whether messages go to a person. Read from "SelvaneSchedSrv.conf" in the data
// folder when present, then from the command line, which wins. Pure parsing; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cluster/slurm_engine.h"
#include "model/queue_manager.h"
#include "platform/run_output.h"
#include "server/monitor_settings.h"
#include "service/operations_settings.h"

namespace selvane {

inline constexpr std::string_view kDaemonSettingsFileName = "SelvaneSchedSrv.conf";

// Bounds of the MaxConnections setting.
inline constexpr int32_t kMinConnections = 8;
inline constexpr int32_t kMaxConnections = 65536;
// Upper bounds of the OutputLimitKiB (1 GiB) and OutputRunsKept settings.
inline constexpr int32_t kMaxOutputLimitKiB = 1024 * 1024;
inline constexpr int32_t kMaxOutputRunsKept = 1000;
// Upper bound of the MaxTasksPerQueue setting: task ids have eight digits.
inline constexpr int32_t kMaxTasksPerQueueLimit = 99999999;
// Bounds of the UnsentReplyLimitMiB setting.
inline constexpr int32_t kMinUnsentReplyMiB = 4;
inline constexpr int32_t kMaxUnsentReplyMiB = 65536;

struct DaemonSettings {
  std::string dataFolder;  // empty: the platform's data folder
  std::string listenAddress = "0.0.0.0";
  std::optional<int32_t> port;  // overrides the stored TCP port; 0 picks a free port
  MonitorSettings monitor;
  // Connections served at once; at the cap the connection idle longest is closed for a new one.
  // Well below the usual open-file limit of 1,024.
  int32_t maxConnections = 256;
  // Start due tasks and complete ended runs when it happens, not only at the base scans.
  bool immediateDispatch = true;
  // The cluster that runs the tasks of Shared queues.
  SlurmSettings slurm;
  RunOutputSettings output;  // each run's output file
  // The tasks one queue may hold.
  int32_t maxTasksPerQueue = TOVNQueueManager::kDefaultMaxTasksPerQueue;
  // The memory that answers not yet taken by their clients may hold: a synchronization reply
  // that does not fit in what is left is refused (the client asks again later), so that
  // connections that never read cannot pin the daemon's memory.
  uint64_t unsentReplyLimit = uint64_t{64} << 20;
  // The account (a name or number) and, when set, the group local runs are started under;
  // empty: the daemon's own, and tasks can read everything the daemon can.
  std::string taskUser;
  std::string taskGroup;
  // Metrics and TLS.
  OperationsSettings operations;
  bool help = false;
  // What the daemon should warn of at start (an option that exposes a secret).
  std::vector<std::string> warnings;
};

// The usage text of `SelvaneSchedSrv --help`.
std::string DaemonUsage();

// Bounds of the SharedJobLimit setting.
inline constexpr int32_t kMaxSharedJobs = 100000;

// Applies "key = value" lines of a settings file (keys: ListenAddress, MonitorEnabled,
// MonitorPasswordHash, MaxConnections, ImmediateDispatch, OutputLimitKiB, OutputRunsKept,
// MaxTasksPerQueue, UnsentReplyLimitMiB, TaskUser, TaskGroup, MetricsListen, TlsCertificateFile,
// TlsKeyFile, TlsOnly,
// SharedJobLimit, SlurmToolFolder, SlurmPartition, SlurmAccount, SlurmOptions; "#"
// starts a comment). False with a message for a bad line.
bool ApplySettingsText(const std::string& text, DaemonSettings& settings, std::string& error);

// False with a message when the settings cannot be used together: the Monitor user switched on
// without a hash of the operator's own.
bool CheckSettings(const DaemonSettings& settings, std::string& error);

// Applies command-line arguments (without the program name). False with a message.
bool ApplyArguments(const std::vector<std::string>& arguments, DaemonSettings& settings,
                    std::string& error);

}  // namespace selvane
