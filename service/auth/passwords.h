// Password hashes of sign-in passwords: Argon2id in libsodium's self-describing
// text form (algorithm, parameters, salt and hash in one string), so the cost
// can change without a migration.
//
// Thread safety: free functions, callable from any thread. Hashing and
// verifying take tens to hundreds of milliseconds and 64 MiB of memory at the
// interactive cost: never call them while holding the database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvora::service {

enum class PasswordCost {
  Interactive,  // libsodium's interactive limits (64 MiB, 2 passes): the default
  Minimal,      // libsodium's minimum limits: only for tests that create many accounts
};

// None when hashing fails (out of memory).
std::optional<std::string> hashPassword(std::string_view password, PasswordCost cost = PasswordCost::Interactive);
bool verifyPassword(std::string_view hash, std::string_view password);
// Spends the time of one verification against a fixed hash, so that an
// unknown e-mail answers as slowly as a wrong password.
void verifyAgainstDummy(std::string_view password);

}  // namespace zelvora::service
