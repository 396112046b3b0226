// Snapshot records: list with the account's filters, and registration of a
// snapshot made on a device.
#include <algorithm>

#include "records/snapshots.h"
#include "service/api/routes.h"
#include "service/api/validation.h"
#include "service/common/ids.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// Page size used when the query gives no limit.
constexpr int DEFAULT_SNAPSHOT_PAGE = 50;

// The order fixes the indexes snapshotJson reads, so a new column must be added in both places.
const char* const SNAPSHOT_COLUMNS =
    "id, account_id, musavir_id, mukellef_id, source_path, source_host, document_year, document_type, "
    "kopia_repo_id, kopia_snapshot_id, manifest_hash, size_original, size_compressed, size_deduplicated, "
    "file_count, storage_backend_id, provider_path, status, started_at, completed_at, retention_locked, "
    "retention_until, metadata, created_at";

nlohmann::json orNull(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); }

// The sizes come back as text rather than numbers. document_year and metadata may be null, and
// retention_locked's integer becomes a boolean by comparing with zero. Stored metadata that is not
// valid JSON makes parse throw.
nlohmann::json snapshotJson(const Statement& row) {
  auto year = row.optionalInt64(6);
  auto metadata = row.optionalText(22);
  return {
      {"id", row.text(0)},
      {"account_id", row.text(1)},
      {"musavir_id", orNull(row.optionalText(2))},
      {"mukellef_id", orNull(row.optionalText(3))},
      {"source_path", row.text(4)},
      {"source_host", orNull(row.optionalText(5))},
      {"document_year", year ? nlohmann::json(*year) : nlohmann::json(nullptr)},
      {"document_type", orNull(row.optionalText(7))},
      {"kopia_repo_id", orNull(row.optionalText(8))},
      {"kopia_snapshot_id", row.text(9)},
      {"manifest_hash", row.text(10)},
      {"size_original", row.text(11)},
      {"size_compressed", row.text(12)},
      {"size_deduplicated", row.text(13)},
      {"file_count", row.int64(14)},
      {"storage_backend_id", orNull(row.optionalText(15))},
      {"provider_path", row.text(16)},
      {"status", row.text(17)},
      {"started_at", row.text(18)},
      {"completed_at", row.text(19)},
      {"retention_locked", row.int64(20) != 0},
      {"retention_until", orNull(row.optionalText(21))},
      {"metadata", metadata ? nlohmann::json::parse(*metadata) : nlohmann::json(nullptr)},
      {"created_at", row.text(23)},
  };
}

