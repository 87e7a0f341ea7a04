/*
 * Turns the daemon's counters and a fresh set of gauges into one Prometheus text scrape.
 * MetricHistogram keeps per-bound counts that MetricsText::Histogram makes cumulative when
 * written; MetricsText appends HELP and TYPE lines and samples to a single string. DaemonCounters
 * gathers request and run results as they happen, ReadProcessGauges fills the process figures from
 * /proc, and RenderMetrics writes every family in a fixed order from both.
 */
#include "service/metrics.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "items/catalogue.h"
#include "server/request_handling.h"

namespace selvane {
namespace {

// Bounds in seconds, each list ascending, because Observe files a value under the first bound at
// or above it; requests span 1 ms to 10 s, runs 1 s to a day.
const std::vector<double> kRequestBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                            0.25,  0.5,    1,     2.5,  5,     10};
const std::vector<double> kRunBounds = {1, 5, 15, 60, 300, 900, 3600, 14400, 86400};
const std::vector<double> kFlushBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                          0.05,   0.1,   0.25,   0.5,   1};
const std::vector<double> kCheckpointBounds = {0.01, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

// Indexed by request kind minus one, so kind 1 is "logon" and kind 5 is "purge"; the order must
// match requestSeconds.
constexpr std::array<std::string_view, 5> kKindWords = {"logon", "synch", "update", "add_new",
                                                        "purge"};

// to_chars gives the shortest text that reads back to the same double, independent of locale:
// 0.0025 becomes "0.0025" and 1.0 becomes "1"; infinities and NaN are spelled as the format
// requires.
std::string Number(double value) {
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (std::isnan(value)) return "NaN";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A label value as the format wants it: backslash, double quote and line feed escaped.
std::string LabelValue(std::string_view value) {
  std::string text;
  for (const char c : value) {
    if (c == '\\' || c == '"') {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
  }
  return text;
}

// For {{"queue","3"},{"status","Ready"}} this gives {queue="3",status="Ready"}; with no labels it
// gives nothing, so the sample reads name, space, value.
std::string LabelText(const MetricsText::Labels& labels) {
  if (labels.empty()) return {};
  std::string text = "{";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) text += ',';
    text += labels[i].first + "=\"" + LabelValue(labels[i].second) + "\"";
  }
  return text + "}";
}

// The result word of an answered request.
std::string ResultWord(int32_t status, std::string_view statusText) {
  // Any status not listed, and any unknown number, counts as "failed"; a failed validation is
  // split into "locked_out" only when its text equals kLockedOutText exactly.
  switch (status) {
    case request_status::kSuccess:
      return "success";
    case request_status::kSuspended:
      return "suspended";
    case request_status::kLogonFailed:
    case request_status::kUnknownUser:
      return "logon_refused";
    case request_status::kValidationFailed:
      return statusText == kLockedOutText ? "locked_out" : "logon_refused";
    case request_status::kAddressRefused:
      return "address_refused";
    case request_status::kBatchFailed:
    case request_status::kLocalLogin:
      return "batch_refused";
    default:
      return "failed";
  }
}

}  // namespace

// One count per bound; a value above the last bound lands in no bound's count and shows only in
// Count, Sum and the +Inf bucket.
MetricHistogram::MetricHistogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(bounds_.size(), 0) {}

// With bounds {1, 5, 15}, a value of 3 raises counts_[1] and a value of 20 raises none, while
// count_ and sum_ grow either way.
void MetricHistogram::Observe(double value) {
  for (std::size_t i = 0; i < bounds_.size(); ++i) {
    if (value <= bounds_[i]) {
      ++counts_[i];
      break;
    }
  }
  ++count_;
  sum_ += value;
}

// Must be called once per name before that name's samples; the help text goes out unescaped, so it
// must not hold a line feed.
void MetricsText::Family(std::string_view name, std::string_view type, std::string_view help) {
  text_ += "# HELP " + std::string(name) + " " + std::string(help) + "\n";
  text_ += "# TYPE " + std::string(name) + " " + std::string(type) + "\n";
}

void MetricsText::Single(std::string_view name, std::string_view type, std::string_view help,
                         double value) {
  Family(name, type, help);
  Sample(name, {}, value);
}

void MetricsText::Sample(std::string_view name, const Labels& labels, double value) {
  text_ += std::string(name) + LabelText(labels) + " " + Number(value) + "\n";
}

