// The child-process plug-in: runs an allowed sidecar ("binaries/kopia")
// from the folder of the running executable, with an argument vector only
// (the permission set has already checked it against the allowed vectors).
// The child starts with an empty environment: nothing of this process (the
// user's variables, a preload path, a proxy) reaches it. The page cannot set
// the environment or the working folder of the child, it can neither kill a
// child nor write to its input, and it can have only a few children running.
#include <atomic>
#include <memory>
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
    return {.program = program.string(), .args = args, .env = {}, .secretEnv = {}, .inheritEnvironment = false};
  }
};

// Children started by the page and still running, shared by execute and
// spawn. Each child holds a thread and two pipes; a page that starts more
// than a few at once is misbehaving, and is told so instead of being served.
constexpr int MAX_RUNNING_SIDECARS = 4;

using RunningSidecars = std::atomic<int>;

// A place for one more child, or none when all are taken; the place is freed
// when the returned holder is dropped (it keeps the count alive, since a
// spawned child's thread may outlive the router).
std::shared_ptr<void> takePlace(const std::shared_ptr<RunningSidecars>& running) {
  int now = running->load();
  do {
    if (now >= MAX_RUNNING_SIDECARS) return nullptr;
  } while (!running->compare_exchange_weak(now, now + 1));
  return {running.get(), [keep = running](RunningSidecars* count) { --*count; }};
}

base::Error busy() {
  return base::Error::local("SIDECAR_BUSY", "too many sidecar programs are running; try again when one has ended");
}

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
  auto running = std::make_shared<RunningSidecars>();
  router.add("plugin:shell|execute", [dir, running](const json& args) -> CommandResult {
    auto call = parseCall(args, dir);
    if (!call) return std::unexpected(call.error());
    const auto slot = takePlace(running);
    if (!slot) return std::unexpected(busy());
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
  router.addAsync("plugin:shell|spawn", [dir, events, running](const json& args, Router::Reply reply) {
    auto call = parseCall(args, dir);
    if (!call) return reply(std::unexpected(call.error()));
    auto slot = takePlace(running);
    if (!slot) return reply(std::unexpected(busy()));
    std::thread([call = std::move(*call), events, reply, slot = std::move(slot)]() mutable {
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
      slot.reset();  // the child has been reaped: its place is free before anyone hears it ended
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
