// The restore routine: writes one kopia snapshot back into a folder by running
// `snapshot restore` through the KopiaExecutor's streaming run, reporting
// progress while kopia runs.
//
// kopia's output is read line by line as it arrives on both streams; every
// non-blank piece of a line (kopia redraws its progress line with carriage
// returns) becomes a "progress" event, with the percentage when the piece
// holds one like "(12.5%)". Only the last 200 chunks of each stream are kept,
// so a restore of gigabytes runs in bounded memory.
//
// Thread safety: restoreSnapshot blocks until kopia exits; call it from a
// worker thread. `onProgress` runs on that thread, in arrival order (standard
// output and standard error interleaved); post to the UI thread from there.
// Several restores may run at once (kopia's repository lock governs them).
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/secret_bytes.h"
#include "core/kopia/executor.h"

namespace zelvora::kopia {

inline constexpr std::size_t RESTORE_BUFFER_CHUNKS = 200;  // chunks kept per stream
inline constexpr std::size_t RESTORE_TAIL_CHUNKS = 20;     // chunks in a tail
inline constexpr std::size_t RESTORE_ERROR_STDERR_CHARS = 200;  // stderr shown in the "error" event

struct RestoreSnapshotInput {
  std::string snapshotId;  // kopia's snapshot id
  std::string targetDir;   // absolute path of the folder to restore into
  std::string configFile;  // absolute path of the account's kopia configuration file
  const base::SecretBytes* repoPassword = nullptr;  // not owned; becomes KOPIA_PASSWORD
  base::CancelToken* cancel = nullptr;  // not owned; stops kopia (KOPIA_RESTORE_CANCELLED)
  // Parts of the snapshot to restore (paths below its root), each into
  // targetDir under its own name; empty for the whole snapshot.
  std::vector<std::string> paths = {};
};

enum class RestoreProgressPhase { started, progress, completed, error };
std::string_view phaseName(RestoreProgressPhase phase) noexcept;

struct RestoreProgressEvent {
  RestoreProgressPhase phase = RestoreProgressPhase::progress;
  std::string message;  // a kopia output piece for "progress", a fixed text otherwise
  std::optional<double> percent;  // 0..100, when one could be read
  [[nodiscard]] nlohmann::json toJson() const;  // {phase, message, percent?}
};

struct RestoreSnapshotResult {
  int exitCode = 0;
  std::string stdoutTail;  // last 20 chunks of each stream joined with line feeds
  std::string stderrTail;
};

inline constexpr const char* KOPIA_RESTORE_FAILED = "KOPIA_RESTORE_FAILED";
inline constexpr const char* KOPIA_RESTORE_SPAWN = "KOPIA_RESTORE_SPAWN";
inline constexpr const char* KOPIA_RESTORE_CANCELLED = "KOPIA_RESTORE_CANCELLED";

struct KopiaRestoreError {
  std::string code;  // KOPIA_RESTORE_FAILED, KOPIA_RESTORE_SPAWN or KOPIA_RESTORE_CANCELLED
  std::string message;
  std::optional<int> exitCode;
  std::optional<std::string> stderrTail;
  // Kind Local with the code and message; details {exitCode?, stderr?}.
  [[nodiscard]] base::Error toError() const;
};

using RestoreProgressHandler = std::function<void(const RestoreProgressEvent&)>;

// Runs `--config-file <configFile> snapshot restore <snapshotId> <targetDir>`
// (with `paths`: `<snapshotId>/<path>…` and the target entryArguments() gives)
// through `executor` (its streaming run) with the password in KOPIA_PASSWORD.
// Events: "started" ("restore başlatılıyor"), then "progress" for each output
// piece, then "completed" ("restore tamamlandı", percent 100) or "error".
// Fails with KOPIA_RESTORE_FAILED for missing input (no event sent), for an id
// or folder that kopia would read as an option (leading "-"), for paths
// entryArguments() refuses (no event sent either), or for a
// non-zero exit (a process ended without an exit code counts as exit 1),
// carrying the exit code and the stderr tail; with KOPIA_RESTORE_SPAWN when
// kopia cannot be started; with KOPIA_RESTORE_CANCELLED (event "error") when
// `cancel` stopped it. Files kopia wrote before failing stay in place.
std::expected<RestoreSnapshotResult, KopiaRestoreError> restoreSnapshot(const KopiaExecutor& executor,
                                                                         const RestoreSnapshotInput& input,
                                                                         const RestoreProgressHandler& onProgress);

// The percentage in one kopia output line: the first "(<digits>[.<digits>]%)",
// capped at 100; none when there is no such group or the number is not finite.
std::optional<double> parsePercent(std::string_view line);

// The output side of a restore: keeps the last RESTORE_BUFFER_CHUNKS chunks of
// each stream and turns each chunk into progress events. Not thread-safe; one
// per restore.
class RestoreOutput {
 public:
  explicit RestoreOutput(RestoreProgressHandler emit) : emit_(std::move(emit)) {}
  // One chunk as the executor's streaming run delivers it (as a rule one line).
  void onChunk(OutputStream stream, std::string_view chunk);
  // The last `chunks` chunks of a stream joined with line feeds.
  [[nodiscard]] std::string tail(OutputStream stream, std::size_t chunks = RESTORE_TAIL_CHUNKS) const;

 private:
  RestoreProgressHandler emit_;
  std::deque<std::string> stdout_;
  std::deque<std::string> stderr_;
};

}  // namespace zelvora::kopia
