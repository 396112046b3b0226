// RecordingExecutor: a KopiaExecutor for tests that starts nothing. It records
// every command line and what the child's environment would have received, and
// answers each run with a queued reply (success with empty output when nothing
// is queued).
//
// A streaming run answers with a queued Script: its chunks are delivered in
// order, then, when the script says so, the run waits until its cancel token
// is cancelled (a long engine run that only a cancel ends) and fails with
// KOPIA_CANCELLED; otherwise it ends with the script's outcome. `started` lets
// the test wait until a streaming run is under way.
//
// Thread safety: runs may come from a worker thread while the test thread
// queues replies, waits and cancels; every member is guarded by one mutex, so
// read the calls through recordedCalls() while runs may be going on.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/kopia/executor.h"

namespace zelvora::kopia::testing {

class RecordingExecutor final : public KopiaExecutor {
 public:
  struct Call {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Copies of the secret values the run received, for assertions only.
    std::optional<std::string> password;
    std::map<std::string, std::string> secretEnv;
    bool streamed = false;
  };

  struct Script {
    std::vector<std::pair<OutputStream, std::string>> chunks;
    bool untilCancelled = false;  // after the chunks, wait for the cancel token
    std::expected<void, KopiaError> outcome;  // when not waiting for a cancel
  };

  std::expected<KopiaExecResult, KopiaError> run(const std::vector<std::string>& args,
                                                 const KopiaExecOptions& options) const override {
    std::lock_guard lock(mutex_);
    record(args, options, false);
    if (replies.empty()) {
      return KopiaExecResult{};
    }
    auto reply = std::move(replies.front());
    replies.pop_front();
    return reply;
  }

  std::expected<void, KopiaError> stream(const std::vector<std::string>& args, const KopiaExecOptions& options,
                                         const KopiaChunkHandler& onChunk) const override {
    Script script;
    {
      std::lock_guard lock(mutex_);
      record(args, options, true);
      if (!scripts.empty()) {
        script = std::move(scripts.front());
        scripts.pop_front();
      }
      ++started_;
    }
    changed_.notify_all();
    for (const auto& [stream, chunk] : script.chunks) {
      if (onChunk) onChunk(stream, chunk);
    }
    if (!script.untilCancelled) {
      return script.outcome;
    }
    if (options.cancel == nullptr) {
      return std::unexpected(KopiaError::make(KOPIA_INVALID_ARG, "RecordingExecutor: no cancel token to wait for"));
    }
    const auto id = options.cancel->onCancel([this] {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
    });
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return options.cancel->cancelled(); });
    }
    options.cancel->removeCallback(id);
    return std::unexpected(
        KopiaError::make(KOPIA_CANCELLED, "Kopia sidecar iptal edildi: " + (args.empty() ? "(boş)" : args.front())));
  }

  // Waits until `count` streaming runs have started (delivered their chunks
  // or are about to).
  void waitForStreams(int count) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }

  [[nodiscard]] std::vector<Call> recordedCalls() const {
    std::lock_guard lock(mutex_);
    return calls;
  }

  mutable std::vector<Call> calls;
  mutable std::deque<std::expected<KopiaExecResult, KopiaError>> replies;
  mutable std::deque<Script> scripts;

 private:
  void record(const std::vector<std::string>& args, const KopiaExecOptions& options, bool streamed) const {
    Call call{.args = args, .env = options.env, .password = std::nullopt, .secretEnv = {}, .streamed = streamed};
    if (options.password != nullptr && !options.password->empty()) {
      call.password = std::string(base::revealText(*options.password));
    }
    for (const auto& [name, value] : options.secretEnv) {
      call.secretEnv[name] = value != nullptr ? std::string(base::revealText(*value)) : std::string();
    }
    calls.push_back(std::move(call));
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int started_ = 0;
};

}  // namespace zelvora::kopia::testing
