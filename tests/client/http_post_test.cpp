/*
 * Tests the client's service-URL parsing and request posting against a local one-shot service. The
 * cases cover host/port splitting, transport failures that leave the request untouched, and
 * reply-size limits. OneAnswerService listens on a free loopback port and answers one connection
 * from a thread, which its destructor joins. So each post must finish before the service leaves
 * scope. On success PostRequestStream replaces `stream` with the reply body; on failure it fills
 * `error` and keeps the request.
 */
#include "client/http_post.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "protocol/protocol_format.h"

namespace selvane {
namespace {

TEST(HttpPostTest, ServiceUrlSplitsAtTheLastColon) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* port;
  };
  // "server::61762" giving host "server:" shows the split is at the last colon. Empty hosts, ports
  // 0 and 65536, and non-digit ports are rejected, and host and port stay empty then.
  const Case cases[] = {
      {"LocalHost:61762", true, "LocalHost", "61762"},
      {"127.0.0.1:1", true, "127.0.0.1", "1"},
      {"server::61762", true, "server:", "61762"},
      {"server", false, "", ""},
      {":80", false, "", ""},
      {"server:0", false, "", ""},
      {"server:65536", false, "", ""},
      {"server:8o", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string host;
    std::string port;
    EXPECT_EQ(SplitServiceUrl(c.url, host, port), c.ok);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

TEST(HttpPostTest, TransportFailureNamesTheUrlAndKeepsTheRequest) {
  // The three URLs are a likely refused port, one with no port, and a host that cannot resolve,
  // yet all expect the same message.
  for (const std::string url : {"127.0.0.1:1", "no-port", "host.invalid:80"}) {
    SCOPED_TRACE(url);
    std::string stream = "request";
    std::string error;
    EXPECT_FALSE(PostRequestStream(url, stream, error));
    EXPECT_EQ(error, "Failed To Connect To " + url);
    EXPECT_EQ(stream, "request");
  }
}

// A one-shot HTTP service on 127.0.0.1 that reads a request and answers with `body`, with or
// without a length header (without one, the body ends where the connection closes).
class OneAnswerService {
 public:
  OneAnswerService(std::string body, bool withLength) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // `size` is reused as the in/out length for getsockname. The zeroed port lets the system
    // choose a free one, which is then read back into the URL.
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    url_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    std::string answer = "HTTP/1.0 200 OK\r\n";
    if (withLength) answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    answer += "\r\n" + body;
    thread_ = std::thread([this, answer = std::move(answer)] {
      const int peer = accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      char request[4096];
      (void)recv(peer, request, sizeof request, 0);
      for (std::size_t sent = 0; sent < answer.size();) {
        // MSG_NOSIGNAL avoids SIGPIPE if the client closes early, as it may after rejecting an
        // oversized reply.
        const ssize_t n = send(peer, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      close(peer);
    });
  }
  ~OneAnswerService() {
    // Joining before closing keeps the listener open while the thread may still be in accept.
    thread_.join();
    close(listener_);
  }
  OneAnswerService(const OneAnswerService&) = delete;
  OneAnswerService& operator=(const OneAnswerService&) = delete;

  const std::string& Url() const { return url_; }

 private:
  int listener_ = -1;
  std::string url_;
  std::thread thread_;
};

TEST(HttpPostTest, RepliesUpToTheServiceReplyLimitArriveAndLongerOnesAreNamedTooLarge) {
  constexpr std::size_t kLimit = protocol::format::kMaxReplyStream;
  struct Case {
    const char* name;
    std::size_t size;
    bool withLength;
    bool ok;
  };
  // Each size is tried with and without Content-Length, so both header-sized and close-ended
  // replies meet the limit at exactly kLimit and kLimit + 1.
  const Case cases[] = {
      {"beyond a default 8 MiB reader limit", 9 * 1024 * 1024, true, true},
      {"exactly the limit", kLimit, true, true},
      {"exactly the limit, ended by the close", kLimit, false, true},
      {"one byte over the limit", kLimit + 1, true, false},
      {"one byte over the limit, ended by the close", kLimit + 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body(c.size, 'r');
    // A distinct last byte makes a reply missing its final byte fail the comparison.
    body.back() = 'e';
    OneAnswerService service(body, c.withLength);
    std::string stream = "request";
    std::string error;
    EXPECT_EQ(PostRequestStream(service.Url(), stream, error), c.ok);
    if (c.ok) {
      // EXPECT_TRUE keeps a failure from printing multi-megabyte strings.
      EXPECT_TRUE(stream == body);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, "Reply Too Large From " + service.Url());
      EXPECT_EQ(stream, "request");
    }
  }
}

}  // namespace
}  // namespace selvane
