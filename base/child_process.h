// Child processes: the one way any part of the program starts another program
// (the engine bridge's kopia runs, the shell's child-process plug-in). A child
// gets an argument vector (never a shell string), an environment built from
// the inherited one (or from nothing) plus named additions, standard input
// closed, default signal handling, and a process group of its own; both
// output streams are read while it runs and handed to the caller chunk by
// chunk as they arrive.
//
// Secret environment values (the repository password) are copied into the
// child's environment block from locked memory and wiped again once the child
// has started; they never appear in an argument.
//
// Cancelling: when the ChildControl's token is cancelled, the child's process
// group gets SIGTERM; if it has not closed its output within the grace period
// it gets SIGKILL. The child is always reaped before runChild returns. A token
// already cancelled starts nothing.
//
// This header is the interface; child_process_posix.cpp implements it with
// posix_spawn (a Windows implementation would sit beside it).
//
// Thread safety: runChild may be called from any thread, several at once. It
// blocks the calling thread until the child has exited; call it from a
// worker, never from the UI thread. `onOutput` and `onStarted` run on the
// calling thread, output in arrival order.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel_token.h"
#include "base/secret_bytes.h"

namespace zelvora::base {

enum class OutputStream { Stdout, Stderr };

struct SecretEnvEntry {
  std::string name;
  const SecretBytes* value = nullptr;  // not owned; must outlive the call
};

struct ChildSpec {
  std::string program;            // path of the executable
  std::vector<std::string> args;  // arguments after the program name
  // Added to the inherited environment, replacing inherited entries of the
  // same name.
  std::map<std::string, std::string> env;
  // Added last; win over `env` and inherited entries of the same name.
  std::vector<SecretEnvEntry> secretEnv;
  // False for a child that must see only `env` and `secretEnv` (a program the
  // page starts gets none of this process's variables).
  bool inheritEnvironment = true;
};

struct ChildControl {
  CancelToken* cancel = nullptr;  // not owned; must outlive the call
  // Between SIGTERM and SIGKILL once cancelled.
  std::chrono::milliseconds terminateGrace{5000};
  // Called with the child's pid as soon as it runs.
  std::function<void(int pid)> onStarted;
};

struct ChildExit {
  std::optional<int> exitCode;  // absent when the child ended by a signal
  int signal = 0;               // the signal that ended it, or 0
  bool cancelled = false;       // the token was cancelled (the child was told to stop, or never started)
};

struct SpawnFailure {
  std::string message;  // the system's text ("No such file or directory")
};

using OutputHandler = std::function<void(OutputStream stream, std::string_view bytes)>;

// Starts the child, delivers every byte it writes to either stream through
// `onOutput` (raw, in arrival order, possibly split anywhere), and returns once
// the child has been reaped. Fails only when the child cannot be started
// (missing program, no permission, no resources).
std::expected<ChildExit, SpawnFailure> runChild(const ChildSpec& spec, const OutputHandler& onOutput,
                                                const ChildControl& control = {});

// Splits one stream's raw bytes into chunks as the caller of a child wants
// them: a chunk ends at a line feed or a carriage return (kopia redraws its
// progress line with carriage returns, and those redraws must reach the
// caller while kopia runs); a CR LF pair ends one chunk. A line longer than
// MAX_CHUNK bytes is cut so that a child that never ends its lines cannot grow
// memory without bound. Terminators are not part of a chunk.
//
// Not thread-safe; one per stream.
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

}  // namespace zelvora::base
