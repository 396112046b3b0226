/*
 * Gives each backup phase the lowercase name the page reads, and renders BackupState as the JSON
 * object the page draws, with an absent outcome and empty texts written as null.
 */
#include "core/flows/backup_state.h"

namespace zelvora::flows {

std::string_view phaseName(BackupPhase phase) noexcept {
  switch (phase) {
    case BackupPhase::Idle: return "idle";
    case BackupPhase::Running: return "running";
    case BackupPhase::Registering: return "registering";
    case BackupPhase::Done: return "done";
    case BackupPhase::Failed: return "failed";
    // Cancelled leaves the switch and reaches the final return, so every path returns a name; a
    // value outside the enum also comes out as "cancelled".
    case BackupPhase::Cancelled: break;
  }
  return "cancelled";
}

nlohmann::json BackupState::toJson() const {
  // Stays null unless a backup outcome exists, so the page gets "outcome": null before any run
  // ends.
  nlohmann::json result = nullptr;
  if (outcome) {
    result = {{"snapshotId", outcome->snapshotId},     {"files", outcome->files},
              {"sizeOriginal", outcome->sizeOriginal}, {"storedBytes", outcome->storedBytes},
              {"skipped", outcome->skipped},           {"skippedCount", outcome->skippedCount},
              {"registered", outcome->registered}};
  }
  // Empty source, errorCode and errorDetail become null rather than ""; the error becomes {"key"},
  // {"text"} or null through flows::toJson.
  return {{"phase", phaseName(phase)},
          {"source", source.empty() ? nlohmann::json(nullptr) : nlohmann::json(source)},
          {"progress", progress.toJson()},
          {"cancelling", cancelling},
          {"outcome", std::move(result)},
          {"error", flows::toJson(error)},
          {"errorCode", errorCode.empty() ? nlohmann::json(nullptr) : nlohmann::json(errorCode)},
          {"errorDetail", errorDetail.empty() ? nlohmann::json(nullptr) : nlohmann::json(errorDetail)}};
}

}  // namespace zelvora::flows
