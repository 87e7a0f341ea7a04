#include "service/service_host.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <csignal>
#include <iostream>

#include <boost/asio/post.hpp>

#include "model/logging_manager.h"

namespace selvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kReadDeadline = std::chrono::seconds(60);
constexpr std::size_t kMaxHeader = 16 * 1024;

constexpr int32_t kCategoryExceptions = 2;
constexpr int32_t kCategorySecurity = 1;
constexpr int32_t kCategoryCoreAudit = 3;
constexpr int32_t kCategoryTaskAudit = 5;
constexpr int32_t kSeveritySuccess = 10;
constexpr int32_t kSeverityNotice = 11;
constexpr int32_t kSeverityWarning = 12;
constexpr int32_t kSeverityFailure = 19;

// The peer's address as text; an IPv4 address reached over IPv6 is written the IPv4 way.
std::string PeerText(const tcp::endpoint& endpoint) {
  asio::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

// One HTTP connection: read a request (with a deadline), answer it, go on while the client
// keeps the connection.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, TSelvaneSchedService& service)
      : stream_(std::move(socket)), service_(service) {}

  void Start() {
    beast::error_code ignored;
    peer_ = PeerText(stream_.socket().remote_endpoint(ignored));
    DoRead();
  }

 private:
  void DoRead() {
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(kMaxRequestBody);
    stream_.expires_after(kReadDeadline);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      const auto length = parser_->content_length().value_or(0);
      service_.LogOversizedRequest(peer_, length);
      Answer(http::status::payload_too_large, "text/plain", "Request Body Too Large", false);
      return;
    }
    if (ec) return Close();
    const http::request<http::string_body>& request = parser_->get();
    if (request.method() != http::verb::post) {
      Answer(http::status::not_found, "text/html", "Not Found", request.keep_alive());
      return;
    }
    std::optional<HttpAnswer> answer =
        service_.HandlePost(request.body(), peer_, std::string(request[http::field::content_type]));
    if (!answer) return Close();
    if (answer->status == 200) {
      Answer(http::status::ok, answer->contentType, std::move(answer->body), request.keep_alive());
    } else {
      // The plain answers carry a status line without a reason phrase.
      Answer(static_cast<http::status>(answer->status), answer->contentType,
             std::move(answer->body), request.keep_alive(), true);
    }
  }

  void Answer(http::status status, std::string_view contentType, std::string body, bool keepAlive,
              bool noReason = false) {
    auto response =
        std::make_shared<http::response<http::string_body>>(status, parser_->get().version());
    if (noReason) response->reason("");
    response->set(http::field::server, "SelvaneSchedSrv");
    response->set(http::field::content_type, contentType);
    response->body() = std::move(body);
    response->keep_alive(keepAlive);
    response->prepare_payload();
    stream_.expires_after(kReadDeadline);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                        if (ec || !response->keep_alive()) return self->Close();
                        self->DoRead();
                      });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  TSelvaneSchedService& service_;
  std::string peer_;
};

}  // namespace

TSelvaneSchedService::TSelvaneSchedService(asio::io_context& io, DaemonSettings settings)
    : io_(io),
      settings_(std::move(settings)),
      app_(TOVNSelvaneScheduler::Program::kService, settings_.dataFolder),
      handler_(app_, settings_.monitor),
      launcher_(settings_.immediateDispatch ? &io : nullptr),
      start_delay_(io),
      base_scan_(io),
      next_trigger_(io),
      signals_(io, SIGTERM, SIGINT, SIGUSR1) {
  signals_.add(SIGUSR2);
  if (settings_.immediateDispatch) launcher_.SetEndedHandler([this] { RequestDispatch(); });
}

TSelvaneSchedService::~TSelvaneSchedService() {
  if (app_.Running()) app_.Deactivate();
  TFileLockList::Program().ReleaseLock(lock_);
}

void TSelvaneSchedService::ReportServiceEvent(const std::string& text, int32_t category,
                                              int32_t event, int32_t severity) {
  if (settings_.interactive) std::cerr << "SelvaneSchedSrv: " << text << std::endl;
  if (category == 0 || !app_.Running()) return;
  try {
    app_.Log().WriteEvent(SystemLogContext(), category, text, event, severity);
  } catch (const std::exception&) {
    // Shown above when interactive; an event that cannot be written is lost.
  }
}

bool TSelvaneSchedService::ServiceStart() {
  if (app_.Running()) {
    ReportServiceEvent("SelvaneScheduler Service Is Already Active", 0, 0, 0);
    return true;
  }
  if (lock_ == nullptr) lock_ = TFileLockList::Program().AcquireConfigLock(app_.DataFolder());
  if (lock_ == nullptr) {
    ReportServiceEvent(std::string(file_lock::kConfigLockedText), 0, 0, 0);
    return false;
  }
  StopTimers();
  try {
    app_.Activate(false);
  } catch (const std::exception& e) {
    ReportServiceEvent(e.what(), kCategoryExceptions, 110, kSeverityFailure);
    return false;
  }
  base_scan_seconds_ = app_.QueueManager().BaseScan.Value;
  try {
    StartListening();
  } catch (const std::exception& e) {
    ReportServiceEvent(e.what(), kCategoryExceptions, 110, kSeverityFailure);
    return false;
  }
  start_delay_.expires_after(std::chrono::seconds(app_.QueueManager().StartDelay.Value));
  start_delay_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) StartDelayExpired();
  });
  return true;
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
  auto acceptor = std::make_unique<tcp::acceptor>(io_);
  acceptor->open(endpoint.protocol());
  acceptor->set_option(asio::socket_base::reuse_address(true));
  acceptor->bind(endpoint);
  acceptor->listen(asio::socket_base::max_listen_connections);
  acceptor_ = std::move(acceptor);
  const tcp::endpoint bound = acceptor_->local_endpoint();
  const std::string where = bound.address().to_string() + ":" + std::to_string(bound.port());
  std::cout << "SelvaneSchedSrv: listening on " << where << " (data folder " << app_.DataFolder()
            << ")" << std::endl;
  try {
    app_.Log().WriteEvent(SystemLogContext(), kCategoryCoreAudit,
                          "Listening For Remote Requests On " + where, 3, kSeverityNotice);
  } catch (const std::exception&) {
    // Printed above; an event that cannot be written is lost.
  }
  DoAccept();
}

