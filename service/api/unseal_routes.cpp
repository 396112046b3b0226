// Master unseal attempts, counted per account from all devices. Failures
// within the window (since the last success outside a lock) are counted; the failure that
// reaches the limit locks the account's further reports for the lock time.
// Reports during a lock are recorded but answered 423 and not counted.
#include "records/unseal.h"
#include "service/api/routes.h"
#include "service/api/validation.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// The lock state and the failure count as read at one moment; `retryAfterSeconds` stays empty
// whenever the account is not locked.
struct UnsealState {
  int recentFailures = 0;
  std::optional<std::int64_t> retryAfterSeconds;  // set while locked
};

// Both values are read inside the caller's transaction, so the attempt route decides on the same
// state it then writes against.
UnsealState readState(const Connection& conn, const std::string& accountId, TimePoint now,
                      const ServiceOptions& options) {
  UnsealState state;
  const auto windowStart = now - std::chrono::minutes(options.unsealWindowMinutes);
  auto lock = conn.query("SELECT unseal_locked_until FROM accounts WHERE id = ?", accountId);
  if (lock.step()) {
    if (auto until = lock.optionalText(0)) {
      // A lock time that does not parse, or that is not after `now`, reads as unlocked. The rest
      // is rounded up, so 1.2 seconds left gives 2 and the client never retries early.
      if (auto t = parseIsoTime(*until); t && *t > now) {
        state.retryAfterSeconds = std::chrono::ceil<std::chrono::seconds>(*t - now).count();
      }
    }
  }
  // Counts only failures that were not made during a lock, are newer than the window start, and
  // are newer than the last success made outside a lock. With a 15-minute window and such a
  // success 5 minutes ago, only the last 5 minutes count. Without such a success, only the window
  // bounds the count.
  auto failures = conn.query(
      "SELECT COUNT(*) FROM unseal_attempts WHERE account_id = ?1 AND success = 0 AND during_lock = 0 AND at > ?2 "
      "AND at > COALESCE((SELECT MAX(at) FROM unseal_attempts WHERE account_id = ?1 AND success = 1 AND during_lock = 0), '')",
      accountId, isoTime(windowStart));
  // COUNT(*) always yields exactly one row, so the result of `step` is not checked.
  failures.step();
  state.recentFailures = static_cast<int>(failures.int64(0));
  return state;
}

// The 423 body carries a Turkish and an English message, with the same seconds in the details for
// clients that read numbers.
ApiError locked(std::int64_t retryAfter) {
  return {423, "MASTER_UNSEAL_LOCKED",
          "Çok sayıda başarısız deneme nedeniyle geçici olarak kilitlendi. " + std::to_string(retryAfter) +
              " saniye sonra tekrar deneyin.",
          "Temporarily locked after too many failed attempts. Try again in " + std::to_string(retryAfter) +
              " seconds.",
          nlohmann::json{{"retry_after_seconds", retryAfter}}};
}

}  // namespace

void addUnsealRoutes(Router& router, ServiceContext& ctx) {
  router.add("GET", "/v1/accounts/me/master-unseal/status", Access::Token, [&ctx](RequestContext& req) -> Result {
    const auto state = ctx.db.transaction(
        [&](Connection& conn) { return readState(conn, req.who().accountId, req.now, ctx.options); });
    return Reply::json({
        {"locked", state.retryAfterSeconds.has_value()},
        {"recent_failure_count", state.recentFailures},
        {"window_minutes", ctx.options.unsealWindowMinutes},
        {"retry_after_seconds", state.retryAfterSeconds ? nlohmann::json(*state.retryAfterSeconds) : nullptr},
    });
  });

  router.add("POST", "/v1/accounts/me/master-unseal/attempt", Access::Token, [&ctx](RequestContext& req) -> Result {
    auto body = validBody(req, records::masterUnsealAttemptBodySchema());
    if (!body) return std::unexpected(body.error());
    const bool success = (*body)["success"].get<bool>();
    const auto& who = req.who();
    // The lock is recorded with the attempt: a 423 must not roll it back.
    std::optional<std::int64_t> lockedFor;
    ctx.db.transaction([&](Connection& conn) {
      // The state is read before this attempt is inserted, so `recentFailures` excludes the
      // attempt itself; the `+ 1` in the check below adds it.
      const auto state = readState(conn, who.accountId, req.now, ctx.options);
      conn.run(
          "INSERT INTO unseal_attempts(account_id, user_id, success, during_lock, at) VALUES (?, ?, ?, ?, ?)",
          who.accountId, who.userId, success, state.retryAfterSeconds.has_value(), isoTime(req.now));
      if (state.retryAfterSeconds) {
        lockedFor = state.retryAfterSeconds;
        return;
      }
      // With a limit of 5 and 4 counted failures, this failure gives 4 + 1 = 5 ≥ 5, and the
      // account locks until now plus `unsealLockSeconds`. A success never touches the lock; it
      // resets the count only through the query's "after the last success" rule.
      if (!success && state.recentFailures + 1 >= ctx.options.unsealMaxFailures) {
        conn.run("UPDATE accounts SET unseal_locked_until = ? WHERE id = ?",
                 isoTime(req.now + std::chrono::seconds(ctx.options.unsealLockSeconds)), who.accountId);
      }
    });
    // `lockedFor` is set inside the transaction but answered only after it, so the inserted
    // attempt is kept.
    if (lockedFor) return std::unexpected(locked(*lockedFor));
    return Reply::noContent();
  });
}

}  // namespace zelvora::service
