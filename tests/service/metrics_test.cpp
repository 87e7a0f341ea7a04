/*
 * Tests the metrics output and its related settings. DaemonCounters collects events through
 * Answered and RunEnded, DaemonGauges holds a snapshot of current state, and RenderMetrics turns
 * both into Prometheus text exposition format. Each rendered text is checked twice: for form by
 * CheckPromText and for individual values by PromValue. Further tests cover label escaping,
 * confirm that CheckPromText rejects malformed texts, and check parsing of the listen address and
 * the rule that TLS files come in pairs.
 */
#include "service/metrics.h"

#include <gtest/gtest.h>

#include "items/catalogue.h"
#include "server/request_handling.h"
#include "service/operations_settings.h"
#include "support/prometheus_text.h"

namespace selvane {
namespace {

using testing::CheckPromText;
using testing::PromValue;

// Joins the problems one per line, so an empty string means a clean text and a failure prints
// every problem at once.
std::string Problems(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += problem + "\n";
  return text;
}

// Requests by kind and result, the logon refusals among them, runs by result and their
// durations, and the gauges of a scrape come out as counted, in a well-formed text.
TEST(MetricsTest, ScrapeCountsWhatHappenedInAWellFormedText) {
  DaemonCounters counters;
  // The first argument is the request kind, and the cases below show 1 rendered as logon, 2 as
  // synch and 4 as add_new. kLogonFailed counts both as logon_refused and as an authentication
  // failure. kValidationFailed with kLockedOutText counts as locked_out and as a locked-out
  // refusal.
  counters.Answered(1, request_status::kSuccess, "Successful Login", 0.003);
  counters.Answered(1, request_status::kLogonFailed, "Logon Failed", 0.002);
  counters.Answered(1, request_status::kValidationFailed, kLockedOutText, 0.001);
  counters.Answered(2, request_status::kSynchFailed, "Synch Reply Too Large", 0.2);
  counters.Answered(4, request_status::kSuspended, "Scheduler Is Suspended", 0.0001);
  // Run durations are 3, 100 and 0.5 seconds. Their sum is 103.5, the le="5" bucket holds 3 and
  // 0.5 for a count of 2, and the +Inf bucket holds all 3.
  counters.RunEnded(run_status::kCompleted, 3);
  counters.RunEnded(run_status::kFailed, 100);
  counters.RunEnded(run_status::kAborted, 0.5);
  // runsStarted is a plain counter raised directly, separate from the runs counted by RunEnded.
  ++counters.runsStarted;
  DaemonGauges gauges;
  gauges.running = true;
  gauges.tasks[{1, "ready"}] = 2;
  gauges.tasks[{12, "completed"}] = 1;
  gauges.dueTasks = 2;
  gauges.jobsPending = 4;
  gauges.clusterReachable = false;
  ReadProcessGauges(gauges);

  const std::string text = RenderMetrics(counters, gauges);
  EXPECT_EQ(Problems(CheckPromText(text)), "") << text;
  struct Case {
    const char* name;
    std::map<std::string, std::string> labels;
    double value;
  };
  const Case cases[] = {
      {"selvane_requests_total", {{"kind", "logon"}, {"result", "success"}}, 1},
      {"selvane_requests_total", {{"kind", "logon"}, {"result", "logon_refused"}}, 1},
      {"selvane_requests_total", {{"kind", "logon"}, {"result", "locked_out"}}, 1},
      {"selvane_requests_total", {{"kind", "synch"}, {"result", "failed"}}, 1},
      {"selvane_requests_total", {{"kind", "add_new"}, {"result", "suspended"}}, 1},
      {"selvane_authentication_failures_total", {}, 1},
      {"selvane_locked_out_refusals_total", {}, 1},
      {"selvane_request_duration_seconds_count", {{"kind", "logon"}}, 3},
      {"selvane_request_duration_seconds_bucket", {{"kind", "logon"}, {"le", "0.0025"}}, 2},
      {"selvane_runs_started_total", {}, 1},
      {"selvane_runs_ended_total", {{"result", "completed"}}, 1},
      {"selvane_runs_ended_total", {{"result", "failed"}}, 1},
      {"selvane_runs_ended_total", {{"result", "aborted"}}, 1},
      {"selvane_run_duration_seconds_bucket", {{"le", "5"}}, 2},
      {"selvane_run_duration_seconds_bucket", {{"le", "+Inf"}}, 3},
      {"selvane_run_duration_seconds_sum", {}, 103.5},
      {"selvane_tasks", {{"queue", "1"}, {"status", "ready"}}, 2},
      {"selvane_tasks", {{"queue", "12"}, {"status", "completed"}}, 1},
      {"selvane_due_tasks", {}, 2},
      {"selvane_cluster_jobs", {{"state", "pending"}}, 4},
      {"selvane_cluster_reachable", {}, 0},
      {"selvane_scheduler_running", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PromValue(text, c.name, c.labels), c.value);
  }
  EXPECT_GT(PromValue(text, "process_resident_memory_bytes").value_or(0), 0);
  EXPECT_GT(PromValue(text, "process_open_fds").value_or(0), 0);
  // Start time is in Unix seconds, so this catches a value taken from uptime or left at zero.
  EXPECT_GT(PromValue(text, "process_start_time_seconds").value_or(0), 1.6e9);
}

TEST(MetricsTest, LabelValuesAreEscaped) {
  MetricsText out;
  out.Family("selvane_x", "gauge", "A test.");
  // Quote, backslash and line feed are the three characters the exposition format requires to be
  // escaped in label values. Reading the value back through PromValue shows the escaping reverses
  // exactly.
  const std::string odd = "a\"b\\c\nd";
  out.Sample("selvane_x", {{"what", odd}}, 1);
  EXPECT_EQ(Problems(CheckPromText(out.Text())), "") << out.Text();
  EXPECT_EQ(PromValue(out.Text(), "selvane_x", {{"what", odd}}), 1);
}

// The format check itself finds the faults a scraper would refuse.
TEST(MetricsTest, TheFormatCheckFindsMalformedTexts) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Each text breaks exactly one rule, so a checker that missed any single rule would fail its
  // row.
  const Case cases[] = {
      {"counter without _total", "# TYPE a_count counter\na_count 1\n"},
      {"sample before its type", "a 1\n# TYPE a gauge\n"},
      {"series twice", "# TYPE a gauge\na{x=\"1\"} 1\na{x=\"1\"} 2\n"},
      {"families interleaved", "# TYPE a gauge\n# TYPE b gauge\na 1\nb 1\na{x=\"2\"} 1\n"},
      {"buckets not cumulative",
       "# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"+Inf\"} 1\nh_sum 1\nh_count 1\n"},
      {"no +Inf bucket", "# TYPE h histogram\nh_bucket{le=\"1\"} 1\nh_sum 1\nh_count 1\n"},
      {"+Inf differs from count",
       "# TYPE h histogram\nh_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 1\n"},
      {"unescaped quote", "# TYPE a gauge\na{x=\"a\"b\"} 1\n"},
      {"bad value", "# TYPE a gauge\na one\n"},
      {"bad name", "# TYPE a gauge\n1a 1\n"},
      {"no final line feed", "# TYPE a gauge\na 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(CheckPromText(c.text).empty()) << c.text;
  }
}

TEST(MetricsTest, MetricsListenTakesAnAddressAndPortOrOff) {
  struct Case {
    const char* text;
    bool ok;
    std::optional<std::string> address;
    uint16_t port;
  };
  // Accepted forms are an IPv4 address with a port, an IPv6 address in brackets with a port, and
  // "off" or empty for no endpoint. An unbracketed IPv6 address is refused because its colons
  // cannot be told from the port separator. Host names, ports above 65535, negative ports and a
  // missing port are also refused.
  const Case cases[] = {
      {"127.0.0.1:9742", true, "127.0.0.1", 9742},
      {"[::1]:9742", true, "::1", 9742},
      {"0.0.0.0:0", true, "0.0.0.0", 0},
      {"off", true, std::nullopt, 0},
      {"", true, std::nullopt, 0},
      {"::1:9742", false, std::nullopt, 0},
      {"localhost:9742", false, std::nullopt, 0},
      {"127.0.0.1:65536", false, std::nullopt, 0},
      {"127.0.0.1:", false, std::nullopt, 0},
      {"127.0.0.1", false, std::nullopt, 0},
      {"127.0.0.1:-1", false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The endpoint starts filled in, so "off" and empty must actively reset it to nullopt rather
    // than leave it untouched.
    std::optional<MetricsEndpoint> endpoint = MetricsEndpoint{"x", 1};
    ASSERT_EQ(ParseMetricsListen(c.text, endpoint), c.ok);
    if (!c.ok) continue;
    ASSERT_EQ(endpoint.has_value(), c.address.has_value());
    if (!endpoint) continue;
    EXPECT_EQ(endpoint->address, *c.address);
    EXPECT_EQ(endpoint->port, c.port);
  }
}

TEST(MetricsTest, TlsSettingsMustComeTogether) {
  struct Case {
    const char* name;
    OperationsSettings settings;
    bool ok;
  };
  // The fields are an optional endpoint, a certificate path, a key path and a TLS-only flag. The
  // certificate and key must be both set or both empty, and TLS-only needs both of them.
  const Case cases[] = {
      {"none", {}, true},
      {"both files", {std::nullopt, "/c.pem", "/k.pem", false}, true},
      {"both files, TLS only", {std::nullopt, "/c.pem", "/k.pem", true}, true},
      {"certificate alone", {std::nullopt, "/c.pem", "", false}, false},
      {"key alone", {std::nullopt, "", "/k.pem", false}, false},
      {"TLS only without TLS", {std::nullopt, "", "", true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(CheckOperationsSettings(c.settings, error), c.ok) << error;
  }
  OperationsSettings settings;
  std::string error;
  // Relative paths are refused when the single setting is applied, before any whole-settings check
  // runs.
  EXPECT_FALSE(ApplyOperationsSetting("TlsKeyFile", "key.pem", settings, error));
  EXPECT_EQ(error, "TlsKeyFile takes a full path");
}

}  // namespace
}  // namespace selvane
