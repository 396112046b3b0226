// The run executor's view of the vault and the session: the account's
// repository (configuration file, a copy of the password, where the data
// lies) while the vault is unlocked with a repository, and whether the
// scheduler may run at all.
//
// Thread safety: the callables may be called from any thread.
#pragma once

#include <functional>
#include <memory>

#include "core/runs/run_executor.h"
#include "core/session/auth_state.h"
#include "core/vault/repo_state.h"

namespace zelvora::runs {

RepoAccessor vaultRepoAccess(std::shared_ptr<vault::RepoState> repo, std::shared_ptr<session::AuthState> auth);

// Unlocked, with the account's repository on this device.
std::function<bool()> vaultReady(std::shared_ptr<vault::RepoState> repo);

}  // namespace zelvora::runs
