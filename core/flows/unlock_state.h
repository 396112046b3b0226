// UnlockState: what the unlock view shows, as the unlock flow keeps it and the
// page draws it; toJson() is the page's form (the bridge contract's
// UnlockState).
//
// Thread safety: a plain value; the flow guards its own copy.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "core/api/unseal.h"
#include "core/flows/flow_core.h"

namespace zelvora::flows {

enum class UnlockPhase { Loading, Prompt, Deriving, ServerError, Lockout };

struct UnlockState {
  UnlockPhase phase = UnlockPhase::Loading;
  bool hasRecord = false;
  std::optional<ErrorRef> error;
  int localFailures = 0;
  std::optional<base::Clock::time_point> lockedUntil;
  int derivePercent = 0;
  std::optional<api::MasterUnsealStatus> serverStatus;  // read once at entry
  long serverCountdown = 0;                              // whole seconds left of a service lock

  // The warning about earlier failures on the service: a status is known, it
  // is not locked, it counts failures, and no countdown runs.
  [[nodiscard]] bool showServerWarning() const;
  [[nodiscard]] bool formDisabled() const;
  // {phase, hasRecord, error, localFailures, locked, derivePercent,
  //  serverStatus {locked, recentFailureCount, windowMinutes,
  //  retryAfterSeconds} | null, serverCountdown, showServerWarning,
  //  formDisabled}
  [[nodiscard]] nlohmann::json toJson() const;
};

std::string_view phaseName(UnlockPhase phase) noexcept;

}  // namespace zelvora::flows
