#pragma once
// The result rule of the service library: nothing thrown leaves the event loop's handlers. A
// start or stop that fails reports why (standard error and, once it exists, the event log) and
// returns false; what it calls that throws (the application object, the listener, the TLS
// context) is caught at that step. A scan writes each failure as its event and goes on (the
// scan functions are noexcept).
//
// TSelvaneSchedService: the daemon's host. It owns the application object, the two timers (the
// start-up delay and the base scan), the HTTP server and the signal handling, all on one Asio
// event loop, so scans, requests, starts and stops never overlap. With immediate dispatch on
// (the default), a run that ends, a saved change and the earliest trigger time still ahead
// (one timer) each start a dispatch on the same loop once the start-up delay is over; so does a
// one-second timer while jobs of Shared queues are out in the cluster. Start loads
// the store and listens; stop saves and unloads; pause and continue (SIGUSR1, SIGUSR2) are a stop
// and a start with the process kept alive. Use from the event loop's thread only.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/selvane_scheduler.h"
#include "platform/file_lock.h"
#include "platform/launcher.h"
#include "server/request_handling.h"
#include "service/daemon_settings.h"
#include "service/metrics.h"
#include "service/metrics_server.h"
#include "service/scan.h"
#include "service/systemd_notify.h"
#include "service/task_account_setup.h"

namespace selvane {

class HttpSession;

// A request body above this size is answered 413.
inline constexpr std::size_t kMaxRequestBody = 65536;
// A reply up to this size always fits in the memory for unsent answers (the setting
// UnsentReplyLimitMiB), so that logons and small requests are answered however full it is.
inline constexpr uint64_t kAlwaysRoomForReply = 256u << 10;

class TSelvaneSchedService {
 public:
  // Nothing loaded, timers off, not listening (see ServiceCreate).
  TSelvaneSchedService(boost::asio::io_context& io, DaemonSettings settings);
  TSelvaneSchedService(const TSelvaneSchedService&) = delete;
  TSelvaneSchedService& operator=(const TSelvaneSchedService&) = delete;
  // See ServiceDestroy.
  ~TSelvaneSchedService();

  // Start (and continue): lock file, activation, timers, listening. False when the scheduler
  // could not be started; the reason was reported, and the store is unloaded and the lock file
  // given back.
  bool ServiceStart();
  // Stop (and pause): save and unload, give back the lock file. False when the save failed.
  // A pause keeps the HTTP server listening, so requests meanwhile are answered "Scheduler
  // Is Suspended"; a stop closes it.
  bool ServiceStop(bool pause = false);
  // Handles SIGTERM, SIGINT (stop and leave the loop), SIGUSR1 (pause) and SIGUSR2 (continue).
  void HandleSignals();

  // The exit code for the program: 0 unless the final stop failed.
  int ExitCode() const { return exit_code_; }
  // Writes a message to standard error without logging it.
  void ReportServiceEvent(const std::string& text);
  // Writes the message of `event` with `rest` to standard error and logs it.
  void ReportServiceEvent(const EventEntry& event, std::string_view rest = {});

  // Used by the HTTP sessions: `done` gets the answer, for a change once it is stored. Changes
  // that arrive together share one save: it runs once the requests already read are handled.
  void HandlePost(std::string_view body, const std::string& peer, const std::string& contentType,
                  TRequestHandler::AnswerDone done);
  void LogOversizedRequest(const std::string& peer, uint64_t length);
  // The open connections. Shared with them, since a connection may outlive the host while the
  // event loop that holds it is torn down.
  using ConnectionSet = std::unordered_set<HttpSession*>;
  const std::shared_ptr<ConnectionSet>& Connections() const { return connections_; }
  // The bytes of answers handed to connections and not yet taken by their clients; shared with
  // the connections like the set.
  const std::shared_ptr<uint64_t>& UnsentBytes() const { return unsent_bytes_; }
  // The management port's TLS (TlsCertificateFile, TlsKeyFile), loaded at each start; nullptr
  // when off. With TlsOnly, plain HTTP is refused.
  boost::asio::ssl::context* TlsContext() const { return tls_.get(); }
  bool TlsOnly() const { return settings_.operations.tlsOnly; }

