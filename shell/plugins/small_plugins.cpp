// The small facilities: process (exit, restart), path (data folders,
// joining), application identity and page events.
#include <algorithm>

#include "shell/app/identity.h"
#include "shell/app/registrars.h"
#include "shell/plugins/plugins.h"

namespace zelvora::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// Gives the text in args.path and refuses anything else, including args that are not an object.
std::expected<std::string, base::Error> pathArg(const json& args) {
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
    return fail(INVALID_ARGUMENT, "args.path must be a text");
  }
  return args["path"].get<std::string>();
}
}  // namespace

void registerProcessPlugin(Router& router, const PluginEnvironment& env) {
  ProcessControl* process = env.process;
  router.add("plugin:process|exit", [process](const json& args) -> CommandResult {
    if (!process) return fail(UNAVAILABLE, "the process cannot be ended from here");
    // A missing code, or args that are not an object, ends the process with code 0.
    process->exit(args.is_object() ? args.value("code", 0) : 0);
    // The handler answers null once the request has been handed over; it does not wait for the
    // process to end.
    return nullptr;
  });
  router.add("plugin:process|restart", [process](const json&) -> CommandResult {
    if (!process) return fail(UNAVAILABLE, "the process cannot be restarted from here");
    process->restart();
    return nullptr;
  });
}

void registerPathPlugin(Router& router, const PluginEnvironment& env) {
  // The folders are copied into the handler, so it never reads `env` after registration.
  const auto dirs = env.dirs;
  router.add("plugin:path|resolve_directory", [dirs](const json& args) -> CommandResult {
    const auto name = args.is_object() ? args.value("directory", std::string()) : std::string();
    // HOME is read on every call. When it is unset, "home" maps to an empty path and is refused
    // below.
    const char* home = std::getenv("HOME");
    // "appLocalData" and "appConfig" both give the same folder as "appData".
    const std::map<std::string, fs::path> known = {
        {"appData", dirs.appData},         {"appLocalData", dirs.appData}, {"appConfig", dirs.appData},
        {"document", dirs.document},       {"desktop", dirs.desktop},      {"download", dirs.download},
        {"home", home ? fs::path(home) : fs::path()}, {"temp", fs::temp_directory_path()},
    };
    const auto it = known.find(name);
    // An empty entry is refused as unknown, just as a name that is not listed would be.
    if (it == known.end() || it->second.empty()) return fail(INVALID_ARGUMENT, "unknown folder " + name);
    return it->second.string();
  });
  router.add("plugin:path|join", [](const json& args) -> CommandResult {
    if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array()) {
      return fail(INVALID_ARGUMENT, "args.paths must be a list of texts");
    }
    fs::path joined;
    for (const auto& piece : args["paths"]) {
      if (!piece.is_string()) return fail(INVALID_ARGUMENT, "args.paths must be a list of texts");
      // A piece that is an absolute path replaces everything before it: ["a", "/b", "c"] gives
      // "/b/c".
      joined /= piece.get<std::string>();
    }
    // The result is normalized only lexically, with no look at the disk: "a/./b/../c" gives "a/c".
    // An empty list gives an empty text.
    return joined.lexically_normal().string();
  });
  router.add("plugin:path|resolve", [](const json& args) -> CommandResult {
    if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array()) {
      return fail(INVALID_ARGUMENT, "args.paths must be a list of texts");
    }
    // Relative pieces are resolved against the working folder of this process, so the same call
    // can give different results if that folder changes.
    fs::path joined = fs::current_path();
    for (const auto& piece : args["paths"]) {
      if (!piece.is_string()) return fail(INVALID_ARGUMENT, "args.paths must be a list of texts");
      joined /= piece.get<std::string>();
    }
    return joined.lexically_normal().string();
  });
  // The router is captured by reference, which holds because pathOp is used only while this
  // function runs.
  auto pathOp = [&router](const std::string& op, std::function<json(const fs::path&)> body) {
    router.add("plugin:path|" + op, [body](const json& args) -> CommandResult {
      auto path = pathArg(args);
      if (!path) return std::unexpected(path.error());
      return body(fs::path(*path));
    });
  };
  pathOp("normalize", [](const fs::path& p) { return p.lexically_normal().string(); });
  pathOp("dirname", [](const fs::path& p) { return p.parent_path().string(); });
  pathOp("extname", [](const fs::path& p) {
    const auto ext = p.extension().string();
    // The leading dot is dropped: "a.tar.gz" gives "gz". Both "README" and ".bashrc" give an empty
    // text.
    return ext.empty() ? std::string() : ext.substr(1);
  });
  pathOp("basename", [](const fs::path& p) { return p.filename().string(); });
  // The answer is a JSON boolean, not a text.
  pathOp("is_absolute", [](const fs::path& p) { return p.is_absolute(); });
}

