// The child-process plug-in: runs an allowed sidecar ("binaries/kopia")
// from the folder of the running executable, with an argument vector only.
// The page cannot set the environment or the working folder of the child, and
// it can neither kill a child nor write to its input.
#include <thread>

#include "shell/plugins/child_process.h"
#include "shell/plugins/plugins.h"

namespace zelvora::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct SidecarCall {
  fs::path program;
  std::vector<std::string> args;
};

std::expected<SidecarCall, base::Error> parseCall(const json& args, const fs::path& sidecarDir) {
  const auto name = args.at("program").get<std::string>();  // checked by the permission set
  constexpr std::string_view PREFIX = "binaries/";
  const auto base = name.starts_with(PREFIX) ? name.substr(PREFIX.size()) : name;
  if (base.empty() || base.find('/') != std::string::npos || base == "." || base == "..") {
    return fail(INVALID_ARGUMENT, "invalid sidecar name");
  }
  for (const auto* key : {"env", "cwd"}) {
    if (args.contains(key) && !args[key].is_null()) {
      return fail(INVALID_ARGUMENT, std::string("the sidecar's ") + key + " cannot be set from the page");
    }
  }
  SidecarCall call{sidecarDir / base, {}};
  if (args.contains("args") && !args["args"].is_null()) {
    if (!args["args"].is_array()) return fail(INVALID_ARGUMENT, "args.args must be a list of texts");
    for (const auto& a : args["args"]) {
      if (!a.is_string()) return fail(INVALID_ARGUMENT, "args.args must be a list of texts");
      call.args.push_back(a.get<std::string>());
    }
  }
  return call;
}

}  // namespace

void registerShellPlugin(Router& router, const PluginEnvironment& env) {
  const auto dir = env.sidecarDir;
  router.add("plugin:shell|execute", [dir](const json& args) -> CommandResult {
    auto call = parseCall(args, dir);
    if (!call) return std::unexpected(call.error());
    auto result = runChild(call->program, call->args);
    if (!result) return fail("SIDECAR_START_FAILED", result.error());
    return json{{"code", result->signal ? json(nullptr) : json(result->code)},
                {"signal", result->signal ? json(result->signal) : json(nullptr)},
                {"stdout", result->out},
                {"stderr", result->err}};
  });
  // spawn: answers with the child's pid at once and streams its output as
  // "sidecar_output" events, then "sidecar_terminated".
  EventHub* events = env.events;
  router.addAsync("plugin:shell|spawn", [dir, events](const json& args, Router::Reply reply) {
    auto call = parseCall(args, dir);
    if (!call) return reply(std::unexpected(call.error()));
    std::thread([call = std::move(*call), events, reply]() {
      int pid = 0;
      auto result = runChild(
          call.program, call.args,
          [&pid, events](int stream, std::string_view chunk) {
            if (events) {
              events->emit("sidecar_output", {{"pid", pid},
                                               {"stream", stream == 1 ? "stdout" : "stderr"},
                                               {"data", std::string(chunk)}});
            }
          },
          [&pid, &reply](int started) {
            pid = started;
            reply(json{{"pid", started}});
          });
      if (!result) return reply(fail("SIDECAR_START_FAILED", result.error()));
      if (events) {
        events->emit("sidecar_terminated",
                     {{"pid", pid},
                      {"code", result->signal ? json(nullptr) : json(result->code)},
                      {"signal", result->signal ? json(result->signal) : json(nullptr)}});
      }
    }).detach();
  });
  router.add("plugin:shell|open", [](const json&) -> CommandResult {
    return fail(PERMISSION_DENIED, "opening files or links through the child-process plug-in is disabled");
  });
}

}  // namespace zelvora::shell
