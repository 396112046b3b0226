// The account's repository on this machine: where its kopia configuration file
// and repository folder live, creating the repository once at first setup,
// connecting to an existing one, and remembering the configuration file in the
// store "zelvora.json" under "repoConfigFile." + account id so that the next
// unlock finds it again.
//
//   {app data}/Zelvora/configs/{account id}.config   kopia's --config-file
//   {app data}/Zelvora/repo/{account id}             the filesystem repository
//
// The repository password reaches kopia only through its environment; the
// store holds paths, never a secret.
//
// Thread safety: callable from any worker thread (they run kopia and block
// until it exits). Two calls for the same account at once are not coordinated
// here; kopia refuses the second create.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret_bytes.h"
#include "core/kopia/executor.h"
#include "core/vault/vault_error.h"

namespace zelvora::vault {

inline constexpr std::string_view REPO_STORE_NAME = "zelvora.json";
inline constexpr std::string_view REPO_CONFIG_KEY_PREFIX = "repoConfigFile.";

struct ResolvedRepoPaths {
  std::string configFile;
  std::string repoPath;
};

// The account's paths under the application data folder. Fails with
// VAULT_INVALID_ARG "resolveRepoPaths: accountId zorunlu" for an empty id, and
// for an id that is not a plain name of letters, digits, "_" and "-" (the id
// comes from the service and becomes a file and folder name).
std::expected<ResolvedRepoPaths, VaultError> resolveRepoPaths(std::string_view accountId);

struct LocalRepoInput {
  std::string accountId;
  const base::SecretBytes* password = nullptr;  // repository password; not owned
  // connectLocalRepo only: replace the resolved paths when non-empty.
  std::string configFile;
  std::string repoPath;
  // The executor to run kopia with (the application's sidecar executor, or a
  // test's stand-in); required. Not owned.
  const kopia::KopiaExecutor* executor = nullptr;
};

// Creates the account's repository: checks the password (VAULT_INVALID_ARG
// "initLocalRepo: password zorunlu", nothing touched) and the executor
// (VAULT_INVALID_ARG "initLocalRepo: executor zorunlu"), resolves the paths,
// creates the parent folders of the configuration file and of the repository,
// runs `repository create` (a failure is the KopiaError KOPIA_REPO_INIT_FAILED,
// carried unchanged in VaultError::kopia) and only then stores the
// configuration file's path. Returns the paths.
std::expected<ResolvedRepoPaths, VaultError> initLocalRepo(const LocalRepoInput& input);

// As initLocalRepo, but `repository connect` to an existing repository
// (KOPIA_REPO_OPEN_FAILED), with "connectLocalRepo: password zorunlu", and the
// caller's configFile/repoPath used when given.
std::expected<ResolvedRepoPaths, VaultError> connectLocalRepo(const LocalRepoInput& input);

// The remembered configuration file of the account, or none: for an empty id,
// when the store cannot be opened, or when the value is absent, not a text or
// empty. The stored path is not checked with kopia.
std::optional<std::string> loadRepoConfigForAccount(std::string_view accountId);

}  // namespace zelvora::vault
