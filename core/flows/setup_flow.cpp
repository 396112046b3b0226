/*
 * Drives first-run setup: signing in, deriving the master key from a new master password,
 * uploading the sealed recovery key, then creating a local repository or restoring one from an
 * offsite copy. Each command takes the core lock, begins a step, and rejects itself unless the
 * current stage or screen offers it. It then runs service work through step.outside, updates the
 * shared SetupState and replies, adding Route::Dashboard once setup is complete or found already
 * done elsewhere. Keys held in the vault belong to keyAccount_. recoveryRaw_ keeps the raw
 * recovery key until its sealed copy is stored, and dropKeys clears both together.
 */
#include "core/flows/setup_flow.h"

#include "core/crypto/master_key.h"
#include "core/crypto/sealing.h"
#include "core/flows/account_key.h"
#include "core/log/log.h"

namespace zelvora::flows {
namespace {

constexpr const char* LOG_TARGET = "zelvora_desktop_lib::setup";

// Length of a UTF-8 text in UTF-16 code units (how the page counts characters).
std::size_t utf16Length(std::string_view utf8) {
  // Counts units the way the page does. "aé😀" is 7 bytes: 'a' gives 1 unit, the two-byte é gives
  // 1, and the four-byte emoji gives 2, for 4 units in all.
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Only the lead byte decides the step. A stray continuation byte counts as one unit, and a
    // sequence cut short at the end moves i past size(), which ends the loop.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    units += length == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
    i += length;
  }
  return units;
}

base::Error wrongStep(std::string_view command) {
  return base::Error::local(FLOW_WRONG_STEP, std::string(command) + " is not offered on this screen");
}

}  // namespace

SetupFlow::SetupFlow(FlowServices services, vault::RepoState& vault, StateSink sink)
    : services_(std::move(services)), vault_(vault), core_("setup", std::move(sink)) {}

// Clears the raw and formatted recovery key and the acknowledgment. It locks the vault only when
// this flow derived the keys, which is why keyAccount_ is reset after that check.
void SetupFlow::dropKeys() {
  SetupState& s = core_.state();
  recoveryRaw_.clear();
  s.recoveryKey.reset();
  s.acknowledged = false;
  if (keyAccount_) vault_.lock();
  keyAccount_.reset();
}

void SetupFlow::keepKeysOnlyFor(const std::optional<std::string>& account) {
  // An unset account also differs from a set keyAccount_, so keys derived before a sign-out are
  // dropped as well.
  if (keyAccount_ && keyAccount_ != account) {
    log::warn(LOG_TARGET, "keys derived for another account dropped", {});
    dropKeys();
  }
}

FlowResult<SetupState> SetupFlow::enter() {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  SetupState& s = core_.state();
  const bool signedIn = services_.hasAccessToken();
  if (signedIn) keepKeysOnlyFor(services_.accountId());
  bool keysInVault = false;
  // The keys count as present only when the vault holds both the master key and the repository
  // password.
  vault_.withSecrets([&](const base::SecretBytes* key, const base::SecretBytes* password) {
    keysInVault = key != nullptr && password != nullptr;
  });
  s.loginError.reset();
  s.masterError.reset();
  s.uploadError.reset();
  s.repoError.reset();
  s.offsiteError.reset();
  s.signingIn = s.deriving = s.uploading = s.repoPending = s.offsitePending = false;
  s.derivePercent = 0;
  // A recovery key still waiting for its upload keeps the stage at MasterKey, so RepoInit is
  // reached only after the sealed copy is stored.
  if (signedIn && keysInVault && !s.recoveryKey) {
    s.stage = SetupStage::RepoInit;
  } else if (signedIn) {
    s.stage = SetupStage::MasterKey;
  } else {
    s.stage = SetupStage::Login;
  }
  return core_.reply(lock);
}

FlowReply<SetupState> SetupFlow::state() { return core_.current(); }

