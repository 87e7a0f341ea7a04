#pragma once
// Starting a task's command file as a process of its own. TLauncher is what the scan uses;
// TPosixLauncher starts the file with posix_spawn in a new process group, with the start folder
// as working directory, the parameters as separate arguments (never given to a shell) and
// extra environment variables added to the inherited environment of the child only. Tests use
// a fake launcher. A launcher is used from one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/run_output.h"

namespace selvane {

struct LaunchRequest {
  std::string file;         // the command file, a full path
  std::string parameters;   // split into arguments by double-quote rules
  std::string startFolder;  // the working directory of the process
  // Added to (or replacing the same names in) the inherited environment of the process.
  std::vector<std::pair<std::string, std::string>> environment;
  // The run's output file; empty leaves standard output and error the daemon's own.
  std::string outputFile{};
};

class TLauncher {
 public:
  TLauncher() = default;
  TLauncher(const TLauncher&) = delete;
  TLauncher& operator=(const TLauncher&) = delete;
  virtual ~TLauncher() = default;

  // Starts the process without waiting for it. nullptr with a non-zero system error code when
  // it cannot be started.
  virtual std::unique_ptr<TProcess> Launch(const LaunchRequest& request, int32_t& error) = 0;
};

// ".EXE" and ".COM" files (any case) are executed directly; ".BAT" and ".CMD" are run by
// /bin/sh; any other file is executed directly. Standard input is /dev/null; standard output
// and error go, through a pipe, to the request's output file (within the settings' limit, older
// runs of the task beyond the kept count removed), else they are the daemon's own.
class TPosixLauncher final : public TLauncher {
 public:
  explicit TPosixLauncher(RunOutputSettings output = {}) : output_(output) {}
  std::unique_ptr<TProcess> Launch(const LaunchRequest& request, int32_t& error) override;

 private:
  RunOutputSettings output_;
};

// Splits a parameter text into arguments: blanks and tabs separate them outside double
// quotes; a double quote starts or ends a quoted stretch; "" inside a quoted stretch and \"
// anywhere stand for one double quote.
std::vector<std::string> SplitParameters(std::string_view parameters);

// Waits (without blocking) for launched processes whose objects were released while they
// still ran, so none stays a zombie. Called by every launch; callers may call it at any time.
void ReapReleasedProcesses();

}  // namespace selvane
