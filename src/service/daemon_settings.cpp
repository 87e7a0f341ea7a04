/*
 * Turns the text of the daemon's settings file and its command-line arguments into one
 * DaemonSettings value, checking each key or option with its value and reporting the first error
 * found. ApplySettingsText splits the text into lines, drops comments and blanks, and passes each
 * key and value to ApplySetting. ApplySetting handles the general keys itself, sends operations
 * keys to ApplyOperationsSetting and everything else to ApplySlurmSetting, whose last branch
 * rejects unknown keys. ApplyArguments maps most options onto the same ApplySetting keys, so both
 * sources are validated alike, and CheckSettings then checks rules that span several fields once
 * every source has been applied.
 */
#include "service/daemon_settings.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "common/shell_words.h"
#include "common/text_routines.h"
#include "common/yes_no_word.h"
#include "items/password.h"
#include "platform/file.h"

namespace selvane {
namespace {

// Handles the Slurm keys for Shared queues. Because it is the last step of ApplySetting, any key
// no earlier branch recognized ends here as "unknown setting". Returns false with error set on any
// refusal.
bool ApplySlurmSetting(const std::string& key, const std::string& value, SlurmSettings& slurm,
                       std::string& error) {
  // A retired key gets its own message rather than the generic unknown-setting one, pointing to
  // where a queue's type now lives.
  if (key == "SharedQueues") {
    error =
        "SharedQueues is no longer a setting: a queue's type (Shared or Standard) is stored "
        "with the queue";
    return false;
  }
  if (key == "SharedJobLimit") {
    // The range is inclusive: 1 and kMaxSharedJobs are accepted, while 0 or a non-number is
    // refused.
    if (ParseInt32(value, slurm.jobLimit) && slurm.jobLimit >= 1 &&
        slurm.jobLimit <= kMaxSharedJobs) {
      return true;
    }
    error = "SharedJobLimit takes a number from 1 to " + std::to_string(kMaxSharedJobs);
    return false;
  }
  if (key == "SlurmToolFolder") {
    // Only the leading slash is checked: "/opt/slurm/bin" passes, while "bin" or an empty value is
    // refused.
    if (!value.empty() && value.front() == '/') {
      slurm.toolFolder = value;
      return true;
    }
    error = "SlurmToolFolder takes a full path";
    return false;
  }
  if (key == "SlurmPartition" || key == "SlurmAccount") {
    // One sbatch argument each: no blanks.
    if (value.find_first_of(" \t") != std::string::npos) {
      error = key + " takes one name";
      return false;
    }
    (key == "SlurmPartition" ? slurm.partition : slurm.account) = value;
    return true;
  }
  if (key == "SlurmOptions") {
    std::string fault;
    // The value is split with shell-style word rules into extraOptions. On failure, fault holds
    // the splitter's reason, which is prefixed with the key.
    if (!SplitShellWords(value, slurm.extraOptions, &fault)) {
      error = key + ": " + fault;
      return false;
    }
    return true;
  }
  error = "unknown setting \"" + key + "\"";
  return false;
}

// Validates one key and value and stores the value only if it passes. Returns false with a message
// in error otherwise, and leaves the field unchanged in the branches that parse into a local
// first.
bool ApplySetting(const std::string& key, const std::string& value, DaemonSettings& settings,
                  std::string& error) {
  if (key == "ListenAddress") {
    // Any non-empty text is taken as the address; its form is not checked here.
    if (value.empty()) {
      error = "ListenAddress needs an address";
      return false;
    }
    settings.listenAddress = value;
    return true;
  }
  if (key == "MonitorEnabled") {
    if (ParseYesNoWord(value, settings.monitor.enabled)) return true;
    error = "MonitorEnabled takes yes or no, not \"" + value + "\"";
    return false;
  }
  if (key == "ImmediateDispatch") {
    // Both this key and MonitorEnabled use the same word parser; only the wording of their
    // messages differs.
    if (ParseYesNoWord(value, settings.immediateDispatch)) return true;
    error = "ImmediateDispatch takes on or off, not \"" + value + "\"";
    return false;
  }
  if (key == "MonitorPasswordHash") {
    TOVNPasswordHash hash;
    // The empty value is refused explicitly before the format check is delegated to
    // TOVNPasswordHash::IsValidValue.
    if (value.empty() || !hash.IsValidValue(value)) {
      error = "MonitorPasswordHash must be 32 upper-case hexadecimal digits";
      return false;
    }
    settings.monitor.passwordHash = value;
    return true;
  }
  if (key == "MaxConnections") {
    int32_t count = 0;
    if (!ParseInt32(value, count) || count < kMinConnections || count > kMaxConnections) {
      error = "MaxConnections takes a number from " + std::to_string(kMinConnections) + " to " +
              std::to_string(kMaxConnections);
      return false;
    }
    settings.maxConnections = count;
    return true;
  }
  if (key == "OutputLimitKiB") {
    int32_t kib = 0;
    // The lower bound is kMinOutputLimit converted from bytes to KiB with integer division. The
    // stored limit is in bytes, widened to int64 before multiplying, so 4096 becomes 4194304.
    if (!ParseInt32(value, kib) || kib < kMinOutputLimit / 1024 || kib > kMaxOutputLimitKiB) {
      error = "OutputLimitKiB takes a number from " + std::to_string(kMinOutputLimit / 1024) +
              " to " + std::to_string(kMaxOutputLimitKiB);
      return false;
    }
    settings.output.limit = int64_t{kib} * 1024;
    return true;
  }
  if (key == "MaxTasksPerQueue") {
    int32_t tasks = 0;
    if (!ParseInt32(value, tasks) || tasks < 1 || tasks > kMaxTasksPerQueueLimit) {
      error = "MaxTasksPerQueue takes a number from 1 to " + std::to_string(kMaxTasksPerQueueLimit);
      return false;
    }
    settings.maxTasksPerQueue = tasks;
    return true;
  }
  if (key == "UnsentReplyLimitMiB") {
    int32_t mib = 0;
    if (!ParseInt32(value, mib) || mib < kMinUnsentReplyMiB || mib > kMaxUnsentReplyMiB) {
      error = "UnsentReplyLimitMiB takes a number from " + std::to_string(kMinUnsentReplyMiB) +
              " to " + std::to_string(kMaxUnsentReplyMiB);
      return false;
    }
    // Shifting by 20 multiplies by 1048576 in 64 bits: 64 MiB becomes 67108864 bytes.
    settings.unsentReplyLimit = uint64_t(mib) << 20;
    return true;
  }
  if (key == "TaskUser" || key == "TaskGroup") {
    // An account name or number: one word of the characters account names are made of.
    const bool plain =
        !value.empty() && value.size() <= 64 && std::all_of(value.begin(), value.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
        });
    if (!plain) {
      error = key + " takes an account name or number";
      return false;
    }
    (key == "TaskUser" ? settings.taskUser : settings.taskGroup) = value;
    return true;
  }
  if (key == "OutputRunsKept") {
    int32_t runs = 0;
    if (!ParseInt32(value, runs) || runs < 1 || runs > kMaxOutputRunsKept) {
      error = "OutputRunsKept takes a number from 1 to " + std::to_string(kMaxOutputRunsKept);
      return false;
    }
    settings.output.runsKept = runs;
    return true;
  }
  // Keys that IsOperationsSetting recognizes go to the operations section. Everything else falls
  // through to the Slurm handler, including unknown keys.
  if (IsOperationsSetting(key)) {
    return ApplyOperationsSetting(key, value, settings.operations, error);
  }
  return ApplySlurmSetting(key, value, settings.slurm, error);
}

}  // namespace

