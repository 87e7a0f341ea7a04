#include "service/service_host.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <type_traits>

#include "common/text_routines.h"
#include "crypto/store_key.h"
#include "model/batch_block.h"
#include "model/logging_manager.h"
#include "model/run_events.h"
#include "platform/file.h"
#include "platform/run_output.h"
#include "protocol/protocol_texts.h"
#include "service/listener.h"
#include "service/tls_context.h"

namespace selvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kReadDeadline = std::chrono::seconds(60);
constexpr auto kFirstAcceptBackoff = std::chrono::milliseconds(10);
constexpr auto kMaxAcceptBackoff = std::chrono::milliseconds(1000);
constexpr auto kAcceptEpisodeQuiet = std::chrono::seconds(10);
constexpr std::size_t kMaxHeader = 16 * 1024;
// How long an abort waits for its task's cluster submission under way.
constexpr auto kAbortWait = std::chrono::seconds(5);

// The peer's address as text; an IPv4 address reached over IPv6 is written the IPv4 way.
std::string PeerText(const tcp::endpoint& endpoint) {
  asio::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

// A plain-text answer written by hand: the status line of an answer without a reason phrase
// ("HTTP/1.1 404") cannot be written by the HTTP library, which fills one in.
std::string PlainResponse(unsigned version, unsigned status, std::string_view reason,
                          std::string_view contentType, std::string_view body, bool keepAlive) {
  std::string text = version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  text += std::to_string(status);
  text += ' ';
  text += reason;
  text += "\r\nServer: SelvaneSchedSrv\r\nContent-Type: ";
  text += contentType;
  text += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  if (version == 10 && keepAlive) text += "Connection: keep-alive\r\n";
  if (version != 10 && !keepAlive) text += "Connection: close\r\n";
  text += "\r\n";
  text += body;
  return text;
}

// Read errors that mean the request was malformed (answered 400), not that the client went away.
bool IsMalformed(const beast::error_code& ec) {
  if (ec.category() != beast::http::make_error_code(http::error::bad_version).category()) {
    return false;
  }
  return ec != http::error::end_of_stream && ec != http::error::partial_message &&
         ec != http::error::need_more && ec != http::error::need_buffer;
}

// An accept failure that concerns one connection only (or none waited after all): the next is
// waited for at once.
bool PassingAcceptFailure(const boost::system::error_code& ec) {
  return ec == asio::error::would_block || ec == asio::error::try_again ||
         ec == asio::error::connection_aborted ||
         ec == boost::system::error_code(EPROTO, boost::system::system_category());
}

}  // namespace

// What the host asks of every connection, plain or TLS.
class HttpSession {
 public:
  virtual ~HttpSession() = default;
  // Waiting for the client: true with the time since when, and whether part of a request came.
  virtual bool Waiting(std::chrono::steady_clock::time_point& since, bool& started) const = 0;
  virtual void Close() = 0;
};

namespace {

// Asio's own stream: its handshake takes the bytes already read.
using TlsStream = asio::ssl::stream<beast::tcp_stream>;

// One HTTP connection: read a request (with a deadline), answer it, go on while the client
// keeps the connection. It registers with the host, which closes the connection idle longest
// when too many are open. With TLS on, a plain connection first looks at the client's first
// bytes: a TLS handshake goes on as a TLS connection, plain HTTP is answered as before, or
// refused with kTlsRequired under TlsOnly.
template <class Stream>
class HttpSessionOf : public HttpSession,
                      public std::enable_shared_from_this<HttpSessionOf<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  HttpSessionOf(Stream stream, TSelvaneSchedService& service, beast::flat_buffer buffer = {})
      : stream_(std::move(stream)),
        buffer_(std::move(buffer)),
        service_(service),
        connections_(service.Connections()),
        unsent_(service.UnsentBytes()) {}
  ~HttpSessionOf() override { connections_->erase(this); }
  HttpSessionOf(const HttpSessionOf&) = delete;
  HttpSessionOf& operator=(const HttpSessionOf&) = delete;

  void Start() {
    beast::error_code ignored;
    peer_ = PeerText(Lowest().socket().remote_endpoint(ignored));
    connections_->insert(this);
    if constexpr (kTls) {
      Handshake();
    } else {
      if (service_.TlsContext() != nullptr) return Detect();
      DoRead();
    }
  }

