// CommandError and the reply envelope of the bridge. Every call the page makes
// is answered with {"ok":true,"value":V} or
// {"ok":false,"error":{"code":"UPPER_CODE","message":"...","details":{...}|null}}.
//
// Thread safety: plain values; safe to use from any thread.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace zelvora::shell {

// Stable codes the shell itself answers with.
inline constexpr const char* PERMISSION_DENIED = "PERMISSION_DENIED";
inline constexpr const char* UNKNOWN_COMMAND = "UNKNOWN_COMMAND";
inline constexpr const char* INVALID_ARGUMENT = "INVALID_ARGUMENT";
inline constexpr const char* INTERNAL_ERROR = "INTERNAL_ERROR";
inline constexpr const char* UNAVAILABLE = "UNAVAILABLE";

struct CommandError {
  std::string code;
  std::string message;
  nlohmann::json details = nullptr;  // an object or null
};

using CommandResult = std::expected<nlohmann::json, CommandError>;

inline nlohmann::json okEnvelope(nlohmann::json value) {
  return {{"ok", true}, {"value", std::move(value)}};
}

inline nlohmann::json errorEnvelope(const CommandError& error) {
  return {{"ok", false},
          {"error",
           {{"code", error.code},
            {"message", error.message},
            {"details", error.details.is_object() ? error.details : nlohmann::json(nullptr)}}}};
}

inline nlohmann::json toEnvelope(const CommandResult& result) {
  return result ? okEnvelope(*result) : errorEnvelope(result.error());
}

inline std::unexpected<CommandError> fail(std::string code, std::string message,
                                          nlohmann::json details = nullptr) {
  return std::unexpected(CommandError{std::move(code), std::move(message), std::move(details)});
}

}  // namespace zelvora::shell
