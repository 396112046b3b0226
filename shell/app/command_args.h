// What the shell's command registrars share for reading a page's arguments
// and answering with a flow's reply.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/flows/flow_core.h"
#include "shell/router/router.h"

namespace zelvora::shell {

// The string argument `name`, or "" when it is missing or not a string.
inline std::string textArg(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A flow step's reply as the command's value, or its error.
template <typename State>
CommandResult answer(const flows::FlowResult<State>& result) {
  if (!result) return std::unexpected(result.error());
  return result->toJson();
}

}  // namespace zelvora::shell
