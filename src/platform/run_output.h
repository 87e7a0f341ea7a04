#pragma once
// Where each run's output is kept and how it is written. Every run of a task gets a file of its
// own, "Output/Q<queue>/T<task>-R<run>.log" in the data folder, private to the daemon's user.
// While the run writes, the file's owner may still write it; the line that ends it (the exit
// status or signal and the end time) is written last and the file is then made read-only, which
// is how readers tell a finished run from one still writing. The writer keeps the first half of
// the size limit and the most recent output, with a line in between saying how much was dropped;
// past the limit the newest output is kept in tail files beside the run's file (see
// TRunOutputWriter) and ReadRunOutput shows the pieces as one. Another engine writing a run of
// the same task appends to the same file and is brought within the limit at its end.
// The runs kept per task are known from an index of this process: the Output folder is listed
// once and the functions here that make and remove run files keep the index current.
// Touches the file system only; the relay runs a thread of its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace selvane {

inline constexpr std::string_view kOutputFolderName = "Output";
inline constexpr int64_t kDefaultOutputLimit = 4 * 1024 * 1024;
inline constexpr int32_t kDefaultOutputRunsKept = 5;
// The smallest limit that keeps a useful head and tail.
inline constexpr int64_t kMinOutputLimit = 4096;

struct RunOutputSettings {
  int64_t limit = kDefaultOutputLimit;        // bytes kept per run
  int32_t runsKept = kDefaultOutputRunsKept;  // runs of one task whose output is kept
};

// "<dataFolder>/Output/Q001".
std::string QueueOutputFolder(const std::string& dataFolder, int32_t queueId);
// "<dataFolder>/Output/Q001/T00000042-R0007.log".
std::string RunOutputPath(const std::string& dataFolder, int32_t queueId, int32_t taskId,
                          int32_t run);
// The runs of a task whose output files exist, ascending, from the index.
std::vector<int32_t> KeptRuns(const std::string& dataFolder, int32_t queueId, int32_t taskId);
// The path for the task's next run: one past the highest kept run.
std::string NextRunOutputPath(const std::string& dataFolder, int32_t queueId, int32_t taskId);
// Lists the data folder's Output folder again and indexes what it holds: at activation, when
// files may have come or gone while no daemon ran. A missing Output folder holds no runs; one
// that cannot be listed is the error (and indexed as holding none).
[[nodiscard]] std::error_code IndexRunOutput(const std::string& dataFolder);
// Removes all but the last `keep` runs of the task that `path` (a run's file) belongs to. The
// error is the first file that could not go; the others go all the same.
[[nodiscard]] std::error_code PruneRunOutput(const std::string& path, int32_t keep);
// Removes one run's files (a run that never started); files already missing are no failure.
[[nodiscard]] std::error_code RemoveRunOutput(const std::string& path);
// Removes the runs of every indexed task for which `exists` answers false; the cost follows
// the tasks with kept output. The error is the first file that could not go: it stays,
// unindexed until the next activation, and the others go all the same.
[[nodiscard]] std::error_code RemoveOutputExcept(
    const std::string& dataFolder,
    const std::function<bool(int32_t queueId, int32_t taskId)>& exists);

// What a run file's path says: its queue, task and run; all 0 for a path of another form.
struct RunOutputName {
  int32_t queueId = 0;
  int32_t taskId = 0;
  int32_t run = 0;
};
RunOutputName ParseRunOutputPath(const std::string& path);

// The run files that are still written (see RunStillWriting), as full paths.
std::vector<std::string> UnfinishedRunOutput(const std::string& dataFolder);

// At activation no run of this daemon writes yet: files still writable belong to runs an
// earlier daemon stopped watching. Each gets kAbandonedLine and becomes read-only, but for the
// `followed` files (full paths), whose runs (cluster jobs) this daemon takes up again.
// The error is the first file that could not be closed; the others are closed all the same.
[[nodiscard]] std::error_code CloseAbandonedOutput(const std::string& dataFolder,
                                                   const std::set<std::string>& followed = {});

// Ends a run's output written by another engine: appends `endLine` and makes the file
// read-only (also when the line cannot be written). The error is the first step's that failed.
[[nodiscard]] std::error_code FinishRunOutput(const std::string& path, std::string_view endLine);
// Brings a run's output written by another engine within `limit` the way the relay keeps it:
// the first half of the limit, the mark of what was dropped, then the newest output. A file
// within the limit is left as it is, and so is one that cannot be read whole (the error is then
// std::errc::io_error).
[[nodiscard]] std::error_code LimitRunOutput(const std::string& path, int64_t limit);
inline constexpr std::string_view kAbandonedLine =
    "\n--- the scheduler stopped watching this run ---\n";