// Help text for --help. It describes both the command-line options and the keys of the settings
// file that ApplySetting accepts.
std::string DaemonUsage() {
  return "Usage: SelvaneSchedSrv [options]\n"
         "Runs the SelvaneScheduler daemon in the foreground on the store of its data folder.\n"
         "\n"
         "Options:\n"
         "  --data-dir DIR          the data folder (default: $SELVANE_DATA_DIR, else the\n"
         "                          system's data folder)\n"
         "  --listen ADDRESS        address to listen on (default 0.0.0.0)\n"
         "  --port N                port to listen on instead of the stored TCP port;\n"
         "                          0 picks a free port (the daemon prints it)\n"
         "  --monitor on|off        whether the built-in Monitor user may log on (default off;\n"
         "                          on needs a password hash of your own)\n"
         "  --monitor-hash-file FILE\n"
         "                          a file holding the Monitor user's password hash: 32\n"
         "                          upper-case hex digits,\n"
         "                          the MD5 of a password you chose, for example from\n"
         "                          printf %s 'password' | md5sum | tr a-f A-F\n"
         "                          keep the file readable by the daemon's user only\n"
         "  --monitor-hash HASH     the hash itself (shown in the process list to every local\n"
         "                          user: prefer --monitor-hash-file)\n"
         "  --task-user USER        start local runs under this account (TaskUser)\n"
         "  --immediate-dispatch on|off\n"
         "                          start due tasks and notice ended runs at once (default\n"
         "                          on); off: only the base scan starts and completes runs\n"
         "  --help                  this text\n"
         "  --version               the release, build, protocol and store formats\n"
         "\n"
         "Settings may also be given in \"SelvaneSchedSrv.conf\" in the data folder, one\n"
         "\"key = value\" per line: ListenAddress, MonitorEnabled (yes/no),\n"
         "MonitorPasswordHash, MaxConnections (concurrent connections, default 256),\n"
         "ImmediateDispatch (on/off), OutputLimitKiB (output kept per run, default 4096:\n"
         "the first half and the newest output), OutputRunsKept (runs of a task whose\n"
         "output is kept, default 5), MaxTasksPerQueue (tasks one queue may hold, default\n"
         "1000000; a submission beyond them is refused), UnsentReplyLimitMiB (memory for\n"
         "answers clients have not yet taken, default 64; a listing that does not fit is\n"
         "refused as busy until there is room), TaskUser and TaskGroup (the account and\n"
         "group local runs start under, so that tasks cannot read the store, keys and logs;\n"
         "needs root or CAP_SETUID, CAP_SETGID and CAP_KILL), MetricsListen (ADDRESS:PORT\n"
         "where /metrics is served for Prometheus, default off), TlsCertificateFile and\n"
         "TlsKeyFile (PEM files: TLS on the management port), TlsOnly (yes: plain HTTP is\n"
         "refused). Each run's output is in\n"
         "Output/Q<queue>/T<task>-R<run>.log in the data folder.\n"
         "Command-line options win.\n"
         "\n"
         "The tasks of Shared queues (a queue's type, stored with it) run as Slurm batch\n"
         "jobs: SharedJobLimit (their jobs in Slurm at once, default 100), SlurmToolFolder\n"
         "(where sbatch, squeue and scancel are, default /usr/bin), SlurmPartition,\n"
         "SlurmAccount and SlurmOptions (further sbatch options).\n"
         "\n"
         "The Monitor user (logon mode 3, no rights, may read everything a synchronization\n"
         "shows) exists only with MonitorEnabled = yes and a MonitorPasswordHash of your own.\n"
         "\n"
         "Signals: SIGTERM or SIGINT save and stop; SIGUSR1 saves and suspends the scheduler\n"
         "(requests are refused); SIGUSR2 loads the store again and resumes.\n";
}

