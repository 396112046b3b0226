// POST /v1/auth/login: e-mail and password, then the TOTP code for accounts
// that have one. Failed sign-ins are counted per e-mail address; at the limit
// the address is refused with 429 until the oldest failure leaves the window.
//
// Each attempt is counted as a failure in the same transaction that checks
// the limit, before the password is verified; a success then clears the
// count. Parallel attempts therefore cannot all pass a limit that together
// they exceed.
#include <spdlog/spdlog.h>

#include "records/auth.h"
#include "service/api/routes.h"
#include "service/api/validation.h"
#include "service/auth/passwords.h"
#include "service/auth/tokens.h"
#include "service/auth/totp.h"
#include "service/common/codec.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

ApiError invalidCredentials() {
  return {401, "AUTH_INVALID_CREDENTIALS", "E-posta adresi veya parola hatalı.", "Invalid e-mail or password.", {}};
}

ApiError twoFactorRequired() {
  return {401, "AUTH_2FA_REQUIRED", "İki faktörlü doğrulama kodu gerekli.", "Two-factor code required.", {}};
}

ApiError twoFactorInvalid() {
  return {401, "AUTH_2FA_INVALID", "İki faktörlü doğrulama kodu hatalı veya süresi geçmiş.",
          "Invalid or expired two-factor code.", {}};
}

ApiError rateLimited(std::int64_t retryAfter) {
  return {429, "AUTH_RATE_LIMITED",
          "Çok fazla başarısız giriş denemesi. Lütfen " + std::to_string(retryAfter) + " saniye sonra tekrar deneyin.",
          "Too many failed sign-in attempts. Try again in " + std::to_string(retryAfter) + " seconds.",
          nlohmann::json{{"retry_after_seconds", retryAfter}}};
}

struct UserRow {
  std::string id;
  std::string accountId;
  std::string email;
  std::string name;
  std::string role;
  bool isAdmin = false;
  std::string passwordHash;
  std::optional<std::string> totpSecret;
  std::optional<std::int64_t> totpLastStep;
};

class LoginHandler {
 public:
  explicit LoginHandler(ServiceContext& ctx) : ctx_(ctx) {}

  Result operator()(RequestContext& req) const {
    auto body = validBody(req, records::loginBodySchema());
    if (!body) return std::unexpected(body.error());
    const std::string email = body->value("email", "");
    const std::string password = body->value("password", "");

    const auto attempt = countAttempt(email, req.now);
    if (!attempt) return std::unexpected(rateLimited(attempt.error()));
    auto user = findUser(email);
    // Argon2id runs outside the database so other requests are not held up.
    if (!user) {
      verifyAgainstDummy(password);
      return refuse(invalidCredentials());
    }
    if (!verifyPassword(user->passwordHash, password)) return refuse(invalidCredentials());

    std::optional<std::int64_t> usedStep;
    if (user->totpSecret) {
      const bool hasTotp = body->contains("totp_code");
      if (!hasTotp && !body->contains("backup_code")) {
        // Asking for the code is no failure: the attempt does not count.
        forgetAttempt(*attempt);
        return std::unexpected(twoFactorRequired());
      }
      // This service issues no backup codes, so a backup code never matches.
      const auto secret = base32Decode(*user->totpSecret);
      if (hasTotp && secret) {
        usedStep = matchTotp(*secret, (*body)["totp_code"].get<std::string>(), req.now, user->totpLastStep);
      }
      if (!usedStep) return refuse(twoFactorInvalid());
    }
    return succeed(*user, usedStep, req.now);
  }