// Absent or null gives nullopt and a string is returned as is. Any other value becomes its compact
// JSON text, so 1234 gives "1234" and true gives "true".
std::optional<std::string> text(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Times are kept in the service's fixed form so that they sort as text.
std::string normalisedTime(const nlohmann::json& body, const char* name, TimePoint fallback) {
  // Absent or null gives the fallback's time, and parseable text is rewritten in the fixed form.
  // Text that parseIsoTime rejects is stored unchanged, so it can sort out of place.
  const auto value = text(body, name);
  if (!value) return isoTime(fallback);
  auto parsed = parseIsoTime(*value);
  return parsed ? isoTime(*parsed) : *value;
}

Result listSnapshots(ServiceContext& ctx, RequestContext& req) {
  auto query = validQuery(req, records::listSnapshotsQuerySchema(),
                          {{"musavir_id", QueryKind::Text},
                           {"mukellef_id", QueryKind::Text},
                           {"document_year", QueryKind::Integer},
                           {"storage_backend_id", QueryKind::Text},
                           {"limit", QueryKind::Integer}});
  if (!query) return std::unexpected(query.error());
  // The year filter applies only when document_year arrived as an integer.
  const auto yearIt = query->find("document_year");
  const std::optional<std::int64_t> year =
      yearIt != query->end() && yearIt->is_number_integer() ? std::optional(yearIt->get<std::int64_t>()) : std::nullopt;
  return ctx.db.transaction([&](Connection& conn) -> Result {
    // Each "?n IS NULL" turns its filter off, so with no filters given all of the account's
    // snapshots are listed up to the limit. completed_at sorts as text, relying on
    // normalisedTime's form, and rowid breaks ties.
    auto stmt = conn.query(std::string("SELECT ") + SNAPSHOT_COLUMNS +
                               " FROM snapshots WHERE account_id = ?1 AND (?2 IS NULL OR musavir_id = ?2)"
                               " AND (?3 IS NULL OR mukellef_id = ?3) AND (?4 IS NULL OR document_year = ?4)"
                               " AND (?5 IS NULL OR storage_backend_id = ?5)"
                               " ORDER BY completed_at DESC, rowid DESC LIMIT ?6",
                           req.who().accountId, text(*query, "musavir_id"), text(*query, "mukellef_id"), year,
                           text(*query, "storage_backend_id"), intMember(*query, "limit", DEFAULT_SNAPSHOT_PAGE));
    nlohmann::json data = nlohmann::json::array();
    while (stmt.step()) data.push_back(snapshotJson(stmt));
    return Reply::json({{"data", std::move(data)}});
  });
}

Result createSnapshot(ServiceContext& ctx, RequestContext& req) {
  auto body = validBody(req, records::createSnapshotBodySchema());
  if (!body) return std::unexpected(body.error());
  const auto& b = *body;
  // The id is made from the request time before the transaction opens.
  const std::string id = newId(SNAPSHOT_ID, req.now);
  const auto yearIt = b.find("document_year");
  const std::optional<std::int64_t> year =
      yearIt != b.end() && yearIt->is_number_integer() ? std::optional(yearIt->get<std::int64_t>()) : std::nullopt;
  // file_count is stored only when it is an integer; otherwise 0.
  const auto fileCount = b.find("file_count");
  return ctx.db.transaction([&](Connection& conn) -> Result {
    // Missing text members default to empty strings and the sizes to "0", and status is always
    // 'active'. metadata is kept only when it is an object, otherwise NULL. started_at and
    // completed_at default to the request time, as does created_at.
    conn.run(
        "INSERT INTO snapshots(id, account_id, musavir_id, mukellef_id, source_path, source_host, document_year, "
        "document_type, kopia_repo_id, kopia_snapshot_id, manifest_hash, size_original, size_compressed, "
        "size_deduplicated, file_count, storage_backend_id, provider_path, status, started_at, completed_at, "
        "metadata, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?, ?, ?, ?)",
        id, req.who().accountId, text(b, "musavir_id"), text(b, "mukellef_id"), text(b, "source_path").value_or(""),
        text(b, "source_host"), year, text(b, "document_type"), text(b, "kopia_repo_id"),
        text(b, "kopia_snapshot_id").value_or(""), text(b, "manifest_hash").value_or(""),
        text(b, "size_original").value_or("0"), text(b, "size_compressed").value_or("0"),
        text(b, "size_deduplicated").value_or("0"),
        fileCount != b.end() && fileCount->is_number_integer() ? fileCount->get<std::int64_t>() : 0,
        text(b, "storage_backend_id"), text(b, "provider_path").value_or(""),
        normalisedTime(b, "started_at", req.now), normalisedTime(b, "completed_at", req.now),
        b.contains("metadata") && b["metadata"].is_object() ? std::optional(b["metadata"].dump()) : std::nullopt,
        isoTime(req.now));
    // Reread so the 201 reply shows the row in its stored form.
    auto stmt = conn.query(std::string("SELECT ") + SNAPSHOT_COLUMNS + " FROM snapshots WHERE id = ?", id);
    stmt.step();
    return Reply::json(snapshotJson(stmt), 201);
  });
}

// The device's retention forgot these snapshots: their records are marked
// expired (kept for the history, no longer offered for restore).
Result expireSnapshots(ServiceContext& ctx, RequestContext& req) {
  // Upper bound on ids per call, checked before any update.
  constexpr std::size_t MAX_IDS = 1000;
  auto body = req.jsonBody();
  if (!body) return std::unexpected(body.error());
  // A body that is not an object is treated like a missing member and gets the same error.
  const auto ids = body->is_object() ? body->find("kopia_snapshot_ids") : body->end();
  // Each id must be a non-empty string of at most 200 bytes. A single bad entry refuses the whole
  // request before anything changes.
  if (ids == body->end() || !ids->is_array() || ids->empty() || ids->size() > MAX_IDS ||
      !std::ranges::all_of(*ids, [](const nlohmann::json& id) {
        return id.is_string() && !id.get<std::string>().empty() && id.get<std::string>().size() <= 200;
      })) {
    return std::unexpected(memberError("kopia_snapshot_ids", "1..1000 snapshot kimliği bekleniyor"));
  }
  return ctx.db.transaction([&](Connection& conn) -> Result {
    std::int64_t expired = 0;
    for (const auto& id : *ids) {
      // Only active rows of the caller's account change, so already expired snapshots and other
      // accounts' rows stay as they are; changes() gives the rows this statement updated.
      conn.run("UPDATE snapshots SET status = 'expired' WHERE account_id = ? AND kopia_snapshot_id = ? AND status = 'active'",
               req.who().accountId, id.get<std::string>());
      // Example: ids ["a","a"] with one active "a" gives expired 1, because the second update
      // matches nothing. An id shared by two active rows adds 2.
      expired += conn.changes();
    }
    return Reply::json({{"expired", expired}});
  });
}

}  // namespace

void addSnapshotRoutes(Router& router, ServiceContext& ctx) {
  // All three routes are registered with Access::Token and scope their queries to
  // req.who().accountId.
  router.add("GET", "/v1/snapshots", Access::Token, [&ctx](RequestContext& req) { return listSnapshots(ctx, req); });
  router.add("POST", "/v1/snapshots", Access::Token, [&ctx](RequestContext& req) { return createSnapshot(ctx, req); });
  router.add("POST", "/v1/snapshots/expire", Access::Token, [&ctx](RequestContext& req) { return expireSnapshots(ctx, req); });
}

}  // namespace zelvora::service
