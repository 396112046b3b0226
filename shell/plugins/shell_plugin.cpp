// The child-process plug-in: runs an allowed sidecar ("binaries/kopia")
// from the folder of the running executable, with an argument vector only.
// The page cannot set the environment or the working folder of the child, and
// it can neither kill a child nor write to its input.
#include <thread>

#include "base/child_process.h"
#include "shell/plugins/plugins.h"

namespace zelvora::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct SidecarCall {
  fs::path program;
  std::vector<std::string> args;

  [[nodiscard]] base::ChildSpec spec() const {
    return {.program = program.string(), .args = args, .env = {}, .secretEnv = {}};
  }
};

// {code, signal}: the exit code, or the signal that ended the child.
json exitFields(const base::ChildExit& exit) {
  return {{"code", exit.exitCode ? json(*exit.exitCode) : json(nullptr)},
          {"signal", exit.signal != 0 ? json(exit.signal) : json(nullptr)}};
}

std::string streamName(base::OutputStream stream) {
  return stream == base::OutputStream::Stdout ? "stdout" : "stderr";
}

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
    std::string out;
    std::string err;
    auto exited = base::runChild(call->spec(), [&](base::OutputStream stream, std::string_view bytes) {
      (stream == base::OutputStream::Stdout ? out : err).append(bytes);
    });
    if (!exited) return fail("SIDECAR_START_FAILED", "cannot start " + call->program.string() + ": " + exited.error().message);
    json result = exitFields(*exited);
    result["stdout"] = std::move(out);
    result["stderr"] = std::move(err);
    return result;
  });
  // spawn: answers with the child's pid at once and streams its output as
  // "sidecar_output" events, then "sidecar_terminated".
  EventHub* events = env.events;
  router.addAsync("plugin:shell|spawn", [dir, events](const json& args, Router::Reply reply) {
    auto call = parseCall(args, dir);
    if (!call) return reply(std::unexpected(call.error()));
    std::thread([call = std::move(*call), events, reply]() {
      int pid = 0;
      base::ChildControl control;
      control.onStarted = [&pid, &reply](int started) {
        pid = started;
        reply(json{{"pid", started}});
      };
      auto exited = base::runChild(
          call.spec(),
          [&pid, events](base::OutputStream stream, std::string_view chunk) {
            if (events) {
              events->emit("sidecar_output", {{"pid", pid}, {"stream", streamName(stream)}, {"data", std::string(chunk)}});
            }
          },
          control);
      if (!exited) {
        return reply(fail("SIDECAR_START_FAILED", "cannot start " + call.program.string() + ": " + exited.error().message));
      }
      if (events) {
        json payload = exitFields(*exited);
        payload["pid"] = pid;
        events->emit("sidecar_terminated", payload);
      }
    }).detach();
  });
  router.add("plugin:shell|open", [](const json&) -> CommandResult {
    return fail(PERMISSION_DENIED, "opening files or links through the child-process plug-in is disabled");
  });
}

}  // namespace zelvora::shell
