// The snapshot browser's commands: a folder of a snapshot a page at a time,
// a search by name, the changes between two snapshots, the text of a small
// file, and the restore of the selected entries (its own restore flow,
// "browse_restore", beside the restore view's).
//
// The core lists, sorts, pages and decides; the page draws. Each engine run
// costs the repository's key derivation, so the browser keeps what it listed
// and pages from that. The repository password stays in the vault.
#include "core/browse/snapshot_browser.h"
#include "core/flows/restore_flow.h"
#include "shell/app/command_args.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

// A count given as a non-negative whole number; `fallback` when absent or null.
std::expected<std::uint64_t, base::Error> countArg(const json& args, const char* name, std::uint64_t fallback) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return fail(INVALID_ARGUMENT, std::string(name) + " must be a whole number, 0 or more");
}

std::expected<browse::PageRequest, base::Error> pageArgs(const json& args) {
  auto offset = countArg(args, "offset", 0);
  if (!offset) return std::unexpected(offset.error());
  auto limit = countArg(args, "limit", browse::PAGE_DEFAULT);
  if (!limit) return std::unexpected(limit.error());
  const auto sort = browse::parseSortColumn(textArg(args, "sort"));
  if (!sort) return fail(INVALID_ARGUMENT, "sort must be name, size or mtime");
  const auto descending = args.find("descending");
  return browse::PageRequest{.offset = *offset,
                             .limit = *limit,
                             .sort = *sort,
                             .descending = descending != args.end() && descending->is_boolean() && descending->get<bool>()};
}

template <typename T>
CommandResult shown(const base::Result<T>& result) {
  if (!result) return std::unexpected(result.error());
  return result->toJson();
}

// The selected entries: a list of texts.
std::expected<std::vector<std::string>, base::Error> pathsArg(const json& args) {
  const auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) return fail(INVALID_ARGUMENT, "paths must be a list of texts");
  std::vector<std::string> paths;
  for (const auto& p : *it) {
    if (!p.is_string()) return fail(INVALID_ARGUMENT, "paths must be a list of texts");
    paths.push_back(p.get<std::string>());
  }
  return paths;
}

}  // namespace

void registerBrowseCommands(Router& router, AppContext& context) {
  auto browser = std::make_shared<browse::SnapshotBrowser>(*context.repo, context.executor);
  // What was listed belongs to the unlocked account: a lock or sign-out drops it.
  context.repo->subscribe([browser](const json& snapshot) {
    if (!snapshot.value("unlocked", false)) browser->forget();
  });
  auto sink = [events = &context.events](const json& event) { events->emit("flow_state", event); };
  auto restore = std::make_shared<flows::RestoreFlow>(*context.repo, context.executor, *context.clock, sink,
                                                      "browse_restore");

  router.add("browse_list", [browser](const json& args) -> CommandResult {
    auto page = pageArgs(args);
    if (!page) return std::unexpected(page.error());
    return shown(browser->list(textArg(args, "snapshot_id"), textArg(args, "path"), *page));
  });
  router.add("browse_find", [browser](const json& args) -> CommandResult {
    auto page = pageArgs(args);
    if (!page) return std::unexpected(page.error());
    return shown(browser->find(textArg(args, "snapshot_id"), textArg(args, "path"), textArg(args, "pattern"), *page));
  });
  router.add("browse_diff", [browser](const json& args) -> CommandResult {
    auto offset = countArg(args, "offset", 0);
    if (!offset) return std::unexpected(offset.error());
    auto limit = countArg(args, "limit", browse::PAGE_DEFAULT);
    if (!limit) return std::unexpected(limit.error());
    return shown(browser->diff(textArg(args, "from"), textArg(args, "to"), textArg(args, "path"), *offset, *limit));
  });
  router.add("browse_preview", [browser](const json& args) -> CommandResult {
    return shown(browser->preview(textArg(args, "snapshot_id"), textArg(args, "path")));
  });

  router.add("browse_restore_enter", [restore](const json&) { return answer(restore->enter()); });
  router.add("browse_restore_state", [restore](const json&) -> CommandResult { return restore->state().toJson(); });
  router.add("browse_restore_start", [restore](const json& args) -> CommandResult {
    auto paths = pathsArg(args);
    if (!paths) return std::unexpected(paths.error());
    return answer(restore->startPaths(textArg(args, "snapshot_id"), std::move(*paths), textArg(args, "target_dir")));
  });
  router.add("browse_restore_resolve", [restore](const json& args) -> CommandResult {
    const auto choice = kopia::parseConflictChoice(textArg(args, "choice"));
    if (!choice) return fail(INVALID_ARGUMENT, "choice must be overwrite, keepBoth or skip");
    return answer(restore->resolve(*choice));
  });
  router.add("browse_restore_cancel", [restore](const json&) { return answer(restore->cancel()); });
}

}  // namespace zelvora::shell
