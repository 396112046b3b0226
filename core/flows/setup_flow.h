// SetupFlow: the first-run setup of an account, as a state machine the page
// drives with commands and draws from the state it gets back (and from the
// "flow_state" events pushed while a step runs).
//
//   login --sign-in, no key record--> masterKey (master password form)
//         --password, derivation, recovery key generated--> masterKey (recovery key screen)
//         --acknowledged, sealed copy uploaded--> repoInit --repository created--> done
//
// The master key and the repository password go into the vault as soon as
// they are derived; the raw recovery key stays in this object (locked memory)
// until its sealed copy is uploaded, and only its display form ever reaches
// the page. If a different account signs in while a key derived for another
// account is held, the key and the recovery key are dropped and the flow
// starts again at the master password form: sealing one account's recovery key
// under a key derived from another account's salt would make it unrecoverable.
//
// Thread safety: commands may arrive on any worker thread; one step runs at a
// time (a second command while a step runs is refused with FLOW_BUSY).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/secret_bytes.h"
#include "core/flows/flow_services.h"
#include "core/flows/flow_state.h"
#include "core/vault/repo_state.h"

namespace zelvora::flows {

inline constexpr std::size_t MIN_MASTER_PASSWORD_LENGTH = 12;  // UTF-16 code units

class SetupFlow {
 public:
  SetupFlow(FlowServices services, vault::RepoState& vault, StateSink sink = {});
  ~SetupFlow();
  SetupFlow(const SetupFlow&) = delete;
  SetupFlow& operator=(const SetupFlow&) = delete;

  // Every command returns {"state": {...}, "navigate": "dashboard" | null}.

  // The wizard is put on screen: decides the stage (signed in with key and
  // repository password in the vault → repoInit; signed in → masterKey; else
  // login). Keeps a recovery key generated before a sign-in interruption.
  nlohmann::json enter();
  // Step 1, after the sign-in form filled the session.
  nlohmann::json afterLogin();
  // Step 2. The texts are wiped before returning.
  nlohmann::json submitMasterPassword(std::string password, std::string confirmation);
  // Step 3. `acknowledged` is the "I stored it" box.
  nlohmann::json continueFromRecoveryKey(bool acknowledged);
  // Step 4.
  nlohmann::json initRepository();

  [[nodiscard]] nlohmann::json state() const;

 private:
  struct Data;
  nlohmann::json stateLocked() const;
  nlohmann::json reply(std::unique_lock<std::mutex>& lock, const char* navigate = nullptr);
  void push(std::unique_lock<std::mutex>& lock);
  void dropKeysLocked();

  FlowServices services_;
  vault::RepoState& vault_;
  StateSink sink_;
  mutable std::mutex mutex_;
  std::unique_ptr<Data> data_;
};

}  // namespace zelvora::flows
