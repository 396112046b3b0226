// The demo account: one accountant with backup jobs, a year of daily runs,
// snapshots, restore requests in every state and a few notifications, so that
// every view has something to show. The password is generated unless given.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "service/common/time_text.h"

namespace zelvora::service {

class Database;

// The development setup's S3-compatible server on loopback (scripts/run
// starts it with this bucket and key pair unless told otherwise); the demo
// account's default storage back end points at it.
struct DemoS3Target {
  int port = 3002;
  std::string bucket = "zelvora-offsite";
  std::string region = "us-east-1";
  std::string accessKey = "zelvora-dev";
  std::string secretKey = "zelvora-dev-secret";
};

struct DemoOptions {
  std::string email = "demo@zelvora.test";
  std::optional<std::string> password;  // none: a random one
  bool totp = false;
  DemoS3Target s3;
};

struct DemoCredentials {
  std::string email;
  std::string password;
  std::optional<std::string> totpSecret;
  std::optional<std::string> otpauthUri;
  std::string accountId;
  std::string storageBackendId;  // the hosted back end on the loopback S3 server
  std::string storageEndpoint;   // its endpoint, "http://127.0.0.1:3002"
};

std::expected<DemoCredentials, std::string> seedDemo(Database& db, const DemoOptions& options, TimePoint now);

}  // namespace zelvora::service
