#pragma once
// The daemon's metrics in the Prometheus text format: counters and histograms that the daemon
// adds to as things happen (requests answered, runs started and ended, journal appends,
// checkpoints), and a snapshot of gauges taken at each scrape (tasks by queue and status,
// connections, sizes, the cluster, the process). No task texts, user names or addresses go
// into them: labels are queue numbers and fixed words. Use from the event loop's thread only.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvane {

// A histogram with fixed upper bounds (seconds), cumulative as the format wants it.
class MetricHistogram {
 public:
  explicit MetricHistogram(std::vector<double> bounds);
  // Intentionally copyable.
  void Observe(double value);
  const std::vector<double>& Bounds() const { return bounds_; }
  // Observations at or below each bound (not cumulative).
  const std::vector<uint64_t>& Counts() const { return counts_; }
  uint64_t Count() const { return count_; }
  double Sum() const { return sum_; }

 private:
  std::vector<double> bounds_;
  std::vector<uint64_t> counts_;
  uint64_t count_ = 0;
  double sum_ = 0;
};

// Builds the text of one scrape: each family once with its HELP and TYPE lines, then its
// samples. Label values are escaped as the format requires.
class MetricsText {
 public:
  using Labels = std::vector<std::pair<std::string, std::string>>;
  // Starts a family; `type` is "counter", "gauge" or "histogram".
  void Family(std::string_view name, std::string_view type, std::string_view help);
  void Sample(std::string_view name, const Labels& labels, double value);
  // A family of one sample without labels.
  void Single(std::string_view name, std::string_view type, std::string_view help, double value);
  void Histogram(std::string_view name, const Labels& labels, const MetricHistogram& histogram);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// What the daemon counts as it runs.
struct DaemonCounters {
  DaemonCounters();

  // By request kind (1 logon to 5 purge) and result word.
  std::map<std::pair<int32_t, std::string>, uint64_t> requests;
  std::array<MetricHistogram, 5> requestSeconds;
  uint64_t authenticationFailures = 0;
  uint64_t lockedOutRefusals = 0;
  uint64_t runsStarted = 0;
  // By run status word: completed, failed, aborted.
  std::map<std::string, uint64_t> runsEnded;
  MetricHistogram runSeconds;
  uint64_t journalAppends = 0;
  MetricHistogram flushSeconds;
  uint64_t checkpoints = 0;
  MetricHistogram checkpointSeconds;

  // Adds an answered request (see TRequestHandler::SetAnsweredObserver).
  void Answered(int32_t kind, int32_t status, std::string_view statusText, double seconds);
  // Adds an ended run with its run status.
  void RunEnded(int32_t runStatus, double seconds);
};

// The gauges of one scrape.
struct DaemonGauges {
  bool running = false;  // the store is loaded (not suspended)
  // (queue, status word) -> tasks.
  std::map<std::pair<int32_t, std::string>, uint64_t> tasks;
  uint64_t dueTasks = 0;
  uint64_t connections = 0;
  uint64_t storeBytes = 0;
  uint64_t journalBytes = 0;
  // Shared queue jobs: submitting (handed to sbatch, not yet registered), pending (no node
  // yet), running.
  uint64_t jobsSubmitting = 0;
  uint64_t jobsPending = 0;
  uint64_t jobsRunning = 0;
  bool clusterReachable = true;
  // The process: resident and virtual memory, open and allowed descriptors, start time.
  uint64_t residentBytes = 0;
  uint64_t virtualBytes = 0;
  uint64_t openDescriptors = 0;
  uint64_t maxDescriptors = 0;
  double startTimeSeconds = 0;
};

// Reads the process's memory, descriptors and start time from /proc into `gauges`; what
// cannot be read stays zero.
void ReadProcessGauges(DaemonGauges& gauges);

// The whole scrape.
std::string RenderMetrics(const DaemonCounters& counters, const DaemonGauges& gauges);

}  // namespace selvane
