/*
 * Holds the schema as an ordered list of steps and applies the missing ones when the database is
 * opened. A step's position plus one is the schema version it produces, and SQLite's user_version
 * records the last one applied. applyMigrations runs each pending step in its own transaction,
 * together with its optional after-hook and the user_version update, so a failure leaves the
 * database at the previous version. serviceKeyFits then checks the sealed marker against the
 * loaded service key.
 */
#include "service/storage/migrations.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "base/secret_bytes.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// Times are ISO 8601 UTC texts of fixed width ("2026-05-01T10:00:00.000Z"), so
// text order is time order. JSON members are stored as JSON text.
constexpr std::string_view V1 = R"sql(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY,
  account_type TEXT NOT NULL,
  display_name TEXT NOT NULL,
  density_mode TEXT NOT NULL,
  locale TEXT NOT NULL,
  kdf_salt BLOB NOT NULL,
  kdf_params TEXT NOT NULL,
  recovery_key_sealed TEXT,
  kdf_set_at TEXT,
  unseal_locked_until TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE UNIQUE,
  name TEXT NOT NULL,
  role TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0,
  password_hash TEXT NOT NULL,
  totp_secret TEXT,
  totp_last_step INTEGER,
  created_at TEXT NOT NULL
);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL
);
CREATE INDEX access_tokens_expiry ON access_tokens(expires_at);
CREATE TABLE login_failures (
  email TEXT NOT NULL COLLATE NOCASE,
  at TEXT NOT NULL
);
CREATE INDEX login_failures_email ON login_failures(email, at);
CREATE TABLE unseal_attempts (
  id INTEGER PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  success INTEGER NOT NULL,
  during_lock INTEGER NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX unseal_attempts_account ON unseal_attempts(account_id, at);
CREATE TABLE backup_jobs (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  description TEXT,
  sources TEXT NOT NULL,
  schedule TEXT NOT NULL,
  retention TEXT NOT NULL,
  bandwidth TEXT NOT NULL,
  encryption TEXT NOT NULL,
  exclude_patterns TEXT NOT NULL,
  hooks TEXT NOT NULL,
  tags TEXT NOT NULL,
  enabled INTEGER NOT NULL,
  status TEXT NOT NULL,
  last_run_at TEXT,
  last_run_status TEXT,
  last_run_duration_sec REAL,
  last_run_size_bytes TEXT,
  run_count_total INTEGER NOT NULL DEFAULT 0,
  run_count_success INTEGER NOT NULL DEFAULT 0,
  metadata TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX backup_jobs_account ON backup_jobs(account_id, created_at);
CREATE TABLE backup_job_runs (
  id TEXT PRIMARY KEY,
  job_id TEXT NOT NULL REFERENCES backup_jobs(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  snapshot_id TEXT,
  triggered_by TEXT NOT NULL,
  status TEXT NOT NULL,
  started_at TEXT NOT NULL,
  completed_at TEXT,
  last_heartbeat_at TEXT,
  duration_sec REAL,
  bytes_processed TEXT,
  bytes_uploaded TEXT,
  file_count INTEGER,
  error_count INTEGER NOT NULL DEFAULT 0,
  warning_count INTEGER NOT NULL DEFAULT 0,
  error_code TEXT,
  error_message TEXT,
  log_summary TEXT,
  metadata TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX backup_job_runs_job ON backup_job_runs(job_id, started_at);
CREATE INDEX backup_job_runs_account ON backup_job_runs(account_id, started_at);
CREATE TABLE snapshots (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  musavir_id TEXT,
  mukellef_id TEXT,
  source_path TEXT NOT NULL,
  source_host TEXT,
  document_year INTEGER,
  document_type TEXT,
  kopia_repo_id TEXT,
  kopia_snapshot_id TEXT NOT NULL,
  manifest_hash TEXT NOT NULL,
  size_original TEXT NOT NULL,
  size_compressed TEXT NOT NULL,
  size_deduplicated TEXT NOT NULL,
  file_count INTEGER NOT NULL,
  storage_backend_id TEXT,
  provider_path TEXT NOT NULL,
  status TEXT NOT NULL,
  started_at TEXT NOT NULL,
  completed_at TEXT NOT NULL,
  retention_locked INTEGER NOT NULL DEFAULT 0,
  retention_until TEXT,
  metadata TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX snapshots_account ON snapshots(account_id, completed_at);
CREATE TABLE restore_requests (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  snapshot_id TEXT NOT NULL,
  requested_by TEXT NOT NULL,
  device_id TEXT,
  status TEXT NOT NULL,
  requested_at TEXT NOT NULL,
  responded_at TEXT,
  responded_by TEXT,
  completed_at TEXT,
  expires_at TEXT NOT NULL,
  notes TEXT,
  files_restored INTEGER,
  bytes_restored INTEGER,
  duration_ms INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX restore_requests_account ON restore_requests(account_id, requested_at);
CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  account_id TEXT REFERENCES accounts(id) ON DELETE CASCADE,
  user_id TEXT,
  kind TEXT NOT NULL,
  channel TEXT NOT NULL,
  priority TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  data TEXT NOT NULL,
  read_at TEXT,
  delivered_at TEXT,
  failed_at TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX notifications_account ON notifications(account_id, created_at);
)sql";

// Storage back ends: hosted ones (owner "admin", no owner account) reach an
// account through an assignment; user-owned ones belong to their account.
// Credentials were first kept here as JSON text; V3 seals them.
constexpr std::string_view V2 = R"sql(
CREATE TABLE storage_backends (
  id TEXT PRIMARY KEY,
  owner_type TEXT NOT NULL CHECK (owner_type IN ('admin', 'user')),
  owner_account_id TEXT REFERENCES accounts(id) ON DELETE CASCADE,
  provider_type TEXT NOT NULL,
  display_name TEXT NOT NULL,
  kvkk_jurisdiction TEXT,
  capacity_bytes TEXT,
  used_bytes TEXT,
  status TEXT NOT NULL,
  config TEXT NOT NULL,
  credentials TEXT NOT NULL,
  oauth_state TEXT,
  last_health_status TEXT,
  last_health_check_at TEXT,
  last_health_error TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((owner_type = 'user') = (owner_account_id IS NOT NULL))
);
CREATE INDEX storage_backends_owner ON storage_backends(owner_account_id, created_at);
CREATE TABLE storage_backend_assignments (
  backend_id TEXT NOT NULL REFERENCES storage_backends(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  assigned_at TEXT NOT NULL,
  PRIMARY KEY (backend_id, account_id)
);
CREATE INDEX storage_backend_assignments_account ON storage_backend_assignments(account_id);
ALTER TABLE accounts ADD COLUMN default_storage_backend_id TEXT REFERENCES storage_backends(id) ON DELETE SET NULL;
ALTER TABLE accounts ADD COLUMN byos_allowed INTEGER NOT NULL DEFAULT 1;
)sql";

// Storage credentials sealed under the service key (CredentialsSeal); their
// key names are kept apart in the clear, so a masked reply shows which are set
// without opening the seal. The marker, sealed under the same key, lets a
// start with another key be refused before anything is sealed under it.
constexpr std::string_view V3 = R"sql(
ALTER TABLE storage_backends ADD COLUMN credential_keys TEXT NOT NULL DEFAULT '[]';
CREATE TABLE service_key_marker (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  sealed TEXT NOT NULL
);
)sql";

// A fixed value sealed into service_key_marker; opening it under any other key fails, which is how
// a different key is detected.
const nlohmann::json KEY_MARKER = {{"service_key", "zelvora"}};

// The after-hook of V3. It first seals the marker under the current key, then seals every row
// whose credentials still hold plain JSON and records their key names in the clear.
void sealCredentialsInTheClear(const Connection& conn, const CredentialsSeal& seal) {
  conn.run("INSERT INTO service_key_marker(id, sealed) VALUES (1, ?)", seal.seal(KEY_MARKER));
  auto rows = conn.query("SELECT id, credentials FROM storage_backends");
  while (rows.step()) {
    std::string clear = rows.text(1);
    // Rows already in the sealed layout are left alone, so none is sealed twice.
    if (CredentialsSeal::isSealed(clear)) continue;
    auto credentials = nlohmann::json::parse(clear, nullptr, false);
    // The plain text is wiped as soon as it is parsed, before the result is checked.
    base::wipe(clear);
    // Throwing rolls back the whole V3 transaction, marker insert included, so the schema stays at
    // version 2 and the open fails with this message.
    if (credentials.is_discarded()) throw StorageFailure("storage back end " + rows.text(0) + " holds unreadable credentials");
    // Example: credentials {"access_key_id": ..., "region": ...} become an "sb1:" text, and
    // credential_keys becomes ["access_key_id","region"].
    conn.run("UPDATE storage_backends SET credentials = ?, credential_keys = ? WHERE id = ?", seal.seal(credentials),
             credentialKeyNames(credentials).dump(), rows.text(0));
  }
}

// Pairs a script with an optional hook that receives the same connection and the database's seal.
struct Step {
  std::string_view sql;
  // Work the SQL cannot do, in the same transaction; may be null.
  void (*after)(const Connection&, const CredentialsSeal&);
};

// Order is version order: entry 0 produces version 1. New versions are appended at the end,
// because databases whose user_version already counts an entry will not run it again after it is
// edited.
constexpr std::array<Step, 3> STEPS = {{{V1, nullptr}, {V2, nullptr}, {V3, sealCredentialsInTheClear}}};

}  // namespace

// With three steps this is 3; a database reporting a higher user_version is refused below.
int latestSchemaVersion() { return static_cast<int>(STEPS.size()); }

bool serviceKeyFits(Database& db) {
  // The lambda returns bool rather than an expected, so transaction commits on either outcome;
  // only the no-marker case writes anything.
  return db.transaction([&](Connection& conn) {
    auto marker = conn.query("SELECT sealed FROM service_key_marker WHERE id = 1");
    if (!marker.step()) {
      // No marker yet: the current key is adopted and its marker sealed, so later starts must use
      // this same key.
      conn.run("INSERT INTO service_key_marker(id, sealed) VALUES (1, ?)", db.credentialsSeal().seal(KEY_MARKER));
      return true;
    }
    auto opened = db.credentialsSeal().open(marker.text(0));
    // A failed open (another key, altered text) and a marker that opens to a different value both
    // give false.
    return opened.has_value() && *opened == KEY_MARKER;
  });
}

void applyMigrations(Database& db) {
  // Read outside any transaction, since schemaVersion takes the same mutex.
  const int current = db.schemaVersion();
  if (current > latestSchemaVersion()) {
    throw StorageFailure("database schema version " + std::to_string(current) +
                         " is newer than this service (" + std::to_string(latestSchemaVersion()) + ")");
  }
  // Example: a database at version 1 runs steps 2 and 3, each in its own transaction; a new file
  // at version 0 runs all three.
  for (int version = current + 1; version <= latestSchemaVersion(); ++version) {
    db.transaction([&](Connection& conn) {
      const Step& step = STEPS[static_cast<std::size_t>(version - 1)];
      // exec runs the whole multi-statement script inside this transaction.
      conn.exec(step.sql);
      if (step.after != nullptr) step.after(conn, db.credentialsSeal());
      conn.exec("PRAGMA user_version = " + std::to_string(version));
    });
  }
}

}  // namespace zelvora::service
