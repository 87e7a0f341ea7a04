#pragma once
// Starting a task's command file as a process of its own, and running a helper program to its
// end for its output (RunCaptured). TLauncher is what the scan uses; TPosixLauncher starts the
// file with posix_spawn in a new process group, with the start folder as working directory, the
// parameters as separate arguments (never given to a shell) and a minimal environment of its
// own (TaskEnvironment). Every program started here inherits nothing of its starter but its
// standard streams: descriptors above 2 are
// closed in the child, whether or not they were marked close-on-exec. Given an Asio event loop,
// a launcher reaps its processes as they end (on SIGCHLD) and reports the ends on that loop.
// Tests use a fake launcher. A launcher is used from one thread.

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/run_output.h"
#include "platform/task_account.h"

namespace selvane {

struct LaunchRequest {
  std::string file;         // the command file, a full path
  std::string parameters;   // split into arguments as CommandArguments says
  std::string startFolder;  // the working directory of the process
  // The process's variables, besides the fixed few of TaskEnvironment.
  std::vector<std::pair<std::string, std::string>> environment;
  // The run's output file; empty leaves standard output and error the daemon's own.
  std::string outputFile{};
  // What the run is called where an engine shows runs by name (a cluster's job name).
  std::string runName = {};
  // The run's time limit in seconds, for an engine that keeps it itself (a cluster); 0: none.
  int32_t timeLimit = 0;
};

class TLauncher {
 public:
  TLauncher() = default;
  TLauncher(const TLauncher&) = delete;
  TLauncher& operator=(const TLauncher&) = delete;
  virtual ~TLauncher() = default;

  // Starts the process without waiting for it. nullptr with the system's error in `error` when
  // it cannot be started.
  virtual std::unique_ptr<TProcess> Launch(const LaunchRequest& request,
                                           std::error_code& error) = 0;

  // `ended` is called, on the launcher's thread, after processes it started have ended: at
  // least once after each end, perhaps once for several (the processes are not named: the
  // caller reads the exit codes). Empty: no reports.
  void SetEndedHandler(std::function<void()> ended) { *ended_ = std::move(ended); }

 protected:
  // Reports an ended process. A report that arrives after the launcher is gone is dropped.
  std::weak_ptr<std::function<void()>> EndedHandler() const { return ended_; }
  static void ReportEnded(const std::weak_ptr<std::function<void()>>& handler) {
    if (const auto ended = handler.lock(); ended && *ended) (*ended)();
  }

 private:
  std::shared_ptr<std::function<void()>> ended_ = std::make_shared<std::function<void()>>();
};

// ".EXE" and ".COM" files (any case) are executed directly; ".BAT" and ".CMD" are run by
// /bin/sh; any other file is executed directly. Standard input is /dev/null; standard output
// and error go, through a pipe, to the request's output file (within the settings' limit, older
// runs of the task beyond the kept count removed), else they are the daemon's own.
// With an event loop, no end is lost: every child's end raises SIGCHLD, which the loop takes
// (queued while no wait is armed); each time, every process of the launcher is asked without
// waiting whether it has ended, those that have are reaped and one report is made. A process
// that ends after that asking raises a signal of its own.
struct ChildWatch;
class TPosixLauncher final : public TLauncher {
 public:
  // Without an event loop, ended processes are found only by reading their exit codes.
  explicit TPosixLauncher(boost::asio::io_context* events = nullptr, RunOutputSettings output = {});
  ~TPosixLauncher() override;
  std::unique_ptr<TProcess> Launch(const LaunchRequest& request, std::error_code& error) override;

  // From now on processes start under `account` (its user, groups and home folder, no
  // capability), their start folder entered as that user; nullopt: under this process's own.
  // Switching needs MaySwitchAccounts(); without it every launch fails with EPERM.
  void SetTaskAccount(std::optional<TaskAccount> account) { account_ = std::move(account); }

 private:
  static void AwaitChildEnds(const std::shared_ptr<ChildWatch>& watch);

  RunOutputSettings output_;
  std::optional<TaskAccount> account_;
  // Null without an event loop.
  std::shared_ptr<ChildWatch> watch_;
};

// The program and its arguments for a request: the command file (after /bin/sh for ".BAT" and
// ".CMD" files) and its parameters, split as a shell splits words without expanding them
// (shell_words.h). Texts that cannot be split are refused when a task is submitted; one stored
// before that is split leniently (an open quote runs to the end).
std::vector<std::string> CommandArguments(const LaunchRequest& request);

// Why the process of `request` could not be started (`error`, from Launch), for the task's user:
// the command file is missing, not a file or not executable, the start folder is missing or
// could not be entered, or else the system's reason. Looks at the files as this process sees
// them.
std::string LaunchFailureText(const LaunchRequest& request, const std::error_code& error);

// The environment this process was given.
std::vector<std::string> InheritedEnvironment();

// The search path a task is given.
inline constexpr std::string_view kTaskSearchPath = "/usr/local/bin:/usr/bin:/bin";

// The variables of a request's process: PATH (kTaskSearchPath), HOME (the home folder of the
// process's user) and LANG (C.UTF-8), then the request's own, replacing those of the same name.
// Nothing of the starter's environment.
std::vector<std::pair<std::string, std::string>> TaskEnvironment(const LaunchRequest& request);
// The same as "NAME=value" texts.
std::vector<std::string> LaunchEnvironment(const LaunchRequest& request);
// `environment` ("NAME=value" texts) with `variables` added, replacing those of the same names.
std::vector<std::string> WithVariables(
    std::vector<std::string> environment,
    const std::vector<std::pair<std::string, std::string>>& variables);

// A program run to its end with its output captured, as RunCaptured returns it.
struct CapturedRun {
  bool started = false;  // false: `error` says why the program could not be started
  std::error_code error;
  int exitCode = -1;  // -1 when the program was killed or ended by a signal
  bool timedOut = false;
  std::string output;  // standard output and error together, in the order written
};

// Runs the program `arguments[0]` (a full path; never given to a shell) with the rest as its
// arguments and exactly `environment` ("NAME=value") as its environment, in a process group of
// its own, with standard input /dev/null and no other descriptor of the caller's. Blocks until it
// has ended. Output beyond `maxOutput` bytes is dropped; a program still running after `timeLimit`
// is killed with its group.
CapturedRun RunCaptured(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment,
                        std::chrono::milliseconds timeLimit, std::size_t maxOutput);

// Waits (without blocking) for launched processes whose objects were released while they
// still ran, so none stays a zombie. Called by every launch; callers may call it at any time.
void ReapReleasedProcesses();

}  // namespace selvane
