/*
 * Declares the snapshot schemas as function-local statics, each built on its first call and then
 * returned by reference, so every caller shares one immutable Schema. The serialized record lists
 * every member and marks absent values nullable. The create body marks them optional and leaves
 * out members the body never supplies, such as id, account_id, status, retention and created_at.
 * The list query reuses the body's year range through queryInteger and is strict, unlike the
 * create body.
 */
#include "records/snapshots.h"

#include "records/common.h"
#include "records/query_coercion.h"

namespace zelvora::records {

namespace {
// Shared 1900..2200 range for the query filter and the create body; the serialized record's
// document_year is a plain nullable integer without it, so that schema accepts any integer year.
Schema documentYear() { return Schema::integer().min(1900).max(2200); }
}  // namespace

const Schema& snapshotStatusSchema() {
  static const Schema s = Schema::enumOf(SNAPSHOT_STATUSES);
  return s;
}

const Schema& snapshotSerializedSchema() {
  static const Schema s = Schema::object({
      {"id", looseIdSchema()},
      {"account_id", prefixedIdSchema()},
      {"musavir_id", prefixedIdSchema().nullable()},
      {"mukellef_id", prefixedIdSchema().nullable()},
      {"source_path", Schema::string()},
      {"source_host", Schema::string().nullable()},
      {"document_year", Schema::integer().nullable()},
      {"document_type", Schema::string().nullable()},
      {"kopia_repo_id", Schema::string().nullable()},
      {"kopia_snapshot_id", Schema::string()},
      {"manifest_hash", digestSchema()},
      {"size_original", bigCountSchema()},
      {"size_compressed", bigCountSchema()},
      {"size_deduplicated", bigCountSchema()},
      {"file_count", countSchema()},
      {"storage_backend_id", prefixedIdSchema().nullable()},
      {"provider_path", Schema::string()},
      {"status", snapshotStatusSchema()},
      {"started_at", isoTimestampSchema()},
      {"completed_at", isoTimestampSchema()},
      {"retention_locked", Schema::boolean()},
      {"retention_until", isoTimestampSchema().nullable()},
      {"metadata", anyObjectSchema().nullable()},
      {"created_at", isoTimestampSchema()},
  });
  return s;
}

const Schema& listSnapshotsQuerySchema() {
  // Every filter is optional, so an empty query passes; limit goes through queryInteger with a
  // 1..100 range.
  static const Schema s = Schema::object({
                                             {"musavir_id", prefixedIdSchema().optional()},
                                             {"mukellef_id", prefixedIdSchema().optional()},
                                             {"document_year", queryInteger(documentYear()).optional()},
                                             {"storage_backend_id", prefixedIdSchema().optional()},
                                             {"limit", queryInteger(Schema::integer().min(1).max(100)).optional()},
                                         })
                              .strict();
  return s;
}

const Schema& listSnapshotsResponseSchema() {
  static const Schema s = Schema::object({{"data", Schema::array(snapshotSerializedSchema())}});
  return s;
}

const Schema& createSnapshotBodySchema() {
  // The size members take bigCountInputSchema here but bigCountSchema in the record, and
  // started_at and completed_at take dateInputSchema rather than isoTimestampSchema.
  static const Schema s = Schema::object({
      {"musavir_id", prefixedIdSchema().optional()},
      {"mukellef_id", prefixedIdSchema().optional()},
      {"source_path", Schema::string().min(1).max(4096)},
      {"source_host", Schema::string().max(200).optional()},
      {"document_year", documentYear().optional()},
      {"document_type", Schema::string().max(50).optional()},
      {"kopia_repo_id", Schema::string().max(64).optional()},
      {"kopia_snapshot_id", Schema::string().min(1).max(64)},
      {"manifest_hash", digestSchema()},
      {"size_original", bigCountInputSchema()},
      {"size_compressed", bigCountInputSchema()},
      {"size_deduplicated", bigCountInputSchema()},
      {"file_count", countSchema()},
      {"storage_backend_id", prefixedIdSchema().optional()},
      {"provider_path", Schema::string().min(1).max(2048)},
      {"started_at", dateInputSchema()},
      {"completed_at", dateInputSchema()},
      {"metadata", anyObjectSchema().optional()},
  });
  return s;
}

}  // namespace zelvora::records
