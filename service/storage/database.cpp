#include "service/storage/database.h"

#include <sqlite3.h>

#include <string>

#include "service/storage/migrations.h"

namespace zelvora::service {
namespace {

// Reads the connection's most recent error message, so it must run before any other call on that
// connection; a null handle gives "no connection".
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw StorageFailure(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

// Whether an existing database file already holds a key marker, that is,
// credentials sealed under some service key. Read-only; false for a file that
// is absent or has no marker table yet.
bool holdsSealedCredentials(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  sqlite3* raw = nullptr;
  bool holds = false;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    // A database without the marker table fails to prepare here, which leaves holds false; the
    // file is opened read-only, so nothing is created or migrated.
    if (sqlite3_prepare_v2(raw, "SELECT 1 FROM service_key_marker", -1, &stmt, nullptr) == SQLITE_OK) {
      holds = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(raw);
  return holds;
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    fail(db_, "prepare");
  }
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after bind.
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, Null) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size) {
  if (sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code (busy past the timeout, constraint violation, I/O error) throws; fail never
  // returns, so no return value is needed here.
  fail(db_, "step");
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::text(int column) const {
  // Text is fetched before its byte count, so the count is for the UTF-8 form; a NULL column
  // yields an empty string.
  const auto* p = sqlite3_column_text(stmt_, column);
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::int64_t> Statement::optionalInt64(int column) const {
  if (isNull(column)) return std::nullopt;
  return int64(column);
}

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::optional<double> Statement::optionalReal(int column) const {
  if (isNull(column)) return std::nullopt;
  return real(column);
}

std::string Statement::blob(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

void Connection::exec(std::string_view sql) const {
  char* message = nullptr;
  // Copied to get a terminating null; sqlite3_exec runs several semicolon-separated statements,
  // which the migration scripts rely on.
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string what = message ? message : "exec failed";
    sqlite3_free(message);
    throw StorageFailure(what);
  }
}

std::expected<std::unique_ptr<Database>, std::string> Database::open(const std::filesystem::path& path,
                                                                    const std::filesystem::path& keyFile) {
  // The key first: a refused key leaves no new database file behind.
  const std::filesystem::path keyPath = keyFile.empty() ? std::filesystem::path(path.string() + ".key") : keyFile;
  // A lost or forgotten key is reported as such, and no new key is made that
  // could never open what is stored.
  std::error_code ec;
  // Example: path "data/service.db" with an empty keyFile looks for "data/service.db.key". If that
  // file is missing while the database already holds a marker, a freshly made key could never open
  // those credentials, so opening is refused.
  if (!std::filesystem::exists(keyPath, ec) && holdsSealedCredentials(path)) {
    return std::unexpected("there is no service key file " + keyPath.string() + ", but " + path.string() +
                           " holds credentials sealed under a service key; give the key file they were sealed under");
  }
  auto seal = CredentialsSeal::loadOrCreate(keyPath);
  if (!seal) return std::unexpected(seal.error());
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
    std::string message = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return std::unexpected("cannot open " + path.string() + ": " + message);
  }
  std::unique_ptr<Database> db(new Database(raw, std::move(*seal)));
  try {
    // Waits up to 5000 ms on a lock held by another connection before a step reports busy.
    sqlite3_busy_timeout(raw, 5000);
    Connection conn(raw);
    conn.exec("PRAGMA journal_mode=WAL");
    conn.exec("PRAGMA synchronous=NORMAL");
    // Foreign keys are a per-connection setting in SQLite; the schema's cascades take effect only
    // because of this line.
    conn.exec("PRAGMA foreign_keys=ON");
    applyMigrations(*db);
  } catch (const StorageFailure& e) {
    return std::unexpected("cannot prepare " + path.string() + ": " + e.what());
  }
  try {
    // Runs after migrations, so the marker table exists; on a mismatch the error is returned and
    // the handle is closed as the pointer is dropped.
    if (!serviceKeyFits(*db)) {
      return std::unexpected("the service key in " + keyPath.string() + " does not open the credentials stored in " +
                             path.string() + " (they were sealed under another key)");
    }
  } catch (const StorageFailure& e) {
    return std::unexpected("cannot prepare " + path.string() + ": " + e.what());
  }
  return db;
}

Database::~Database() { sqlite3_close(db_); }

// Locks the same mutex as transaction, so calling it inside one would block on itself.
int Database::schemaVersion() {
  std::lock_guard lock(mutex_);
  Connection conn(db_);
  auto stmt = conn.prepare("PRAGMA user_version");
  stmt.step();
  return static_cast<int>(stmt.int64(0));
}

void Database::rollbackQuietly() noexcept {
  // Errors are ignored because this runs in a catch block just before the caught exception is
  // rethrown.
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace zelvora::service