 private:
  // The creation step, run by the constructor once the parts exist: the signals it answers,
  // the hook that lets an abort wait for a run being submitted, and, with immediate dispatch,
  // a dispatch when a run ends or the cluster's state changes.
  void ServiceCreate();
  // The destruction step, run by the destructor: deactivates the application object when it
  // still runs and gives back the lock file.
  void ServiceDestroy();
  // After a failed start: unloads the store (saving what activation changed, when it can) and
  // gives back the lock file.
  void AbandonStart();
  void StartListening();
  void DoAccept();
  void AcceptFailed(const boost::system::error_code& ec);
  // Closes the open connection that waits longest for its client; false when none waits.
  bool CloseIdlestConnection();
  void StartDelayExpired();
  void ArmBaseScan();
  void BaseScanFired();
  // Saves the changes of requests waiting for their save and answers them; run before anything
  // else reads or changes the configuration.
  void CommitPendingChanges();
  // Runs CommitPendingChanges from the event loop after the handlers already waiting, `passes`
  // of the loop having passed.
  void PostCommit(int passes);
  static constexpr int kCommitPasses = 8;
  // Whether a connection has received part of a request.
  bool RequestsUnderWay() const;
  void StopTimers();
  // What the scan and the dispatch work with.
  ScanContext Context();
  // Completes ended runs and starts due tasks now (immediate dispatch, once polling began).
  void Dispatch();
  // Dispatches soon on the event loop; requests made meanwhile are served by the same one.
  void RequestDispatch();
  // Arms the trigger timer for the earliest trigger time still ahead.
  void ArmNextTrigger();
  // Arms the time-limit timer for the earliest time limit of a run under way (or the end of the
  // grace of one stopped at its limit).
  void ArmTimeLimit();
  // While jobs of Shared queues are out, dispatches every second so their ends are noticed;
  // while the cluster is out of reach, every ten seconds.
  void ArmClusterPoll();

  boost::asio::io_context& io_;
  DaemonSettings settings_;
  TOVNSelvaneScheduler app_;
  TRequestHandler handler_;
  TPosixLauncher launcher_;
  // The account local runs start under, settled at the first start.
  TaskAccountSetup task_account_;
  bool task_account_ready_ = false;
  // Runs the tasks of Shared queues.
  TSlurmLauncher cluster_;
  ClusterOutage cluster_outage_;
  // The key the tokens of cluster runs are made with; empty when it could not be had.
  std::string run_key_;
  boost::asio::steady_timer cluster_poll_;
  TFileLock* lock_ = nullptr;
  boost::asio::steady_timer start_delay_;
  // When the start-up delay of the last start ends (polling begins).
  PackedDateTime polling_begins_{};
  boost::asio::steady_timer base_scan_;
  boost::asio::steady_timer next_trigger_;
  boost::asio::steady_timer time_limit_;
  bool dispatch_requested_ = false;
  int32_t base_scan_seconds_ = 0;
  // The cause of the last failed save of a scan; see ScanContext.
  std::string scan_save_failure_;
  bool scanning_ = false;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  boost::asio::steady_timer accept_retry_;
  bool accept_failing_ = false;
  std::chrono::steady_clock::time_point last_accept_failure_;
  uint64_t accept_failures_ = 0;
  std::chrono::milliseconds accept_backoff_{0};
  // Not owned; each connection adds and removes itself.
  std::shared_ptr<ConnectionSet> connections_ = std::make_shared<ConnectionSet>();
  std::shared_ptr<uint64_t> unsent_bytes_ = std::make_shared<uint64_t>(0);
  boost::asio::signal_set signals_;
  int exit_code_ = 0;
  // systemd's view of the daemon: readiness, status, watchdog.
  TSystemdNotifier notifier_;
  // Where the server listens, as "address:port", once it does.
  std::string listening_on_;
  // What the metrics count, and where they are served (MetricsListen).
  DaemonCounters counters_;
  std::unique_ptr<TMetricsServer> metrics_server_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  // Serves the metrics when asked for and not yet served; throws when the port cannot be had.
  void StartMetrics();
  // The gauges of one scrape.
  DaemonGauges MetricsGauges();
};

}  // namespace selvane