 private:
  // Records this attempt as a failure when the address is under the limit and
  // gives the row that holds it; at the limit gives the seconds until the
  // address may try again. One transaction: no other attempt comes between
  // the check and the record.
  std::expected<std::int64_t, std::int64_t> countAttempt(const std::string& email, TimePoint now) const {
    const auto window = std::chrono::seconds(ctx_.options.loginWindowSeconds);
    return ctx_.db.transaction([&](Connection& conn) -> std::expected<std::int64_t, std::int64_t> {
      conn.run("DELETE FROM login_failures WHERE at <= ?", isoTime(now - window));
      auto atLimit = conn.query("SELECT at FROM login_failures WHERE email = ? ORDER BY at DESC LIMIT 1 OFFSET ?",
                                email, ctx_.options.loginMaxFailures - 1);
      if (atLimit.step()) {
        // Locked until the failure that reached the limit leaves the window.
        const auto since = parseIsoTime(atLimit.text(0)).value_or(now);
        const auto left = std::chrono::ceil<std::chrono::seconds>(since + window - now).count();
        return std::unexpected(std::max<std::int64_t>(left, 1));
      }
      auto inserted = conn.query("INSERT INTO login_failures(email, at) VALUES (?, ?) RETURNING rowid", email,
                                 isoTime(now));
      inserted.step();
      return inserted.int64(0);
    });
  }

  void forgetAttempt(std::int64_t attempt) const {
    ctx_.db.transaction([&](Connection& conn) { conn.run("DELETE FROM login_failures WHERE rowid = ?", attempt); });
  }

  std::optional<UserRow> findUser(const std::string& email) const {
    return ctx_.db.transaction([&](Connection& conn) -> std::optional<UserRow> {
      auto stmt = conn.query(
          "SELECT id, account_id, email, name, role, is_admin, password_hash, totp_secret, totp_last_step "
          "FROM users WHERE email = ?",
          email);
      if (!stmt.step()) return std::nullopt;
      return UserRow{stmt.text(0),         stmt.text(1),         stmt.text(2),
                     stmt.text(3),         stmt.text(4),         stmt.int64(5) != 0,
                     stmt.text(6),         stmt.optionalText(7), stmt.optionalInt64(8)};
    });
  }

  // The attempt is already counted; only the answer is left.
  static Result refuse(const ApiError& error) {
    spdlog::info("sign-in refused code={}", error.code);
    return std::unexpected(error);
  }

  Result succeed(const UserRow& user, std::optional<std::int64_t> usedStep, TimePoint now) const {
    const auto lifetime = std::chrono::seconds(ctx_.options.tokenLifetimeSeconds);
    return ctx_.db.transaction([&](Connection& conn) -> Result {
      if (usedStep) {
        // Refuse the same code twice even when two sign-ins race.
        conn.run("UPDATE users SET totp_last_step = ? WHERE id = ? AND (totp_last_step IS NULL OR totp_last_step < ?)",
                 *usedStep, user.id, *usedStep);
        if (conn.changes() == 0) return std::unexpected(twoFactorInvalid());
      }
      conn.run("DELETE FROM login_failures WHERE email = ?", user.email);
      auto account = conn.query("SELECT account_type, display_name, density_mode, locale FROM accounts WHERE id = ?",
                                user.accountId);
      if (!account.step()) return std::unexpected(invalidCredentials());
      nlohmann::json reply = {
          {"access_token", issueToken(conn, user.id, now, now + lifetime)},
          {"expires_in", ctx_.options.tokenLifetimeSeconds},
          {"user",
           {{"id", user.id},
            {"email", user.email},
            {"name", user.name},
            {"role", user.role},
            {"totp_enabled", user.totpSecret.has_value()}}},
          {"account",
           {{"id", user.accountId},
            {"account_type", account.text(0)},
            {"display_name", account.text(1)},
            {"density_mode", account.text(2)},
            {"locale", account.text(3)}}},
          {"is_admin", user.isAdmin},
      };
      return Reply::json(std::move(reply));
    });
  }

  ServiceContext& ctx_;
};

}  // namespace

void addAuthRoutes(Router& router, ServiceContext& ctx) {
  router.add("POST", "/v1/auth/login", Access::Public, LoginHandler(ctx));
}

}  // namespace zelvora::service
