/*
 * Tests the TLS server context built from a freshly written certificate whose validity ends a
 * chosen number of seconds from now. Each case writes the certificate and key files into the
 * temporary folder, overwriting the previous pair, and then loads them. The tests check which
 * cipher suites a connection from that context offers and what expiry warning is produced for it.
 */
#include "service/tls_context.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <ctime>
#include <string>

#include "support/temp_folder.h"
#include "support/test_pki.h"

namespace selvane {
namespace {

constexpr long kDay = 86400;

class TlsContextTest : public ::testing::Test {
 protected:
  // A context for a server certificate that ends `notAfter` seconds from now.
  std::unique_ptr<boost::asio::ssl::context> ContextEndingIn(long notAfter) {
    // The certificate starts a day in the past, so it is already valid; only its end varies with
    // `notAfter`.
    pki_.WriteServer(folder_.File("server.pem"), folder_.File("server.key"), -kDay, notAfter);
    return MakeServerTlsContext(folder_.File("server.pem"), folder_.File("server.key"));
  }

  testing::ScopedTempFolder folder_;
  testing::TestPki pki_{"Test CA"};
};

// TLS 1.2 is offered with forward-secret suites only (ephemeral keys, authenticated
// encryption); TLS 1.3's own suites are all so.
TEST_F(TlsContextTest, OnlyForwardSecretSuitesAreOffered) {
  const auto context = ContextEndingIn(365 * kDay);
  SSL* connection = ::SSL_new(context->native_handle());
  ASSERT_NE(connection, nullptr);
  // This returns a copy that the caller owns, freed below together with the connection.
  STACK_OF(SSL_CIPHER)* suites = ::SSL_get1_supported_ciphers(connection);
  ASSERT_NE(suites, nullptr);
  int offered = 0;
  for (int i = 0; i < sk_SSL_CIPHER_num(suites); ++i) {
    const SSL_CIPHER* suite = sk_SSL_CIPHER_value(suites, i);
    const std::string name = ::SSL_CIPHER_get_name(suite);
    SCOPED_TRACE(name);
    ++offered;
    if (name.starts_with("TLS_")) continue;  // TLS 1.3
    EXPECT_TRUE(name.starts_with("ECDHE-")) << "not forward secret";
    EXPECT_TRUE(name.find("GCM") != std::string::npos || name.find("CHACHA20") != std::string::npos)
        << "not authenticated encryption";
  }
  // Guards against the loop passing with no suites at all.
  EXPECT_GT(offered, 0);
  sk_SSL_CIPHER_free(suites);
  ::SSL_free(connection);
}

TEST_F(TlsContextTest, ACertificateNearItsEndOrPastItIsWarnedOf) {
  struct Case {
    const char* name;
    long notAfter;
    std::string warning;  // how the warning begins after the file's name; empty: none
  };
  // The warning appears with thirteen days left but not with fifteen, so its threshold lies
  // between these cases.
  const Case cases[] = {
      {"expired", -3600, " Expired On "},
      {"three days left", 3 * kDay, " Expires On "},
      {"thirteen days left", 13 * kDay, " Expires On "},
      {"fifteen days left", 15 * kDay, ""},
      {"a year left", 365 * kDay, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto context = ContextEndingIn(c.notAfter);
    const std::string warning =
        CertificateExpiryWarning(*context, folder_.File("server.pem"), std::time(nullptr));
    if (c.warning.empty()) {
      EXPECT_EQ(warning, "");
      continue;
    }
    const std::string file = "TLS Certificate File " + folder_.File("server.pem");
    // Only the beginning is compared, since the rest of the text carries a date that changes with
    // each run.
    EXPECT_EQ(warning.substr(0, file.size() + c.warning.size()), file + c.warning) << warning;
  }
  // The extra hour keeps the remaining time above three whole days while the test runs.
  const auto context = ContextEndingIn(3 * kDay + 3600);
  EXPECT_NE(CertificateExpiryWarning(*context, "cert.pem", std::time(nullptr))
                .find(" UTC, In 3 Days - Renew It Before Then"),
            std::string::npos);
}

}  // namespace
}  // namespace selvane
