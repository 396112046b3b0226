// Restore requests filed from the mobile client: GET "/restore-requests",
// POST ".../respond" and ".../complete".
//
// The request's notes are free text from users: never log them.
//
// Threads: blocking; call from worker threads (see api_fetch.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/api/api_fetch.h"

namespace zelvora::api {

// GET "/restore-requests" with status, limit and offset (in that order, each
// only when given): {items, total, limit, offset}, validated.
std::expected<nlohmann::json, ApiFailure> listRestoreRequests(const base::SecretBytes* accessToken,
                                                              const std::optional<std::string>& status = {},
                                                              std::optional<std::int64_t> limit = {},
                                                              std::optional<std::int64_t> offset = {},
                                                              const CancelToken* signal = nullptr);

// POST "/restore-requests/" + id + "/respond" with {status: "accepted" |
// "rejected", notes: text up to 500 or null}, checked first. Gives the updated
// record. A request that is not pending fails with 409.
std::expected<nlohmann::json, ApiFailure> respondToRestoreRequest(const base::SecretBytes* accessToken,
                                                                  std::string_view id, const nlohmann::json& body,
                                                                  const CancelToken* signal = nullptr);

// POST "/restore-requests/" + id + "/complete" with {target_dir?,
// files_restored?, bytes_restored?, duration_ms?}; no body is sent as {}.
// Gives the updated record. A request that is not accepted fails with 409.
std::expected<nlohmann::json, ApiFailure> markRestoreRequestCompleted(
    const base::SecretBytes* accessToken, std::string_view id,
    const std::optional<nlohmann::json>& body = std::nullopt, const CancelToken* signal = nullptr);

}  // namespace zelvora::api
