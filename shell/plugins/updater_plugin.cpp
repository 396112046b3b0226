// The updater plug-in: the page's update strip asks whether a newer version
// is published and, on the user's word, has it downloaded, verified and
// installed; the process plug-in then restarts into it.
//
//   check                → null, or {rid, version, currentVersion, date, body}
//   download {rid}       → null once the package is fetched and its signature holds
//   install {rid}        → null once the program folder holds the new version
//   download_and_install {rid}
//
// While the package arrives, "update_progress" events carry {downloaded,
// total} (total 0 while unknown), at most one per percent.
#include <atomic>

#include "shell/plugins/plugins.h"

namespace zelvora::shell {

namespace {
using nlohmann::json;

// One handle per offer; a stale handle (from before a newer check) is refused.
std::expected<void, base::Error> sameOffer(const json& args, int current) {
  if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_integer() ||
      args["rid"].get<int>() != current || current == 0) {
    return std::unexpected(base::Error::local(updater::UPDATE_NOT_OFFERED, "this update is no longer offered"));
  }
  return {};
}

}  // namespace

void registerUpdaterPlugin(Router& router, const PluginEnvironment& env) {
  updater::Updater* updates = env.updater;
  EventHub* events = env.events;
  auto offer = std::make_shared<std::atomic<int>>(0);

  router.add("plugin:updater|check", [updates, offer](const json&) -> CommandResult {
    if (!updates) return nullptr;
    auto found = updates->check();
    if (!found) return std::unexpected(found.error());
    if (!*found) return nullptr;
    const int rid = offer->fetch_add(1) + 1;
    return json{{"rid", rid},
                {"version", (*found)->version},
                {"currentVersion", updates->settings().currentVersion},
                {"date", (*found)->pubDate},
                {"body", (*found)->notes}};
  });

  auto download = [updates, events, offer](const json& args) -> std::expected<void, base::Error> {
    if (!updates) return std::unexpected(base::Error::local(updater::UPDATE_NOT_OFFERED, "no update is offered"));
    if (auto same = sameOffer(args, offer->load()); !same) return same;
    int lastPercent = -1;
    return updates->download([events, &lastPercent](updater::DownloadProgress p) {
      const int percent = p.total > 0 ? static_cast<int>(p.downloaded * 100 / p.total) : -1;
      if (!events || (p.total > 0 && percent == lastPercent)) return;
      lastPercent = percent;
      events->emit("update_progress", json{{"downloaded", p.downloaded}, {"total", p.total}});
    });
  };
  auto install = [updates, offer](const json& args) -> std::expected<void, base::Error> {
    if (!updates) return std::unexpected(base::Error::local(updater::UPDATE_NOT_OFFERED, "no update is offered"));
    if (auto same = sameOffer(args, offer->load()); !same) return same;
    auto installed = updates->install();
    if (!installed) return std::unexpected(installed.error());
    return {};
  };
  router.add("plugin:updater|download", [download](const json& args) -> CommandResult {
    if (auto done = download(args); !done) return std::unexpected(done.error());
    return nullptr;
  });
  router.add("plugin:updater|install", [install](const json& args) -> CommandResult {
    if (auto done = install(args); !done) return std::unexpected(done.error());
    return nullptr;
  });
  router.add("plugin:updater|download_and_install", [download, install](const json& args) -> CommandResult {
    if (auto done = download(args); !done) return std::unexpected(done.error());
    if (auto done = install(args); !done) return std::unexpected(done.error());
    return nullptr;
  });
}

}  // namespace zelvora::shell