  bool Waiting(std::chrono::steady_clock::time_point& since, bool& started) const override {
    if (!reading_ || closed_) return false;
    since = read_since_;
    started = parser_ && parser_->got_some();
    return true;
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    Lowest().close();
  }

 private:
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  // Waiting for the client's first bytes, as for a request.
  void AwaitClient() {
    reading_ = true;
    read_since_ = std::chrono::steady_clock::now();
    Lowest().expires_after(kReadDeadline);
  }

  // Plain connections with TLS on: TLS, plain HTTP, or refused.
  void Detect() {
    AwaitClient();
    beast::async_detect_ssl(stream_, buffer_,
                            [self = this->shared_from_this()](beast::error_code ec, bool tls) {
                              self->OnDetected(ec, tls);
                            });
  }

  void OnDetected(beast::error_code ec, bool tls) {
    reading_ = false;
    if (ec) return Close();
    if constexpr (!kTls) {
      if (tls) {
        // The connection goes on as a TLS one, with the bytes already read.
        closed_ = true;
        std::make_shared<HttpSessionOf<TlsStream>>(
            TlsStream(std::move(stream_), *service_.TlsContext()), service_, std::move(buffer_))
            ->Start();
        return;
      }
    }
    if (service_.TlsOnly()) {
      Answer(http::status::bad_request, "Bad Request", "text/plain", protocol::text::kTlsRequired,
             false);
      return;
    }
    DoRead();
  }

  void Handshake() {
    if constexpr (kTls) {
      AwaitClient();
      stream_.async_handshake(
          asio::ssl::stream_base::server, buffer_.data(),
          [self = this->shared_from_this()](beast::error_code ec, std::size_t used) {
            self->reading_ = false;
            if (ec) return self->Close();
            self->buffer_.consume(used);
            self->DoRead();
          });
    }
  }

  void DoRead() {
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(kMaxRequestBody);
    chunked_seen_ = 0;
    reading_ = true;
    read_since_ = std::chrono::steady_clock::now();
    Lowest().expires_after(kReadDeadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              self->OnHeader(ec);
                            });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return OnRead(ec);
    if (parser_->chunked()) {
      // A chunked body is counted by its chunk sizes, so that an oversized one is refused with
      // the size it announced before its bytes are taken in.
      parser_->body_limit(boost::none);
      parser_->on_chunk_header(count_chunk_);
    }
    const auto expect = parser_->get()[http::field::expect];
    if (beast::iequals(expect, "100-continue") && !parser_->is_done()) {
      auto interim = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
      asio::async_write(
          stream_, asio::buffer(*interim),
          [self = this->shared_from_this(), interim](beast::error_code ec, std::size_t) {
            if (ec) return self->Close();
            self->ReadBody();
          });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    reading_ = false;
    if (ec == http::error::body_limit) {
      const uint64_t length = parser_->content_length().value_or(chunked_seen_);
      service_.LogOversizedRequest(peer_, length);
      Answer(http::status::payload_too_large, "Payload Too Large", "text/plain",
             "Request Body Too Large", false);
      return;
    }
    if (IsMalformed(ec)) {
      Answer(http::status::bad_request, "Bad Request", "text/plain", "Bad Request", false);
      return;
    }
    if (ec) return Close();
    const http::request<http::string_body>& request = parser_->get();
    if (request.method() != http::verb::post) {
      Answer(http::status::not_found, "", "text/html", "Not Found", request.keep_alive());
      return;
    }
    service_.HandlePost(request.body(), peer_, std::string(request[http::field::content_type]),
                        [self = this->shared_from_this(),
                         keepAlive = request.keep_alive()](std::optional<HttpAnswer> answer) {
                          if (!answer) return self->Close();
                          // The plain answers carry a status line without a reason phrase.
                          const std::string_view reason = answer->status == 200 ? "OK" : "";
                          self->Answer(static_cast<http::status>(answer->status), reason,
                                       answer->contentType, answer->body, keepAlive);
                        });
  }

