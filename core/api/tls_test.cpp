// https base URLs: the service's certificate and its host name are always
// checked. A certificate that no trusted authority signed, or one signed for
// another name, is refused before anything is sent; the positive control (the
// same server with a certificate of a trusted authority, for this address)
// shows the refusals come from the checks, not from a broken server.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <unistd.h>

#include "base/testing/temp_dir.h"
#include "core/api/http_client.h"

namespace zelvora::api {
namespace {

namespace fs = std::filesystem;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key newKey() { return {EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free}; }

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr) << value;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`; self-signed when `issuer` is
// null. An authority gets CA:TRUE, a server its subjectAltName.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                     const char* altName = nullptr) {
  Cert cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  static long serial = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  addExtension(cert.get(), signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (authority) addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  if (altName != nullptr) addExtension(cert.get(), signer, NID_subject_alt_name, altName);
  X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return cert;
}

bool writePem(const fs::path& file, X509* cert, EVP_PKEY* key) {
  FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) return false;
  const bool written = cert != nullptr ? PEM_write_X509(out, cert) == 1
                                       : PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(out);
  return written;
}

TEST(PerformHttpTls, OnlyATrustedCertificateForThisAddressIsAccepted) {
  const auto dir = fs::temp_directory_path() / ("zelvora-tls-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Key authorityKey = newKey();
  const Cert authority = makeCertificate(authorityKey.get(), "Zelvora Test Authority", nullptr, nullptr, true);
  ASSERT_TRUE(writePem(dir / "authority.pem", authority.get(), nullptr));

  struct Case {
    const char* name;
    bool signedByAuthority;
    const char* altName;
    bool trustAuthority;
    bool accepted;
  };
  const Case cases[] = {
      {"trusted authority, this address", true, "IP:127.0.0.1", true, true},
      {"trusted authority, another host name", true, "DNS:baska.ornek.com.tr", true, false},
      {"self-signed for this address", false, "IP:127.0.0.1", true, false},
      {"the authority unknown to the system's store", true, "IP:127.0.0.1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Key serverKey = newKey();
    const Cert serverCert = makeCertificate(serverKey.get(), "127.0.0.1", c.signedByAuthority ? authority.get() : nullptr,
                                            c.signedByAuthority ? authorityKey.get() : nullptr, false, c.altName);
    ASSERT_TRUE(writePem(dir / "server.pem", serverCert.get(), nullptr));
    ASSERT_TRUE(writePem(dir / "server.key", nullptr, serverKey.get()));

    httplib::SSLServer server((dir / "server.pem").c_str(), (dir / "server.key").c_str());
    ASSERT_TRUE(server.is_valid());
    std::atomic<int> hits{0};
    server.Get("/v1/x", [&](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("{}", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    auto response = performHttp({.url = "https://127.0.0.1:" + std::to_string(port) + "/v1/x",
                                 .trustedCaFile = c.trustAuthority ? (dir / "authority.pem").string() : ""});
    server.stop();
    thread.join();

    if (c.accepted) {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(hits.load(), 1);
    } else {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().kind, HttpFailureKind::Network);
      EXPECT_EQ(hits.load(), 0);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zelvora::api
