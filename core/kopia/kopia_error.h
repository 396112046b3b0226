// KopiaError: the one failure type of the engine bridge. Every way a kopia run
// or a repository command can fail ends in one of these, with a stable
// upper-case code the page decides by and a Turkish diagnostic message meant
// for the developer log (never shown raw to users). toError() is its one
// conversion to the program's error shape.
//
// Thread safety: a KopiaError is a plain value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zelvora::kopia {

inline constexpr const char* KOPIA_INVALID_ARG = "KOPIA_INVALID_ARG";  // bad input, raised before any process starts
inline constexpr const char* KOPIA_EXEC_FAILED = "KOPIA_EXEC_FAILED";  // the sidecar could not be run, or exited non-zero
inline constexpr const char* KOPIA_CANCELLED = "KOPIA_CANCELLED";      // the run was cancelled and kopia was stopped
inline constexpr const char* KOPIA_PARSE_ERROR = "KOPIA_PARSE_ERROR";  // kopia's JSON output is empty, malformed or off-record
inline constexpr const char* KOPIA_REPO_INIT_FAILED = "KOPIA_REPO_INIT_FAILED";  // `repository create` failed (wraps the run's error)
inline constexpr const char* KOPIA_REPO_OPEN_FAILED = "KOPIA_REPO_OPEN_FAILED";  // `repository connect` failed (wraps the run's error)

struct KopiaError {
  std::string code = KOPIA_EXEC_FAILED;
  std::string message;
  std::optional<int> exitCode;            // set when kopia exited non-zero
  std::optional<std::string> stdoutText;  // kopia's captured standard output
  std::optional<std::string> stderrText;  // kopia's captured standard error
  // The underlying failure: the text of an OS or parser error, or, when a
  // repository command wraps a failed run, that run's error.
  std::optional<std::string> causeText;
  std::shared_ptr<const KopiaError> cause;

  static KopiaError make(std::string code, std::string message) {
    KopiaError e;
    e.code = std::move(code);
    e.message = std::move(message);
    return e;
  }

  // Kind Local, the same code and message; details {exitCode?, stdout?,
  // stderr?, cause?} where cause is the wrapped error's own details object
  // (with its code and message) or the cause's text. kopia's output never
  // holds the password: it reaches kopia only through its environment.
  [[nodiscard]] base::Error toError() const;
};

// The engine's stable code at the end of its error line ("ERROR: … [CODE]"),
// the last such line's; empty when standard error holds none.
std::string engineErrorCode(std::string_view stderrText);

}  // namespace zelvora::kopia