  void Answer(http::status status, std::string_view reason, std::string_view contentType,
              std::string_view body, bool keepAlive) {
    const unsigned version = parser_ && parser_->get().version() == 10 ? 10 : 11;
    auto response = std::make_shared<std::string>(PlainResponse(
        version, static_cast<unsigned>(status), reason, contentType, body, keepAlive));
    Lowest().expires_after(kReadDeadline);
    // Counted until the write ends, taken or not (a client that does not read is closed at the
    // deadline).
    *unsent_ += response->size();
    asio::async_write(
        stream_, asio::buffer(*response),
        [self = this->shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
          *self->unsent_ -= response->size();
          if (ec || !keepAlive) return self->Close();
          self->DoRead();
        });
  }

  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  TSelvaneSchedService& service_;
  std::shared_ptr<TSelvaneSchedService::ConnectionSet> connections_;
  std::shared_ptr<uint64_t> unsent_;
  std::string peer_;
  bool reading_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point read_since_;
  uint64_t chunked_seen_ = 0;
  std::function<void(uint64_t, beast::string_view, beast::error_code&)> count_chunk_ =
      [this](uint64_t size, beast::string_view, beast::error_code& ec) {
        chunked_seen_ += size;
        if (chunked_seen_ > kMaxRequestBody) ec = http::error::body_limit;
      };
};

}  // namespace

TSelvaneSchedService::TSelvaneSchedService(asio::io_context& io, DaemonSettings settings)
    : io_(io),
      settings_(std::move(settings)),
      app_(TOVNSelvaneScheduler::Program::kService, settings_.dataFolder),
      handler_(app_, settings_.monitor),
      launcher_(settings_.immediateDispatch ? &io : nullptr, settings_.output),
      cluster_(settings_.slurm, app_.DataFolder(), settings_.output, &io),
      cluster_poll_(io),
      start_delay_(io),
      base_scan_(io),
      next_trigger_(io),
      time_limit_(io),
      accept_retry_(io),
      signals_(io, SIGTERM, SIGINT, SIGUSR1),
      notifier_(io) {
  ServiceCreate();
}

TSelvaneSchedService::~TSelvaneSchedService() { ServiceDestroy(); }

void TSelvaneSchedService::ServiceCreate() {
  signals_.add(SIGUSR2);
  notifier_.StartWatchdog();
  // The metrics count from the start, served or not: counting costs next to nothing.
  ProcessRunEvents().started = [this] { ++counters_.runsStarted; };
  ProcessRunEvents().ended = [this](int32_t status, double seconds) {
    counters_.RunEnded(status, seconds);
  };
  app_.SetStoreObserver({[this](double seconds) {
                           ++counters_.journalAppends;
                           counters_.flushSeconds.Observe(seconds);
                         },
                         [this](double seconds) {
                           ++counters_.checkpoints;
                           counters_.checkpointSeconds.Observe(seconds);
                         }});
  handler_.SetAnsweredObserver(
      [this](int32_t kind, int32_t status, std::string_view text, double seconds) {
        counters_.Answered(kind, status, text, seconds);
      });
  app_.SetMaxTasksPerQueue(settings_.maxTasksPerQueue);
  // An abort of a task whose job is being submitted waits for the job and registers it, so
  // that the abort cancels it.
  handler_.SetBeforeAbort([this](int32_t queueId, int32_t taskId) {
    if (!app_.Running() || !cluster_.AwaitSubmission(queueId, taskId, kAbortWait)) return;
    ScanContext context = Context();
    TakeClusterRuns(context);
  });
  handler_.SetReplyRoom([unsent = unsent_bytes_, limit = settings_.unsentReplyLimit] {
    const uint64_t left = *unsent < limit ? limit - *unsent : 0;
    return static_cast<std::size_t>(std::max(left, kAlwaysRoomForReply));
  });
  handler_.SetClusterState([this] {
    return protocol::SCSRB{cluster_outage_.Down(), cluster_outage_.since.date,
                           cluster_outage_.since.time, cluster_outage_.cause};
  });
  handler_.SetWaitReasons([this](const TOVNQueueDetails& queue, const QueueTaskEntry& entry) {
    ScanContext context = Context();
    return WaitReasons(context, queue, entry, scanning_ ? PackedDateTime{} : polling_begins_);
  });
  if (settings_.immediateDispatch) {
    launcher_.SetEndedHandler([this] { RequestDispatch(); });
    cluster_.SetChangedHandler([this] { RequestDispatch(); });
  }
}

void TSelvaneSchedService::ServiceDestroy() {
  ProcessRunEvents() = {};
  if (app_.Running()) app_.Deactivate();
  TFileLockList::Program().ReleaseLock(lock_);
  lock_ = nullptr;
}

