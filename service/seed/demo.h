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

struct DemoOptions {
  std::string email = "demo@zelvora.test";
  std::optional<std::string> password;  // none: a random one
  bool totp = false;
};

struct DemoCredentials {
  std::string email;
  std::string password;
  std::optional<std::string> totpSecret;
  std::optional<std::string> otpauthUri;
  std::string accountId;
};

std::expected<DemoCredentials, std::string> seedDemo(Database& db, const DemoOptions& options, TimePoint now);

}  // namespace zelvora::service
