// Restore requests as the mobile client files them, and their life cycle:
// pending → accepted | rejected (answer), accepted → completed (completion);
// a pending request past its expires_at becomes expired. Every other
// transition is refused with 409.
#pragma once

#include <optional>
#include <string>

#include "service/common/time_text.h"

namespace zelvora::service {

class Connection;

struct NewRestoreRequest {
  std::string accountId;
  std::string snapshotId;   // kopia's snapshot identifier
  std::string requestedBy;  // the requesting user's identifier
  std::optional<std::string> deviceId;
  std::optional<std::string> notes;
  TimePoint requestedAt;
  TimePoint expiresAt;
};

// Gives the new request's identifier.
std::string insertRestoreRequest(const Connection& conn, const NewRestoreRequest& request);

// Marks pending requests whose expires_at has passed as expired.
void expireRestoreRequests(const Connection& conn, TimePoint now);

}  // namespace zelvora::service
