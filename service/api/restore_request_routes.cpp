/*
 * Serves restore requests of the caller's account: a paged list, the answer that moves a pending
 * request on, and the completion report of an accepted one. Both changes go through transition. In
 * a single transaction it expires overdue requests, loads the request by id within the account,
 * checks its status, runs the update and rereads the row for the reply. Listing also expires
 * overdue requests first, so a pending request past expires_at shows as expired when it is read.
 * insertRestoreRequest and expireRestoreRequests are shared with other parts through the header.
 */
#include "records/restore_requests.h"
#include "service/api/restore_requests.h"
#include "service/api/routes.h"
#include "service/api/validation.h"
#include "service/common/ids.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// Page size used when the query gives no limit.
constexpr int DEFAULT_RESTORE_PAGE = 50;

// The order fixes the indexes requestJson reads. files_restored, bytes_restored and duration_ms
// are not selected, so completion figures do not appear in replies from this file.
const char* const REQUEST_COLUMNS =
    "id, account_id, snapshot_id, requested_by, device_id, status, requested_at, responded_at, responded_by, "
    "completed_at, expires_at, notes, created_at, updated_at";

nlohmann::json orNull(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); }

nlohmann::json requestJson(const Statement& row) {
  return {
      {"id", row.text(0)},           {"account_id", row.text(1)},
      {"snapshot_id", row.text(2)},  {"requested_by", row.text(3)},
      {"device_id", orNull(row.optionalText(4))},
      {"status", row.text(5)},       {"requested_at", row.text(6)},
      {"responded_at", orNull(row.optionalText(7))},
      {"responded_by", orNull(row.optionalText(8))},
      {"completed_at", orNull(row.optionalText(9))},
      {"expires_at", row.text(10)},  {"notes", orNull(row.optionalText(11))},
      {"created_at", row.text(12)},  {"updated_at", row.text(13)},
  };
}

// The account filter makes another account's request look absent, which gives 404 rather than 409.
std::optional<nlohmann::json> findRequest(const Connection& conn, const std::string& accountId, const std::string& id) {
  auto stmt = conn.query(std::string("SELECT ") + REQUEST_COLUMNS + " FROM restore_requests WHERE id = ? AND account_id = ?",
                         id, accountId);
  if (!stmt.step()) return std::nullopt;
  return requestJson(stmt);
}

ApiError requestNotFound() {
  return {404, "RESTORE_REQUEST_NOT_FOUND", "Geri yükleme isteği bulunamadı.", "Restore request not found.", {}};
}

// Example: answering an already expired request gives 409, with current_status "expired" and
// requested_status set to the answer.
ApiError invalidTransition(const std::string& from, const std::string& to) {
  return {409, "RESTORE_REQUEST_INVALID_TRANSITION",
          "Bu istek \"" + from + "\" durumunda; \"" + to + "\" durumuna geçirilemez.",
          "The request is \"" + from + "\"; it cannot become \"" + to + "\".",
          nlohmann::json{{"current_status", from}, {"requested_status", to}}};
}

