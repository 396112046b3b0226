// The engine bridge: runs kopia (the sidecar "binaries/kopia", shipped next to
// the program) as a child process with an argument vector, hands it the
// repository password only in its environment (KOPIA_PASSWORD), and reports
// the outcome as a KopiaExecResult or a KopiaError.
//
// Every run of kopia goes through a KopiaExecutor: `run` for commands whose
// whole output is read at the end (repository commands, JSON listings),
// `stream` for long work whose output is progress (restore, backup), handed
// over line by line while kopia runs and stoppable with a cancel token.
// Callers depend on the interface only, so an object that records its
// command lines and answers with scripted output can stand in for the sidecar
// in tests (core/kopia/testing/recording_executor.h). The program has one
// sidecar executor, owned by the application context and handed to callers.
//
// Thread safety: an executor holds nothing but the sidecar's name, so one
// instance may be shared by all threads and runs may overlap (each is its own
// process; kopia coordinates access to a repository itself). `run` and
// `stream` block until kopia exits: call them from a worker thread, never the
// UI thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel_token.h"
#include "base/child_process.h"
#include "base/secret_bytes.h"
#include "core/kopia/kopia_error.h"

namespace zelvora::kopia {

using base::OutputStream;

// The sidecar name the shell declares and the views use.
inline constexpr std::string_view KOPIA_SIDECAR_NAME = "binaries/kopia";
// Points the sidecar at another file (tests run the build's bin/kopia).
inline constexpr const char* KOPIA_PATH_ENV = "ZELVORA_KOPIA_PATH";
// The one channel of the repository password to kopia.
inline constexpr const char* KOPIA_PASSWORD_ENV = "KOPIA_PASSWORD";

struct KopiaExecOptions {
  // Added to the child's environment (inherited environment plus these).
  std::map<std::string, std::string> env;
  // Added like `env`, but the values are secrets (an S3 secret access key):
  // copied from locked memory into the child's environment only. Win over
  // `env`. Not owned; must outlive the call.
  std::map<std::string, const base::SecretBytes*> secretEnv;
  // The repository password. When non-null and non-empty it becomes
  // KOPIA_PASSWORD, winning over an `env` entry of that name; otherwise the
  // bridge sets no KOPIA_PASSWORD. Not owned; must outlive the call.
  const base::SecretBytes* password = nullptr;
  // When cancelled while kopia runs, kopia is stopped (SIGTERM, SIGKILL after
  // `terminateGrace`) and the run fails with KOPIA_CANCELLED. Not owned; must
  // outlive the call.
  base::CancelToken* cancel = nullptr;
  std::chrono::milliseconds terminateGrace{5000};
};

struct KopiaExecResult {
  int exitCode = 0;  // always 0: any other code is a KopiaError
  std::string stdoutText;
  std::string stderrText;  // may hold text on success too; data is read from stdout only
};

// One piece of kopia's output as `stream` delivers it: a line, or one redraw
// of a progress line (see base::ChunkSplitter), without its terminator.
using KopiaChunkHandler = std::function<void(OutputStream stream, std::string_view chunk)>;

class KopiaExecutor {
 public:
  virtual ~KopiaExecutor() = default;
  // Runs kopia with `args` as its argument vector (no shell: paths with spaces
  // or shell characters need no quoting) and waits for it to exit.
  // Fails with KOPIA_EXEC_FAILED when kopia cannot be started (causeText holds
  // the system's reason) or exits with a code other than 0 (a process ended
  // without an exit code counts as exit 1), carrying both captured streams in
  // the latter case; with KOPIA_CANCELLED when options.cancel stopped it.
  [[nodiscard]] virtual std::expected<KopiaExecResult, KopiaError> run(
      const std::vector<std::string>& args, const KopiaExecOptions& options = {}) const = 0;

  // Runs kopia like `run`, but hands every output chunk to `onChunk` as it
  // arrives (standard output and standard error interleaved in arrival order,
  // on the calling thread) instead of collecting it, so a run of hours keeps
  // no output in memory. The same failures as `run`, without the captured
  // streams (the caller has seen every chunk).
  [[nodiscard]] virtual std::expected<void, KopiaError> stream(const std::vector<std::string>& args,
                                                               const KopiaExecOptions& options,
                                                               const KopiaChunkHandler& onChunk) const = 0;
};

// An executor bound to `sidecarName`. Fails with KOPIA_INVALID_ARG when the
// name is empty. The file is located at each run, not here, so the executor
// can be created anywhere.
std::expected<std::shared_ptr<const KopiaExecutor>, KopiaError> createSidecarExecutor(
    std::string_view sidecarName);

// Where the sidecar `sidecarName` lives: $ZELVORA_KOPIA_PATH when set and
// non-empty, else the file named after the last component of `sidecarName`
// ("kopia") in the folder of the running executable. Fails with
// KOPIA_EXEC_FAILED when the running executable cannot be located.
std::expected<std::string, KopiaError> resolveSidecarPath(std::string_view sidecarName);

}  // namespace zelvora::kopia
