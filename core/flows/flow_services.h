// What the setup and unlock flows need from the rest of the core, as plain
// callables: the service calls (already bound to the session's token), the
// session itself, and the repository lifecycle. Production binds them to the
// real service client, session and vault (makeFlowServices); tests can bind a
// call to a fake to provoke a reply the real service never gives.
//
// Thread safety: the callables are invoked from the flow's worker threads and
// must be safe to call from any thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/secret_bytes.h"
#include "core/vault/repo_lifecycle.h"

namespace zelvora::flows {

// The failure of a service call as the flows decide on it.
struct CallFailure {
  bool apiError = false;  // a DesktopApiError (an HTTP status with a code)
  long status = 0;
  std::string code;
  std::string message;
  nlohmann::json details = nullptr;  // object or null
};

template <typename T>
using CallResult = std::expected<T, CallFailure>;

struct FlowServices {
  // GET /accounts/me/master-kdf: the data record, or none on 404 "MASTER_KDF_NOT_SET".
  std::function<CallResult<std::optional<nlohmann::json>>()> getAccountMasterKdf;
  // GET /accounts/me/master-kdf-params: {salt, params}.
  std::function<CallResult<nlohmann::json>()> getAccountMasterKdfParams;
  // POST /accounts/me/master-kdf {recovery_key_sealed}.
  std::function<CallResult<nlohmann::json>(const std::string& sealedB64)> setAccountMasterKdf;
  // GET /accounts/me/master-unseal/status (service field names).
  std::function<CallResult<nlohmann::json>()> getMasterUnsealStatus;
  // POST /accounts/me/master-unseal/attempt {success}.
  std::function<CallResult<void>(bool success)> recordMasterUnsealAttempt;

  // The session: whether a token is held, the account id, clearing it.
  std::function<bool()> hasAccessToken;
  std::function<std::optional<std::string>()> accountId;
  std::function<void()> clearSession;

  // The repository lifecycle.
  std::function<std::expected<vault::ResolvedRepoPaths, vault::VaultError>(
      const std::string& accountId, const base::SecretBytes& repoPassword)>
      initLocalRepo;
  std::function<std::optional<std::string>(const std::string& accountId)> loadRepoConfigForAccount;
};

}  // namespace zelvora::flows
