/*
 * Gives the restore-request banner its page form. Phases become lower-case names, and every empty
 * text field becomes null, so the page tests for null rather than for an empty string.
 */
#include "core/flows/restore_request_state.h"

namespace zelvora::flows {
namespace {

nlohmann::json textOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

}  // namespace

std::string_view phaseName(RequestRestorePhase phase) noexcept {
  switch (phase) {
    case RequestRestorePhase::Idle: return "idle";
    case RequestRestorePhase::Starting: return "starting";
    case RequestRestorePhase::Running: return "running";
    case RequestRestorePhase::Completed: return "completed";
    case RequestRestorePhase::Cancelled: return "cancelled";
    // Failed breaks out to the shared return, which also names any value outside the enumeration
    // "failed".
    case RequestRestorePhase::Failed: break;
  }
  return "failed";
}

nlohmann::json RestoreRequestState::toJson() const {
  // restored and keptBoth are always numbers, 0 unless completed; only the texts, percent and
  // error can be null.
  return {{"phase", phaseName(phase)},
          {"requestId", textOrNull(requestId)},
          {"snapshotId", textOrNull(snapshotId)},
          {"targetDir", textOrNull(targetDir)},
          {"stage", textOrNull(stage)},
          {"percent", percent ? nlohmann::json(*percent) : nlohmann::json(nullptr)},
          {"restored", restored},
          {"keptBoth", keptBoth},
          {"error", flows::toJson(error)}};
}

}  // namespace zelvora::flows
