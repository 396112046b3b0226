/*
 * Derives the page's view of an unlock state: phase names, the warning and form-disabled flags,
 * and the JSON shape with null standing for an unknown service status.
 */
#include "core/flows/unlock_state.h"

namespace zelvora::flows {

std::string_view phaseName(UnlockPhase phase) noexcept {
  switch (phase) {
    case UnlockPhase::Loading: return "loading";
    case UnlockPhase::Prompt: return "prompt";
    case UnlockPhase::Deriving: return "deriving";
    case UnlockPhase::ServerError: return "serverError";
    // Lockout and any value outside the listed cases fall through to the return below and are
    // named "lockout".
    case UnlockPhase::Lockout: break;
  }
  return "lockout";
}

bool UnlockState::showServerWarning() const {
  // For example, an unlocked status with 1 failure and countdown 0 shows the warning. A running
  // countdown or a locked status hides it.
  return serverStatus && !serverStatus->locked && serverStatus->recentFailureCount > 0 && serverCountdown == 0;
}

bool UnlockState::formDisabled() const { return phase == UnlockPhase::Deriving || phase == UnlockPhase::Lockout; }

nlohmann::json UnlockState::toJson() const {
  nlohmann::json status = nullptr;
  if (serverStatus) {
    status = {{"locked", serverStatus->locked},
              {"recentFailureCount", serverStatus->recentFailureCount},
              {"windowMinutes", serverStatus->windowMinutes},
              {"retryAfterSeconds", serverStatus->retryAfterSeconds ? nlohmann::json(*serverStatus->retryAfterSeconds)
                                                                    : nlohmann::json(nullptr)}};
  }
  return {{"phase", phaseName(phase)},
          {"hasRecord", hasRecord},
          {"error", flows::toJson(error)},
          {"localFailures", localFailures},
          {"locked", lockedUntil.has_value()},
          {"derivePercent", derivePercent},
          {"serverStatus", std::move(status)},
          {"serverCountdown", serverCountdown},
          {"showServerWarning", showServerWarning()},
          {"formDisabled", formDisabled()}};
}

}  // namespace zelvora::flows
