// What the flows need from the rest of the core, as callables that give the
// service client's own typed records and failures: the session, the service
// calls (bound to the session's token), and the account's repository on this
// device. Production binds them to the real service client, session and
// vault (makeLiveFlowServices); a test binds a call to a fake only to provoke
// a reply the real service never gives on demand.
//
// A new flow adds the calls it needs here, typed the same way: the api
// record, or std::expected<record, api::ApiFailure>.
//
// Thread safety: the callables are invoked from the flows' worker threads and
// must be safe to call from any thread.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/secret_bytes.h"
#include "core/api/api_error.h"
#include "core/api/auth.h"
#include "core/api/master_kdf.h"
#include "core/api/unseal.h"
#include "core/offsite/offsite_restore.h"
#include "core/vault/repo_lifecycle.h"

namespace zelvora::flows {

template <typename T>
using ApiResult = std::expected<T, api::ApiFailure>;

using RepoResult = std::expected<vault::ResolvedRepoPaths, vault::VaultError>;

struct FlowServices {
  // The session: signing in fills it; the token never leaves it.
  std::function<ApiResult<void>(const api::LoginBody& body)> signIn;
  std::function<bool()> hasAccessToken;
  std::function<std::optional<std::string>()> accountId;
  std::function<void()> clearSession;

  // GET /accounts/me/master-kdf: the record, or none on 404 "MASTER_KDF_NOT_SET".
  std::function<ApiResult<std::optional<api::MasterKdf>>()> getAccountMasterKdf;
  // GET /accounts/me/master-kdf-params.
  std::function<ApiResult<api::MasterKdfParams>()> getAccountMasterKdfParams;
  // POST /accounts/me/master-kdf {recovery_key_sealed}.
  std::function<ApiResult<void>(const std::string& sealedB64)> setAccountMasterKdf;
  // GET /accounts/me/master-unseal/status.
  std::function<ApiResult<api::MasterUnsealStatus>()> getMasterUnsealStatus;
  // POST /accounts/me/master-unseal/attempt {success}.
  std::function<ApiResult<void>(bool success)> recordMasterUnsealAttempt;

  // POST /snapshots: registers a snapshot made on this device; the new record.
  std::function<ApiResult<nlohmann::json>(const nlohmann::json& body)> createSnapshotRecord;

  // The account's repository on this device: the configuration file
  // remembered for it or, when none is remembered (a lost or unreadable
  // store) but its repository is here, reconnected and remembered again.
  // None when this device has no repository of the account.
  std::function<std::optional<std::string>(const std::string& accountId, const base::SecretBytes& repoPassword)>
      findLocalRepo;
  // Creates the account's repository; one already here is reconnected.
  std::function<RepoResult(const std::string& accountId, const base::SecretBytes& repoPassword)> initLocalRepo;
  // A new device's repository filled from the account's offsite copy, and the
  // target kept for the copies to come (core/offsite/offsite_restore.h).
  std::function<base::Result<offsite::RestoredFromOffsite>(const std::string& accountId,
                                                           const base::SecretBytes& masterKey,
                                                           const base::SecretBytes& repoPassword,
                                                           const offsite::OffsiteTarget& target,
                                                           const base::SecretBytes& secret)>
      restoreFromOffsite;
};

}  // namespace zelvora::flows
