/*
 * Creates an account with its owner user, and finds an account by e-mail. `createAccount` first
 * checks the input. It then hashes the password and draws the identifiers, the optional TOTP
 * secret and the key-derivation salt. Only after that does it open one transaction, which refuses
 * a taken e-mail and inserts the account row and then the owner's user row. `findAccountByEmail`
 * reads the user row alone.
 */
#include "service/auth/accounts.h"

#include <algorithm>

#include "records/auth.h"
#include "records/common.h"
#include "service/common/codec.h"
#include "service/common/ids.h"
#include "service/storage/database.h"

namespace zelvora::service {

nlohmann::json defaultKdfParams() {
  return {{"version", 1}, {"algorithm", "argon2id"}, {"m", 65536}, {"t", 3}, {"p", 1}};
}

std::expected<CreatedAccount, std::string> createAccount(Database& db, const NewAccount& account, TimePoint now) {
  if (!records::emailSchema().accepts(account.email)) return std::unexpected("not a valid e-mail address: " + account.email);
  // Empty and over-long passwords are refused here, before any time is spent on hashing.
  if (account.password.empty() || account.password.size() > 200) {
    return std::unexpected("the password must have 1 to 200 characters");
  }
  if (std::find(records::ACCOUNT_TYPES.begin(), records::ACCOUNT_TYPES.end(), account.accountType) ==
      records::ACCOUNT_TYPES.end()) {
    return std::unexpected("unknown account type: " + account.accountType +
                           " (individual, business, accountant or enterprise)");
  }
  auto hash = hashPassword(account.password, account.passwordCost);
  if (!hash) return std::unexpected("could not hash the password (out of memory)");

  // An e-mail whose part before '@' is "ops" gives the name "ops", and the display name then falls
  // back to that name as well.
  const std::string name = account.name.empty() ? account.email.substr(0, account.email.find('@')) : account.name;
  const std::string displayName = account.displayName.empty() ? name : account.displayName;
  CreatedAccount created{newId(ACCOUNT_ID, now), newId(USER_ID, now), std::nullopt};
  // Twenty random bytes are 160 bits, which base32 spells as 32 characters.
  if (account.totp) created.totpSecret = base32Encode(randomBytes(20));
  const std::string salt = randomBytes(MASTER_KEY_SALT_BYTES);

  return db.transaction([&](Connection& conn) -> std::expected<CreatedAccount, std::string> {
    // The duplicate check runs in the same transaction as the inserts, so checking and inserting
    // see the same rows.
    if (conn.query("SELECT 1 FROM users WHERE email = ?", account.email).step()) {
      return std::unexpected("an account with this e-mail already exists: " + account.email);
    }
    // `bindAll` fills parameters 1 to 4. The salt goes in as a blob at 5 and the parameter record
    // as JSON text at 6. Every account starts in 'comfort' density.
    conn.prepare(
            "INSERT INTO accounts(id, account_type, display_name, density_mode, locale, kdf_salt, kdf_params, "
            "created_at) VALUES (?, ?, ?, 'comfort', ?, ?, ?, ?)")
        .bindAll(created.accountId, account.accountType, displayName, account.locale)
        .bindBlob(5, salt.data(), salt.size())
        .bind(6, defaultKdfParams().dump())
        .bind(7, isoTime(now))
        .run();
    conn.run(
        "INSERT INTO users(id, account_id, email, name, role, password_hash, totp_secret, created_at) "
        "VALUES (?, ?, ?, ?, 'owner', ?, ?, ?)",
        created.userId, created.accountId, account.email, name, *hash, created.totpSecret, isoTime(now));
    return created;
  });
}

std::optional<AccountRef> findAccountByEmail(const Connection& conn, const std::string& email) {
  auto stmt = conn.query("SELECT account_id, id FROM users WHERE email = ?", email);
  // Gives nullopt when no user has the e-mail; otherwise the first row found.
  if (!stmt.step()) return std::nullopt;
  return AccountRef{stmt.text(0), stmt.text(1)};
}

}  // namespace zelvora::service
