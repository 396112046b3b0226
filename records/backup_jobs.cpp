/*
 * Defines the backup job schemas: the parts a job is built from, the camel-case create and update
 * bodies, the snake-case job and run records with their list envelopes, the list queries, and the
 * bodies the core sends while a run proceeds. Each function builds its schema once as a
 * function-local static and returns a reference. Larger schemas are composed from smaller ones
 * defined earlier in the file. Enumerations come from the constant arrays in the header, so
 * changing an array changes what every schema using it accepts.
 */
#include "records/backup_jobs.h"

#include <sstream>

#include "records/common.h"
#include "records/query_coercion.h"

namespace zelvora::records {

using nlohmann::json;

namespace {

// These helpers only shorten the repeated length and range rules below. text sets both bounds and
// textUpTo sets only the upper one.
Schema text(double min, double max) { return Schema::string().min(min).max(max); }
Schema textUpTo(double max) { return Schema::string().max(max); }
// Port numbers run from 1 to 65535. Zero is refused.
Schema port() { return Schema::integer().min(1).max(65535); }
const Schema& count() { return countSchema(); }

// Six space-separated fields: second, minute, hour, day of month, month, day
// of week. The scheduler refuses a five-field expression, so the body does too.
bool isSixFieldCron(std::string_view expression) {
  // Counts fields separated by any whitespace, because stream extraction skips runs of spaces and
  // tabs. For example, "0 0 18 * * 1-5" has 6 fields and passes. "0 18 * * *" has 5 and fails. An
  // empty text has 0 and fails.
  std::istringstream in{std::string(expression)};
  std::string field;
  int fields = 0;
  while (in >> field) ++fields;
  return fields == 6;
}

}  // namespace

const Schema& backupJobTypeSchema() {
  // Each enumeration schema is built once from its header array and shared by every record and
  // query below.
  static const Schema s = Schema::enumOf(BACKUP_JOB_TYPES);
  return s;
}
const Schema& backupJobStatusSchema() {
  static const Schema s = Schema::enumOf(BACKUP_JOB_STATUSES);
  return s;
}
const Schema& backupJobRunStatusSchema() {
  static const Schema s = Schema::enumOf(BACKUP_JOB_RUN_STATUSES);
  return s;
}
const Schema& backupJobRunTriggeredBySchema() {
  static const Schema s = Schema::enumOf(BACKUP_JOB_RUN_TRIGGERS);
  return s;
}

const Schema& folderSourceSchema() {
  // The kind field tells the sources apart. Folder, imap and pst each take one literal, while
  // database and accounting sources take values from their own arrays.
  static const Schema s = Schema::object({
      {"kind", Schema::literal("folder")},
      {"path", text(1, 4096)},
  });
  return s;
}

const Schema& databaseSourceSchema() {
  // Only database and kind are required. Host, port, user and password reference may be left out,
  // for instance when the source kind needs no server.
  static const Schema s = Schema::object({
      {"kind", Schema::enumOf(DATABASE_SOURCE_KINDS)},
      {"host", textUpTo(200).optional()},
      {"port", port().optional()},
      {"database", text(1, 200)},
      {"username", textUpTo(100).optional()},
      {"passwordRef", textUpTo(200).optional()},
  });
  return s;
}

const Schema& imapSourceSchema() {
  // Port defaults to 993 and ssl to true. The username must pass the e-mail check.
  static const Schema s = Schema::object({
      {"kind", Schema::literal("imap")},
      {"host", text(1, 200)},
      {"port", port().withDefault(993)},
      {"username", emailSchema()},
      {"ssl", Schema::boolean().withDefault(true)},
      {"passwordRef", textUpTo(200).optional()},
  });
  return s;
}

const Schema& pstSourceSchema() {
  static const Schema s = Schema::object({
      {"kind", Schema::literal("pst")},
      {"path", text(1, 4096)},
  });
  return s;
}

const Schema& erpSourceSchema() {
  static const Schema s = Schema::object({
      {"kind", Schema::enumOf(ERP_SOURCE_KINDS)},
      {"installPath", text(1, 4096)},
      {"database", text(1, 200)},
  });
  return s;
}

const Schema& backupSourceSchema() {
  // Each member is tried in this order. Because the kind values of the five sources do not
  // overlap, a source's kind decides which member can match.
  static const Schema s = Schema::unionOf({folderSourceSchema(), databaseSourceSchema(), imapSourceSchema(),
                                           pstSourceSchema(), erpSourceSchema()});
  return s;
}

const Schema& scheduleSchema() {
  // The time pattern checks only the HH:MM shape of two digits, a colon and two digits.
  static const Schema hhmm =
      Schema::string().pattern("^[0-9]{2}:[0-9]{2}$", "Saat SS:DD biçiminde olmalı (ör. 18:00)");
  static const Schema s = Schema::object({
      {"cron", text(1, 100).check(isSixFieldCron,
                                  "Cron ifadesi altı alanlı olmalı: saniye dakika saat gün ay haftanın-günü")},
      {"timezone", text(1, 60).withDefault(std::string(DEFAULT_TIMEZONE))},
      {"window", Schema::object({{"from", hhmm}, {"to", hhmm}}).nullable().optional()},
      {"missedPolicy", Schema::enumOf(MISSED_POLICIES).withDefault("run_on_startup")},
  });
  return s;
}

const Schema& retentionSchema() {
  static const Schema s = Schema::object({
      {"keepLatest", Schema::integer().min(1).max(1000).optional()},
      {"keepHourly", Schema::integer().min(0).max(168).optional()},
      {"keepDaily", Schema::integer().min(0).max(3650).optional()},
      {"keepWeekly", Schema::integer().min(0).max(520).optional()},
      {"keepMonthly", Schema::integer().min(0).max(120).optional()},
      {"keepAnnual", Schema::integer().min(0).max(50).optional()},
  });
  return s;
}

const Schema& bandwidthSchema() {
  static const Schema s = Schema::object({
      {"officeMbps", Schema::number().min(0).max(10000).withDefault(0)},
      {"afterHoursMbps", Schema::number().min(0).max(10000).withDefault(0)},
  });
  return s;
}

const Schema& encryptionSchema() {
  static const Schema s = Schema::object({
      {"algo", Schema::literal("aes256-gcm").withDefault("aes256-gcm")},
      {"kdf", Schema::literal("argon2id-master").withDefault("argon2id-master")},
  });
  return s;
}

const Schema& hooksSchema() {
  static const Schema s = Schema::object({
      {"pre", textUpTo(4096).nullable().optional()},
      {"post", textUpTo(4096).nullable().optional()},
  });
  return s;
}

const Schema& createBackupJobBodySchema() {
  // At least one source is required and at most 50 are allowed. If enabled and status are absent,
  // they default to true and "active".
  static const Schema s = Schema::object({
      {"name", text(1, 200)},
      {"type", backupJobTypeSchema()},
      {"description", textUpTo(2000).optional()},
      {"sources", Schema::array(backupSourceSchema()).min(1, "En az bir kaynak gerekli").max(50)},
      {"schedule", scheduleSchema()},
      {"retention", retentionSchema().optional()},
      {"bandwidth", bandwidthSchema().optional()},
      {"excludePatterns", Schema::array(textUpTo(500)).max(200).optional()},
      {"hooks", hooksSchema().optional()},
      {"tags", Schema::array(textUpTo(40)).max(20).optional()},
      {"enabled", Schema::boolean().withDefault(true)},
      {"status", backupJobStatusSchema().withDefault("active")},
      {"metadata", anyObjectSchema().optional()},
  });
  return s;
}

const Schema& updateBackupJobBodySchema() {
  // Derived from the create body by partial(), so the update body follows the create body's
  // members. A change to the create body carries over here.
  static const Schema s = createBackupJobBodySchema().partial();
  return s;
}

const Schema& backupJobSerializedSchema() {
  // This record uses snake case, while the bodies use camel case. Byte sizes use bigCountSchema
  // text so large values keep every digit. The job parts are accepted as any value here.
  static const Schema s = Schema::object({
      {"id", looseIdSchema()},
      {"account_id", prefixedIdSchema()},
      {"user_id", prefixedIdSchema()},
      {"name", Schema::string()},
      {"type", backupJobTypeSchema()},
      {"description", Schema::string().nullable()},
      {"sources", Schema::array(Schema::any())},
      {"schedule", Schema::any()},
      {"retention", Schema::any()},
      {"bandwidth", Schema::any()},
      {"encryption", Schema::any()},
      {"exclude_patterns", Schema::array(Schema::string())},
      {"hooks", Schema::any()},
      {"tags", Schema::array(Schema::string())},
      {"enabled", Schema::boolean()},
      {"status", backupJobStatusSchema()},
      {"last_run_at", Schema::string().nullable()},
      {"last_run_status", Schema::string().nullable()},
      {"last_run_duration_sec", Schema::number().nullable()},
      {"last_run_size_bytes", bigCountSchema().nullable()},
      {"next_run_at", Schema::string().nullable()},
      {"run_count_total", count()},
      {"run_count_success", count()},
      {"metadata", anyObjectSchema()},
      {"created_at", Schema::string()},
      {"updated_at", Schema::string()},
  });
  return s;
}

const Schema& backupJobRunSerializedSchema() {
  // A run may have no snapshot, completion time or heartbeat yet, so those members are nullable.
  // started_at is always required.
  static const Schema s = Schema::object({
      {"id", looseIdSchema()},
      {"job_id", looseIdSchema()},
      {"account_id", prefixedIdSchema()},
      {"snapshot_id", looseIdSchema().nullable()},
      {"triggered_by", backupJobRunTriggeredBySchema()},
      {"status", backupJobRunStatusSchema()},
      {"started_at", Schema::string()},
      {"completed_at", Schema::string().nullable()},
      {"last_heartbeat_at", Schema::string().nullable()},
      {"duration_sec", Schema::number().nullable()},
      {"bytes_processed", bigCountSchema().nullable()},
      {"bytes_uploaded", bigCountSchema().nullable()},
      {"file_count", Schema::number().nullable()},
      {"error_count", Schema::number()},
      {"warning_count", Schema::number()},
      {"error_code", Schema::string().nullable()},
      {"error_message", Schema::string().nullable()},
      {"log_summary", Schema::string().nullable()},
      {"metadata", anyObjectSchema()},
      {"created_at", Schema::string()},
  });
  return s;
}

const Schema& listBackupJobsResponseSchema() {
  // total is checked with the same count rules as other counts, from 0 to MAX_SAFE_INTEGER.
  static const Schema s = Schema::object({
      {"data", Schema::array(backupJobSerializedSchema())},
      {"total", count()},
  });
  return s;
}

const Schema& listBackupJobRunsResponseSchema() {
  static const Schema s = Schema::object({
      {"data", Schema::array(backupJobRunSerializedSchema())},
      {"total", count()},
  });
  return s;
}

const Schema& listBackupJobsQuerySchema() {
  // limit and offset go through queryInteger, and enabled goes through queryBoolean, before their
  // range checks. The job list allows up to 200 per page.
  static const Schema s = Schema::object({
      {"type", backupJobTypeSchema().optional()},
      {"status", backupJobStatusSchema().optional()},
      {"enabled", queryBoolean().optional()},
      {"tag", textUpTo(40).optional()},
      {"search", textUpTo(200).optional()},
      {"limit", queryInteger(Schema::integer().min(1).max(200)).optional()},
      {"offset", queryInteger(count()).optional()},
  });
  return s;
}

const Schema& listBackupJobRunsQuerySchema() {
  // from and to go through dateInputSchema. The run list allows up to 500 per page.
  static const Schema s = Schema::object({
      {"status", backupJobRunStatusSchema().optional()},
      {"from", dateInputSchema().optional()},
      {"to", dateInputSchema().optional()},
      {"limit", queryInteger(Schema::integer().min(1).max(500)).optional()},
      {"offset", queryInteger(count()).optional()},
  });
  return s;
}

const Schema& runBackupJobBodySchema() {
  // The views send "manual" or "dry_run"; the core's run reporter sends
  // "schedule" for a firing, so that value is accepted too.
  static const Schema s = Schema::object({
      {"triggeredBy", Schema::enumOf({"manual", "dry_run", "schedule"}).withDefault("manual")},
  });
  return s;
}

const Schema& heartbeatBackupJobRunBodySchema() {
  // Byte counts may arrive as numbers or digit text, and bigCountInputSchema turns them into digit
  // text. Every member is optional.
  static const Schema s = Schema::object({
      {"bytesProcessed", bigCountInputSchema().optional()},
      {"bytesUploaded", bigCountInputSchema().optional()},
      {"fileCount", count().optional()},
  });
  return s;
}

const Schema& completeBackupJobRunBodySchema() {
  static const Schema s = Schema::object({
      {"status", Schema::enumOf(BACKUP_JOB_RUN_FINAL_STATUSES)},
      {"snapshotId", prefixedIdSchema().optional()},
      {"durationSec", count()},
      {"bytesProcessed", bigCountInputSchema().optional()},
      {"bytesUploaded", bigCountInputSchema().optional()},
      {"fileCount", count().optional()},
      {"errorCount", count().withDefault(0)},
      {"warningCount", count().withDefault(0)},
      {"errorCode", textUpTo(50).optional()},
      {"errorMessage", textUpTo(4000).optional()},
      {"logSummary", textUpTo(20000).optional()},
  });
  return s;
}

const Schema& apiBackupJobSchema() {
  // Only these six members are declared, and schedule accepts any value.
  static const Schema s = Schema::object({
      {"id", Schema::string()},
      {"name", Schema::string()},
      {"type", Schema::string()},
      {"status", Schema::string()},
      {"enabled", Schema::boolean()},
      {"schedule", Schema::any()},
  });
  return s;
}

const Schema& apiBackupJobListSchema() {
  static const Schema s = Schema::object({
      {"data", Schema::array(apiBackupJobSchema())},
      {"total", count()},
  });
  return s;
}

}  // namespace zelvora::records
