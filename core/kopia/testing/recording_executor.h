// RecordingExecutor: a KopiaExecutor for tests that starts nothing. It records
// every command line and what the child's environment would have received, and
// answers each run with a queued result or error (success with empty output
// when nothing is queued).
//
// Thread safety: not thread-safe; use from one test thread.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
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
  };

  std::expected<KopiaExecResult, KopiaError> run(const std::vector<std::string>& args,
                                                 const KopiaExecOptions& options) const override {
    Call call{.args = args, .env = options.env, .password = std::nullopt, .secretEnv = {}};
    if (options.password != nullptr && !options.password->empty()) {
      call.password = std::string(base::revealText(*options.password));
    }
    for (const auto& [name, value] : options.secretEnv) {
      call.secretEnv[name] = value != nullptr ? std::string(base::revealText(*value)) : std::string();
    }
    calls.push_back(std::move(call));
    if (replies.empty()) {
      return KopiaExecResult{};
    }
    auto reply = std::move(replies.front());
    replies.pop_front();
    return reply;
  }

  mutable std::vector<Call> calls;
  mutable std::deque<std::expected<KopiaExecResult, KopiaError>> replies;
};

}  // namespace zelvora::kopia::testing
