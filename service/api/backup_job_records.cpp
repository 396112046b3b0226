/*
 * Turns rows of backup_jobs and backup_job_runs into JSON records and works out a job's next cron
 * firing. JOB_COLUMNS and RUN_COLUMNS fix the column order of the SELECTs. jobJson and runJson
 * read the columns by position in that order, so a column added to or moved in a list must be
 * matched in the serialiser. Nullable columns become JSON null through small helpers, and columns
 * stored as JSON text are parsed back into values. findJob selects one row scoped to an account
 * and serialises it with the caller's current time, which next_run_at is computed from.
 */
#include "service/api/backup_job_records.h"

#include "base/cron.h"
#include "service/storage/database.h"

namespace zelvora::service {

// Positions in this list are the indexes jobJson reads; for example schedule is index 7, enabled
// 14 and status 15.
const char* const JOB_COLUMNS =
    "id, account_id, user_id, name, type, description, sources, schedule, retention, bandwidth, encryption, "
    "exclude_patterns, hooks, tags, enabled, status, last_run_at, last_run_status, last_run_duration_sec, "
    "last_run_size_bytes, run_count_total, run_count_success, metadata, created_at, updated_at";

// Positions here are the indexes runJson reads; for example started_at is 6 and metadata 18.
const char* const RUN_COLUMNS =
    "id, job_id, account_id, snapshot_id, triggered_by, status, started_at, completed_at, last_heartbeat_at, "
    "duration_sec, bytes_processed, bytes_uploaded, file_count, error_count, warning_count, error_code, "
    "error_message, log_summary, metadata, created_at";

namespace {

// An absent text value becomes JSON null, so clients can tell a missing value from an empty
// string.
nlohmann::json textOrNull(const Statement& row, int column) {
  auto value = row.optionalText(column);
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Same null mapping for real columns such as the duration in seconds.
nlohmann::json realOrNull(const Statement& row, int column) {
  auto value = row.optionalReal(column);
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Same null mapping for integer columns such as file_count.
nlohmann::json intOrNull(const Statement& row, int column) {
  auto value = row.optionalInt64(column);
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The column must hold valid JSON text; nlohmann::json::parse throws otherwise, which aborts the
// whole record.
nlohmann::json jsonColumn(const Statement& row, int column) { return nlohmann::json::parse(row.text(column)); }

}  // namespace

// Returns nullopt unless schedule is an object with a string cron; base::nextFiring then decides
// parsing, zone lookup and whether any firing exists.
std::optional<std::string> nextRunAt(const nlohmann::json& schedule, TimePoint now) {
  if (!schedule.is_object() || !schedule.contains("cron") || !schedule["cron"].is_string()) return std::nullopt;
  // A schedule without a timezone member is evaluated in Europe/Istanbul here.
  const std::string zone = schedule.value("timezone", "Europe/Istanbul");
  auto next = base::nextFiring(schedule["cron"].get<std::string>(), zone, now);
  if (!next) return std::nullopt;
  return isoTime(*next);
}

nlohmann::json jobJson(const Statement& row, TimePoint now) {
  // enabled is stored as an integer, and any non-zero value counts as true.
  const bool enabled = row.int64(14) != 0;
  const std::string status = row.text(15);
  nlohmann::json schedule = jsonColumn(row, 7);
  // Only a job the scheduler would load has a next firing.
  std::optional<std::string> next;
  // A paused or disabled job therefore reports next_run_at as null even when its cron is valid.
  if (enabled && status == "active") next = nextRunAt(schedule, now);
  // schedule was parsed once above and is moved in here, after nextRunAt has finished reading it.
  return {
      {"id", row.text(0)},
      {"account_id", row.text(1)},
      {"user_id", row.text(2)},
      {"name", row.text(3)},
      {"type", row.text(4)},
      {"description", textOrNull(row, 5)},
      {"sources", jsonColumn(row, 6)},
      {"schedule", std::move(schedule)},
      {"retention", jsonColumn(row, 8)},
      {"bandwidth", jsonColumn(row, 9)},
      {"encryption", jsonColumn(row, 10)},
      {"exclude_patterns", jsonColumn(row, 11)},
      {"hooks", jsonColumn(row, 12)},
      {"tags", jsonColumn(row, 13)},
      {"enabled", enabled},
      {"status", status},
      {"last_run_at", textOrNull(row, 16)},
      {"last_run_status", textOrNull(row, 17)},
      {"last_run_duration_sec", realOrNull(row, 18)},
      {"last_run_size_bytes", textOrNull(row, 19)},
      {"next_run_at", next ? nlohmann::json(*next) : nlohmann::json(nullptr)},
      {"run_count_total", row.int64(20)},
      {"run_count_success", row.int64(21)},
      {"metadata", jsonColumn(row, 22)},
      {"created_at", row.text(23)},
      {"updated_at", row.text(24)},
  };
}

// Byte counters stay text while file_count, error_count and warning_count come out as integers.
nlohmann::json runJson(const Statement& row) {
  return {
      {"id", row.text(0)},
      {"job_id", row.text(1)},
      {"account_id", row.text(2)},
      {"snapshot_id", textOrNull(row, 3)},
      {"triggered_by", row.text(4)},
      {"status", row.text(5)},
      {"started_at", row.text(6)},
      {"completed_at", textOrNull(row, 7)},
      {"last_heartbeat_at", textOrNull(row, 8)},
      {"duration_sec", realOrNull(row, 9)},
      {"bytes_processed", textOrNull(row, 10)},
      {"bytes_uploaded", textOrNull(row, 11)},
      {"file_count", intOrNull(row, 12)},
      {"error_count", row.int64(13)},
      {"warning_count", row.int64(14)},
      {"error_code", textOrNull(row, 15)},
      {"error_message", textOrNull(row, 16)},
      {"log_summary", textOrNull(row, 17)},
      {"metadata", jsonColumn(row, 18)},
      {"created_at", row.text(19)},
  };
}

// Filtering on account_id as well as id makes a job of another account read as absent, exactly
// like an unknown id.
std::optional<nlohmann::json> findJob(const Connection& conn, const std::string& accountId, const std::string& jobId,
                                      TimePoint now) {
  auto stmt = conn.query(std::string("SELECT ") + JOB_COLUMNS + " FROM backup_jobs WHERE id = ? AND account_id = ?",
                         jobId, accountId);
  // No row gives nullopt; route handlers turn that into a 404, or dereference it directly right
  // after their own insert or update.
  if (!stmt.step()) return std::nullopt;
  return jobJson(stmt, now);
}

}  // namespace zelvora::service