void TSelvaneSchedService::ReportServiceEvent(const std::string& text) {
  // Always on standard error, which is the system journal under systemd.
  std::cerr << "SelvaneSchedSrv: " << text << std::endl;
}

void TSelvaneSchedService::ReportServiceEvent(const EventEntry& event, std::string_view rest) {
  ReportServiceEvent(event.Message(rest));
  // A failed activation is logged too, whenever its log could be set up.
  if (app_.EventLog() != nullptr) app_.EventLog()->WriteEvent(SystemLogContext(), event, rest);
}

bool TSelvaneSchedService::ServiceStart() {
  if (app_.Running()) {
    ReportServiceEvent("SelvaneScheduler Service Is Already Active");
    return true;
  }
  notifier_.Status("Loading the store");
  std::error_code lockError;
  if (lock_ == nullptr) {
    lock_ = TFileLockList::Program().AcquireConfigLock(app_.DataFolder(), lockError);
  }
  if (lock_ == nullptr) {
    // Only a lock held elsewhere is "locked"; a folder that cannot be written says so.
    const std::string failure =
        LockFailureText(file_lock::ConfigLockPath(app_.DataFolder()), lockError);
    ReportServiceEvent(lockError == LockError::kHeld
                           ? std::string(file_lock::kConfigLockedText) + " - " + failure
                           : failure);
    return false;
  }
  StopTimers();
  // What can fail without the store is tried before it is loaded; whatever fails later unloads
  // it again. Either way the lock goes, so that a failed continue leaves the daemon suspended
  // and the store free for the Configuration Utility, never half started.
  if (!task_account_ready_) {
    // Once: the account does not change while the daemon runs.
    std::string failure;
    if (!PrepareTaskAccount(settings_, task_account_, failure)) {
      ReportServiceEvent("Unable To Use The Task Account - " + failure);
      AbandonStart();
      return false;
    }
    launcher_.SetTaskAccount(task_account_.account);
    app_.SetFailSemaphoreFolder(task_account_.failFolder);
    task_account_ready_ = true;
  }
  try {
    // Loaded again at each start, so that a continue (SIGUSR2) takes a renewed certificate.
    if (settings_.operations.TlsEnabled()) {
      tls_ = MakeServerTlsContext(settings_.operations.tlsCertificateFile,
                                  settings_.operations.tlsKeyFile);
    }
  } catch (const std::exception& e) {
    ReportServiceEvent(events::service::kStartFailed, e.what());
    AbandonStart();
    return false;
  }
  // Read before the store is loaded: the fail semaphores of runs found Running are named with
  // it.
  std::string runKeyFailure;
  if (!RunTokenKey(app_.DataFolder(), run_key_, runKeyFailure)) run_key_.clear();
  app_.SetFailSemaphoreKey(run_key_);
  try {
    app_.Activate(false);
  } catch (const std::exception& e) {
    ReportServiceEvent(events::service::kStartFailed, e.what());
    const std::string advice = app_.LoadFailureAdvice();
    if (!advice.empty()) ReportServiceEvent(advice);
    AbandonStart();
    return false;
  }
  if (tls_) {
    const std::string warning = CertificateExpiryWarning(
        *tls_, settings_.operations.tlsCertificateFile, std::time(nullptr));
    if (!warning.empty()) ReportServiceEvent(events::service::kCertificateExpiring, warning);
  }
  if (StoreKeyFileIsShared(app_.DataFolder())) {
    ReportServiceEvent(events::service::kStoreKeyShared,
                       JoinPath(app_.DataFolder(), store_key::kKeyFileName) +
                           " - Make It Readable By The Service's User Only");
  }
  if (run_key_.empty()) {
    // Cluster runs then get random tokens, and fail semaphores random names, which a restart
    // forgets.
    ReportServiceEvent(events::service::kRunKeyUnavailable, runKeyFailure);
  }
  // Without a task account, tasks start under the daemon's own, which owns the store.
  if (!task_account_.account.has_value()) {
    ReportServiceEvent(events::service::kTasksShareTheAccount);
  }
  if (const std::string runKey = JoinPath(app_.DataFolder(), kRunKeyFileName);
      !run_key_.empty() && IsOpenToOthers(runKey)) {
    ReportServiceEvent(events::service::kRunKeyShared,
                       runKey + " - Make It Readable By The Service's User Only");
  }
  // The settings may hold the Monitor user's password hash.
  if (const std::string settingsFile = JoinPath(app_.DataFolder(), kDaemonSettingsFileName);
      IsOpenToOthers(settingsFile)) {
    ReportServiceEvent(events::service::kSettingsShared,
                       settingsFile + " - Make It Readable By The Service's User Only");
  }
  // What runs' output the data folder holds is listed once here and kept current after.
  // An Output folder that cannot be listed holds no run this daemon can show; it goes on.
  (void)IndexRunOutput(app_.DataFolder());
  // Jobs still in the cluster from before are followed on; the output they write stays open.
  const std::set<std::string> followed =
      FollowClusterRuns(app_.QueueManager(), cluster_, app_.DataFolder(), run_key_);
  RemoveOutputOfGoneTasks(app_.QueueManager(), app_.DataFolder());
  // Only the semaphores of runs still followed count; anything else there is no run's.
  SweepFailSemaphores(
      app_.QueueManager(),
      task_account_.failFolder.empty() ? app_.DataFolder() : task_account_.failFolder,
      !task_account_.failFolder.empty(), followed);
  // Output that cannot be closed stays writable and is tried again at the next activation.
  (void)CloseAbandonedOutput(app_.DataFolder(), followed);
  ReportUnlaunchedRuns(app_.QueueManager(), app_.DataFolder(), app_.Log());
  base_scan_seconds_ = app_.QueueManager().BaseScan.Value;
  try {
    StartListening();
    StartMetrics();
  } catch (const std::exception& e) {
    ReportServiceEvent(events::service::kStartFailed, e.what());
    AbandonStart();
    return false;
  }
  const int32_t delay = app_.QueueManager().StartDelay.Value;
  const PackedDateTime now = NowPackedDateTime();
  polling_begins_ = AddSeconds(now.date, now.time, delay);
  start_delay_.expires_after(std::chrono::seconds(delay));
  start_delay_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) StartDelayExpired();
  });
  notifier_.Ready("Listening on " + listening_on_);
  return true;
}

