// In-app notifications of an account (optionally addressed to one user), as
// the service's other parts post them; the desktop lists and marks them read.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/common/time_text.h"

namespace zelvora::service {

class Connection;

struct NewNotification {
  std::string accountId;
  std::optional<std::string> userId;  // none: every user of the account
  std::string kind = "system";
  std::string channel = "in_app";
  std::string priority = "info";  // info, warn, critical
  std::string subject;
  std::string body;
  nlohmann::json data = nlohmann::json::object();
  TimePoint createdAt;
  std::optional<TimePoint> readAt;
};

// Gives the new notification's identifier.
std::string insertNotification(const Connection& conn, const NewNotification& notification);

}  // namespace zelvora::service
