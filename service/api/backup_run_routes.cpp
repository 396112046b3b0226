// Runs of backup jobs: creation (manual, dry run, or a scheduled firing sent
// by the desktop core), heartbeats while a run works, completion, and the run
// lists of one job and of the whole account, newest first.
//
// Counters: run_count_total and run_count_success count completed runs; the
// job's last_run_* describe its most recently started run. Each change runs in
// one transaction, so concurrent heartbeats and completions lose no update.
#include "records/backup_jobs.h"
#include "service/api/backup_job_records.h"
#include "service/api/routes.h"
#include "service/api/validation.h"
#include "service/common/ids.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// Page size used when a run list query carries no limit.
constexpr int DEFAULT_RUN_PAGE = 50;

// Same code and messages as the job routes' not-found error, so clients see one shape for a
// missing job.
ApiError jobNotFound() {
  return {404, "BACKUP_JOB_NOT_FOUND", "Yedekleme görevi bulunamadı.", "Backup job not found.", {}};
}

ApiError runNotFound() {
  return {404, "BACKUP_JOB_RUN_NOT_FOUND", "Yedekleme çalıştırması bulunamadı.", "Backup job run not found.", {}};
}

// 409 whose details carry the run's current status, for example {"status":"success"}.
ApiError runFinished(const std::string& status) {
  return {409, "BACKUP_JOB_RUN_FINISHED", "Bu çalıştırma zaten tamamlanmış.", "This run has already finished.",
          nlohmann::json{{"status", status}}};
}

// Run id, job id and account must all match, so a run addressed under the wrong job reads as not
// found.
std::optional<nlohmann::json> findRun(const Connection& conn, const std::string& accountId,
                                      const std::string& jobId, const std::string& runId) {
  auto stmt = conn.query(
      std::string("SELECT ") + RUN_COLUMNS + " FROM backup_job_runs WHERE id = ? AND job_id = ? AND account_id = ?",
      runId, jobId, accountId);
  if (!stmt.step()) return std::nullopt;
  return runJson(stmt);
}

// Absent or null gives nullopt; a string is taken as it is and any other JSON value as its dump,
// for example 1048576 becomes the text 1048576.
std::optional<std::string> textMember(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Only integer JSON numbers count; a float or a string such as "12" yields nullopt.
std::optional<std::int64_t> intOf(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// The job row is updated before the insert: zero changes proves the job is missing under this
// account, and no run is inserted.
Result createRun(ServiceContext& ctx, RequestContext& req) {
  // The views send "manual" or "dry_run"; the desktop scheduler sends
  // "schedule" for a firing.
  auto body = validBody(req, records::runBackupJobBodySchema());
  if (!body) return std::unexpected(body.error());
  const std::string trigger = (*body)["triggeredBy"].get<std::string>();
  const std::string runId = newId(RUN_ID, req.now);
  const std::string now = isoTime(req.now);
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    const std::string& jobId = req.param("id");
    // last_run_at becomes this run's start; complete later matches on it to tell whether this run
    // is still the job's newest.
    conn.run("UPDATE backup_jobs SET last_run_at = ?, last_run_status = 'running', last_run_duration_sec = NULL, "
             "last_run_size_bytes = NULL WHERE id = ? AND account_id = ?",
             now, jobId, who.accountId);
    if (conn.changes() == 0) return std::unexpected(jobNotFound());
    conn.run(
        "INSERT INTO backup_job_runs(id, job_id, account_id, triggered_by, status, started_at, metadata, created_at) "
        "VALUES (?, ?, ?, ?, 'running', ?, '{}', ?)",
        runId, jobId, who.accountId, trigger, now, now);
    // The reply reads the inserted run back, with status running.
    return Reply::json(*findRun(conn, who.accountId, jobId, runId), 201);
  });
}