void TSelvaneSchedService::AbandonStart() {
  if (app_.Running()) {
    // What activation changed (runs found cut, forced to an end) is kept when it can be.
    try {
      app_.Save(true);
    } catch (const std::exception& e) {
      ReportServiceEvent(events::service::kStopSaveFailed, e.what());
      if (app_.Running()) app_.Deactivate();
    }
  }
  TFileLockList::Program().ReleaseLock(lock_);
  lock_ = nullptr;
}

void TSelvaneSchedService::StartListening() {
  const int32_t port = settings_.port.value_or(app_.QueueManager().TCPPort.Value);
  const tcp::endpoint endpoint(asio::ip::make_address(settings_.listenAddress),
                               static_cast<uint16_t>(port));
  // After a pause the server still listens; it moves only when the port setting changed.
  if (acceptor_) {
    if (port == 0 || acceptor_->local_endpoint().port() == port) return;
    boost::system::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
  }
  acceptor_ = ListenOn(io_, endpoint, "The Management Port");
  const tcp::endpoint bound = acceptor_->local_endpoint();
  const std::string where = bound.address().to_string() + ":" + std::to_string(bound.port());
  listening_on_ = where;
  std::cout << "SelvaneSchedSrv: listening on " << where << " (data folder " << app_.DataFolder()
            << ")" << (tls_ ? (TlsOnly() ? " with TLS only" : " with TLS and plain HTTP") : "")
            << std::endl;
  app_.Log().WriteEvent(SystemLogContext(), events::service::kListening, where);
  DoAccept();
}

void TSelvaneSchedService::StartMetrics() {
  const std::optional<MetricsEndpoint>& where = settings_.operations.metricsListen;
  if (!where || metrics_server_) return;
  const tcp::endpoint endpoint(asio::ip::make_address(where->address), where->port);
  // The figures say what runs and how much: meant for a local scraper, not for the network.
  if (endpoint.address().is_unspecified()) {
    ReportServiceEvent(events::service::kMetricsOpen,
                       "MetricsListen " + where->address + ":" + std::to_string(where->port) +
                           " - Give A Local Address (127.0.0.1) Unless A Firewall Guards The "
                           "Port");
  }
  metrics_server_ = std::make_unique<TMetricsServer>(
      io_, endpoint, [this] { return RenderMetrics(counters_, MetricsGauges()); });
  const tcp::endpoint bound = metrics_server_->Endpoint();
  std::cout << "SelvaneSchedSrv: metrics on " << bound.address().to_string() << ":" << bound.port()
            << std::endl;
}

