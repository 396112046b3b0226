// Backup jobs: list with filters, get, create, update, delete, pause, resume,
// and the preset catalogue (public).
#include "base/cron.h"
#include "records/backup_jobs.h"
#include "records/presets.h"
#include "service/api/backup_job_records.h"
#include "service/api/routes.h"
#include "service/api/validation.h"
#include "service/common/ids.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// Page size used when the list query carries no limit.
constexpr int DEFAULT_JOB_PAGE = 50;

// Every route in this file reports a missing or foreign job with this 404, in Turkish and English
// and with no details.
ApiError jobNotFound() {
  return {404, "BACKUP_JOB_NOT_FOUND", "Yedekleme görevi bulunamadı.", "Backup job not found.", {}};
}

// The rules of a schedule the record cannot express: a cron expression the
// scheduler can parse and a time zone it knows.
std::optional<ApiError> checkSchedule(const nlohmann::json& schedule) {
  // A schedule without timezone is checked as records::DEFAULT_TIMEZONE, so that default must be a
  // zone base::findZone knows.
  const std::string zone = schedule.value("timezone", std::string(records::DEFAULT_TIMEZONE));
  if (base::findZone(zone) == nullptr) {
    return memberError("schedule.timezone", "Bilinmeyen saat dilimi: " + zone);
  }
  // A missing cron is parsed as the empty string, so its absence is reported as an invalid
  // expression; the parser's own message is included.
  if (auto parsed = base::CronSchedule::parse(schedule.value("cron", "")); !parsed) {
    return memberError("schedule.cron", "Geçersiz cron ifadesi (" + parsed.error().message + ")");
  }
  return std::nullopt;
}

// Accounting-product sources name only the product, folder and database; the
// service completes what the preset fixes for every installation.
nlohmann::json completeSources(nlohmann::json sources) {
  // Entries that are not objects, have no string kind, or name a kind with no accounting preset
  // pass through unchanged.
  for (auto& source : sources) {
    if (!source.is_object() || !source.contains("kind") || !source["kind"].is_string()) continue;
    const auto* preset = records::findErpPreset(source["kind"].get<std::string>());
    if (!preset) continue;
    // Only absent members are filled in; a value the client sent, even null, is kept as sent.
    if (!source.contains("engine")) source["engine"] = preset->databaseEngine;
    if (!source.contains("port")) source["port"] = preset->defaultPort;
    if (!source.contains("dumpStrategy")) source["dumpStrategy"] = preset->dumpStrategy;
  }
  // sources was taken by value, so the request body itself is not altered.
  return sources;
}

// An absent member and an explicit null both yield the fallback; for example {"hooks": null}
// stores {}.
nlohmann::json orDefault(const nlohmann::json& body, const char* name, nlohmann::json fallback) {
  return body.contains(name) && !body[name].is_null() ? body[name] : fallback;
}

// The body and the schedule are checked before any transaction opens, so a rejected request writes
// nothing; the id and both timestamps derive from req.now.
Result createJob(ServiceContext& ctx, RequestContext& req) {
  auto body = validBody(req, records::createBackupJobBodySchema());
  if (!body) return std::unexpected(body.error());
  // Schedule rules the schema cannot express are reported against schedule.timezone or
  // schedule.cron.
  if (auto bad = checkSchedule((*body)["schedule"])) return std::unexpected(*bad);
  const std::string id = newId(JOB_ID, req.now);
  // created_at and updated_at receive the same text.
  const std::string now = isoTime(req.now);
  return ctx.db.transaction([&](Connection& conn) -> Result {
    // Defaults: retention and hooks {}, bandwidth 0 for both officeMbps and afterHoursMbps,
    // excludePatterns and tags [], enabled true, status active; encryption is always written as
    // aes256-gcm with argon2id-master, whatever the body holds.
    conn.run(
        "INSERT INTO backup_jobs(id, account_id, user_id, name, type, description, sources, schedule, retention, "
        "bandwidth, encryption, exclude_patterns, hooks, tags, enabled, status, metadata, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id, req.who().accountId, req.who().userId, (*body)["name"].get<std::string>(),
        (*body)["type"].get<std::string>(),
        body->contains("description") ? std::optional((*body)["description"].get<std::string>()) : std::nullopt,
        completeSources((*body)["sources"]).dump(), (*body)["schedule"].dump(),
        orDefault(*body, "retention", nlohmann::json::object()).dump(),
        orDefault(*body, "bandwidth", {{"officeMbps", 0}, {"afterHoursMbps", 0}}).dump(),
        nlohmann::json{{"algo", "aes256-gcm"}, {"kdf", "argon2id-master"}}.dump(),
        orDefault(*body, "excludePatterns", nlohmann::json::array()).dump(),
        orDefault(*body, "hooks", nlohmann::json::object()).dump(),
        orDefault(*body, "tags", nlohmann::json::array()).dump(), body->value("enabled", true),
        body->value("status", std::string("active")), orDefault(*body, "metadata", nlohmann::json::object()).dump(),
        now, now);
    // The new row is read back inside the same transaction, so the dereference rests on the insert
    // just made, and next_run_at is computed as on any read.
    return Reply::json(*findJob(conn, req.who().accountId, id, req.now), 201);
  });
}

