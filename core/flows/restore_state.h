// RestoreState: what the restore view shows, as the restore flow keeps it and
// the page draws it; toJson() is the page's form (the bridge contract's
// RestoreState).
//
// Thread safety: a plain value; the flow guards its own copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/flows/flow_core.h"
#include "core/flows/work_progress.h"

namespace zelvora::flows {

// idle → restoring → verifying → (conflict →) placing → done;
// restoring | verifying → failed | cancelled; conflict → cancelled.
enum class RestorePhase { Idle, Restoring, Verifying, Conflict, Placing, Done, Failed, Cancelled };
std::string_view phaseName(RestorePhase phase) noexcept;

// Restored entries whose place in the target is taken, waiting for the
// user's choice.
struct RestoreConflict {
  std::uint64_t count = 0;
  std::vector<std::string> examples;  // the first few paths, below the target
};

struct RestoreOutcome {
  std::uint64_t files = 0;        // files of the snapshot
  std::uint64_t verified = 0;     // of them, checked equal to the snapshot
  std::uint64_t restored = 0;     // files now in the target from this restore
  std::uint64_t overwritten = 0;  // of them, replacing a file
  std::uint64_t keptBoth = 0;     // of them, under a new name
  std::uint64_t skipped = 0;      // files left out by the user's choice
  std::vector<std::string> problems;  // files that differ from the snapshot, or could not be placed
};

struct RestoreState {
  RestorePhase phase = RestorePhase::Idle;
  std::string snapshotId;
  std::string targetDir;
  std::vector<std::string> paths;  // the parts restored (below the snapshot's root); empty for all of it
  WorkProgress progress;
  bool cancelling = false;
  std::optional<RestoreConflict> conflict;
  std::optional<RestoreOutcome> outcome;
  std::optional<ErrorRef> error;
  std::string errorCode;
  std::string errorDetail;
  // Of a failed engine run: its exit code when it had one, and the failure's
  // own message without the engine's output (for callers that compose their
  // own line; not part of the page's form).
  std::optional<int> errorExitCode;
  std::string errorMessage;

  // {phase, snapshotId, targetDir, paths, progress, cancelling, conflict {count,
  //  examples} | null, outcome {...} | null, error, errorCode | null,
  //  errorDetail | null}
  [[nodiscard]] nlohmann::json toJson() const;
};

}  // namespace zelvora::flows
