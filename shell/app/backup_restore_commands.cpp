// The manual backup and restore flows as commands for the page, the snapshot
// list they choose from, and the folder listing of the page-drawn folder
// chooser (browser mode has no native dialog).
//
// The flows decide (checks, the engine runs, conflicts, verification); the
// page sends actions and draws the state it gets back and the "flow_state"
// events pushed while the engine runs. The repository password stays in the
// vault and the flows; nothing here returns it.

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "base/path_within.h"
#include "core/api/snapshots.h"
#include "core/flows/backup_flow.h"
#include "core/flows/live_services.h"
#include "core/flows/restore_flow.h"
#include "core/offsite/offsite_syncer.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A whole number given as a number or as decimal text; none when absent,
// null or empty; an error for anything else.
std::expected<std::optional<std::int64_t>, base::Error> numberArg(const json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) {
    const auto text = it->get<std::string>();
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc{} && end == text.data() + text.size()) return value;
  }
  return fail(INVALID_ARGUMENT, std::string(name) + " must be a whole number");
}

bool isFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

json entry(const fs::path& path) { return {{"name", path.filename().string()}, {"path", path.string()}}; }

// The folders a chooser may show: the scope's folders that exist, the
// program's own data folder left out (it holds the repository).
std::vector<fs::path> chooserRoots(const PermissionSet& permissions, const ScopeDirs& dirs) {
  std::vector<fs::path> roots;
  for (const auto& folder : permissions.scopeFolders()) {
    if (base::isWithin(folder, dirs.appData))
      continue;
    std::error_code ec;
    const auto canonical = fs::canonical(folder, ec);
    if (!ec && isFolder(canonical) && permissions.pathInScope(canonical) &&
        std::find(roots.begin(), roots.end(), canonical) == roots.end()) {
      roots.push_back(canonical);
    }
  }
  return roots;
}

CommandResult listFolders(const Router& router, const ScopeDirs& dirs, const json& args) {
  const PermissionSet* permissions = router.permissions();
  if (permissions == nullptr) return fail(UNAVAILABLE, "the permission set is not loaded yet");
  const auto roots = chooserRoots(*permissions, dirs);
  const std::string wanted = textArg(args, "path");
  if (wanted.empty()) {
    json folders = json::array();
    for (const auto& root : roots) folders.push_back(entry(root));
    return json{{"path", nullptr}, {"parent", nullptr}, {"folders", std::move(folders)}};
  }
  auto canonical = canonicalPath(wanted);
  if (!canonical) return std::unexpected(canonical.error());
  const bool underRoot = std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
    return base::isWithin(*canonical, root);
  });
  if (!underRoot || !permissions->pathInScope(*canonical)) {
    return fail(PERMISSION_DENIED, "the folder is outside the allowed scope");
  }
  std::error_code ec;
  fs::directory_iterator it(*canonical, ec);
  if (ec) return fail("FS_READ_FAILED", "cannot list the folder: " + ec.message());
  std::vector<fs::path> children;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto name = it->path().filename().string();
    if (name.starts_with('.')) continue;  // hidden folders, and restores in progress
    std::error_code e;
    const auto resolved = fs::canonical(it->path(), e);
    // A link is followed only to a folder that is itself in the scope.
    if (e || !isFolder(resolved) || !permissions->pathInScope(resolved)) continue;
    children.push_back(it->path());
  }
  std::sort(children.begin(), children.end());
  json folders = json::array();
  for (const auto& child : children) folders.push_back(entry(child));
  const bool atRoot = std::find(roots.begin(), roots.end(), *canonical) != roots.end();
  return json{{"path", canonical->string()},
              {"parent", atRoot ? json(nullptr) : json(canonical->parent_path().string())},
              {"folders", std::move(folders)}};
}

}  // namespace

void registerBackupRestoreCommands(Router& router, AppContext& context) {
  auto services = flows::makeLiveFlowServices(*context.auth, context.executor);
  auto sink = [events = &context.events](const json& event) { events->emit("flow_state", event); };
  // A manual backup reaches the offsite copy as a job's run does (nothing
  // happens when no target is set).
  auto copyOffsite = [syncer = context.offsite] {
    if (syncer) (void)syncer->request("manual");
  };
  auto backup =
      std::make_shared<flows::BackupFlow>(services, *context.repo, context.executor, *context.clock, sink, copyOffsite);
  auto restore = std::make_shared<flows::RestoreFlow>(*context.repo, context.executor, *context.clock, sink);

  router.add("backup_enter", [backup](const json&) { return answer(backup->enter()); });
  router.add("backup_state", [backup](const json&) -> CommandResult { return backup->state().toJson(); });
  router.add("backup_start", [backup](const json& args) -> CommandResult {
    auto year = numberArg(args, "document_year");
    if (!year) return std::unexpected(year.error());
    return answer(backup->start({.source = textArg(args, "source"),
                                 .musavirId = textArg(args, "musavir_id"),
                                 .mukellefId = textArg(args, "mukellef_id"),
                                 .documentYear = *year}));
  });
  router.add("backup_cancel", [backup](const json&) { return answer(backup->cancel()); });
  router.add("backup_register", [backup](const json&) { return answer(backup->retryRegistration()); });

  router.add("restore_enter", [restore](const json&) { return answer(restore->enter()); });
  router.add("restore_state", [restore](const json&) -> CommandResult { return restore->state().toJson(); });
  router.add("restore_start", [restore](const json& args) {
    return answer(restore->start(textArg(args, "snapshot_id"), textArg(args, "target_dir")));
  });
  router.add("restore_resolve", [restore](const json& args) -> CommandResult {
    const auto choice = kopia::parseConflictChoice(textArg(args, "choice"));
    if (!choice) return fail(INVALID_ARGUMENT, "choice must be overwrite, keepBoth or skip");
    return answer(restore->resolve(*choice));
  });
  router.add("restore_cancel", [restore](const json&) { return answer(restore->cancel()); });

  router.add("snapshots_list", [&context](const json& args) -> CommandResult {
    auto year = numberArg(args, "document_year");
    if (!year) return std::unexpected(year.error());
    auto limit = numberArg(args, "limit");
    if (!limit) return std::unexpected(limit.error());
    const auto token = sessionAccessToken(context);
    if (!token || token->empty()) return fail("NOT_SIGNED_IN", "sign in to list snapshots");
    auto listed = api::listSnapshots(token.get(), {.documentYear = *year, .limit = *limit});
    if (!listed) return std::unexpected(api::toError(listed.error()));
    return *listed;
  });
  router.add("folders_list", [&router, dirs = context.plugins.dirs](const json& args) {
    return listFolders(router, dirs, args);
  });
}

}  // namespace zelvora::shell
