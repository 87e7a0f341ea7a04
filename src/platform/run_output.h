#pragma once
// Where each run's output is kept and how it is written. Every run of a task gets a file of its
// own, "Output/Q<queue>/T<task>-R<run>.log" in the data folder, private to the daemon's user.
// While the run writes, the file's owner may still write it; the line that ends it (the exit
// status or signal and the end time) is written last and the file is then made read-only, which
// is how readers tell a finished run from one still writing. The writer keeps the first half of
// the size limit and the most recent output, with a line in between saying how much was dropped.
// Another engine writing a run of the same task appends to the same file by the same rules.
// Touches the file system only; the writer runs a thread of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// The runs of a task whose output files exist, ascending.
std::vector<int32_t> KeptRuns(const std::string& dataFolder, int32_t queueId, int32_t taskId);
// The path for the task's next run: one past the highest kept run.
std::string NextRunOutputPath(const std::string& dataFolder, int32_t queueId, int32_t taskId);
// Removes all but the last `keep` runs of the task that `path` (a run's file) belongs to.
void PruneRunOutput(const std::string& path, int32_t keep);
// Removes every run file whose (queue, task) is not in `existing`. Failures are ignored: a file
// that cannot go now goes at a later sweep.
void RemoveOutputExcept(const std::string& dataFolder,
                        const std::set<std::pair<int32_t, int32_t>>& existing);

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
void CloseAbandonedOutput(const std::string& dataFolder,
                          const std::set<std::string>& followed = {});

// Ends a run's output written by another engine: appends `endLine` and makes the file
// read-only. Failures are ignored.
void FinishRunOutput(const std::string& path, std::string_view endLine);
// Brings a run's output written by another engine within `limit` the way the relay keeps it:
// the first half of the limit, the mark of what was dropped, then the newest output. A file
// within the limit is left as it is; failures are ignored.
void LimitRunOutput(const std::string& path, int64_t limit);
inline constexpr std::string_view kAbandonedLine =
    "\n--- the scheduler stopped watching this run ---\n";

// Whether the run whose output is at `path` is still writing.
bool RunStillWriting(const std::string& path);

// Up to `count` bytes of the output at `path` from `offset` into `data`, and the file's size
// into `size`; both empty or 0 when the file cannot be read.
void ReadRunOutput(const std::string& path, int64_t offset, std::size_t count, std::string& data,
                   int32_t& size);

// The line that ends a run's output: "exited with status 3" or "killed by signal 9", and the
// end time in UTC.
std::string RunEndLine(int waitStatus, int64_t endTime);
// The line that ends the output of a cluster job cancelled while it waited for a node, with the
// time of the cancel in UTC.
std::string CancelledBeforeStartLine(int64_t endTime);
// The line that ends the output of a cluster job whose end the cluster no longer reports:
// `why` says what was asked, and the time is when the scheduler found the job gone.
std::string EndNotReportedLine(std::string_view why, int64_t noticed);

// Relays what a process writes to the read end of a pipe into a run's file, keeping head and
// tail within the limit. Finish gives the end line; it is written once the pipe has closed (or
// shortly after, when something the run started still holds the pipe open).
class TOutputRelay {
 public:
  // Takes ownership of `pipeFd`; `fileFd` is the opened run file, owned as well.
  static std::shared_ptr<TOutputRelay> Start(int pipeFd, int fileFd, int64_t limit);
  virtual ~TOutputRelay() = default;
  virtual void Finish(std::string endLine) = 0;
};

// Creates the folders of a run's file that are missing, private to the daemon's user; folders
// that were there keep their modes. Failures show when the file is opened.
void MakeRunOutputFolder(const std::string& path);
// Opens a run's file for writing, creating its folders as MakeRunOutputFolder does; -1 with
// errno on failure.
int OpenRunOutput(const std::string& path);

// The work of the relay on data already read, for tests: appends `data` to the file, keeping
// the first limit/2 bytes and the newest output within `limit`; `dropped` counts what went.
void AppendWithinLimit(int fileFd, std::string_view data, int64_t limit, int64_t& dropped);

}  // namespace selvane
