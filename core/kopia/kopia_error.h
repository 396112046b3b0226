// KopiaError: the one failure type of the engine bridge. Every way a kopia run
// or a repository command can fail ends in one of these, with a stable
// upper-case code the page decides by and a Turkish diagnostic message meant
// for the developer log (never shown raw to users).
//
// Thread safety: a KopiaError is a plain value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zelvora::kopia {

enum class KopiaErrorCode {
  KOPIA_INVALID_ARG,       // bad input, raised before any process starts
  KOPIA_EXEC_FAILED,       // the sidecar could not be run, or exited non-zero
  KOPIA_PARSE_ERROR,       // kopia's JSON output is empty, malformed or off-record
  KOPIA_REPO_INIT_FAILED,  // `repository create` failed (wraps the run's error)
  KOPIA_REPO_OPEN_FAILED,  // `repository connect` failed (wraps the run's error)
};

// The code as the page and the logs see it ("KOPIA_EXEC_FAILED").
std::string_view codeName(KopiaErrorCode code) noexcept;

struct KopiaError {
  KopiaErrorCode code = KopiaErrorCode::KOPIA_EXEC_FAILED;
  std::string message;
  std::optional<int> exitCode;            // set when kopia exited non-zero
  std::optional<std::string> stdoutText;  // kopia's captured standard output
  std::optional<std::string> stderrText;  // kopia's captured standard error
  // The underlying failure: the text of an OS or parser error, or, when a
  // repository command wraps a failed run, that run's error.
  std::optional<std::string> causeText;
  std::shared_ptr<const KopiaError> cause;

  static KopiaError make(KopiaErrorCode code, std::string message) {
    KopiaError e;
    e.code = code;
    e.message = std::move(message);
    return e;
  }

  [[nodiscard]] std::string_view codeName() const noexcept { return kopia::codeName(code); }
  // {code, message, exitCode?, stdout?, stderr?, cause?} for the bridge and logs.
  // kopia's output never holds the password: it reaches kopia only through
  // its environment.
  [[nodiscard]] nlohmann::json toJson() const;
};

}  // namespace zelvora::kopia
