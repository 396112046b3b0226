// BackupState: what the manual backup view shows, as the backup flow keeps it
// and the page draws it; toJson() is the page's form (the bridge contract's
// BackupState).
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

// idle → running → registering → done; running → failed | cancelled;
// registering → done with `registered` false when the service refused, and
// back to registering by a retry.
enum class BackupPhase { Idle, Running, Registering, Done, Failed, Cancelled };
std::string_view phaseName(BackupPhase phase) noexcept;

struct BackupOutcome {
  std::string snapshotId;
  std::uint64_t files = 0;
  std::uint64_t sizeOriginal = 0;  // bytes of the files backed up
  std::uint64_t storedBytes = 0;   // what the backup added to the repository
  std::vector<std::string> skipped;  // "<path>: <reason>", the first ones
  std::uint64_t skippedCount = 0;    // items left out; above 0 the backup is a warning
  bool registered = false;           // recorded at the service
};

struct BackupState {
  BackupPhase phase = BackupPhase::Idle;
  std::string source;  // the folder being (or last) backed up
  WorkProgress progress;
  bool cancelling = false;
  std::optional<BackupOutcome> outcome;
  std::optional<ErrorRef> error;  // a refused start, a failed run or registration
  std::string errorCode;          // the failure's stable code (KopiaError, service), when there is one
  std::string errorDetail;        // the failure's own message (the engine's or the service's), for the log line

  // {phase, source, progress, cancelling, outcome {snapshotId, files,
  //  sizeOriginal, storedBytes, skipped, skippedCount, registered} | null,
  //  error, errorCode | null, errorDetail | null}
  [[nodiscard]] nlohmann::json toJson() const;
};

}  // namespace zelvora::flows
