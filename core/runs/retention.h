// Retention after a successful run: the job's keep counts become the
// engine's policy for each folder the run backed up (all six counts, an
// absent one as 0 so a count removed from the job stops applying), the
// snapshots the policy no longer keeps are forgotten, and maintenance
// reclaims their space. A job without any count keeps everything.
//
// Maintenance follows every applied policy and is two-phase by default: what is found unused now is deleted
// by a later run once the engine's grace period (a day) has passed, so a
// restore running beside it never loses data. `reclaimAtOnce` drops the
// grace period (only where nothing else uses the repository).
//
// Thread safety: blocks until the engine is done; call from a worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/kopia/executor.h"
#include "core/runs/job_plan.h"
#include "core/runs/source_work.h"

namespace zelvora::runs {

inline constexpr const char* RETENTION_FAILED = "RETENTION_FAILED";

struct RetentionResult {
  std::vector<std::string> forgotten;  // kopia ids of the snapshots forgotten
  std::uint64_t bytesReclaimed = 0;    // deleted by this maintenance
  std::uint64_t packsPending = 0;      // unused, waiting for the grace period
};

base::Result<RetentionResult> applyRetention(const kopia::KopiaExecutor& kopia, const RepoAccess& repo,
                                             const std::vector<std::string>& sources, const RetentionPlan& retention,
                                             bool reclaimAtOnce);

}  // namespace zelvora::runs
