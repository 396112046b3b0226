// The work of a run over a job's sources: a snapshot of each folder through
// the engine (backUpSources), or the count of what that would read without
// writing anything (dryRunSources). Sources the engine cannot back up on this
// platform (databases, mail boxes, the accounting products' SQL Server
// databases, PST files) fail the run with SOURCE_KIND_UNSUPPORTED; a folder
// that is gone fails it with SOURCE_MISSING. The remaining folders are still
// backed up, so one bad source never costs the others their backup.
//
// Thread safety: blocks until the engine is done; call from the run's
// worker thread. `onProgress` and `registerSnapshot` run on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/cancel_token.h"
#include "base/error.h"
#include "base/secret_bytes.h"
#include "core/kopia/executor.h"
#include "core/runs/job_plan.h"
#include "core/runs/run_outcome.h"

namespace zelvora::runs {

inline constexpr const char* SOURCE_KIND_UNSUPPORTED = "SOURCE_KIND_UNSUPPORTED";
inline constexpr const char* SOURCE_MISSING = "SOURCE_MISSING";
inline constexpr const char* SOURCE_INVALID = "SOURCE_INVALID";
inline constexpr const char* BACKUP_FAILED = "BACKUP_FAILED";
inline constexpr const char* FILES_SKIPPED = "FILES_SKIPPED";
inline constexpr const char* SNAPSHOT_NOT_REGISTERED = "SNAPSHOT_NOT_REGISTERED";

// The account's repository on this device, for one run.
struct RepoAccess {
  std::string configFile;
  base::SecretBytes password;
  std::string providerPath;  // where the service is told the data lies
};

// The running totals of the work, for heartbeats.
struct WorkProgress {
  std::uint64_t bytesDone = 0;
  std::uint64_t filesDone = 0;
};

struct SourceWork {
  const kopia::KopiaExecutor& kopia;
  const RepoAccess& repo;
  base::CancelToken* cancel = nullptr;
  std::function<void(const WorkProgress&)> onProgress;
  // Registers a made snapshot at the service; gives the service's id.
  std::function<base::Result<std::string>(const nlohmann::json& body)> registerSnapshot;
};

void backUpSources(const JobPlan& job, const SourceWork& work, RunOutcome& outcome);
void dryRunSources(const JobPlan& job, const SourceWork& work, RunOutcome& outcome);

}  // namespace zelvora::runs