void TSelvaneSchedService::DoAccept() {
  acceptor_->async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_ || !acceptor_->is_open()) return;
    if (!ec) std::make_shared<HttpSession>(std::move(socket), *this)->Start();
    DoAccept();
  });
}

void TSelvaneSchedService::StartDelayExpired() {
  try {
    app_.Log().WriteEvent(SystemLogContext(), kCategoryCoreAudit,
                          "Startup Delay Expired - Polling Begins", 2, kSeveritySuccess);
  } catch (const std::exception&) {
    // The scan starts whether or not the event can be written.
  }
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
  return ScanContext{app_.QueueManager(),
                     app_.AccessRights(),
                     app_.Log(),
                     launcher_,
                     app_.StoreKey(),
                     [this] {
                       try {
                         return app_.Save(false);
                       } catch (const std::exception&) {
                         return false;
                       }
                     },
                     [this](const std::string& message) {
                       if (settings_.interactive)
                         std::cerr << "SelvaneSchedSrv: " << message << std::endl;
                     }};
}

void TSelvaneSchedService::BaseScanFired() {
  if (!app_.Running()) return;
  ScanContext context = Context();
  ScanQueues(context);
  ArmBaseScan();
  ArmNextTrigger();
}

void TSelvaneSchedService::Dispatch() {
  if (!settings_.immediateDispatch || !app_.Running() || !scanning_) return;
  ScanContext context = Context();
  DispatchNow(context);
  ArmNextTrigger();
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

void TSelvaneSchedService::StopTimers() {
  start_delay_.cancel();
  base_scan_.cancel();
  next_trigger_.cancel();
  scanning_ = false;
}

std::optional<HttpAnswer> TSelvaneSchedService::HandlePost(std::string_view body,
                                                           const std::string& peer,
                                                           const std::string& contentType) {
  const uint64_t saved = handler_.SavedChanges();
  std::optional<HttpAnswer> answer = handler_.ProcessPostedRequest(body, peer, contentType);
  // A saved change may have made a task due (added, released, its trigger moved).
  if (handler_.SavedChanges() != saved) RequestDispatch();
  // A remote change of the base scan interval takes effect at once.
  if (app_.Running() && scanning_ && app_.QueueManager().BaseScan.Value != base_scan_seconds_) {
    base_scan_.cancel();
    ArmBaseScan();
    try {
      app_.Log().WriteEvent(
          SystemLogContext(), kCategoryCoreAudit,
          "Base Scan Interval Now " + std::to_string(base_scan_seconds_) + " Seconds", 4,
          kSeverityNotice);
    } catch (const std::exception&) {
      // The timer is re-armed whether or not the event can be written.
    }
  }
  return answer;
}

void TSelvaneSchedService::LogOversizedRequest(const std::string& peer, uint64_t length) {
  if (!app_.Running()) return;
  TOVNLogContext context = SystemLogContext();
  context.RemoteAddress = peer;
  try {
    app_.Log().WriteEvent(
        context, kCategorySecurity,
        "Oversized HTTP Message Content (" + std::to_string(length) + " bytes) Refused", 94,
        kSeverityFailure);
  } catch (const std::exception&) {
    // An event that cannot be written is lost.
  }
}

bool TSelvaneSchedService::ServiceStop(bool pause) {
  if (!app_.Running()) {
    ReportServiceEvent("SelvaneScheduler Service Is Not Active - Stop is denied.", 0, 0, 0);
    return true;
  }
  if (app_.RunningQueueCount() > 0) {
    ReportServiceEvent("Stopping Service With At Least One Task Currently Executing",
                       kCategoryTaskAudit, 999, kSeverityWarning);
  }
  StopTimers();
  if (acceptor_ && !pause) {
    boost::system::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
  }
  try {
    app_.Save(true);
  } catch (const std::exception& e) {
    ReportServiceEvent(e.what(), kCategoryExceptions, 111, kSeverityFailure);
    return false;
  }
  TFileLockList::Program().ReleaseLock(lock_);
  lock_ = nullptr;
  return true;
}

void TSelvaneSchedService::HandleSignals() {
  signals_.async_wait([this](const boost::system::error_code& ec, int signal) {
    if (ec) return;
    if (signal == SIGUSR1) {
      ServiceStop(true);
    } else if (signal == SIGUSR2) {
      ServiceStart();
    } else {
      if (!ServiceStop()) exit_code_ = 1;
      io_.stop();
      return;
    }
    HandleSignals();
  });
}

}  // namespace selvane
