// Database: the development service's one SQLite connection and the only state
// it keeps (WAL journal, foreign keys on, schema migrations applied at open).
//
// Every statement is prepared and its values bound as parameters; no SQL text
// is ever assembled from request data.
//
// Thread safety: a Database may be shared by all request threads. Each call of
// `transaction` holds the connection exclusively for its duration, so the
// work inside one transaction never interleaves with another request's. A
// Statement belongs to the transaction that prepared it and must not outlive it.
//
// Failures of SQLite itself (disk full, corrupt file) throw StorageFailure;
// the HTTP layer turns it into a 500 reply and the transaction is rolled back.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "service/storage/credentials_seal.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zelvora::service {

class StorageFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Null {};
inline constexpr Null NULL_VALUE{};

// One prepared statement. Bind with `bind` (1-based, as SQLite), step, read
// columns (0-based).
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, Null);
  Statement& bindBlob(int index, const void* data, std::size_t size);
  // GCC 12 at -O2 claims an engaged optional<int64_t> built in the caller
  // "may be used uninitialized" here (a known false positive of its
  // optional analysis); no plainer spelling of this line avoids it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, NULL_VALUE);
  }
#pragma GCC diagnostic pop

  // Binds every argument in order, starting at parameter 1.
  template <class... Args>
  Statement& bindAll(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run() {
    while (step()) {
    }
  }

  [[nodiscard]] bool isNull(int column) const;
  [[nodiscard]] std::string text(int column) const;
  [[nodiscard]] std::optional<std::string> optionalText(int column) const;
  [[nodiscard]] std::int64_t int64(int column) const;
  [[nodiscard]] std::optional<std::int64_t> optionalInt64(int column) const;
  [[nodiscard]] double real(int column) const;
  [[nodiscard]] std::optional<double> optionalReal(int column) const;
  [[nodiscard]] std::string blob(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The connection as seen from inside a transaction.
class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  Statement prepare(std::string_view sql) const { return Statement(db_, sql); }
  template <class... Args>
  Statement query(std::string_view sql, const Args&... args) const {
    Statement stmt(db_, sql);
    stmt.bindAll(args...);
    return stmt;
  }
  template <class... Args>
  void run(std::string_view sql, const Args&... args) const {
    query(sql, args...).run();
  }
  // Rows changed by the last INSERT/UPDATE/DELETE.
  [[nodiscard]] std::int64_t changes() const;
  void exec(std::string_view sql) const;

 private:
  sqlite3* db_;
};

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

class Database {
 public:
  // Opens (creating if needed) the database file and brings its schema to the
  // newest version. Storage credentials are sealed under the service key in
  // `keyFile` (empty: "<path>.key", created on first use); a key that does not
  // open what this database already holds is refused. Gives a readable
  // message on failure.
  static std::expected<std::unique_ptr<Database>, std::string> open(const std::filesystem::path& path,
                                                                    const std::filesystem::path& keyFile = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs `fn(Connection&)` in one transaction (BEGIN IMMEDIATE). Commits when
  // `fn` returns normally — unless it returns an std::expected holding an
  // error, which rolls back like an exception does.
  template <class F>
  auto transaction(F&& fn) -> std::invoke_result_t<F, Connection&> {
    using R = std::invoke_result_t<F, Connection&>;
    std::lock_guard lock(mutex_);
    Connection conn(db_);
    conn.exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<R>) {
        fn(conn);
        conn.exec("COMMIT");
      } else {
        R result = fn(conn);
        if constexpr (IsExpected<R>::value) {
          conn.exec(result.has_value() ? "COMMIT" : "ROLLBACK");
        } else {
          conn.exec("COMMIT");
        }
        return result;
      }
    } catch (...) {
      rollbackQuietly();
      throw;
    }
  }

  // Schema version after migrations (for tests and diagnostics).
  [[nodiscard]] int schemaVersion();

  // Seals and opens storage credentials under this database's service key.
  [[nodiscard]] const CredentialsSeal& credentialsSeal() const { return seal_; }

 private:
  Database(sqlite3* db, CredentialsSeal seal) : db_(db), seal_(std::move(seal)) {}
  void rollbackQuietly() noexcept;
  sqlite3* db_;
  CredentialsSeal seal_;
  std::mutex mutex_;
};

}  // namespace zelvora::service