void registerAppPlugin(Router& router) {
  router.add("plugin:app|version", [](const json&) -> CommandResult { return std::string(APP_VERSION); });
  router.add("plugin:app|name", [](const json&) -> CommandResult { return std::string(PRODUCT_NAME); });
  router.add("plugin:app|identifier", [](const json&) -> CommandResult { return std::string(BUNDLE_IDENTIFIER); });
  router.add("plugin:app|tauri_version", [](const json&) -> CommandResult { return std::string(SHELL_VERSION); });
  // null means no bundle type is reported.
  router.add("plugin:app|bundle_type", [](const json&) -> CommandResult { return nullptr; });
  router.add("plugin:app|supports_multiple_windows", [](const json&) -> CommandResult { return false; });
}

bool isCoreEvent(std::string_view name) {
  // This list is the only thing that separates the core's event names from names the page may
  // emit; an event the core sends that is not listed here can be forged by the page.
  static constexpr std::string_view CORE_EVENTS[] = {"session_changed", "vault_changed",      "flow_state",
                                                     "progress",        "sidecar_output",     "sidecar_terminated",
                                                     // restore requests
                                                     "restore_requests_pending", "restore_requests_refresh",
                                                     // desktop notifications
                                                     "desktop_notifications_changed",
                                                     // signed updates
                                                     "update_progress",
                                                     // the offsite copy
                                                     "offsite_changed",
                                                     // a backup run ended
                                                     "run_finished"};
  // The list is searched linearly, and a name must match exactly: "progress" is the core's, but
  // "progress2" is not.
  return std::ranges::find(CORE_EVENTS, name) != std::end(CORE_EVENTS);
}

void registerEventPlugin(Router& router, const PluginEnvironment& env) {
  // Every event reaches the page; listening is the page's own bookkeeping, so
  // listen/unlisten only acknowledge. emit lets the page send itself an event,
  // under a name of its own.
  router.add("plugin:event|listen", [](const json&) -> CommandResult { return nullptr; });
  router.add("plugin:event|unlisten", [](const json&) -> CommandResult { return nullptr; });
  EventHub* events = env.events;
  router.add("plugin:event|emit", [events](const json& args) -> CommandResult {
    // A missing or non-text "event" field gives an empty name, which is refused below.
    const auto name = args.is_object() ? args.value("event", std::string()) : std::string();
    // Names can have up to 64 characters, drawn from lower-case letters, digits and "_", ":", "-"
    // and "/".
    if (name.empty() || name.size() > 64 ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_:-/") != std::string::npos) {
      return fail(INVALID_ARGUMENT, "event names are lower_snake_case");
    }
    if (isCoreEvent(name)) return fail(PERMISSION_DENIED, "the event " + name + " is the core's own");
    // A missing payload is sent as null. Without an event hub the call is still acknowledged, but
    // nothing is sent.
    if (events) events->emit(name, args.value("payload", json(nullptr)));
    return nullptr;
  });
}

// Registers in the start-up order given in plugins.h; the store plug-in is not one of them.
void registerPlugins(Router& router, const PluginEnvironment& env) {
  registerShellPlugin(router, env);
  registerFsPlugin(router);
  registerDialogPlugin(router, env);
  registerUpdaterPlugin(router, env);
  registerProcessPlugin(router, env);
  registerPathPlugin(router, env);
  registerAppPlugin(router);
  registerEventPlugin(router, env);
}

}  // namespace zelvora::shell