DaemonGauges TSelvaneSchedService::MetricsGauges() {
  DaemonGauges gauges;
  ReadProcessGauges(gauges);
  gauges.connections = connections_->size();
  gauges.running = app_.Running();
  gauges.clusterReachable = !cluster_outage_.Down();
  const uint64_t outstanding = static_cast<uint64_t>(std::max(cluster_.Outstanding(), 0));
  if (!app_.Running()) {
    gauges.jobsSubmitting = outstanding;
    return gauges;
  }
  std::error_code ignored;
  const auto storeSize = std::filesystem::file_size(app_.StorePath(), ignored);
  gauges.storeBytes = ignored ? 0 : storeSize;
  gauges.journalBytes = app_.JournalSize();
  const PackedDateTime now = NowPackedDateTime();
  for (const TOVNQueueDetails& queue : app_.QueueManager().Queues()) {
    const bool ready = queue.Status.Value == queue_status::kReady;
    for (const QueueTaskEntry& entry : queue.Tasks().Values()) {
      if (entry.purged) continue;
      const TOVNTaskDetails& task = *entry.task;
      ++gauges.tasks[{queue.QueueId.Value, LowerText(task.Status.GetValueName())}];
      const int32_t status = task.Status.Value;
      if (ready && status == task_status::kReady &&
          std::pair(task.TrigDate.Value, task.TrigTime.Value) <= std::pair(now.date, now.time)) {
        ++gauges.dueTasks;
      }
      if (queue.Shared() && status == task_status::kRunning) {
        ++(task.RunHost.Value.empty() ? gauges.jobsPending : gauges.jobsRunning);
      }
    }
  }
  const uint64_t registered = gauges.jobsPending + gauges.jobsRunning;
  gauges.jobsSubmitting = outstanding > registered ? outstanding - registered : 0;
  return gauges;
}

void TSelvaneSchedService::DoAccept() {
  acceptor_->async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& waited) {
    if (waited == asio::error::operation_aborted || !acceptor_ || !acceptor_->is_open()) return;
    boost::system::error_code ec = waited;
    tcp::socket socket = ec ? tcp::socket(io_) : AcceptConnection(*acceptor_, ec);
    if (PassingAcceptFailure(ec)) return DoAccept();
    if (ec) return AcceptFailed(ec);
    // An episode ends once accepting has gone on without a failure for a while: closing an
    // idle connection to make room lets the next accept succeed while descriptors still run out.
    if (accept_failing_ &&
        std::chrono::steady_clock::now() - last_accept_failure_ >= kAcceptEpisodeQuiet) {
      accept_failing_ = false;
      ReportServiceEvent(
          events::service::kAcceptingAgain,
          std::to_string(accept_failures_) + " Failures To Accept Since The Last Report");
      accept_failures_ = 0;
    }
    if (connections_->size() >= static_cast<std::size_t>(settings_.maxConnections) &&
        !CloseIdlestConnection()) {
      // Every connection is busy answering: this one waits for none of them.
      boost::system::error_code ignored;
      socket.close(ignored);
    } else {
      std::make_shared<HttpSessionOf<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)),
                                                         *this)
          ->Start();
    }
    DoAccept();
  });
}

void TSelvaneSchedService::AcceptFailed(const boost::system::error_code& ec) {
  // Out of file descriptors or memory: retrying at once would only spin. Log once per episode
  // and give a descriptor back by closing the connection idle longest, then try again; when
  // there is none to close, try again after a pause that doubles up to a second.
  last_accept_failure_ = std::chrono::steady_clock::now();
  ++accept_failures_;
  if (!accept_failing_) {
    accept_failing_ = true;
    accept_backoff_ = kFirstAcceptBackoff;
    ReportServiceEvent(events::service::kAcceptFailing, ec.message());
  }
  if (CloseIdlestConnection()) return DoAccept();
  accept_retry_.expires_after(accept_backoff_);
  accept_backoff_ = std::min(accept_backoff_ * 2, kMaxAcceptBackoff);
  accept_retry_.async_wait([this](const boost::system::error_code& error) {
    if (!error && acceptor_ && acceptor_->is_open()) DoAccept();
  });
}

