// The reply envelope of the bridge. Every call the page makes is answered with
// {"ok":true,"value":V} or
// {"ok":false,"error":{"code":"UPPER_CODE","message":"...","details":{...}|null,
//                      "kind":"service"|"network"|"local"}}
// A failure is a base::Error, whatever component it came from.
//
// Thread safety: plain values; safe to use from any thread.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace zelvora::shell {

// Stable codes the shell itself answers with.
inline constexpr const char* PERMISSION_DENIED = "PERMISSION_DENIED";
inline constexpr const char* UNKNOWN_COMMAND = "UNKNOWN_COMMAND";
inline constexpr const char* INVALID_ARGUMENT = "INVALID_ARGUMENT";
inline constexpr const char* INTERNAL_ERROR = "INTERNAL_ERROR";
inline constexpr const char* UNAVAILABLE = "UNAVAILABLE";

using CommandResult = std::expected<nlohmann::json, base::Error>;

inline nlohmann::json okEnvelope(nlohmann::json value) {
  return {{"ok", true}, {"value", std::move(value)}};
}

inline nlohmann::json errorEnvelope(const base::Error& error) {
  return {{"ok", false}, {"error", error.toJson()}};
}

inline nlohmann::json toEnvelope(const CommandResult& result) {
  return result ? okEnvelope(*result) : errorEnvelope(result.error());
}

// A failure decided here (kind Local).
inline std::unexpected<base::Error> fail(std::string code, std::string message,
                                          nlohmann::json details = nullptr) {
  return std::unexpected(base::Error::local(std::move(code), std::move(message), std::move(details)));
}

}  // namespace zelvora::shell