// Only members present in the body are written; each gets its own UPDATE, all inside one
// transaction.
Result updateJob(ServiceContext& ctx, RequestContext& req) {
  auto body = validBody(req, records::updateBackupJobBodySchema());
  if (!body) return std::unexpected(body.error());
  // The schedule is checked only when the patch sends one.
  if (body->contains("schedule")) {
    if (auto bad = checkSchedule((*body)["schedule"])) return std::unexpected(*bad);
  }
  // Request member → column, and whether the column holds JSON text.
  struct Field {
    const char* member;
    const char* column;
    bool json;
  };
  // Members not listed here, such as encryption, cannot be changed by a patch.
  static constexpr Field FIELDS[] = {
      {"name", "name", false},          {"type", "type", false},
      {"description", "description", false}, {"sources", "sources", true},
      {"schedule", "schedule", true},   {"retention", "retention", true},
      {"bandwidth", "bandwidth", true}, {"excludePatterns", "exclude_patterns", true},
      {"hooks", "hooks", true},         {"tags", "tags", true},
      {"enabled", "enabled", false},    {"status", "status", false},
      {"metadata", "metadata", true},
  };
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    const std::string& id = req.param("id");
    // Existence under the account is checked first, so an unknown id answers 404 instead of
    // running updates that match nothing.
    if (!findJob(conn, who.accountId, id, req.now)) return std::unexpected(jobNotFound());
    for (const auto& field : FIELDS) {
      if (!body->contains(field.member)) continue;
      // Sources are completed from presets on update as on create.
      const auto value = std::string_view(field.member) == "sources" ? completeSources((*body)["sources"])
                                                                      : (*body)[field.member];
      // Column names come from the fixed table above, never from the request.
      auto stmt = conn.prepare(std::string("UPDATE backup_jobs SET ") + field.column +
                               " = ? WHERE id = ? AND account_id = ?");
      // JSON columns receive the dumped text of whatever was sent, null included.
      if (field.json) {
        stmt.bind(1, value.dump());
      } else if (value.is_null()) {
        stmt.bind(1, NULL_VALUE);
      } else if (value.is_boolean()) {
        stmt.bind(1, value.get<bool>());
      } else {
        stmt.bind(1, value.get<std::string>());
      }
      stmt.bind(2, id).bind(3, who.accountId).run();
    }
    // updated_at is bumped once after all fields, even when the body named no known member.
    conn.run("UPDATE backup_jobs SET updated_at = ? WHERE id = ? AND account_id = ?", isoTime(req.now), id,
             who.accountId);
    // The reply is read back after all writes, so it shows the stored state.
    return Reply::json(*findJob(conn, who.accountId, id, req.now));
  });
}

// Pause and resume set status and enabled together: pause gives paused and disabled, resume gives
// active and enabled whatever the status was before.
Result setPaused(ServiceContext& ctx, RequestContext& req, bool paused) {
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    conn.run("UPDATE backup_jobs SET status = ?, enabled = ?, updated_at = ? WHERE id = ? AND account_id = ?",
             paused ? "paused" : "active", !paused, isoTime(req.now), req.param("id"), who.accountId);
    // No changed row means no job matched id and account, which is reported as not found.
    if (conn.changes() == 0) return std::unexpected(jobNotFound());
    return Reply::json(*findJob(conn, who.accountId, req.param("id"), req.now));
  });
}

