// Storage back ends as an account sees them: the list of those it may use
// (its own and the hosted ones assigned to it), one by id, and adding storage
// of its own. Hosted back ends are created and assigned outside the API (the
// demo seed); the service has no administrator routes.
#include <algorithm>

#include "records/storage.h"
#include "service/api/routes.h"
#include "service/api/storage_backends.h"
#include "service/api/validation.h"
#include "service/common/ids.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// Also returned for a back end that exists but this account may not use, since every lookup goes
// through USABLE.
ApiError backendNotFound() {
  return {404, "STORAGE_BACKEND_NOT_FOUND", "Depolama alanı bulunamadı.", "Storage back end not found.", {}};
}

// 403 when the account's byos_allowed is 0 or its account row is missing.
ApiError ownStorageNotAllowed() {
  return {403, "STORAGE_BYOS_NOT_ALLOWED", "Bu hesap kendi depolama alanını ekleyemez.",
          "This account may not bring its own storage.", {}};
}

// The order fixes the indexes backendJson reads. The sealed credentials column is not selected;
// only the key names in credential_keys are.
const char* const BACKEND_COLUMNS =
    "id, owner_type, owner_account_id, provider_type, display_name, kvkk_jurisdiction, capacity_bytes, used_bytes, "
    "status, config, credential_keys, last_health_status, last_health_check_at, last_health_error, created_at, updated_at";

// The back ends account ?1 may use: its own, and hosted ones assigned to it.
const char* const USABLE =
    " FROM storage_backends b WHERE ((b.owner_type = 'user' AND b.owner_account_id = ?1) OR (b.owner_type = 'admin' "
    "AND EXISTS (SELECT 1 FROM storage_backend_assignments a WHERE a.backend_id = b.id AND a.account_id = ?1)))";

nlohmann::json orNull(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); }

// config passes through maskedConfig and credentials through maskedCredentials. The reply
// therefore shows declared config members plus credential key names mapped to MASKED_VALUE. Stored
// config or credential_keys that is not valid JSON makes parse throw.
nlohmann::json backendJson(const Statement& row) {
  const std::string provider = row.text(3);
  return {
      {"id", row.text(0)},
      {"owner_type", row.text(1)},
      {"owner_account_id", orNull(row.optionalText(2))},
      {"provider_type", provider},
      {"display_name", row.text(4)},
      {"kvkk_jurisdiction", orNull(row.optionalText(5))},
      {"capacity_bytes", orNull(row.optionalText(6))},
      {"used_bytes", orNull(row.optionalText(7))},
      {"status", row.text(8)},
      {"config", maskedConfig(provider, nlohmann::json::parse(row.text(9)))},
      {"credentials", maskedCredentials(nlohmann::json::parse(row.text(10)))},  // key names only
      {"last_health_status", orNull(row.optionalText(11))},
      {"last_health_check_at", orNull(row.optionalText(12))},
      {"last_health_error", orNull(row.optionalText(13))},
      {"created_at", row.text(14)},
      {"updated_at", row.text(15)},
  };
}

// Gives nullopt both for an unknown id and for a back end the account may not use.
std::optional<nlohmann::json> findUsable(const Connection& conn, const std::string& accountId, const std::string& id) {
  auto row = conn.query(std::string("SELECT ") + BACKEND_COLUMNS + USABLE + " AND b.id = ?2", accountId, id);
  if (!row.step()) return std::nullopt;
  return backendJson(row);
}

Result listBackends(ServiceContext& ctx, RequestContext& req) {
  return ctx.db.transaction([&](Connection& conn) -> Result {
    // Oldest first, with rowid breaking ties between equal created_at values.
    auto rows = conn.query(std::string("SELECT ") + BACKEND_COLUMNS + USABLE + " ORDER BY b.created_at, b.rowid",
                           req.who().accountId);
    nlohmann::json data = nlohmann::json::array();
    while (rows.step()) data.push_back(backendJson(rows));
    return Reply::json({{"data", std::move(data)}});
  });
}

Result getBackend(ServiceContext& ctx, RequestContext& req) {
  return ctx.db.transaction([&](Connection& conn) -> Result {
    auto backend = findUsable(conn, req.who().accountId, req.param("id"));
    if (!backend) return std::unexpected(backendNotFound());
    return Reply::json(std::move(*backend));
  });
}

// True when the provider appears in either the first or the later list.
bool offeredToUsers(std::string_view provider) {
  const auto& first = records::USER_STORAGE_PROVIDERS_FIRST;
  const auto& later = records::USER_STORAGE_PROVIDERS_LATER;
  return std::find(first.begin(), first.end(), provider) != first.end() ||
         std::find(later.begin(), later.end(), provider) != later.end();
}

// The provider's own configuration rules, with issues named under "config".
std::expected<nlohmann::json, ApiError> validConfig(const std::string& provider, const nlohmann::json& config) {
  // Called only after offeredToUsers has accepted the provider, so a schema exists for it.
  auto parsed = records::storageConfigSchemaFor(provider)->parse(config);
  if (parsed) return std::move(*parsed);
  records::ValidationError named;
  for (auto issue : parsed.error().issues) {
    // Example: an issue at "bucket" is reported at "config.bucket", and one at the root at
    // "config".
    issue.path = issue.path.empty() ? "config" : "config." + issue.path;
    named.issues.push_back(std::move(issue));
  }
  nlohmann::json issues = nlohmann::json::array();
  for (const auto& issue : named.issues) issues.push_back({{"path", issue.path}, {"message", issue.message}});
  return std::unexpected(errors::validation(named.description(), std::move(issues)));
}

