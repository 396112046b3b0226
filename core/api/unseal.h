// The service's side of vault unlock: GET "/accounts/me/master-unseal/status"
// and POST "/accounts/me/master-unseal/attempt".
//
// Threads: blocking; call from worker threads (see api_fetch.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "core/api/api_fetch.h"

namespace zelvora::api {

inline constexpr const char* MASTER_UNSEAL_LOCKED = "MASTER_UNSEAL_LOCKED";

// The service's count of failed unlock attempts across the account's devices.
struct MasterUnsealStatus {
  bool locked = false;
  std::int64_t recentFailureCount = 0;
  std::int64_t windowMinutes = 1;
  std::optional<std::int64_t> retryAfterSeconds{};  // null on the wire: none
};

std::expected<MasterUnsealStatus, ApiFailure> getMasterUnsealStatus(const base::SecretBytes* accessToken,
                                                                    const CancelToken* signal = nullptr);

// Reports one attempt ({success}). While the account is locked the service
// answers 423 "MASTER_UNSEAL_LOCKED" with retry_after_seconds in the details.
std::expected<void, ApiFailure> recordMasterUnsealAttempt(const base::SecretBytes* accessToken, bool success,
                                                          const CancelToken* signal = nullptr);

}  // namespace zelvora::api
