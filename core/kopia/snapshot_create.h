// createSnapshot: backs up one folder into the account's repository by
// running `snapshot create` through the KopiaExecutor's streaming run, with
// progress while it runs and the new snapshot's record at the end.
//
// A folder that cannot be read completely still gives a snapshot of what
// could be read; the items left out are listed in `skipped` (one line each,
// from the engine's warnings) so the caller reports a warning, never a clean
// success. A cancelled run stops the engine before it writes its snapshot
// record: the repository lists no new snapshot (data it had written is
// unreferenced and reclaimed by maintenance).
//
// Thread safety: blocks until the engine exits; call it from a worker thread.
// `onProgress` runs on that thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cancel_token.h"
#include "base/secret_bytes.h"
#include "core/kopia/executor.h"
#include "core/kopia/progress_line.h"

namespace zelvora::kopia {

inline constexpr std::size_t SKIPPED_LIST_LIMIT = 1000;  // skipped items named; the rest only counted

struct CreateSnapshotInput {
  std::string sourceDir;   // absolute path of the folder to back up
  std::string configFile;  // absolute path of the account's kopia configuration file
  const base::SecretBytes* repoPassword = nullptr;  // not owned; becomes KOPIA_PASSWORD
  std::map<std::string, std::string> tags;          // snapshot tags, key → value
  std::vector<std::string> excludePatterns;         // left out below the source ("*.log", "temp/")
  base::CancelToken* cancel = nullptr;              // not owned
};

struct CreatedSnapshot {
  std::string id;                 // kopia's snapshot id
  nlohmann::json record;          // the snapshot as kopia prints it (open record)
  std::string startTime, endTime;  // RFC 3339 as kopia prints them
  std::uint64_t files = 0;        // files in the snapshot
  std::uint64_t sizeOriginal = 0;  // bytes of those files
  std::uint64_t newBytes = 0;     // of them, not yet in the repository
  std::uint64_t storedBytes = 0;  // what the snapshot added to the repository
  std::vector<std::string> skipped;  // "<path>: <reason>", at most SKIPPED_LIST_LIMIT
  std::uint64_t skippedCount = 0;    // every item left out
};

// Runs `--config-file <configFile> snapshot create <sourceDir> --json
// --tags=<k>:<v>… --exclude=<pattern>…` with the password in KOPIA_PASSWORD.
// Fails with KOPIA_INVALID_ARG (nothing started) for a missing config file,
// password or source, a relative source, or a tag key that is empty or holds
// ":"; with KOPIA_EXEC_FAILED when the engine cannot start or exits non-zero
// (stderrText: the last lines it wrote); KOPIA_CANCELLED when `cancel` stopped
// it; KOPIA_PARSE_ERROR when its record is missing or off-record.
std::expected<CreatedSnapshot, KopiaError> createSnapshot(const KopiaExecutor& executor,
                                                          const CreateSnapshotInput& input,
                                                          const std::function<void(const EngineProgress&)>& onProgress);

}  // namespace zelvora::kopia
