// Snapshot records on the service: GET and POST "/snapshots".
//
// Threads: blocking; call from worker threads (see api_fetch.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/api/api_fetch.h"

namespace zelvora::api {

// Query of the snapshot list, written in this order, absent fields left out.
// Checked before sending (prefixed identifiers, year 1900..2200, limit
// 1..100): a value out of bounds fails with InvalidRequest and sends nothing.
struct ListSnapshotsQuery {
  std::optional<std::string> musavirId{};
  std::optional<std::string> mukellefId{};
  std::optional<std::int64_t> documentYear{};
  std::optional<std::string> storageBackendId{};
  std::optional<std::int64_t> limit{};
};

std::string toQueryString(const ListSnapshotsQuery& query);

// GET "/snapshots" + query: {data: [snapshot]}, validated.
std::expected<nlohmann::json, ApiFailure> listSnapshots(const base::SecretBytes* accessToken,
                                                        const ListSnapshotsQuery& query = {},
                                                        const CancelToken* signal = nullptr);

// POST "/snapshots" with a createSnapshotBodySchema body (checked first):
// the new snapshot record.
std::expected<nlohmann::json, ApiFailure> createSnapshot(const base::SecretBytes* accessToken,
                                                         const nlohmann::json& body,
                                                         const CancelToken* signal = nullptr);

}  // namespace zelvora::api