Result heartbeat(ServiceContext& ctx, RequestContext& req) {
  auto body = validBody(req, records::heartbeatBackupJobRunBodySchema());
  if (!body) return std::unexpected(body.error());
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    auto run = findRun(conn, who.accountId, req.param("id"), req.param("runId"));
    if (!run) return std::unexpected(runNotFound());
    const auto status = (*run)["status"].get<std::string>();
    // Only running or queued runs take heartbeats; a finished run answers 409 with its status.
    if (status != "running" && status != "queued") return std::unexpected(runFinished(status));
    // COALESCE keeps earlier counters when a heartbeat omits them, and a queued run turns running
    // on its first heartbeat.
    conn.run(
        "UPDATE backup_job_runs SET status = 'running', last_heartbeat_at = ?, "
        "bytes_processed = COALESCE(?, bytes_processed), bytes_uploaded = COALESCE(?, bytes_uploaded), "
        "file_count = COALESCE(?, file_count) WHERE id = ?",
        isoTime(req.now), textMember(*body, "bytesProcessed"), textMember(*body, "bytesUploaded"),
        intOf(*body, "fileCount"), req.param("runId"));
    return Reply::json(*findRun(conn, who.accountId, req.param("id"), req.param("runId")));
  });
}

// The raw JSON is read before validation because durationSec may have to be filled in before the
// schema check.
Result complete(ServiceContext& ctx, RequestContext& req) {
  auto raw = req.jsonBody();
  if (!raw) return std::unexpected(raw.error());
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    const std::string& jobId = req.param("id");
    const std::string& runId = req.param("runId");
    auto run = findRun(conn, who.accountId, jobId, runId);
    if (!run) return std::unexpected(runNotFound());
    // The scheduler completes without durationSec: take it from the start.
    nlohmann::json input = *raw;
    if (input.is_object() && !input.contains("durationSec")) {
      // An unparseable started_at falls back to now and gives 0, and a negative gap is clamped to
      // 0; a start at 10:00:00 completed at 10:02:30 gives 150.
      const auto started = parseIsoTime((*run)["started_at"].get<std::string>()).value_or(req.now);
      input["durationSec"] = std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::seconds>(req.now - started).count());
    }
    auto body = validate(records::completeBackupJobRunBodySchema(), input);
    if (!body) return std::unexpected(body.error());
    const auto previous = (*run)["status"].get<std::string>();
    // This check follows validation, so a malformed body sent to a finished run reports the
    // validation error.
    if (previous != "running" && previous != "queued") return std::unexpected(runFinished(previous));

    const std::string status = (*body)["status"].get<std::string>();
    // A durationSec that is not an integer counts as 0.
    const std::int64_t duration = intOf(*body, "durationSec").value_or(0);
    const auto processed = textMember(*body, "bytesProcessed");
    const auto uploaded = textMember(*body, "bytesUploaded");
    // Byte and file totals keep heartbeat values when omitted; the other columns are overwritten,
    // with error and warning counts defaulting to 0.
    conn.run(
        "UPDATE backup_job_runs SET status = ?, completed_at = ?, duration_sec = ?, snapshot_id = ?, "
        "bytes_processed = COALESCE(?, bytes_processed), bytes_uploaded = COALESCE(?, bytes_uploaded), "
        "file_count = COALESCE(?, file_count), error_count = ?, warning_count = ?, error_code = ?, "
        "error_message = ?, log_summary = ? WHERE id = ?",
        status, isoTime(req.now), static_cast<double>(duration), textMember(*body, "snapshotId"), processed, uploaded,
        intOf(*body, "fileCount"), intOf(*body, "errorCount").value_or(0), intOf(*body, "warningCount").value_or(0),
        textMember(*body, "errorCode"), textMember(*body, "errorMessage"), textMember(*body, "logSummary"), runId);
    // Every completion adds to run_count_total; only status success adds to run_count_success.
    conn.run("UPDATE backup_jobs SET run_count_total = run_count_total + 1, "
             "run_count_success = run_count_success + ?, updated_at = ? WHERE id = ?",
             status == "success" ? 1 : 0, isoTime(req.now), jobId);
    // last_run_* follow the job's newest run only.
    auto finished = findRun(conn, who.accountId, jobId, runId);
    // Matching last_run_at skips this update once a newer run has started, so a late-finishing
    // older run cannot overwrite the newest summary; size is read from the run row after COALESCE,
    // so a heartbeat's bytes_processed counts when completion omits it.
    conn.run(
        "UPDATE backup_jobs SET last_run_status = ?, last_run_duration_sec = ?, last_run_size_bytes = ? "
        "WHERE id = ? AND last_run_at = ?",
        status, static_cast<double>(duration), textMember(*finished, "bytes_processed"), jobId,
        (*run)["started_at"].get<std::string>());
    return Reply::json(std::move(*finished));
  });
}