FlowResult<SetupState> SetupFlow::signIn(std::string email, base::SecretBytes password, std::string totpCode) {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  SetupState& s = core_.state();
  // Signing in again over a live session is refused rather than replacing it.
  if (services_.hasAccessToken()) return std::unexpected(wrongStep("signIn"));  // offered while signed out
  s.stage = SetupStage::Login;
  s.loginError.reset();
  s.signingIn = true;
  // The email is stored before the call, so the form keeps it when sign-in fails.
  s.email = email;
  // totpCode is copied, not moved, because it is read again after a successful sign-in.
  const api::LoginBody body{.email = std::move(email), .password = std::move(password), .totpCode = totpCode};
  auto signedIn = step->outside([&] { return services_.signIn(body); });
  if (!signedIn) {
    s.signingIn = false;
    const auto error = api::toError(signedIn.error());
    // A missing second factor opens the code field instead of showing a generic error.
    if (error.code == api::AUTH_2FA_REQUIRED) {
      s.twoFactorShown = true;
      s.loginError = ErrorRef::ofKey("desktop.setup.errorTwoFa");
    } else {
      s.loginError = serviceMessageOr(error, "desktop.setup.errorGeneric");
    }
    return core_.reply(lock);
  }
  // A sign-in that used a code keeps the code field shown.
  if (!totpCode.empty()) s.twoFactorShown = true;
  return afterSignIn(lock, *step);
}

FlowResult<SetupState> SetupFlow::afterSignIn() {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  // Runs the post-sign-in check without a new sign-in, after clearing any earlier login error.
  core_.state().loginError.reset();
  return afterSignIn(lock, *step);
}

FlowResult<SetupState> SetupFlow::afterSignIn(Lock& lock, FlowCore<SetupState>::Step& step) {
  SetupState& s = core_.state();
  // Reset first so that only a 401 during this check marks the coming sign-out as the flow's own.
  clearedBySelf_ = false;
  keepKeysOnlyFor(services_.accountId());
  // Whether the account still needs its master password.
  auto record = step.outside([&] { return services_.getAccountMasterKdf(); });
  s.signingIn = false;
  if (!record) {
    if (record.error().status() == 401) {
      // Set before clearSession, so the sessionChanged(nullopt) it may cause leaves the form and
      // the keys in place.
      clearedBySelf_ = true;
      step.outside([&] { services_.clearSession(); });
    }
    s.stage = SetupStage::Login;
    s.loginError = ErrorRef::ofKey("desktop.setup.errorGeneric");
    return core_.reply(lock);
  }
  // A stored record means the master password was already set.
  if (record->has_value()) {
    // Setup was finished (here or elsewhere): the unlock view takes over, with
    // an empty vault.
    dropKeys();
    return core_.reply(lock, Route::Dashboard);
  }
  s.stage = SetupStage::MasterKey;
  return core_.reply(lock);
}

FlowResult<SetupState> SetupFlow::submitMasterPassword(base::SecretBytes password, base::SecretBytes confirmation) {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  SetupState& s = core_.state();
  // Checks run in order: length, then match with the confirmation, then a live session. Only the
  // first failing check is reported.
  if (s.screen() != SetupScreen::MasterPassword) return std::unexpected(wrongStep("submitMasterPassword"));
  s.masterError.reset();
  if (utf16Length(base::revealText(password)) < MIN_MASTER_PASSWORD_LENGTH) {
    s.masterError = ErrorRef::ofKey("desktop.setup.masterTooShort");
    return core_.reply(lock);
  }
  if (!password.equals(confirmation)) {
    s.masterError = ErrorRef::ofKey("desktop.setup.masterMismatch");
    return core_.reply(lock);
  }
  if (!services_.hasAccessToken()) {
    s.masterError = ErrorRef::ofKey("desktop.setup.uploadInternalError");
    return core_.reply(lock);
  }
  s.deriving = true;
  s.derivePercent = 0;
  // The account is captured before the long derivation, so the keys are tied to the account that
  // started it.
  const auto account = services_.accountId();
  // The progress hook fills derivePercent while the derivation runs.
  const auto progress = core_.progress(&SetupState::derivePercent);

  auto made = step->outside([&]() -> std::expected<crypto::RecoveryKey, ErrorRef> {
    // Always the service's salt: the unlock view derives from the same one.
    auto params = services_.getAccountMasterKdfParams();
    if (!params) return std::unexpected(serviceMessageOr(api::toError(params.error()), "desktop.setup.deriveError"));
    auto derived = deriveAccountMasterKey(password, params->salt, progress);
    if (!derived) return std::unexpected(ErrorRef::ofText(derived.error().message));
    // The repository password comes from the derived key, and the vault holds both before a
    // recovery key is generated.
    auto repoPassword = crypto::deriveDesktopKopiaRepoPassword(derived->key);
    if (!repoPassword) return std::unexpected(ErrorRef::ofText(repoPassword.error().message));
    if (auto held = vault_.setMasterKey(std::move(derived->key), std::move(*repoPassword)); !held) {
      return std::unexpected(ErrorRef::ofText(held.error().message));
    }
    return crypto::generateDesktopRecoveryKey();
  });
  s.deriving = false;
  if (!made) {
    // An error carrying neither text nor key falls back to the generic derivation message.
    s.masterError = made.error().text.empty() && made.error().key.empty()
                        ? ErrorRef::ofKey("desktop.setup.deriveError")
                        : made.error();
    return core_.reply(lock);
  }
  // The raw key stays private for sealing, while the formatted copy goes on the state for display.
  recoveryRaw_ = std::move(made->raw);
  keyAccount_ = account;
  s.recoveryKey = std::make_shared<const base::SecretBytes>(std::move(made->formatted));
  s.acknowledged = false;
  s.uploadError.reset();
  s.derivePercent = 100;
  return core_.reply(lock);
}