// Whether the run whose output is at `path` is still writing.
bool RunStillWriting(const std::string& path);

// Up to `count` bytes of the output at `path` from `offset` into `data`, and the output's size
// into `size`; false, both empty or 0, with the system's error when the file cannot be opened.
// Output kept in pieces reads as the one file it stands for.
bool ReadRunOutput(const std::string& path, int64_t offset, std::size_t count, std::string& data,
                   int32_t& size, std::error_code& error);

// The line that ends a run's output: "exited with status 3" or "killed by signal 9", and the
// end time in UTC.
std::string RunEndLine(int waitStatus, int64_t endTime);
// The line that ends the output of a run stopped at its time limit of `limitSeconds`: "killed
// after its time limit of 1h30m", and the end time in UTC.
std::string TimeLimitLine(int32_t limitSeconds, int64_t endTime);
// The line that ends the output of a cluster job cancelled while it waited for a node, with the
// time of the cancel in UTC.
std::string CancelledBeforeStartLine(int64_t endTime);
// The line that ends the output of a cluster job whose end the cluster no longer reports:
// `why` says what was asked, and the time is when the scheduler found the job gone.
std::string EndNotReportedLine(std::string_view why, int64_t noticed);
// The line of a run whose start was stored but which was never launched (the scheduler stopped
// between the two), with the time the scheduler found it so in UTC.
std::string NotLaunchedLine(int64_t noticed);

// The line that ends the output of a run whose process could not be started: `why` (what was
// wrong, for the task's user to put right), and the time it was tried in UTC.
std::string NotStartedLine(std::string_view why, int64_t tried);

// Gives a run that was never launched its output file at `path`: `endLine` alone, read-only
// and listed among the kept runs. std::errc::file_exists, and nothing changed, when the run's
// file is there already (the run was launched).
[[nodiscard]] std::error_code WriteNotLaunchedOutput(const std::string& path,
                                                     std::string_view endLine);

// Relays what a process writes to the read end of a pipe into a run's file, keeping head and
// tail within the limit. Finish gives the end line; it is written once the pipe has closed (or
// shortly after, when something the run started still holds the pipe open).
class TOutputRelay {
 public:
  // Takes ownership of `pipeFd`; `fileFd` is the opened run file at `path`, owned as well.
  static std::shared_ptr<TOutputRelay> Start(int pipeFd, int fileFd, std::string path,
                                             int64_t limit);
  virtual ~TOutputRelay() = default;
  virtual void Finish(std::string endLine) = 0;
};

// Creates the folders of a run's file that are missing, private to the daemon's user; folders
// that were there keep their modes. The error is the first step's that failed.
[[nodiscard]] std::error_code MakeRunOutputFolder(const std::string& path);
// Opens a run's file for writing, creating its folders as MakeRunOutputFolder does (a folder
// that cannot be made shows as the open's failure); a closed TFile with the system's error on
// failure.
TFile OpenRunOutput(const std::string& path, std::error_code& error);

// Writes a run's output within its limit: all of it while it fits. Past the limit the run's
// file keeps the first half of the limit (the head); the newest output goes to two tail files of
// half the limit each, "<run file>.a" and "<run file>.b", filled in turn, and "<run file>.n"
// holds how often the writer turned to the other one and the run's limit; the end line goes to
// "<run file>.e", read after the newest output as it would follow it in one file. Each write costs
// its own bytes (and once the move of what followed the head). Every step leaves the files in a
// state that reads as the output written so far, so a daemon stopped at any instant leaves the
// kept tail exact. One thread at a time.
class TRunOutputWriter {
 public:
  // `fileFd` (not owned) is the run's file at `path`, empty or holding the output so far.
  TRunOutputWriter(int fileFd, std::string path, int64_t limit);
  TRunOutputWriter(const TRunOutputWriter&) = delete;
  TRunOutputWriter& operator=(const TRunOutputWriter&) = delete;

  // Takes up output kept in pieces by an earlier writer, by its own limit; false with the
  // cause in `error` when its tail files cannot be opened or its state read.
  bool Resume(std::error_code& error);
  // A write that fails loses that output and reports the first failure; the writer goes on
  // with what follows.
  [[nodiscard]] std::error_code Append(std::string_view data);
  // The end line follows everything kept, beyond the limit as in one file.
  [[nodiscard]] std::error_code AppendEnd(std::string_view endLine);

 private:
  std::error_code Split(int64_t head);
  std::error_code AppendTail(std::string_view data);
  std::error_code Turn();
  std::error_code WriteState();

  int file_fd_;
  std::string path_;
  int64_t limit_;
  int64_t size_ = 0;
  bool split_ = false;
  int64_t turns_ = 0;
  TFile current_;
  int64_t current_size_ = 0;
};

}  // namespace selvane
