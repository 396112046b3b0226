// Child processes for the engine bridge: start a program with an argument
// vector (never through a shell), an environment built from the inherited one
// plus named additions, standard input closed, and both output streams read
// while the child runs and handed to the caller chunk by chunk as they arrive.
//
// This is the one place that knows how processes are started on this platform
// (posix_spawn here; a Windows implementation sits beside it later). Secret
// environment values (the repository password) are copied into the child's
// environment block from locked memory and wiped again once the child started;
// they never appear in an argument.
//
// Thread safety: runChild may be called from any thread, and several calls may
// run at once. It blocks the calling thread until the child has exited; call
// it from a worker, never from the UI thread. `onOutput` runs on the calling
// thread, in arrival order.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_bytes.h"

namespace zelvora::kopia {

enum class OutputStream { Stdout, Stderr };

struct SecretEnvEntry {
  std::string name;
  const base::SecretBytes* value = nullptr;  // not owned; must outlive the call
};

struct ChildSpec {
  std::string program;            // absolute path of the executable
  std::vector<std::string> args;  // arguments after the program name
  // Added to the inherited environment, replacing inherited entries of the
  // same name.
  std::map<std::string, std::string> env;
  // Added last; win over `env` and inherited entries of the same name.
  std::vector<SecretEnvEntry> secretEnv;
};

struct ChildExit {
  // The exit status; absent when the child ended without one (killed by a
  // signal).
  std::optional<int> exitCode;
};

struct SpawnFailure {
  std::string message;  // the OS's text ("No such file or directory")
};

using OutputHandler = std::function<void(OutputStream stream, std::string_view bytes)>;

// Starts the child, delivers every byte it writes to either stream through
// `onOutput` (raw, in arrival order, possibly split anywhere), and returns once
// both streams are closed and the child has been reaped. Fails only when the
// child cannot be started (missing program, no permission, no resources).
std::expected<ChildExit, SpawnFailure> runChild(const ChildSpec& spec, const OutputHandler& onOutput);

// Splits one stream's raw bytes into chunks as a child-process facility
// delivers them: a chunk ends at a line feed or a carriage return (kopia
// redraws its progress line with carriage returns, and those redraws must reach
// the caller while kopia runs); a CR LF pair ends one chunk. A line longer than
// MAX_CHUNK bytes is cut so that a child that never ends its lines cannot grow
// memory without bound. Terminators are not part of a chunk.
class ChunkSplitter {
 public:
  static constexpr std::size_t MAX_CHUNK = 64 * 1024;
  using ChunkHandler = std::function<void(std::string_view chunk)>;

  explicit ChunkSplitter(ChunkHandler onChunk) : onChunk_(std::move(onChunk)) {}
  void feed(std::string_view bytes);
  // Delivers a last unterminated piece, if any (call at end of stream).
  void finish();

 private:
  ChunkHandler onChunk_;
  std::string pending_;
  bool lastWasCr_ = false;
};

}  // namespace zelvora::kopia