bool TSelvaneSchedService::CloseIdlestConnection() {
  // The connection waiting longest for a client that has sent nothing of its next request;
  // failing that, the one waiting longest in the middle of a request.
  HttpSession* chosen = nullptr;
  bool chosenStarted = true;
  std::chrono::steady_clock::time_point chosenSince;
  for (HttpSession* session : *connections_) {
    std::chrono::steady_clock::time_point since;
    bool started = false;
    if (!session->Waiting(since, started)) continue;
    if (chosen == nullptr || (chosenStarted && !started) ||
        (chosenStarted == started && since < chosenSince)) {
      chosen = session;
      chosenStarted = started;
      chosenSince = since;
    }
  }
  if (chosen == nullptr) return false;
  chosen->Close();
  return true;
}

void TSelvaneSchedService::StartDelayExpired() {
  app_.Log().WriteEvent(SystemLogContext(), events::service::kStartDelayExpired);
  ArmBaseScan();
  Dispatch();
}

void TSelvaneSchedService::ArmBaseScan() {
  base_scan_seconds_ = app_.QueueManager().BaseScan.Value;
  scanning_ = true;
  base_scan_.expires_after(std::chrono::seconds(base_scan_seconds_));
  base_scan_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) BaseScanFired();
  });
}

ScanContext TSelvaneSchedService::Context() {
  return ScanContext{
      app_.QueueManager(),
      app_.AccessRights(),
      app_.Log(),
      launcher_,
      [this](std::string& cause) { return app_.TrySave(cause); },
      [](const std::string& message) { std::cerr << "SelvaneSchedSrv: " << message << std::endl; },
      scan_save_failure_,
      &cluster_,
      &cluster_outage_,
      run_key_};
}

void TSelvaneSchedService::BaseScanFired() {
  if (!app_.Running()) return;
  CommitPendingChanges();
  ScanContext context = Context();
  ScanQueues(context);
  RemoveOutputOfGoneTasks(app_.QueueManager(), app_.DataFolder());
  ArmBaseScan();
  ArmNextTrigger();
  ArmTimeLimit();
  ArmClusterPoll();
}

void TSelvaneSchedService::Dispatch() {
  if (!settings_.immediateDispatch || !app_.Running() || !scanning_) return;
  CommitPendingChanges();
  ScanContext context = Context();
  DispatchNow(context);
  ArmNextTrigger();
  ArmTimeLimit();
  ArmClusterPoll();
}

void TSelvaneSchedService::ArmClusterPoll() {
  if (!settings_.immediateDispatch) return;
  // Jobs out: their ends are looked for each second. The cluster out of reach: the waiting
  // tasks are offered again every ten seconds.
  const bool failing = cluster_outage_.Down();
  if (cluster_.Outstanding() == 0 && !failing) return;
  if (cluster_poll_.expiry() > std::chrono::steady_clock::now()) return;  // already armed
  cluster_poll_.expires_after(std::chrono::seconds(failing ? 10 : 1));
  cluster_poll_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) RequestDispatch();
  });
}

void TSelvaneSchedService::RequestDispatch() {
  if (!settings_.immediateDispatch || dispatch_requested_) return;
  dispatch_requested_ = true;
  asio::post(io_, [this] {
    dispatch_requested_ = false;
    Dispatch();
  });
}

void TSelvaneSchedService::ArmNextTrigger() {
  if (!settings_.immediateDispatch || !app_.Running() || !scanning_) return;
  next_trigger_.cancel();
  const std::optional<std::chrono::milliseconds> wait = UntilNextTrigger(app_.QueueManager());
  if (!wait) return;
  next_trigger_.expires_after(*wait);
  next_trigger_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) Dispatch();
  });
}

void TSelvaneSchedService::ArmTimeLimit() {
  if (!app_.Running()) return;
  time_limit_.cancel();
  const std::optional<std::chrono::milliseconds> wait = UntilNextTimeLimit(app_.QueueManager());
  if (!wait) return;
  time_limit_.expires_after(*wait);
  time_limit_.async_wait([this](const boost::system::error_code& ec) {
    if (ec || !app_.Running()) return;
    // The stopped runs' ends come as any run's (the launcher reports them).
    EnforceTimeLimits(app_.QueueManager());
    ArmTimeLimit();
  });
}

