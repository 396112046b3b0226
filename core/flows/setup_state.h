// SetupState: what the first-run wizard shows, as the setup flow keeps it and
// the page draws it. One value per screen element; toJson() is the page's
// form (the bridge contract's SetupState).
//
// Thread safety: a plain value; the flow guards its own copy.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/secret_bytes.h"
#include "core/flows/flow_core.h"

namespace zelvora::flows {

enum class SetupStage { Login, MasterKey, RepoInit, Done };
// The stage "masterKey" has two screens: the master password form until a
// recovery key exists, then the recovery key screen.
enum class SetupScreen { Login, MasterPassword, RecoveryKey, RepoInit, Done };

struct SetupState {
  SetupStage stage = SetupStage::Login;

  // The sign-in form. The e-mail and the two-factor field outlive a sign-in
  // interrupted by an expired session, so the form comes back as it was.
  std::string email;
  bool twoFactorShown = false;  // once asked for, the field stays
  bool signingIn = false;
  std::optional<ErrorRef> loginError;

  // The master password form.
  bool deriving = false;
  int derivePercent = 0;
  std::optional<ErrorRef> masterError;

  // The recovery key screen: the display form, shared with the flow (never
  // copied out of locked memory except into the page's form below).
  std::shared_ptr<const base::SecretBytes> recoveryKey;
  bool acknowledged = false;
  bool uploading = false;
  std::optional<ErrorRef> uploadError;

  // The repository step.
  bool repoPending = false;
  std::optional<ErrorRef> repoError;
  // The repository step's other way: the repository brought from the
  // account's offsite copy. The error is the failure's code and the field it
  // names (the page has a text per code).
  bool offsitePending = false;
  std::optional<base::Error> offsiteError;

  [[nodiscard]] SetupScreen screen() const;
  // {stage, screen, email, twoFactorShown, signingIn, loginError, deriving,
  //  derivePercent, masterError, recoveryKey, acknowledged, uploading,
  //  uploadError, repoPending, repoError, offsitePending, offsiteError
  //  {code, field} | null}; the recovery key only on its screen.
  [[nodiscard]] nlohmann::json toJson() const;
};

std::string_view stageName(SetupStage stage) noexcept;
std::string_view screenName(SetupScreen screen) noexcept;

}  // namespace zelvora::flows
