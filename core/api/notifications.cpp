/*
 * Two thin wrappers over apiFetch: the list builds its query with QueryString and passes the feed
 * back unvalidated, and markNotificationRead keeps only success or failure.
 */
#include "core/api/notifications.h"

#include "core/api/query_string.h"

namespace zelvora::api {

std::expected<nlohmann::json, ApiFailure> listNotifications(const base::SecretBytes* accessToken,
                                                            std::optional<std::int64_t> limit, bool onlyUnread,
                                                            const CancelToken* signal) {
  // A false onlyUnread becomes nullopt, so the parameter is left out rather than sent as false;
  // limit 20 with true gives "?limit=20&only_unread=true".
  const std::string query =
      QueryString{}.add("limit", limit).add("only_unread", onlyUnread ? std::optional(true) : std::nullopt).toString();
  return apiFetch("/notifications" + query, {.accessToken = accessToken, .signal = signal});
}

std::expected<void, ApiFailure> markNotificationRead(const base::SecretBytes* accessToken, std::string_view id,
                                                     const CancelToken* signal) {
  // The id is encoded as one segment, so "a/b" travels as "a%2Fb".
  auto reply = apiFetch("/notifications/" + encodePathSegment(id) + "/read",
                        {.method = Method::Post, .accessToken = accessToken, .signal = signal});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

}  // namespace zelvora::api
