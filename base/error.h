// Error: the one shape of a failure in the client, the engine bridge and the
// shell. Every failure that crosses a component boundary is, or converts once
// into, an Error: a stable upper-case code that callers and the page decide by,
// a fixed diagnostic message (or the service's own text), optional details,
// and its kind:
//   Service  the service answered and refused (an HTTP error status with its
//            code, or a reply that broke its record);
//   Network  the exchange with the service did not complete (unreachable,
//            reset, TLS, time-out, a reply that is not the service's JSON);
//   Local    everything decided on this machine (bad input, a file, the
//            engine, a flow's own rule, a cancelled call).
// The shell sends {code, message, details, kind} to the page; the page decides
// by code and kind only. Richer error types (a DesktopApiError's status, a
// KopiaError's exit code and output) keep their extra fields and convert with
// one function to an Error at the boundary.
//
// Thread safety: plain values; distinct objects may be used from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvora::base {

enum class ErrorKind { Service, Network, Local };

// "service", "network" or "local": the kind as the page receives it.
constexpr std::string_view kindName(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::Service:
      return "service";
    case ErrorKind::Network:
      return "network";
    case ErrorKind::Local:
      break;
  }
  return "local";
}

struct Error {
  std::string code;                  // stable, UPPER_SNAKE_CASE
  std::string message;               // diagnostic text, never a secret
  nlohmann::json details = nullptr;  // a JSON object, or null
  ErrorKind kind = ErrorKind::Local;

  static Error local(std::string code, std::string message, nlohmann::json details = nullptr) {
    return {std::move(code), std::move(message), std::move(details), ErrorKind::Local};
  }
  static Error service(std::string code, std::string message, nlohmann::json details = nullptr) {
    return {std::move(code), std::move(message), std::move(details), ErrorKind::Service};
  }
  static Error network(std::string code, std::string message, nlohmann::json details = nullptr) {
    return {std::move(code), std::move(message), std::move(details), ErrorKind::Network};
  }

  // {code, message, details, kind}; details is an object or null.
  [[nodiscard]] nlohmann::json toJson() const {
    return {{"code", code},
            {"message", message},
            {"details", details.is_object() ? details : nlohmann::json(nullptr)},
            {"kind", kindName(kind)}};
  }

  friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// `return base::fail(base::Error::local(...));` reads as what it does.
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace zelvora::base