// The running total turns per-bound counts into the cumulative buckets of the format: counts {2,
// 0, 1} over bounds {1, 5, 15} with one more above gives le=1 → 2, le=5 → 2, le=15 → 3 and +Inf →
// 4.
void MetricsText::Histogram(std::string_view name, const Labels& labels,
                            const MetricHistogram& histogram) {
  uint64_t cumulative = 0;
  const std::string bucket = std::string(name) + "_bucket";
  for (std::size_t i = 0; i < histogram.Bounds().size(); ++i) {
    cumulative += histogram.Counts()[i];
    // The caller's labels are copied for each bucket so the "le" label is added last without
    // changing them.
    Labels withBound = labels;
    withBound.emplace_back("le", Number(histogram.Bounds()[i]));
    Sample(bucket, withBound, static_cast<double>(cumulative));
  }
  Labels infinite = labels;
  infinite.emplace_back("le", "+Inf");
  Sample(bucket, infinite, static_cast<double>(histogram.Count()));
  Sample(std::string(name) + "_sum", labels, histogram.Sum());
  Sample(std::string(name) + "_count", labels, static_cast<double>(histogram.Count()));
}

// One request histogram per kind, all with the same bounds, in the order of kKindWords.
DaemonCounters::DaemonCounters()
    : requestSeconds{MetricHistogram(kRequestBounds), MetricHistogram(kRequestBounds),
                     MetricHistogram(kRequestBounds), MetricHistogram(kRequestBounds),
                     MetricHistogram(kRequestBounds)},
      runSeconds(kRunBounds),
      flushSeconds(kFlushBounds),
      checkpointSeconds(kCheckpointBounds) {}

void DaemonCounters::Answered(int32_t kind, int32_t status, std::string_view statusText,
                              double seconds) {
  // Kinds outside 1 to 5 are dropped before anything is stored, which keeps every key of
  // `requests` a valid index into kKindWords when RenderMetrics writes it.
  if (kind < 1 || kind > static_cast<int32_t>(kKindWords.size())) return;
  const std::string result = ResultWord(status, statusText);
  ++requests[{kind, result}];
  requestSeconds[static_cast<std::size_t>(kind - 1)].Observe(seconds);
  // A lockout is counted apart and never as an authentication failure.
  if (result == "logon_refused" || result == "address_refused") ++authenticationFailures;
  if (result == "locked_out") ++lockedOutRefusals;
}

void DaemonCounters::RunEnded(int32_t runStatus, double seconds) {
  // Every run status other than completed and aborted is counted as "failed".
  const std::string result = runStatus == run_status::kCompleted ? "completed"
                             : runStatus == run_status::kAborted ? "aborted"
                                                                 : "failed";
  ++runsEnded[result];
  runSeconds.Observe(seconds);
}

void ReadProcessGauges(DaemonGauges& gauges) {
  const long page = ::sysconf(_SC_PAGESIZE);
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0;
  uint64_t resident = 0;
  // statm's first two fields are total and resident size in pages; both stay zero when the file
  // cannot be read.
  if (statm >> size >> resident && page > 0) {
    gauges.virtualBytes = size * static_cast<uint64_t>(page);
    gauges.residentBytes = resident * static_cast<uint64_t>(page);
  }
  std::error_code ec;
  uint64_t open = 0;
  // The count stops at the first error, keeping what was counted so far, and includes the
  // descriptors open in this function at that moment (the statm stream and the directory being
  // listed).
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++open;
  }
  gauges.openDescriptors = open;
  std::ifstream limits("/proc/self/limits");
  std::string line;
  while (std::getline(limits, line)) {
    // The line reads like "Max open files  1024  4096  files"; after the label, the first number
    // is the soft limit, and a word such as "unlimited" fails the read and leaves the gauge
    // unchanged.
    if (!line.starts_with("Max open files")) continue;
    std::istringstream fields(line.substr(std::string_view("Max open files").size()));
    uint64_t soft = 0;
    if (fields >> soft) gauges.maxDescriptors = soft;
  }
  // The process's start: field 22 of stat, in clock ticks after boot.
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The last ')' is searched for because the command name inside the parentheses may itself hold
  // spaces or ')'; close + 2 skips ") " to reach field 3.
  const std::size_t close = text.rfind(')');
  std::ifstream uptime("/proc/uptime");
  double up = 0;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (close != std::string::npos && uptime >> up && ticks > 0) {
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // After the name: state is field 3, start time field 22.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
      if (i == 22) {
        // Read without exceptions: a scrape never takes the daemon down.
        const double started = std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks);
        // Now minus uptime is the boot time, and adding the start offset gives the start: with
        // 10,000 s of uptime and a start 9,000 s after boot, this is 1,000 s before now.
        gauges.startTimeSeconds = static_cast<double>(::time(nullptr)) - up + started;
      }
    }
  }
}

