// Errors of the engine: a stable upper-case code and a one-line message.
//
// Every fallible engine call returns Result<T>; nothing throws across the
// engine's own interfaces (library exceptions are caught where they arise).
// Messages never carry secrets and never contain line breaks, so the command
// line can print each as exactly one line on standard error.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace zelvora::engine {

struct EngineError {
  std::string code;     // "WRONG_PASSWORD", "CORRUPT", "IO_ERROR", ...
  std::string message;  // human text, one line
};

template <class T>
using Result = std::expected<T, EngineError>;

inline std::unexpected<EngineError> fail(std::string code, std::string message) {
  return std::unexpected(EngineError{std::move(code), std::move(message)});
}

// Codes used across the engine.
inline constexpr const char* USAGE = "USAGE";
inline constexpr const char* NOT_FOUND = "NOT_FOUND";
inline constexpr const char* IO_ERROR = "IO_ERROR";
inline constexpr const char* CORRUPT = "CORRUPT";
inline constexpr const char* WRONG_PASSWORD = "WRONG_PASSWORD";
inline constexpr const char* PASSWORD_MISSING = "PASSWORD_MISSING";
inline constexpr const char* REPO_EXISTS = "REPO_EXISTS";
inline constexpr const char* NOT_CONNECTED = "NOT_CONNECTED";
inline constexpr const char* UNSUPPORTED = "UNSUPPORTED";
inline constexpr const char* SOURCE_ERROR = "SOURCE_ERROR";
inline constexpr const char* RESTORE_ERROR = "RESTORE_ERROR";
inline constexpr const char* NOT_A_CONNECTION = "NOT_A_CONNECTION";  // --config-file names a foreign file
inline constexpr const char* BUSY = "BUSY";                          // another maintenance holds the repository
inline constexpr const char* PATH_NOT_FOUND = "PATH_NOT_FOUND";      // no such path inside the snapshot
inline constexpr const char* VERIFY_FAILED = "VERIFY_FAILED";        // a restored file read back differs
// A storage listed (or a caller named) an object outside the repository's own
// naming, such as "packs/../../x"; it is refused, never used as a file name.
inline constexpr const char* FOREIGN_OBJECT = "FOREIGN_OBJECT";
// Object storage (s3).
inline constexpr const char* CREDENTIALS_MISSING = "CREDENTIALS_MISSING";  // AWS_SECRET_ACCESS_KEY is not set
inline constexpr const char* AUTH_FAILED = "AUTH_FAILED";                  // the service refused the key or signature
inline constexpr const char* BUCKET_NOT_FOUND = "BUCKET_NOT_FOUND";
inline constexpr const char* UNREACHABLE = "UNREACHABLE";  // no connection, unknown host, TLS failure, time-out
inline constexpr const char* TARGET_INCOMPLETE = "TARGET_INCOMPLETE";  // a sync target lacks what snapshots need

}  // namespace zelvora::engine
