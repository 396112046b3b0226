// RestoreRequestState: the banner of the restore-requests view, as the
// restore-request flow keeps it and the page draws it; toJson() is the page's
// form (the bridge contract's RestoreRequestState).
//
// Thread safety: a plain value; the flow guards its own copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/flows/flow_core.h"

namespace zelvora::flows {

// idle → starting (the folder dialog is open) → running → completed | failed;
// starting → cancelled; any → idle when the banner is closed.
enum class RequestRestorePhase { Idle, Starting, Running, Completed, Cancelled, Failed };
std::string_view phaseName(RequestRestorePhase phase) noexcept;

struct RestoreRequestState {
  RequestRestorePhase phase = RequestRestorePhase::Idle;
  std::string requestId;
  std::string snapshotId;
  std::string targetDir;
  // What the engine is doing while running: "restoring", "verifying" or
  // "placing"; the percentage is the stage's and stays until a newer one.
  std::string stage;
  std::optional<double> percent;
  std::uint64_t restored = 0;  // files placed, when completed
  std::uint64_t keptBoth = 0;  // of them, placed under a new name beside a file already there
  std::optional<ErrorRef> error;  // when failed: a catalogue key or the composed failure text

  // {phase, requestId, snapshotId, targetDir, stage, percent, restored,
  //  keptBoth, error}, null where empty.
  [[nodiscard]] nlohmann::json toJson() const;
};

}  // namespace zelvora::flows
