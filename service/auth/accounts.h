// Accounts and their users: creation (with the account's fixed key-derivation
// salt and parameters) and look-up by e-mail. Used by the command line, the
// demo seed and the tests; the API itself creates no accounts.
//
// Thread safety: free functions over the thread-safe Database. createAccount
// hashes the password before taking the database.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/auth/passwords.h"
#include "service/common/time_text.h"

namespace zelvora::service {

class Connection;
class Database;

inline constexpr std::size_t MASTER_KEY_SALT_BYTES = 16;

// The parameter record every account gets: Argon2id, 64 MiB, 3 passes, 1 lane.
nlohmann::json defaultKdfParams();

struct NewAccount {
  std::string email;
  std::string password;
  std::string name;                         // empty: the part of the e-mail before "@"
  std::string accountType = "accountant";   // individual, business, accountant, enterprise
  std::string displayName;                  // empty: the name
  std::string locale = "tr-TR";
  bool totp = false;
  PasswordCost passwordCost = PasswordCost::Interactive;
};

struct CreatedAccount {
  std::string accountId;
  std::string userId;
  std::optional<std::string> totpSecret;  // base32, when TOTP was asked for
};

// Fails with a readable message for a bad e-mail, password or account type,
// or an e-mail that is already registered.
std::expected<CreatedAccount, std::string> createAccount(Database& db, const NewAccount& account, TimePoint now);

struct AccountRef {
  std::string accountId;
  std::string userId;
};
std::optional<AccountRef> findAccountByEmail(const Connection& conn, const std::string& email);

}  // namespace zelvora::service
