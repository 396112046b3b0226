// Records of the service's snapshot records: the record (`SnapshotSerialized`),
// the list query and reply, and the registration body.
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include <array>
#include <string_view>

#include "records/schema.h"

namespace zelvora::records {

inline constexpr std::array<std::string_view, 3> SNAPSHOT_STATUSES = {"active", "expired", "deleted"};

const Schema& snapshotStatusSchema();
// `SnapshotSerialized`: every member present.
const Schema& snapshotSerializedSchema();
// `ListSnapshotsQuery`: musavir_id, mukellef_id, document_year (1900..2200),
// storage_backend_id, limit (1..100), all optional; strict.
const Schema& listSnapshotsQuerySchema();
// {data: [snapshot]}.
const Schema& listSnapshotsResponseSchema();
// `CreateSnapshotBody`.
const Schema& createSnapshotBodySchema();

}  // namespace zelvora::records
