/*
 * Calls the restore-request endpoints through apiFetch. The two POST actions share postToRequest,
 * which checks the body against the action's schema, returns InvalidRequest without sending
 * anything when that check fails, and validates the reply against the restore-request record
 * schema. The list call builds its query with QueryString and validates the reply against the list
 * response schema.
 */
#include "core/api/restore_requests.h"

#include "core/api/auth.h"
#include "core/api/query_string.h"
#include "records/restore_requests.h"

namespace zelvora::api {
namespace {

// action is appended as given and must begin with '/'; only id is encoded, so id "a/b" with
// "/respond" gives "/restore-requests/a%2Fb/respond".
std::expected<nlohmann::json, ApiFailure> postToRequest(const base::SecretBytes* accessToken, std::string_view id,
                                                        std::string_view action, const records::Schema& bodySchema,
                                                        const nlohmann::json& body, const CancelToken* signal) {
  auto validBody = bodySchema.parse(body);
  if (!validBody) return std::unexpected(invalidRequestFrom(validBody.error()));
  // The parsed body, not the caller's original, is what gets sent.
  return apiFetch("/restore-requests/" + encodePathSegment(id) + std::string(action),
                  {.method = Method::Post, .body = std::move(*validBody), .accessToken = accessToken,
                   .signal = signal},
                  &records::restoreRequestSchema());
}

}  // namespace

std::expected<nlohmann::json, ApiFailure> listRestoreRequests(const base::SecretBytes* accessToken,
                                                              const std::optional<std::string>& status,
                                                              std::optional<std::int64_t> limit,
                                                              std::optional<std::int64_t> offset,
                                                              const CancelToken* signal) {
  // Fields go in status, limit, offset order with absent ones dropped; "pending" and 1 give
  // "?status=pending&limit=1".
  const std::string query = QueryString{}.add("status", status).add("limit", limit).add("offset", offset).toString();
  return apiFetch("/restore-requests" + query, {.accessToken = accessToken, .signal = signal},
                  &records::listRestoreRequestsResponseSchema());
}

std::expected<nlohmann::json, ApiFailure> respondToRestoreRequest(const base::SecretBytes* accessToken,
                                                                  std::string_view id, const nlohmann::json& body,
                                                                  const CancelToken* signal) {
  return postToRequest(accessToken, id, "/respond", records::respondRestoreRequestBodySchema(), body, signal);
}

std::expected<nlohmann::json, ApiFailure> markRestoreRequestCompleted(const base::SecretBytes* accessToken,
                                                                      std::string_view id,
                                                                      const std::optional<nlohmann::json>& body,
                                                                      const CancelToken* signal) {
  // An absent body becomes an empty object, which still passes through the completion schema
  // before anything is sent.
  return postToRequest(accessToken, id, "/complete", records::completeRestoreRequestBodySchema(),
                       body.value_or(nlohmann::json::object()), signal);
}

}  // namespace zelvora::api