std::string RenderMetrics(const DaemonCounters& counters, const DaemonGauges& gauges) {
  MetricsText out;
  // Counters are written as doubles, which stay exact up to 2^53.
  const auto value = [](uint64_t number) { return static_cast<double>(number); };

  out.Single("selvane_scheduler_running", "gauge",
             "Whether the store is loaded and requests are served (0 while suspended).",
             gauges.running ? 1 : 0);

  out.Family("selvane_tasks", "gauge", "Tasks stored, by queue and status.");
  // With no tasks stored, the family still appears with its HELP and TYPE lines and no samples.
  for (const auto& [key, count] : gauges.tasks) {
    out.Sample("selvane_tasks", {{"queue", std::to_string(key.first)}, {"status", key.second}},
               value(count));
  }
  out.Single("selvane_due_tasks", "gauge",
             "Ready tasks of Ready queues whose trigger time has come, not yet started.",
             value(gauges.dueTasks));

  out.Single("selvane_runs_started_total", "counter", "Task runs started.",
             value(counters.runsStarted));
  out.Family("selvane_runs_ended_total", "counter", "Task runs ended, by result.");
  // All three results are written, zeros included, so each series exists from the first scrape on.
  for (const char* result : {"completed", "failed", "aborted"}) {
    const auto found = counters.runsEnded.find(result);
    out.Sample("selvane_runs_ended_total", {{"result", result}},
               value(found != counters.runsEnded.end() ? found->second : 0));
  }
  out.Family("selvane_run_duration_seconds", "histogram", "How long the task runs that ended ran.");
  out.Histogram("selvane_run_duration_seconds", {}, counters.runSeconds);

  out.Family("selvane_requests_total", "counter", "Remote requests answered, by kind and result.");
  // Only kind and result pairs already seen are written; key.first is 1 to 5 because Answered
  // stores nothing else.
  for (const auto& [key, count] : counters.requests) {
    out.Sample("selvane_requests_total",
               {{"kind", std::string(kKindWords[static_cast<std::size_t>(key.first - 1)])},
                {"result", key.second}},
               value(count));
  }
  out.Family("selvane_request_duration_seconds", "histogram",
             "Time from taking a request up to its answer, a change's save included, by kind.");
  // Every kind gets its histogram, even before any request of that kind was answered.
  for (std::size_t i = 0; i < kKindWords.size(); ++i) {
    out.Histogram("selvane_request_duration_seconds", {{"kind", std::string(kKindWords[i])}},
                  counters.requestSeconds[i]);
  }
  out.Single("selvane_authentication_failures_total", "counter",
             "Requests refused for their user name, password or address.",
             value(counters.authenticationFailures));
  out.Single("selvane_locked_out_refusals_total", "counter",
             "Requests refused because their account was locked out at their address.",
             value(counters.lockedOutRefusals));
  out.Single("selvane_connections_open", "gauge", "Management connections open.",
             value(gauges.connections));

  out.Single("selvane_journal_appends_total", "counter", "Journal records made durable.",
             value(counters.journalAppends));
  out.Family("selvane_journal_flush_duration_seconds", "histogram",
             "Time to append and flush one journal record.");
  out.Histogram("selvane_journal_flush_duration_seconds", {}, counters.flushSeconds);
  out.Single("selvane_checkpoints_total", "counter", "Checkpoints written (journal folded in).",
             value(counters.checkpoints));
  out.Family("selvane_checkpoint_duration_seconds", "histogram", "Time to write one checkpoint.");
  out.Histogram("selvane_checkpoint_duration_seconds", {}, counters.checkpointSeconds);
  out.Single("selvane_store_size_bytes", "gauge", "Size of the store file.",
             value(gauges.storeBytes));
  out.Single("selvane_journal_size_bytes", "gauge", "Size of the store's journal.",
             value(gauges.journalBytes));

  out.Family("selvane_cluster_jobs", "gauge", "Jobs of Shared queues in the cluster, by state.");
  out.Sample("selvane_cluster_jobs", {{"state", "submitting"}}, value(gauges.jobsSubmitting));
  out.Sample("selvane_cluster_jobs", {{"state", "pending"}}, value(gauges.jobsPending));
  out.Sample("selvane_cluster_jobs", {{"state", "running"}}, value(gauges.jobsRunning));
  out.Single("selvane_cluster_reachable", "gauge",
             "Whether the cluster of the Shared queues answers (1) or is out of reach (0).",
             gauges.clusterReachable ? 1 : 0);

  out.Single("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
             value(gauges.residentBytes));
  out.Single("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.",
             value(gauges.virtualBytes));
  out.Single("process_open_fds", "gauge", "Number of open file descriptors.",
             value(gauges.openDescriptors));
  out.Single("process_max_fds", "gauge", "Maximum number of open file descriptors.",
             value(gauges.maxDescriptors));
  out.Single("process_start_time_seconds", "gauge",
             "Start time of the process since unix epoch in seconds.", gauges.startTimeSeconds);
  return out.Text();
}

}  // namespace selvane
