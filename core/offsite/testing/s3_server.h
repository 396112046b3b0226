// A real S3-compatible server on loopback for the offsite tests: the
// repository's scripts/s3-server.mjs (npm's s3rver behind it) over a
// temporary folder, with one key pair and the buckets asked for, stopped when
// the object goes away. The key pair reaches the server through its
// environment only.
//
// running() is false when node, the script or its npm package is missing
// (the test then fails: nothing it needs may be missing).
//
// Threads: use from the test thread only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zelvora::offsite::testing {

class S3Server {
 public:
  S3Server(std::string accessKey, std::string secretKey, std::vector<std::string> buckets);
  ~S3Server();
  S3Server(const S3Server&) = delete;
  S3Server& operator=(const S3Server&) = delete;

  [[nodiscard]] bool running() const { return pid_ > 0 && port_ > 0; }
  [[nodiscard]] int port() const { return port_; }
  // "127.0.0.1:PORT", as the target's endpoint.
  [[nodiscard]] std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] const std::filesystem::path& folder() const { return dir_; }
  [[nodiscard]] const std::string& startupOutput() const { return output_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string output_;
};

}  // namespace zelvora::offsite::testing