// Returns one page and the total match count, both computed in one transaction from the same
// filters.
Result listJobs(ServiceContext& ctx, RequestContext& req) {
  auto query = validQuery(req, records::listBackupJobsQuerySchema(),
                          {{"type", QueryKind::Text},
                           {"status", QueryKind::Text},
                           {"enabled", QueryKind::Boolean},
                           {"tag", QueryKind::Text},
                           {"search", QueryKind::Text},
                           {"limit", QueryKind::Integer},
                           {"offset", QueryKind::Integer}});
  if (!query) return std::unexpected(query.error());
  // Fixed SQL fragments; every value is bound. An absent filter binds NULL and
  // matches everything.
  const std::string where =
      " FROM backup_jobs WHERE account_id = ?1"
      " AND (?2 IS NULL OR type = ?2)"
      " AND (?3 IS NULL OR status = ?3)"
      " AND (?4 IS NULL OR enabled = ?4)"
      " AND (?5 IS NULL OR EXISTS (SELECT 1 FROM json_each(backup_jobs.tags) WHERE json_each.value = ?5))"
      " AND (?6 IS NULL OR name LIKE ?6 ESCAPE '\\' OR description LIKE ?6 ESCAPE '\\')";
  // A query member counts only when it is a string; anything else is treated as absent and binds
  // NULL.
  auto text = [&](const char* name) -> std::optional<std::string> {
    return query->contains(name) && (*query)[name].is_string() ? std::optional((*query)[name].get<std::string>())
                                                                : std::nullopt;
  };
  std::optional<std::string> search;
  // An empty search is treated as no search.
  if (auto s = text("search"); s && !s->empty()) {
    std::string pattern = "%";
    for (char c : *s) {
      // LIKE wildcards and the backslash are escaped, then the text is wrapped in %; for example
      // 50%_off becomes %50\%\_off%.
      if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
      pattern.push_back(c);
    }
    search = pattern + "%";
  }
  std::optional<std::int64_t> enabled;
  // The boolean binds as 0 or 1 so it compares with the integer enabled column.
  if (query->contains("enabled") && (*query)["enabled"].is_boolean()) enabled = (*query)["enabled"].get<bool>();
  // limit and offset fall back to 50 and 0.
  const std::int64_t limit = intMember(*query, "limit", DEFAULT_JOB_PAGE);
  const std::int64_t offset = intMember(*query, "offset", 0);

  return ctx.db.transaction([&](Connection& conn) -> Result {
    auto bindFilters = [&](Statement& stmt) {
      // Binds parameters 1 to 6 in the order the WHERE uses them; count and page both go through
      // this lambda, so they always filter alike.
      stmt.bindAll(req.who().accountId, text("type"), text("status"), enabled, text("tag"), search);
    };
    auto count = conn.prepare("SELECT COUNT(*)" + where);
    bindFilters(count);
    count.step();
    const std::int64_t total = count.int64(0);
    auto page = conn.prepare(std::string("SELECT ") + JOB_COLUMNS + where +
                             " ORDER BY created_at DESC, rowid DESC LIMIT ?7 OFFSET ?8");
    bindFilters(page);
    // Only the page statement binds ?7 and ?8.
    page.bind(7, limit).bind(8, offset);
    nlohmann::json data = nlohmann::json::array();
    while (page.step()) data.push_back(jobJson(page, req.now));
    return Reply::json({{"data", std::move(data)}, {"total", total}});
  });
}

}  // namespace

// Each handler captures ctx by reference, so ctx must outlive the router.
void addBackupJobRoutes(Router& router, ServiceContext& ctx) {
  // The catalogue is the same for everyone and needs no token.
  router.add("GET", "/v1/backup-jobs/presets", Access::Public,
             [](RequestContext&) -> Result { return Reply::json(records::backupJobsPresetsJson()); });
  router.add("GET", "/v1/backup-jobs", Access::Token, [&ctx](RequestContext& req) { return listJobs(ctx, req); });
  router.add("POST", "/v1/backup-jobs", Access::Token, [&ctx](RequestContext& req) { return createJob(ctx, req); });
  // The read happens inside a transaction, and an absent job maps to 404 outside it.
  router.add("GET", "/v1/backup-jobs/:id", Access::Token, [&ctx](RequestContext& req) -> Result {
    auto job = ctx.db.transaction(
        [&](Connection& conn) { return findJob(conn, req.who().accountId, req.param("id"), req.now); });
    if (!job) return std::unexpected(jobNotFound());
    return Reply::json(std::move(*job));
  });
  router.add("PATCH", "/v1/backup-jobs/:id", Access::Token, [&ctx](RequestContext& req) { return updateJob(ctx, req); });
  // Deletion is scoped to the account; zero changed rows means the job is missing or foreign, both
  // answered with 404.
  router.add("DELETE", "/v1/backup-jobs/:id", Access::Token, [&ctx](RequestContext& req) -> Result {
    return ctx.db.transaction([&](Connection& conn) -> Result {
      conn.run("DELETE FROM backup_jobs WHERE id = ? AND account_id = ?", req.param("id"), req.who().accountId);
      if (conn.changes() == 0) return std::unexpected(jobNotFound());
      return Reply::noContent();
    });
  });
  // Pause and resume share setPaused with opposite flags.
  router.add("POST", "/v1/backup-jobs/:id/pause", Access::Token,
             [&ctx](RequestContext& req) { return setPaused(ctx, req, true); });
  router.add("POST", "/v1/backup-jobs/:id/resume", Access::Token,
             [&ctx](RequestContext& req) { return setPaused(ctx, req, false); });
}

}  // namespace zelvora::service
