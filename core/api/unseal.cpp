#include "core/api/unseal.h"

#include "records/unseal.h"

namespace zelvora::api {

std::expected<MasterUnsealStatus, ApiFailure> getMasterUnsealStatus(const base::SecretBytes* accessToken,
                                                                    const CancelToken* signal) {
  auto reply = apiFetch("/accounts/me/master-unseal/status", {.accessToken = accessToken, .signal = signal},
                        &records::masterUnsealStatusSchema());
  if (!reply) return std::unexpected(std::move(reply.error()));
  const auto& retry = (*reply)["retry_after_seconds"];
  return MasterUnsealStatus{
      .locked = (*reply)["locked"].get<bool>(),
      .recentFailureCount = (*reply)["recent_failure_count"].get<std::int64_t>(),
      .windowMinutes = (*reply)["window_minutes"].get<std::int64_t>(),
      .retryAfterSeconds = retry.is_null() ? std::nullopt : std::optional(retry.get<std::int64_t>())};
}

std::expected<void, ApiFailure> recordMasterUnsealAttempt(const base::SecretBytes* accessToken, bool success,
                                                          const CancelToken* signal) {
  auto reply = apiFetch("/accounts/me/master-unseal/attempt",
                        {.method = Method::Post, .body = nlohmann::json{{"success", success}},
                         .accessToken = accessToken, .signal = signal});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

}  // namespace zelvora::api
