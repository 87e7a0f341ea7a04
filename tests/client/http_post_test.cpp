#include "client/http_post.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(HttpPostTest, ServiceUrlSplitsAtTheLastColon) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* port;
  };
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
  for (const std::string url : {"127.0.0.1:1", "no-port", "host.invalid:80"}) {
    SCOPED_TRACE(url);
    std::string stream = "request";
    std::string error;
    EXPECT_FALSE(PostRequestStream(url, stream, error));
    EXPECT_EQ(error, "Failed To Connect To " + url);
    EXPECT_EQ(stream, "request");
  }
}

}  // namespace
}  // namespace selvane