FlowResult<SetupState> SetupFlow::continueFromRecoveryKey(bool acknowledged) {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  SetupState& s = core_.state();
  if (s.screen() != SetupScreen::RecoveryKey) return std::unexpected(wrongStep("continueFromRecoveryKey"));
  s.uploadError.reset();
  s.acknowledged = acknowledged;
  // Unticking clears a previous upload error but sends nothing.
  if (!acknowledged) return core_.reply(lock);  // Continue stays disabled until the box is ticked

  // Sealed only under a key derived for the account signed in now.
  std::optional<std::string> sealed;
  bool keyHeld = false;
  // Sealing runs only when the keys were derived for the account that is signed in now.
  if (services_.hasAccessToken() && keyAccount_ && keyAccount_ == services_.accountId()) {
    vault_.withSecrets([&](const base::SecretBytes* key, const base::SecretBytes*) {
      if (key == nullptr) return;
      keyHeld = true;
      if (auto made = crypto::sealRecoveryKeyForUpload(*key, recoveryRaw_)) sealed = std::move(*made);
    });
  }
  // No usable key is an internal error. A key that failed to seal is reported as a generic upload
  // error.
  if (!keyHeld) {
    s.uploadError = ErrorRef::ofKey("desktop.setup.uploadInternalError");
    return core_.reply(lock);
  }
  if (!sealed) {
    s.uploadError = ErrorRef::ofKey("desktop.setup.uploadGeneric");
    return core_.reply(lock);
  }
  s.uploading = true;
  auto stored = step->outside([&] { return services_.setAccountMasterKdf(*sealed); });
  s.uploading = false;
  if (stored) {
    // The sealed copy is on the service: the plain key is no longer needed.
    recoveryRaw_.clear();
    s.recoveryKey.reset();
    s.acknowledged = false;
    s.stage = SetupStage::RepoInit;
    return core_.reply(lock);
  }
  const auto& failure = stored.error();
  // The service already holds a master record, so the keys made here are dropped.
  if (failure.kind() == api::ApiFailureKind::Service && failure.code() == api::MASTER_KDF_ALREADY_SET) {
    // Another device finished setup first: its master password unlocks.
    dropKeys();
    return core_.reply(lock, Route::Dashboard);
  }
  if (failure.status() == 401) {
    // The session expired: sign in again; the keys wait for the same account.
    clearedBySelf_ = true;
    step->outside([&] { services_.clearSession(); });
    s.stage = SetupStage::Login;
    s.loginError = ErrorRef::ofKey("desktop.setup.uploadUnauthorized");
    return core_.reply(lock);
  }
  s.uploadError = serviceMessageOr(api::toError(failure), "desktop.setup.uploadGeneric");
  return core_.reply(lock);
}

