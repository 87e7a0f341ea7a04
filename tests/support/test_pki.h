#pragma once
// Certificates made by a test with OpenSSL: a CA, and server certificates it signs for
// "localhost" and 127.0.0.1, valid now or expired, written as PEM files (keys mode 0600). Use
// from one thread.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace selvane::testing {

class TestPki {
 public:
  // A new CA named `name`.
  explicit TestPki(const std::string& name) : ca_key_(NewKey()), ca_(NewCertificate(name, true)) {
    Sign(ca_.get(), ca_.get(), ca_key_.get(), "critical,CA:TRUE", "keyCertSign,cRLSign", "");
  }

  // Writes the CA certificate to `path`.
  void WriteCa(const std::string& path) const { WriteCertificate(path, ca_.get()); }

  // A server certificate for localhost and 127.0.0.1 signed by this CA, valid from
  // `notBefore` to `notAfter` seconds from now, written to `certificateFile` (with the CA
  // after it) and its key to `keyFile` (mode 0600).
  void WriteServer(const std::string& certificateFile, const std::string& keyFile,
                   long notBefore = -3600, long notAfter = 86400) const {
    Key key = NewKey();
    X509Ptr certificate = NewCertificate("localhost", false, notBefore, notAfter);
    X509_set_pubkey(certificate.get(), key.get());
    Sign(certificate.get(), ca_.get(), ca_key_.get(), "critical,CA:FALSE",
         "critical,digitalSignature,keyEncipherment", "DNS:localhost,IP:127.0.0.1");
    WriteCertificate(certificateFile, certificate.get(), ca_.get());
    FILE* file = std::fopen(keyFile.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + keyFile);
    ::chmod(keyFile.c_str(), 0600);
    PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
  }

 private:
  using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

  static Key NewKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) throw std::runtime_error("EVP_EC_gen");
    return Key(key, EVP_PKEY_free);
  }

  X509Ptr NewCertificate(const std::string& name, bool ca, long notBefore = -3600,
                         long notAfter = 86400) const {
    X509Ptr certificate(X509_new(), X509_free);
    X509_set_version(certificate.get(), 2);
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), notAfter);
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    if (ca) X509_set_pubkey(certificate.get(), ca_key_.get());
    return certificate;
  }

  static void Sign(X509* certificate, X509* issuer, EVP_PKEY* issuerKey, const char* constraints,
                   const char* usage, const char* names) {
    X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const auto add = [&](int nid, const char* value) {
      if (*value == '\0') return;
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      if (extension == nullptr) throw std::runtime_error("extension");
      X509_add_ext(certificate, extension, -1);
      X509_EXTENSION_free(extension);
    };
    add(NID_basic_constraints, constraints);
    add(NID_key_usage, usage);
    add(NID_subject_alt_name, names);
    if (X509_sign(certificate, issuerKey, EVP_sha256()) == 0) throw std::runtime_error("sign");
  }

  static void WriteCertificate(const std::string& path, X509* certificate, X509* chain = nullptr) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    PEM_write_X509(file, certificate);
    if (chain != nullptr) PEM_write_X509(file, chain);
    std::fclose(file);
  }

  Key ca_key_;
  X509Ptr ca_;
};

}  // namespace selvane::testing
