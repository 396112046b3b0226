// RepoState: the vault's in-memory state for the signed-in account: the master
// key, the repository password derived from it, the account's kopia
// configuration file and two flags. One instance per program, memory only; a
// restart always begins locked.
//
// The key and the password are set together and dropped together, so no
// observer ever sees one without the other. `lock` zeroes the key's bytes in
// place before releasing them (a master key set from another device);
// `reset` also forgets the account's repository (sign-out, another account).
// Secrets never leave through the snapshot the page gets: it carries flags and
// the configuration file path only.
//
// Thread safety: every method may be called from any thread; each change is
// applied whole under one mutex. Subscribers are called after the change, on
// the changing thread, one change at a time and in the order of the changes;
// a subscriber may read the state but must not change it (that would
// deadlock).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "base/observers.h"
#include "base/secret_bytes.h"
#include "core/crypto/master_key.h"
#include "core/vault/vault_error.h"

namespace zelvora::vault {

using crypto::MASTER_KEY_LENGTH;

class RepoState {
 public:
  using Subscriber = base::Observers<nlohmann::json>::Callback;  // receives the snapshot
  using SubscriptionId = base::Observers<nlohmann::json>::Id;

  RepoState() = default;
  RepoState(const RepoState&) = delete;
  RepoState& operator=(const RepoState&) = delete;

  // Takes the master key and the repository password in one change. Fails with
  // VAULT_INVALID_ARG (and changes nothing) unless the key is MASTER_KEY_LENGTH
  // bytes and the password is non-empty.
  std::expected<void, VaultError> setMasterKey(base::SecretBytes key, base::SecretBytes repoPassword);
  void setConfigFile(std::optional<std::string> path);
  void setRepoInitialized(bool initialized);
  void setActiveSourcePath(std::optional<std::string> path);
  // Zeroes the master key's bytes in place and drops key and password in one
  // change. The configuration file and the flags stay as they are.
  void lock();
  // lock() and forget the repository (configuration file, flags, source path)
  // in one change: nothing of the account that held the vault stays.
  void reset();

  [[nodiscard]] bool hasMasterKey() const;
  [[nodiscard]] std::optional<std::string> configFile() const;
  [[nodiscard]] bool repoInitialized() const;
  [[nodiscard]] std::optional<std::string> activeSourcePath() const;

  // Runs `use` with the key and the password (null when locked) while the
  // state cannot change, so neither is dropped under the caller. Do not keep
  // the pointers, and do not call other RepoState methods from `use`.
  void withSecrets(const std::function<void(const base::SecretBytes* masterKey,
                                            const base::SecretBytes* repoPassword)>& use) const;
  // A copy of the repository password for a kopia run that outlives the
  // state's lock (a restore); none when locked.
  [[nodiscard]] std::optional<base::SecretBytes> cloneRepoPassword() const;

  // What the page may see: {"unlocked", "configFile", "repoInitialized",
  // "activeSourcePath"} (null where unset). Never a secret.
  [[nodiscard]] nlohmann::json snapshot() const;

  // Calls `subscriber` with the new snapshot after every change.
  SubscriptionId subscribe(Subscriber subscriber);
  void unsubscribe(SubscriptionId id);

 private:
  template <typename Change>
  void apply(Change&& change);
  [[nodiscard]] nlohmann::json snapshotLocked() const;

  mutable std::mutex mutex_;   // guards the fields
  std::mutex notifyMutex_;     // keeps notifications in the order of the changes
  base::SecretBytes masterKey_;
  base::SecretBytes repoPassword_;
  std::optional<std::string> configFile_;
  bool repoInitialized_ = false;
  std::optional<std::string> activeSourcePath_;
  base::Observers<nlohmann::json> subscribers_;
};

}  // namespace zelvora::vault
