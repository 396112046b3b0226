// SetupFlow: the first-run setup of an account, as a state machine the page
// drives with commands and draws from the state it gets back (and from the
// "flow_state" events pushed while a step runs).
//
//   login --signed in, no key record--> masterKey (master password form)
//         --password, derivation, recovery key generated--> masterKey (recovery key screen)
//         --acknowledged, sealed copy uploaded--> repoInit --repository ready--> done
//   login --signed in, key record exists--> (the unlock view: navigate "dashboard")
//
// The master key and the repository password go into the vault as soon as
// they are derived; the raw recovery key stays in this object (locked memory)
// until its sealed copy is uploaded, and only its display form ever reaches
// the page. The keys belong to the account whose salt derived them: a
// sign-out, or a different account signing in, drops them (sealing one
// account's recovery key under another's key would make it unrecoverable).
// Only the flow's own reaction to an expired session (a 401 during the
// upload) keeps them, so that the same account, signed in again, sees the
// same recovery key.
//
// Commands give the state and the route, or refuse with a base::Error:
// FLOW_BUSY while a step runs, FLOW_WRONG_STEP for a command the current
// screen does not offer. What goes wrong inside a step is part of the state
// (an alert line), as the wizard shows it.
//
// Thread safety: commands may arrive on any worker thread; one step runs at a
// time. sessionChanged() may be called from any thread that changes the
// session, but never with the flow's lock held (the flow itself only touches
// the session outside its lock).
#pragma once

#include <optional>
#include <string>

#include "base/secret_bytes.h"
#include "core/flows/flow_core.h"
#include "core/flows/flow_services.h"
#include "core/flows/setup_state.h"
#include "core/vault/repo_state.h"

namespace zelvora::flows {

inline constexpr std::size_t MIN_MASTER_PASSWORD_LENGTH = 12;  // UTF-16 code units

class SetupFlow {
 public:
  SetupFlow(FlowServices services, vault::RepoState& vault, StateSink sink = {});
  SetupFlow(const SetupFlow&) = delete;
  SetupFlow& operator=(const SetupFlow&) = delete;

  // The wizard is put on screen: signed in with the key and the repository
  // password in the vault → repoInit; signed in → masterKey; else login.
  FlowResult<SetupState> enter();
  [[nodiscard]] FlowReply<SetupState> state();

  // Step 1: signs in, then the account's key record decides: none → the
  // master password form; one → the unlock view ("dashboard"). A failed
  // sign-in stays on the form with its alert: the two-factor field and its
  // text for AUTH_2FA_REQUIRED, the service's own message for its other
  // refusals, the connection text for everything else.
  FlowResult<SetupState> signIn(std::string email, base::SecretBytes password, std::string totpCode);
  // The second half of signIn, for a session filled by the page's former
  // sign-in command (auth_login); goes away once the page signs in here.
  FlowResult<SetupState> afterSignIn();
  // Step 2: checks length and confirmation, derives the keys from the
  // account's salt into the vault, and generates the recovery key.
  FlowResult<SetupState> submitMasterPassword(base::SecretBytes password, base::SecretBytes confirmation);
  // Step 3: `acknowledged` is the "I stored it" box; uploads the sealed copy.
  FlowResult<SetupState> continueFromRecoveryKey(bool acknowledged);
  // Step 4: creates the account's repository here (or reconnects one that is
  // already here) and remembers it.
  FlowResult<SetupState> initRepository();
  // Step 4's other way, on a device that lost its disk: the repository
  // brought from the account's offsite copy, given the target and its secret
  // key; the target is kept for the copies to come.
  FlowResult<SetupState> restoreFromOffsite(offsite::OffsiteTarget target, base::SecretBytes secret);

  // The session now belongs to `accountId`, or to nobody.
  void sessionChanged(const std::optional<std::string>& accountId);

 private:
  using Lock = FlowCore<SetupState>::Lock;
  FlowResult<SetupState> afterSignIn(Lock& lock, FlowCore<SetupState>::Step& step);
  // Drops the held keys unless they were derived for `account`.
  void keepKeysOnlyFor(const std::optional<std::string>& account);
  void dropKeys();

  FlowServices services_;
  vault::RepoState& vault_;
  FlowCore<SetupState> core_;
  // Guarded by the core's lock.
  base::SecretBytes recoveryRaw_;
  std::optional<std::string> keyAccount_;  // whose salt derived the held keys
  bool clearedBySelf_ = false;             // the flow signed the session out after a 401
};

}  // namespace zelvora::flows
