#include "core/flows/setup_state.h"

namespace zelvora::flows {

std::string_view stageName(SetupStage stage) noexcept {
  switch (stage) {
    case SetupStage::Login: return "login";
    case SetupStage::MasterKey: return "masterKey";
    case SetupStage::RepoInit: return "repoInit";
    case SetupStage::Done: break;
  }
  return "done";
}

std::string_view screenName(SetupScreen screen) noexcept {
  switch (screen) {
    case SetupScreen::Login: return "login";
    case SetupScreen::MasterPassword: return "masterPassword";
    case SetupScreen::RecoveryKey: return "recoveryKey";
    case SetupScreen::RepoInit: return "repoInit";
    case SetupScreen::Done: break;
  }
  return "done";
}

SetupScreen SetupState::screen() const {
  switch (stage) {
    case SetupStage::Login: return SetupScreen::Login;
    case SetupStage::MasterKey: return recoveryKey ? SetupScreen::RecoveryKey : SetupScreen::MasterPassword;
    case SetupStage::RepoInit: return SetupScreen::RepoInit;
    case SetupStage::Done: break;
  }
  return SetupScreen::Done;
}

namespace {

nlohmann::json offsiteErrorJson(const std::optional<base::Error>& error) {
  if (!error) return nullptr;
  const auto& d = error->details;
  const bool hasField = d.is_object() && d.contains("field") && d["field"].is_string();
  return {{"code", error->code}, {"field", hasField ? d["field"] : nlohmann::json(nullptr)}};
}

}  // namespace

nlohmann::json SetupState::toJson() const {
  const auto shown = screen();
  // The page must show the recovery key once: the one place its display form
  // leaves locked memory.
  nlohmann::json key = nullptr;
  if (shown == SetupScreen::RecoveryKey) key = std::string(base::revealText(*recoveryKey));
  return {{"stage", stageName(stage)},
          {"screen", screenName(shown)},
          {"email", email},
          {"twoFactorShown", twoFactorShown},
          {"signingIn", signingIn},
          {"loginError", flows::toJson(loginError)},
          {"deriving", deriving},
          {"derivePercent", derivePercent},
          {"masterError", flows::toJson(masterError)},
          {"recoveryKey", std::move(key)},
          {"acknowledged", acknowledged},
          {"uploading", uploading},
          {"uploadError", flows::toJson(uploadError)},
          {"repoPending", repoPending},
          {"repoError", flows::toJson(repoError)},
          {"offsitePending", offsitePending},
          {"offsiteError", offsiteErrorJson(offsiteError)}};
}

}  // namespace zelvora::flows