// Absent or non-integer members give nullopt, which the update stores as NULL; a number such as
// 12.5 is dropped as well.
std::optional<std::int64_t> intOf(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Moves the request from `from` to `to` when it is in `from`; 404 or 409 otherwise.
template <class Apply>
Result transition(ServiceContext& ctx, RequestContext& req, const std::string& from, const std::string& to,
                  Apply&& apply) {
  return ctx.db.transaction([&](Connection& conn) -> Result {
    // Expiring first makes a pending request past its deadline fail the status check with 409
    // instead of being answered or completed.
    expireRestoreRequests(conn, req.now);
    const auto& who = req.who();
    auto current = findRequest(conn, who.accountId, req.param("id"));
    if (!current) return std::unexpected(requestNotFound());
    const auto status = (*current)["status"].get<std::string>();
    if (status != from) return std::unexpected(invalidTransition(status, to));
    // apply's update filters by id only; it relies on the account and status check just made in
    // this same transaction.
    apply(conn);
    // The dereference rests on the row found above within this transaction.
    return Reply::json(*findRequest(conn, who.accountId, req.param("id")));
  });
}

Result listRequests(ServiceContext& ctx, RequestContext& req) {
  auto query = validQuery(req, records::listRestoreRequestsQuerySchema(),
                          {{"status", QueryKind::Text}, {"limit", QueryKind::Integer}, {"offset", QueryKind::Integer}});
  if (!query) return std::unexpected(query.error());
  const auto statusIt = query->find("status");
  // A status that is not a string leaves the filter off.
  const std::optional<std::string> status =
      statusIt != query->end() && statusIt->is_string() ? std::optional(statusIt->get<std::string>()) : std::nullopt;
  const std::int64_t limit = intMember(*query, "limit", DEFAULT_RESTORE_PAGE);
  const std::int64_t offset = intMember(*query, "offset", 0);
  return ctx.db.transaction([&](Connection& conn) -> Result {
    expireRestoreRequests(conn, req.now);
    // ?2 IS NULL turns the status filter off; the same clause serves both the count and the page.
    const std::string where = " FROM restore_requests WHERE account_id = ?1 AND (?2 IS NULL OR status = ?2)";
    auto count = conn.query("SELECT COUNT(*)" + where, req.who().accountId, status);
    count.step();
    // total ignores limit and offset. For example, 120 matching rows with limit 50 and offset 100
    // return 20 items with total 120.
    auto page = conn.query(std::string("SELECT ") + REQUEST_COLUMNS + where +
                               " ORDER BY requested_at DESC, rowid DESC LIMIT ?3 OFFSET ?4",
                           req.who().accountId, status, limit, offset);
    nlohmann::json items = nlohmann::json::array();
    while (page.step()) items.push_back(requestJson(page));
    return Reply::json({{"items", std::move(items)}, {"total", count.int64(0)}, {"limit", limit}, {"offset", offset}});
  });
}

Result respond(ServiceContext& ctx, RequestContext& req) {
  auto body = validBody(req, records::respondRestoreRequestBodySchema());
  if (!body) return std::unexpected(body.error());
  // The answer becomes the target status, and transition accepts it only from pending.
  const std::string answer = (*body)["status"].get<std::string>();
  std::optional<std::string> notes;
  // When notes is absent or not a string, the update binds nullopt for it.
  if (body->contains("notes") && (*body)["notes"].is_string()) notes = (*body)["notes"].get<std::string>();
  return transition(ctx, req, "pending", answer, [&](const Connection& conn) {
    conn.run(
        "UPDATE restore_requests SET status = ?, notes = ?, responded_at = ?, responded_by = ?, updated_at = ? "
        "WHERE id = ?",
        answer, notes, isoTime(req.now), req.who().userId, isoTime(req.now), req.param("id"));
  });
}

Result complete(ServiceContext& ctx, RequestContext& req) {
  auto body = validBody(req, records::completeRestoreRequestBodySchema());
  if (!body) return std::unexpected(body.error());
  // target_dir is audit information only: it is not stored.
  return transition(ctx, req, "accepted", "completed", [&](const Connection& conn) {
    // Only an accepted request completes. Each figure that is missing or not an integer is stored
    // as NULL, and target_dir is not used.
    conn.run(
        "UPDATE restore_requests SET status = 'completed', completed_at = ?, files_restored = ?, "
        "bytes_restored = ?, duration_ms = ?, updated_at = ? WHERE id = ?",
        isoTime(req.now), intOf(*body, "files_restored"), intOf(*body, "bytes_restored"), intOf(*body, "duration_ms"),
        isoTime(req.now), req.param("id"));
  });
}

}  // namespace

// Every new request starts pending. requested_at, created_at and updated_at share one time text,
// and the id is derived from requestedAt.
std::string insertRestoreRequest(const Connection& conn, const NewRestoreRequest& r) {
  const std::string id = newId(RESTORE_REQUEST_ID, r.requestedAt);
  const std::string at = isoTime(r.requestedAt);
  conn.run(
      "INSERT INTO restore_requests(id, account_id, snapshot_id, requested_by, device_id, status, requested_at, "
      "expires_at, notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?)",
      id, r.accountId, r.snapshotId, r.requestedBy, r.deviceId, at, isoTime(r.expiresAt), r.notes, at, at);
  return id;
}

// expires_at and now are compared as text, which orders correctly because both come from isoTime's
// fixed form; a deadline equal to now already expires. Only pending rows change, so answered or
// completed requests keep their status.
void expireRestoreRequests(const Connection& conn, TimePoint now) {
  conn.run("UPDATE restore_requests SET status = 'expired', updated_at = ?1 WHERE status = 'pending' AND expires_at <= ?1",
           isoTime(now));
}

void addRestoreRequestRoutes(Router& router, ServiceContext& ctx) {
  // All three routes are registered with Access::Token; each handler scopes its work to
  // req.who().accountId.
  router.add("GET", "/v1/restore-requests", Access::Token, [&ctx](RequestContext& req) { return listRequests(ctx, req); });
  router.add("POST", "/v1/restore-requests/:id/respond", Access::Token,
             [&ctx](RequestContext& req) { return respond(ctx, req); });
  router.add("POST", "/v1/restore-requests/:id/complete", Access::Token,
             [&ctx](RequestContext& req) { return complete(ctx, req); });
}

}  // namespace zelvora::service