void TSelvaneSchedService::StopTimers() {
  start_delay_.cancel();
  base_scan_.cancel();
  next_trigger_.cancel();
  time_limit_.cancel();
  cluster_poll_.cancel();
  scanning_ = false;
}

void TSelvaneSchedService::HandlePost(std::string_view body, const std::string& peer,
                                      const std::string& contentType,
                                      TRequestHandler::AnswerDone done) {
  const bool pendingBefore = handler_.HasPendingChanges();
  handler_.ProcessPostedRequest(body, peer, contentType, std::move(done));
  // The first change of a group: its save runs after the handlers already waiting in the event
  // loop (other requests read meanwhile), so that their changes share it. One request alone
  // waits for nothing.
  if (!pendingBefore && handler_.HasPendingChanges()) PostCommit(0);
}

void TSelvaneSchedService::PostCommit(int passes) {
  asio::post(io_, [this, passes] {
    // Requests partly read will be handled within a few passes of the event loop: the save
    // waits for them, a few passes at most, so that a burst shares one save. With no other
    // request under way it runs at once.
    if (passes < kCommitPasses && RequestsUnderWay()) return PostCommit(passes + 1);
    CommitPendingChanges();
  });
}

bool TSelvaneSchedService::RequestsUnderWay() const {
  for (const HttpSession* session : *connections_) {
    std::chrono::steady_clock::time_point since;
    bool started = false;
    if (session->Waiting(since, started) && started) return true;
  }
  return false;
}

void TSelvaneSchedService::CommitPendingChanges() {
  if (!handler_.HasPendingChanges()) return;
  const uint64_t saved = handler_.SavedChanges();
  handler_.CommitPending();
  // A saved change may have made a task due (added, released, its trigger moved).
  if (handler_.SavedChanges() != saved) RequestDispatch();
  // A remote change of the base scan interval takes effect at once.
  if (app_.Running() && scanning_ && app_.QueueManager().BaseScan.Value != base_scan_seconds_) {
    base_scan_.cancel();
    ArmBaseScan();
    app_.Log().WriteEvent(SystemLogContext(), events::service::kBaseScanChanged,
                          std::to_string(base_scan_seconds_) + " Seconds");
  }
}

void TSelvaneSchedService::LogOversizedRequest(const std::string& peer, uint64_t length) {
  if (!app_.Running()) return;
  TOVNLogContext context = SystemLogContext();
  context.RemoteAddress = peer;
  handler_.LogUnauthenticated(context, peer, events::requests::kOversizedContent,
                              std::to_string(length) + " bytes) Refused");
}

bool TSelvaneSchedService::ServiceStop(bool pause) {
  if (!app_.Running()) {
    ReportServiceEvent("SelvaneScheduler Service Is Not Active - Stop is denied.");
    return true;
  }
  if (pause) {
    notifier_.Status("Suspending");
  } else {
    notifier_.Stopping("Stopping");
  }
  if (app_.RunningQueueCount() > 0) {
    ReportServiceEvent(events::service::kStopWithTasksRunning);
  }
  CommitPendingChanges();
  StopTimers();
  // Jobs Slurm took are registered before the save, so the next start follows them.
  cluster_.Settle();
  ScanContext context = Context();
  TakeClusterRuns(context);
  if (acceptor_ && !pause) {
    accept_retry_.cancel();
    boost::system::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
  }
  try {
    app_.Save(true);
  } catch (const std::exception& e) {
    ReportServiceEvent(events::service::kStopSaveFailed, e.what());
    return false;
  }
  TFileLockList::Program().ReleaseLock(lock_);
  lock_ = nullptr;
  if (pause) notifier_.Status("Suspended - requests are answered as suspended until SIGUSR2");
  return true;
}

void TSelvaneSchedService::HandleSignals() {
  signals_.async_wait([this](const boost::system::error_code& ec, int signal) {
    if (ec) return;
    if (signal == SIGUSR1) {
      ServiceStop(true);
    } else if (signal == SIGUSR2) {
      // Continuing loads the store again: a reload for systemd, which waits for READY=1.
      const bool reload = !app_.Running();
      if (reload) notifier_.Reloading("Loading the store again");
      if (!ServiceStart() && reload) {
        notifier_.Ready("Suspended - the store could not be loaded again; see the event log");
      }
    } else {
      if (!ServiceStop()) exit_code_ = 1;
      io_.stop();
      return;
    }
    HandleSignals();
  });
}

}  // namespace selvane
