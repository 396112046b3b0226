// https base URLs: the service's certificate is always checked. A server
// whose certificate no trusted authority signed is refused before anything
// is sent.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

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

// Writes a fresh self-signed certificate for 127.0.0.1 and its key.
bool writeSelfSignedCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                          EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) return false;
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return false;

  FILE* certOut = std::fopen(certFile.c_str(), "w");
  FILE* keyOut = std::fopen(keyFile.c_str(), "w");
  const bool written = certOut != nullptr && keyOut != nullptr && PEM_write_X509(certOut, cert.get()) == 1 &&
                       PEM_write_PrivateKey(keyOut, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (certOut != nullptr) std::fclose(certOut);
  if (keyOut != nullptr) std::fclose(keyOut);
  return written;
}

TEST(PerformHttpTls, UntrustedCertificateIsRefused) {
  const base::testing::TempDir temp("zelvora-tls");
  const auto& dir = temp.path();
  ASSERT_TRUE(writeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));

  httplib::SSLServer server((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  std::atomic<int> hits{0};
  server.Get("/v1/x", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("{}", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  auto response = performHttp({.url = "https://127.0.0.1:" + std::to_string(port) + "/v1/x"});
  server.stop();
  thread.join();

  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpFailureKind::Network);
  EXPECT_EQ(hits.load(), 0);
}

}  // namespace
}  // namespace zelvora::api
