/*
 * Lists and creates snapshot records. listSnapshots builds a JSON copy of the query only to check
 * it against the list-query schema and sends nothing when that fails; the URL itself comes from
 * toQueryString, so both must use the same field names. createSnapshot checks its body the same
 * way and validates the reply against the snapshot record schema.
 */
#include "core/api/snapshots.h"

#include "core/api/auth.h"
#include "core/api/query_string.h"
#include "records/snapshots.h"

namespace zelvora::api {
namespace {

// Uses toQueryString's field names and leaves absent fields out, so the schema sees just what
// would be sent.
nlohmann::json toJson(const ListSnapshotsQuery& query) {
  nlohmann::json out = nlohmann::json::object();
  if (query.musavirId) out["musavir_id"] = *query.musavirId;
  if (query.mukellefId) out["mukellef_id"] = *query.mukellefId;
  if (query.documentYear) out["document_year"] = *query.documentYear;
  if (query.storageBackendId) out["storage_backend_id"] = *query.storageBackendId;
  if (query.limit) out["limit"] = *query.limit;
  return out;
}

}  // namespace

std::string toQueryString(const ListSnapshotsQuery& query) {
  return QueryString{}
      .add("musavir_id", query.musavirId)
      .add("mukellef_id", query.mukellefId)
      .add("document_year", query.documentYear)
      .add("storage_backend_id", query.storageBackendId)
      .add("limit", query.limit)
      .toString();
}

std::expected<nlohmann::json, ApiFailure> listSnapshots(const base::SecretBytes* accessToken,
                                                        const ListSnapshotsQuery& query, const CancelToken* signal) {
  // A year of 1899, for instance, fails here with InvalidRequest and never reaches the service.
  if (auto checked = records::listSnapshotsQuerySchema().parse(toJson(query)); !checked) {
    return std::unexpected(invalidRequestFrom(checked.error()));
  }
  return apiFetch("/snapshots" + toQueryString(query), {.accessToken = accessToken, .signal = signal},
                  &records::listSnapshotsResponseSchema());
}

std::expected<nlohmann::json, ApiFailure> createSnapshot(const base::SecretBytes* accessToken,
                                                         const nlohmann::json& body, const CancelToken* signal) {
  auto validBody = records::createSnapshotBodySchema().parse(body);
  if (!validBody) return std::unexpected(invalidRequestFrom(validBody.error()));
  return apiFetch("/snapshots",
                  {.method = Method::Post, .body = std::move(*validBody), .accessToken = accessToken,
                   .signal = signal},
                  &records::snapshotSerializedSchema());
}

}  // namespace zelvora::api