// Checks rules a single key cannot check alone, so it must run after the file and the arguments
// have both been applied. The operations checks come first; with the monitor off, the hash is
// never examined.
bool CheckSettings(const DaemonSettings& settings, std::string& error) {
  if (!CheckOperationsSettings(settings.operations, error)) return false;
  if (!settings.monitor.enabled) return true;
  if (settings.monitor.passwordHash.empty()) {
    error = "MonitorEnabled needs a MonitorPasswordHash of your own choosing";
    return false;
  }
  // A known public hash would let anyone log on as Monitor, so it is refused even though its
  // format is valid.
  if (settings.monitor.passwordHash == kPublishedMonitorHash) {
    error =
        "MonitorPasswordHash is the published default hash, which anyone can use; choose "
        "your own password and give its hash";
    return false;
  }
  return true;
}

// Stops at the first bad line and reports it as "line N: problem". Settings from earlier lines
// stay applied to settings.
bool ApplySettingsText(const std::string& text, DaemonSettings& settings, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(in, line)) {
    // Every line is counted, blank and comment lines included, so that the reported numbers match
    // the file.
    ++number;
    // A '#' anywhere starts a comment, even inside a value, and the rest of the line is cut off
    // before trimming.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    // A trailing '\r' is removed so that files with CRLF line endings parse the same way.
    const std::string trimmed = TrimBlanks(StripTrailing(line, '\r'));
    if (trimmed.empty()) continue;
    // Only the first '=' splits the line: "SlurmOptions = --x=1" gives the key SlurmOptions and
    // the value "--x=1".
    const auto equals = trimmed.find('=');
    std::string problem;
    if (equals == std::string::npos) {
      problem = "expected key = value";
    } else if (ApplySetting(TrimBlanks(trimmed.substr(0, equals)),
                            TrimBlanks(trimmed.substr(equals + 1)), settings, problem)) {
      continue;
    }
    // Reached both for a line without '=' and for a setting that ApplySetting refused.
    error = "line " + std::to_string(number) + ": " + problem;
    return false;
  }
  return true;
}

