/*
 * Gives the run executor two callables over shared vault and session state: one that builds a
 * RepoAccess for a run only while the vault holds an initialized repository and a usable password,
 * and one that says whether runs may start.
 */
#include "core/runs/vault_access.h"

#include "core/vault/repo_lifecycle.h"

namespace zelvora::runs {

RepoAccessor vaultRepoAccess(std::shared_ptr<vault::RepoState> repo, std::shared_ptr<session::AuthState> auth) {
  return [repo = std::move(repo), auth = std::move(auth)]() -> std::optional<RepoAccess> {
    auto configFile = repo->configFile();
    auto password = repo->cloneRepoPassword();
    // Any missing or empty piece yields nullopt, not a partial RepoAccess.
    if (!configFile || !repo->repoInitialized() || !password || password->empty()) return std::nullopt;
    std::string providerPath = *configFile;
    if (const auto account = auth->account(); account && account->contains("id") && (*account)["id"].is_string()) {
      // providerPath stays the config file's path unless the signed-in account has a string id
      // whose repository paths resolve.
      if (auto paths = vault::resolveRepoPaths((*account)["id"].get<std::string>())) providerPath = paths->repoPath;
    }
    return RepoAccess{*configFile, std::move(*password), std::move(providerPath)};
  };
}

std::function<bool()> vaultReady(std::shared_ptr<vault::RepoState> repo) {
  return [repo = std::move(repo)] { return repo->hasMasterKey() && repo->configFile() && repo->repoInitialized(); };
}

}  // namespace zelvora::runs