// Checks the provider and config outside the transaction, then the account's byos_allowed flag
// inside it, then inserts and rereads.
Result createOwnBackend(ServiceContext& ctx, RequestContext& req) {
  auto body = validBody(req, records::userCreateStorageBackendBodySchema());
  if (!body) return std::unexpected(body.error());
  const auto provider = (*body)["provider_type"].get<std::string>();
  if (!offeredToUsers(provider)) {
    return std::unexpected(memberError(
        "provider_type", "Kendi depolama alanınız için google_drive, onedrive, yandex, dropbox, webdav veya s3_compat "
                         "seçilebilir"));
  }
  // A missing config is validated as an empty object, so the provider's required members are still
  // reported.
  auto config = validConfig(provider, body->value("config", nlohmann::json::object()));
  if (!config) return std::unexpected(config.error());
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    auto allowed = conn.query("SELECT byos_allowed FROM accounts WHERE id = ?", who.accountId);
    // Checked in the same transaction as the insert.
    if (!allowed.step() || allowed.int64(0) == 0) return std::unexpected(ownStorageNotAllowed());
    NewStorageBackend backend;
    backend.ownerType = "user";
    backend.ownerAccountId = who.accountId;
    backend.providerType = provider;
    backend.displayName = (*body)["display_name"].get<std::string>();
    backend.config = std::move(*config);
    backend.credentials = body->value("credentials", nlohmann::json::object());
    // oauth_state is copied only when the body has it.
    if (body->contains("oauth_state")) backend.oauthState = (*body)["oauth_state"].get<std::string>();
    backend.createdAt = req.now;
    const auto id = insertStorageBackend(conn, ctx.db.credentialsSeal(), backend);
    // The new back end is user-owned by this account, so USABLE matches it and the dereference
    // holds.
    return Reply::json(*findUsable(conn, who.accountId, id), 201);
  });
}

}  // namespace

// Credentials are stored only in sealed form, while their key names are kept apart in
// credential_keys for masking. created_at and updated_at share one time text.
std::string insertStorageBackend(const Connection& conn, const CredentialsSeal& seal, const NewStorageBackend& b) {
  const std::string id = newId(STORAGE_BACKEND_ID, b.createdAt);
  const std::string at = isoTime(b.createdAt);
  conn.run(
      "INSERT INTO storage_backends(id, owner_type, owner_account_id, provider_type, display_name, kvkk_jurisdiction, "
      "capacity_bytes, status, config, credentials, credential_keys, oauth_state, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      id, b.ownerType, b.ownerAccountId, b.providerType, b.displayName, b.kvkkJurisdiction, b.capacityBytes, b.status,
      b.config.dump(), seal.seal(b.credentials), credentialKeyNames(b.credentials).dump(), b.oauthState, at, at);
  return id;
}

// Looks up by backend id alone, with no account filter. A missing row gives an error naming the
// id; otherwise the result is whatever seal.open returns.
std::expected<nlohmann::json, std::string> storedCredentials(const Connection& conn, const CredentialsSeal& seal,
                                                             const std::string& backendId) {
  auto row = conn.query("SELECT credentials FROM storage_backends WHERE id = ?", backendId);
  if (!row.step()) return std::unexpected("no storage back end " + backendId);
  return seal.open(row.text(0));
}

void assignStorageBackend(const Connection& conn, const std::string& backendId, const std::string& accountId,
                          bool setAsDefault, TimePoint now) {
  // INSERT OR IGNORE skips a pair that the table's constraints reject, such as an existing
  // assignment, without failing the call.
  conn.run("INSERT OR IGNORE INTO storage_backend_assignments(backend_id, account_id, assigned_at) VALUES (?, ?, ?)",
           backendId, accountId, isoTime(now));
  // The account's default changes only when asked; the assignment above is made either way.
  if (setAsDefault) {
    conn.run("UPDATE accounts SET default_storage_backend_id = ? WHERE id = ?", backendId, accountId);
  }
}

// Example: ["access_key","secret_key"] gives {"access_key": MASKED_VALUE, "secret_key":
// MASKED_VALUE}. A value that is not an array gives an empty object, and names that are not
// strings are skipped.
nlohmann::json maskedCredentials(const nlohmann::json& keyNames) {
  nlohmann::json out = nlohmann::json::object();
  if (!keyNames.is_array()) return out;
  for (const auto& name : keyNames) {
    if (name.is_string()) out[name.get<std::string>()] = MASKED_VALUE;
  }
  return out;
}

// Config that is not an object gives an empty object. A provider without a schema masks every
// member.
nlohmann::json maskedConfig(const std::string& providerType, const nlohmann::json& config) {
  nlohmann::json out = nlohmann::json::object();
  if (!config.is_object()) return out;
  // Members the provider's configuration declares (addresses, region, bucket,
  // folders, switches) hold no secret: an address is refused when it carries a
  // user name or password. Anything else may hold one, so it is masked.
  const auto* declared = records::storageConfigSchemaFor(providerType);
  for (const auto& [key, value] : config.items()) {
    out[key] = declared != nullptr && declared->member(key) != nullptr ? value : nlohmann::json(MASKED_VALUE);
  }
  return out;
}

void addStorageBackendRoutes(Router& router, ServiceContext& ctx) {
  // All three routes are registered with Access::Token and scope their lookups to
  // req.who().accountId.
  router.add("GET", "/v1/storage-backends", Access::Token,
             [&ctx](RequestContext& req) { return listBackends(ctx, req); });
  router.add("POST", "/v1/storage-backends", Access::Token,
             [&ctx](RequestContext& req) { return createOwnBackend(ctx, req); });
  router.add("GET", "/v1/storage-backends/:id", Access::Token,
             [&ctx](RequestContext& req) { return getBackend(ctx, req); });
}

}  // namespace zelvora::service