// Every option except --help and -h takes the next element as its value. Processing stops at the
// first error, and settings applied before it remain.
bool ApplyArguments(const std::vector<std::string>& arguments, DaemonSettings& settings,
                    std::string& error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == "--help" || option == "-h") {
      settings.help = true;
      continue;
    }
    // A last element without a value: "--port" gives "--port needs a value", while "foo" gives
    // "unknown option foo".
    if (i + 1 >= arguments.size()) {
      error = option.starts_with("--") ? option + " needs a value" : "unknown option " + option;
      return false;
    }
    // The pre-increment consumes the value, so it is never read as an option itself.
    const std::string& value = arguments[++i];
    if (option == "--data-dir") {
      settings.dataFolder = value;
    } else if (option == "--listen") {
      if (!ApplySetting("ListenAddress", value, settings, error)) return false;
    } else if (option == "--port") {
      int32_t port = 0;
      // 0 is allowed and, as the usage text says, asks for a free port.
      if (!ParseInt32(value, port) || port < 0 || port > 65535) {
        error = "--port takes a number from 0 to 65535";
        return false;
      }
      settings.port = port;
    } else if (option == "--monitor") {
      if (!ApplySetting("MonitorEnabled", value, settings, error)) return false;
    } else if (option == "--task-user") {
      if (!ApplySetting("TaskUser", value, settings, error)) return false;
    } else if (option == "--immediate-dispatch") {
      if (!ApplySetting("ImmediateDispatch", value, settings, error)) return false;
    } else if (option == "--monitor-hash") {
      if (!ApplySetting("MonitorPasswordHash", value, settings, error)) return false;
      // The hash is still applied; the warning is only recorded for the caller.
      settings.warnings.push_back(
          "--monitor-hash shows the hash to every local user in the process list; use "
          "--monitor-hash-file or MonitorPasswordHash in " +
          std::string(kDaemonSettingsFileName) + " instead");
    } else if (option == "--monitor-hash-file") {
      // The hash alone, on one line; a file longer than a line or two is not one.
      constexpr std::size_t kMaxHashFileBytes = 256;
      std::string hash;
      std::error_code readError;
      // Reading one byte past the limit shows whether the file is larger. If no read error was
      // set, the message says "too large".
      if (!ReadFileStart(value, kMaxHashFileBytes + 1, hash, readError) ||
          hash.size() > kMaxHashFileBytes) {
        error = "--monitor-hash-file: cannot read " + value +
                (readError ? " - " + readError.message() : std::string(" - too large"));
        return false;
      }
      while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
      if (!ApplySetting("MonitorPasswordHash", TrimBlanks(hash), settings, error)) return false;
    } else {
      // The value has already been consumed here, so "--colour red" reports "unknown option
      // --colour".
      error = "unknown option " + option;
      return false;
    }
  }
  return true;
}

}  // namespace selvane