// With a job id, lists that job's runs after checking it belongs to the account; without one,
// lists every run of the account.
Result listRuns(ServiceContext& ctx, RequestContext& req, const std::optional<std::string>& jobId) {
  auto query = validQuery(req, records::listBackupJobRunsQuerySchema(),
                          {{"status", QueryKind::Text},
                           {"from", QueryKind::Text},
                           {"to", QueryKind::Text},
                           {"limit", QueryKind::Integer},
                           {"offset", QueryKind::Integer}});
  if (!query) return std::unexpected(query.error());
  std::optional<std::string> from;
  std::optional<std::string> to;
  // from and to are parsed and rewritten by isoTime into the same text form createRun writes into
  // started_at, so the string comparisons in the WHERE follow time order.
  for (auto [name, target] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
    if (auto text = textMember(*query, name)) {
      auto parsed = parseIsoTime(*text);
      // An unparseable bound is rejected under its own member name.
      if (!parsed) return std::unexpected(memberError(name, "Geçersiz tarih-saat (ISO 8601 bekleniyor)"));
      *target = isoTime(*parsed);
    }
  }
  const std::int64_t limit = intMember(*query, "limit", DEFAULT_RUN_PAGE);
  const std::int64_t offset = intMember(*query, "offset", 0);
  const std::string where =
      " FROM backup_job_runs WHERE account_id = ?1 AND (?2 IS NULL OR job_id = ?2)"
      " AND (?3 IS NULL OR status = ?3) AND (?4 IS NULL OR started_at >= ?4) AND (?5 IS NULL OR started_at <= ?5)";
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    // Without this check an unknown job id would return an empty list instead of 404.
    if (jobId && !conn.query("SELECT 1 FROM backup_jobs WHERE id = ? AND account_id = ?", *jobId, who.accountId)
                      .step()) {
      return std::unexpected(jobNotFound());
    }
    const auto status = textMember(*query, "status");
    // Values bind positionally to ?1 to ?5; a nullopt job id or filter binds NULL and switches
    // that condition off.
    auto count = conn.query("SELECT COUNT(*)" + where, who.accountId, jobId, status, from, to);
    count.step();
    const std::int64_t total = count.int64(0);
    // rowid breaks ties among runs started in the same instant.
    auto page = conn.query(std::string("SELECT ") + RUN_COLUMNS + where +
                               " ORDER BY started_at DESC, rowid DESC LIMIT ?6 OFFSET ?7",
                           who.accountId, jobId, status, from, to, limit, offset);
    nlohmann::json data = nlohmann::json::array();
    while (page.step()) data.push_back(runJson(page));
    return Reply::json({{"data", std::move(data)}, {"total", total}});
  });
}

}  // namespace

// Each handler captures ctx by reference, so ctx must outlive the router.
void addBackupRunRoutes(Router& router, ServiceContext& ctx) {
  router.add("POST", "/v1/backup-jobs/:id/run", Access::Token, [&ctx](RequestContext& req) { return createRun(ctx, req); });
  router.add("POST", "/v1/backup-jobs/:id/runs/:runId/heartbeat", Access::Token,
             [&ctx](RequestContext& req) { return heartbeat(ctx, req); });
  router.add("POST", "/v1/backup-jobs/:id/runs/:runId/complete", Access::Token,
             [&ctx](RequestContext& req) { return complete(ctx, req); });
  router.add("GET", "/v1/backup-jobs/:id/runs", Access::Token,
             [&ctx](RequestContext& req) { return listRuns(ctx, req, req.param("id")); });
  router.add("GET", "/v1/backup-jobs/account/runs", Access::Token,
             [&ctx](RequestContext& req) { return listRuns(ctx, req, std::nullopt); });
}

}  // namespace zelvora::service
