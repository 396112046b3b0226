// The loopback S3 server (scripts/s3-server.mjs) for the engine's tests:
// started once per test program on first use, with fault injection on,
// and stopped when the program exits. Tests share its one bucket and keep
// apart by object prefix.
#pragma once

#include <string>

#include "base/secret_bytes.h"
#include "engine/storage/s3_storage.h"

namespace zelvora::engine::testing {

class S3TestServer {
 public:
  static constexpr const char* BUCKET = "zelvora-test";
  static constexpr const char* ACCESS_KEY = "zelvora-test-key";
  static constexpr const char* SECRET_KEY = "zelvora-test-secret-7Kq2";

  // The running server; fails the calling test (and returns null) when it
  // cannot be started.
  static S3TestServer* get();

  [[nodiscard]] const std::string& endpoint() const { return endpoint_; }  // "127.0.0.1:PORT"
  [[nodiscard]] S3Location location(const std::string& prefix) const;
  [[nodiscard]] static base::SecretBytes secret();
  // The next `count` requests answer 500 ("500") or lose their connection
  // ("reset").
  void injectFaults(int count, const std::string& mode = "500") const;
  // The next `count` listings asked with prefix `under` also name `key`, as a
  // hostile provider's would.
  void injectListedKey(const std::string& key, const std::string& under, int count = 1) const;

  explicit S3TestServer(std::string endpoint) : endpoint_(std::move(endpoint)) {}

 private:
  std::string endpoint_;
};

}  // namespace zelvora::engine::testing
