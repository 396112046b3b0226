// The account's key-derivation record: GET "/accounts/me/master-kdf-params",
// GET and POST "/accounts/me/master-kdf".
//
// Threads: blocking; call from worker threads (see api_fetch.h).
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/api/api_fetch.h"

namespace zelvora::api {

inline constexpr const char* MASTER_KDF_NOT_SET = "MASTER_KDF_NOT_SET";
inline constexpr const char* MASTER_KDF_ALREADY_SET = "MASTER_KDF_ALREADY_SET";

// The salt and parameters fixed for the account when it was registered.
struct MasterKdfParams {
  std::string salt{};        // standard base64 of 16 bytes
  nlohmann::json params{};   // kdfParamsSchema record (strict, bounded)
};

// The full record, once the account has finished its first-run setup.
struct MasterKdf {
  std::string salt{};
  nlohmann::json params{};
  std::string recoveryKeySealed{};  // standard base64 of the sealed recovery key
};

std::expected<MasterKdfParams, ApiFailure> getAccountMasterKdfParams(const base::SecretBytes* accessToken,
                                                                     const CancelToken* signal = nullptr);

// nullopt when the service answers 404 "MASTER_KDF_NOT_SET" (setup not done);
// every other failure, a 404 with another code included, is returned as such.
std::expected<std::optional<MasterKdf>, ApiFailure> getAccountMasterKdf(const base::SecretBytes* accessToken,
                                                                        const CancelToken* signal = nullptr);

// When the account's key-derivation record was last set (the master password's
// last change), as ISO 8601 text; none when the record is not set or the
// service does not say.
std::expected<std::optional<std::string>, ApiFailure> getAccountMasterKdfSetAt(const base::SecretBytes* accessToken,
                                                                               const CancelToken* signal = nullptr);

// Stores the sealed recovery key once. `body` is {recovery_key_sealed} and
// nothing else; it is checked first and a body that breaks the rules fails
// with InvalidRequest before anything is sent. Gives the `data` record
// ({set_at}). A second call fails with 409 "MASTER_KDF_ALREADY_SET".
std::expected<nlohmann::json, ApiFailure> setAccountMasterKdf(const base::SecretBytes* accessToken,
                                                              const nlohmann::json& body,
                                                              const CancelToken* signal = nullptr);

}  // namespace zelvora::api
