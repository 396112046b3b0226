// Restore drills: proof, on a schedule, that a job's backups can be given
// back. A drill restores a random sample of the files of the job's latest
// snapshot into a temporary folder (the engine checks every chunk it writes
// against the snapshot's keyed ids, so a file it restores is a verified
// copy), notes every file that could not be restored and why (CORRUPT for a
// damaged repository), and deletes the sample.
//
// A drill is due once a month per job; it runs right after a successful
// scheduled run of the job, at the hour the office chose for its backups, so
// it never competes with the day's work. Its result is kept in the job's
// metadata ("restoreDrill"), where the job's history and the dashboard read
// it; a failed drill raises a critical notification.
//
// Thread safety: runDrill blocks until the engine is done; call it from a
// worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cancel_token.h"
#include "base/error.h"
#include "core/kopia/executor.h"
#include "core/runs/source_work.h"

namespace zelvora::runs {

inline constexpr std::size_t DRILL_SAMPLE = 50;
inline constexpr auto DRILL_INTERVAL = std::chrono::days(30);
inline constexpr const char* DRILL_METADATA_KEY = "restoreDrill";

struct DrillFailure {
  std::string path;  // below the snapshot's root
  std::string code;  // the engine's: CORRUPT, VERIFY_FAILED, RESTORE_ERROR …
  std::string message;
};

struct DrillResult {
  std::string snapshotId;       // kopia's
  std::uint64_t filesInSnapshot = 0;
  std::uint64_t checked = 0;    // files in the sample
  std::uint64_t verified = 0;   // restored and checked whole
  std::vector<DrillFailure> failures;
  [[nodiscard]] bool passed() const { return failures.empty() && verified == checked; }
  // {at, snapshot, checked, verified, passed, failures: [{path, code}]}.
  [[nodiscard]] nlohmann::json toJson(std::chrono::system_clock::time_point at) const;
};

// Restores a sample of at most `sampleSize` files of `snapshotId` into a new
// folder under `scratch` and deletes it again. Fails (DRILL_FAILED) only when
// the snapshot cannot even be listed; a file that cannot be restored is a
// failure inside the result.
base::Result<DrillResult> runDrill(const kopia::KopiaExecutor& kopia, const RepoAccess& repo,
                                   const std::string& snapshotId, const std::filesystem::path& scratch,
                                   std::size_t sampleSize = DRILL_SAMPLE, base::CancelToken* cancel = nullptr);

// Whether a drill is due for a job whose metadata records its last drill.
bool drillDue(const nlohmann::json& jobMetadata, std::chrono::system_clock::time_point now);

}  // namespace zelvora::runs
