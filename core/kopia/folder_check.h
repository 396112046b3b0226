// checkRestoredFolder: asks the engine whether a folder holds a snapshot's
// files byte for byte (`snapshot verify <id> --target=<folder> --json`): each
// file is read back from disk and its content hashes compared with the ones
// the snapshot records, so a restore can say how many files it verified.
//
// Thread safety: blocks until the engine exits; call it from a worker thread.
// `onProgress` runs on that thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/secret_bytes.h"
#include "core/kopia/executor.h"
#include "core/kopia/progress_line.h"

namespace zelvora::kopia {

struct FolderCheckInput {
  std::string snapshotId;
  std::string folder;      // absolute path
  std::string configFile;  // absolute path of the account's kopia configuration file
  const base::SecretBytes* repoPassword = nullptr;  // not owned
  base::CancelToken* cancel = nullptr;              // not owned
  // Parts of the snapshot restored into `folder` (restoreSnapshot's `paths`):
  // each checked where that restore put it. Empty: the whole snapshot.
  std::vector<std::string> paths = {};
};

struct FolderCheckResult {
  std::uint64_t files = 0;     // files of the snapshot
  std::uint64_t verified = 0;  // of them, equal on disk
  std::uint64_t symlinks = 0;  // links of the snapshot (checked as well)
  std::vector<std::string> problems;  // "<path>: <what differs>"
  [[nodiscard]] bool allVerified() const { return problems.empty() && verified == files; }
};

// The engine's answer; differences are a result (problems), not an error.
// Fails with KOPIA_INVALID_ARG for missing input or an id / folder that would
// read as an option, KOPIA_EXEC_FAILED when the engine cannot start or fails
// without an answer, KOPIA_CANCELLED, KOPIA_PARSE_ERROR for an answer
// off-record.
std::expected<FolderCheckResult, KopiaError> checkRestoredFolder(
    const KopiaExecutor& executor, const FolderCheckInput& input,
    const std::function<void(const EngineProgress&)>& onProgress);

}  // namespace zelvora::kopia
