#include "core/vault/repo_state.h"

namespace zelvora::vault {

template <typename Change>
void RepoState::apply(Change&& change) {
  std::lock_guard order(notifyMutex_);
  nlohmann::json snapshot;
  {
    std::lock_guard lock(mutex_);
    change();
    snapshot = snapshotLocked();
  }
  subscribers_.notify(snapshot);
}

std::expected<void, VaultError> RepoState::setMasterKey(base::SecretBytes key, base::SecretBytes repoPassword) {
  if (key.size() != MASTER_KEY_LENGTH || repoPassword.empty()) {
    // the arguments are dropped (and zeroed) on return
    return std::unexpected(
        VaultError::make(VAULT_INVALID_ARG, "setMasterKey: 32 baytlık anahtar ve parola birlikte zorunlu"));
  }
  apply([&] {
    masterKey_ = std::move(key);  // a key already held is zeroed by the move assignment
    repoPassword_ = std::move(repoPassword);
  });
  return {};
}

void RepoState::setConfigFile(std::optional<std::string> path) {
  apply([&] { configFile_ = std::move(path); });
}

void RepoState::setRepoInitialized(bool initialized) {
  apply([&] { repoInitialized_ = initialized; });
}

void RepoState::setActiveSourcePath(std::optional<std::string> path) {
  apply([&] { activeSourcePath_ = std::move(path); });
}

void RepoState::lock() {
  apply([&] {
    repoPassword_.clear();
    masterKey_.clear();  // overwrites every byte with 0, then releases
  });
}

void RepoState::reset() {
  apply([&] {
    repoPassword_.clear();
    masterKey_.clear();
    configFile_.reset();
    repoInitialized_ = false;
    activeSourcePath_.reset();
  });
}

bool RepoState::hasMasterKey() const {
  std::lock_guard lock(mutex_);
  return !masterKey_.empty();
}

std::optional<std::string> RepoState::configFile() const {
  std::lock_guard lock(mutex_);
  return configFile_;
}

bool RepoState::repoInitialized() const {
  std::lock_guard lock(mutex_);
  return repoInitialized_;
}

std::optional<std::string> RepoState::activeSourcePath() const {
  std::lock_guard lock(mutex_);
  return activeSourcePath_;
}

void RepoState::withSecrets(
    const std::function<void(const base::SecretBytes*, const base::SecretBytes*)>& use) const {
  std::lock_guard lock(mutex_);
  use(masterKey_.empty() ? nullptr : &masterKey_, repoPassword_.empty() ? nullptr : &repoPassword_);
}

std::optional<base::SecretBytes> RepoState::cloneRepoPassword() const {
  std::lock_guard lock(mutex_);
  if (repoPassword_.empty()) {
    return std::nullopt;
  }
  return repoPassword_.clone();
}

nlohmann::json RepoState::snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshotLocked();
}

nlohmann::json RepoState::snapshotLocked() const {
  const auto orNull = [](const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
  return {{"unlocked", !masterKey_.empty()},
          {"configFile", orNull(configFile_)},
          {"repoInitialized", repoInitialized_},
          {"activeSourcePath", orNull(activeSourcePath_)}};
}

RepoState::SubscriptionId RepoState::subscribe(Subscriber subscriber) {
  return subscribers_.subscribe(std::move(subscriber));
}

void RepoState::unsubscribe(SubscriptionId id) { subscribers_.unsubscribe(id); }

}  // namespace zelvora::vault
