/*
 * Serializes the restore view's state into the JSON object the page draws. phaseName gives each
 * phase its lowercase tag, and toJson builds one object from it. Empty texts and an absent
 * conflict or outcome become null. errorExitCode and errorMessage are never written.
 */
#include "core/flows/restore_state.h"

namespace zelvora::flows {
namespace {

nlohmann::json textOrNull(const std::string& text) {
  // An empty text becomes JSON null, so the page sees null, not "", for an unset snapshot id,
  // target, error code or error detail.
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

}  // namespace

std::string_view phaseName(RestorePhase phase) noexcept {
  switch (phase) {
    case RestorePhase::Idle: return "idle";
    case RestorePhase::Restoring: return "restoring";
    case RestorePhase::Verifying: return "verifying";
    case RestorePhase::Conflict: return "conflict";
    case RestorePhase::Placing: return "placing";
    case RestorePhase::Done: return "done";
    case RestorePhase::Failed: return "failed";
    // Cancelled falls through to the return below the switch. That return also catches any value
    // outside the listed enumerators, so every input gets a name.
    case RestorePhase::Cancelled: break;
  }
  return "cancelled";
}

nlohmann::json RestoreState::toJson() const {
  nlohmann::json conflictJson = nullptr;
  // The conflict object is built only while a conflict waits for the user's choice. Otherwise the
  // field stays null, and outcome below follows the same rule.
  if (conflict) conflictJson = {{"count", conflict->count}, {"examples", conflict->examples}};
  nlohmann::json outcomeJson = nullptr;
  if (outcome) {
    outcomeJson = {{"files", outcome->files},       {"verified", outcome->verified},
                   {"restored", outcome->restored}, {"overwritten", outcome->overwritten},
                   {"keptBoth", outcome->keptBoth}, {"skipped", outcome->skipped},
                   {"problems", outcome->problems}};
  }
  return {{"phase", phaseName(phase)},
          {"snapshotId", textOrNull(snapshotId)},
          {"targetDir", textOrNull(targetDir)},
          {"paths", paths},
          {"progress", progress.toJson()},
          {"cancelling", cancelling},
          {"conflict", std::move(conflictJson)},
          {"outcome", std::move(outcomeJson)},
          {"error", flows::toJson(error)},
          {"errorCode", textOrNull(errorCode)},
          {"errorDetail", textOrNull(errorDetail)}};
}

}  // namespace zelvora::flows