FlowResult<SetupState> SetupFlow::initRepository() {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  SetupState& s = core_.state();
  if (s.stage != SetupStage::RepoInit) return std::unexpected(wrongStep("initRepository"));
  s.repoError.reset();
  const auto account = services_.accountId();
  auto password = vault_.cloneRepoPassword();
  // Creation needs a non-empty account id and the repository password from the vault.
  if (!account || account->empty() || !password) {
    s.repoError = ErrorRef::ofKey("desktop.setup.repoInitInternalError");
    return core_.reply(lock);
  }
  s.repoPending = true;
  auto created = step->outside([&] { return services_.initLocalRepo(*account, *password); });
  // The cloned password is wiped as soon as the call returns, whatever its result.
  password->clear();
  s.repoPending = false;
  if (created) {
    // The vault records the new config file and marks the repository initialized before routing to
    // the dashboard.
    vault_.setConfigFile(created->configFile);
    vault_.setRepoInitialized(true);
    s.stage = SetupStage::Done;
    return core_.reply(lock, Route::Dashboard);
  }
  const auto& e = created.error();
  // A failed kopia run is logged with its full diagnostic record, while the user sees a separate
  // message.
  if (e.kopia) {
    // The diagnostic record of the failed kopia run, for the developer.
    log::error(LOG_TARGET, "repository creation failed", {{"error", e.kopia->toError().toJson().dump()}});
    s.repoError = ErrorRef::ofKey("desktop.setup.repoInitFailed");
  } else {
    log::error(LOG_TARGET, "repository creation failed", {{"code", e.code}, {"error", e.message}});
    s.repoError = ErrorRef::ofKey("desktop.setup.repoInitGeneric");
  }
  return core_.reply(lock);
}

FlowResult<SetupState> SetupFlow::restoreFromOffsite(offsite::OffsiteTarget target, base::SecretBytes secret) {
  auto lock = core_.lock();
  auto step = core_.beginStep(lock);
  if (!step) return std::unexpected(step.error());
  SetupState& s = core_.state();
  if (s.stage != SetupStage::RepoInit) return std::unexpected(wrongStep("restoreFromOffsite"));
  s.repoError.reset();
  s.offsiteError.reset();
  const auto account = services_.accountId();
  auto password = vault_.cloneRepoPassword();
  std::optional<base::SecretBytes> masterKey;
  // A copy of the master key is taken, since the restore needs it outside the vault callback.
  vault_.withSecrets([&](const base::SecretBytes* key, const base::SecretBytes*) {
    if (key != nullptr) masterKey = key->clone();
  });
  // restoreFromOffsite is tested as a callable, and an unset one counts as an internal error, like
  // a missing account or key.
  if (!account || account->empty() || !password || !masterKey || !services_.restoreFromOffsite) {
    s.repoError = ErrorRef::ofKey("desktop.setup.repoInitInternalError");
    return core_.reply(lock);
  }
  s.offsitePending = true;
  auto restored = step->outside(
      [&] { return services_.restoreFromOffsite(*account, *masterKey, *password, target, secret); });
  // The password, master key and secret copies are wiped after the call, whether it succeeded or
  // not.
  password->clear();
  masterKey->clear();
  secret.clear();
  s.offsitePending = false;
  if (restored) {
    vault_.setConfigFile(restored->paths.configFile);
    vault_.setRepoInitialized(true);
    s.stage = SetupStage::Done;
    return core_.reply(lock, Route::Dashboard);
  }
  log::warn(LOG_TARGET, "repository not restored from the offsite copy", {{"code", restored.error().code}});
  // The service's own error is shown as is, on the offsite error field rather than the repository
  // one.
  s.offsiteError = restored.error();
  return core_.reply(lock);
}

void SetupFlow::sessionChanged(const std::optional<std::string>& accountId) {
  auto lock = core_.lock();
  if (accountId) {
    // A new session ends the flow's own sign-out state. Keys derived for a different account are
    // dropped.
    clearedBySelf_ = false;
    keepKeysOnlyFor(accountId);
  } else if (clearedBySelf_) {
    return;  // the flow's own sign-out after a 401: the same account comes back
  } else {
    // Signed out: nothing of this account stays on the form or in the keys.
    dropKeys();
    // The whole state returns to its defaults, stage included, before the change is pushed.
    core_.state() = SetupState{};
  }
  core_.push(lock);
}

}  // namespace zelvora::flows
