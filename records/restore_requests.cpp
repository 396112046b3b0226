/*
 * Builds the JSON schemas for restore requests, each constructed once as a function-local static
 * and handed out by const reference. The status schema is reused inside the request record, and
 * the record inside the list reply's items array, so those functions call one another instead of
 * repeating the enum. The list query passes limit and offset through queryInteger before marking
 * them optional.
 */
#include "records/restore_requests.h"

#include "records/common.h"
#include "records/query_coercion.h"

namespace zelvora::records {

const Schema& restoreRequestStatusSchema() {
  // A function-local static is initialised once, on first call, even under concurrent first calls,
  // so every caller gets the same immutable schema.
  static const Schema s = Schema::enumOf(RESTORE_REQUEST_STATUSES);
  return s;
}

const Schema& restoreRequestSchema() {
  static const Schema s = Schema::object({
      {"id", Schema::string()},
      {"account_id", Schema::string()},
      {"snapshot_id", Schema::string()},
      {"requested_by", Schema::string()},
      {"device_id", Schema::string().nullable()},
      {"status", restoreRequestStatusSchema()},
      {"requested_at", isoTimestampSchema()},
      {"responded_at", isoTimestampSchema().nullable()},
      {"responded_by", Schema::string().nullable()},
      {"completed_at", isoTimestampSchema().nullable()},
      {"expires_at", isoTimestampSchema()},
      {"notes", Schema::string().nullable()},
      {"created_at", isoTimestampSchema()},
      {"updated_at", isoTimestampSchema()},
  });
  return s;
}

const Schema& listRestoreRequestsResponseSchema() {
  static const Schema s = Schema::object({
      {"items", Schema::array(restoreRequestSchema())},
      {"total", Schema::integer().min(0)},
      {"limit", Schema::integer().min(0)},
      {"offset", Schema::integer().min(0)},
  });
  return s;
}

const Schema& listRestoreRequestsQuerySchema() {
  static const Schema s = Schema::object({
      {"status", restoreRequestStatusSchema().optional()},
      {"limit", queryInteger(Schema::integer().min(1).max(100)).optional()},
      {"offset", queryInteger(Schema::integer().min(0)).optional()},
  });
  return s;
}

const Schema& respondRestoreRequestBodySchema() {
  static const Schema s = Schema::object({
      {"status", Schema::enumOf(RESTORE_REQUEST_ANSWERS)},
      {"notes", Schema::string().max(static_cast<double>(RESTORE_REQUEST_NOTES_MAX)).nullable()},
  });
  return s;
}

const Schema& completeRestoreRequestBodySchema() {
  static const Schema s = Schema::object({
      {"target_dir", Schema::string().nullable().optional()},
      {"files_restored", countSchema().nullable().optional()},
      {"bytes_restored", countSchema().nullable().optional()},
      {"duration_ms", countSchema().nullable().optional()},
  });
  return s;
}

}  // namespace zelvora::records
