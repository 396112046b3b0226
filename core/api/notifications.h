// In-app notifications: GET "/notifications" and POST ".../read".
//
// Threads: blocking; call from worker threads (see api_fetch.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/api/api_fetch.h"

namespace zelvora::api {

// GET "/notifications" with limit (when given) and only_unread=true (when
// set), in that order. The feed {data, unread_count} is given as it came.
std::expected<nlohmann::json, ApiFailure> listNotifications(const base::SecretBytes* accessToken,
                                                            std::optional<std::int64_t> limit = {},
                                                            bool onlyUnread = false,
                                                            const CancelToken* signal = nullptr);

// POST "/notifications/" + id + "/read" without a body; the answer is not used.
std::expected<void, ApiFailure> markNotificationRead(const base::SecretBytes* accessToken, std::string_view id,
                                                     const CancelToken* signal = nullptr);

}  // namespace zelvora::api
