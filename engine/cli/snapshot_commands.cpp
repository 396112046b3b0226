// snapshot create | list | verify (restore: restore_command.cpp)
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "engine/cli/command_line.h"
#include "engine/cli/snapshot_select.h"
#include "engine/ops/backup.h"
#include "engine/ops/progress.h"
#include "engine/ops/verify.h"
#include "engine/ops/verify_folder.h"

namespace zelvora::engine::cli {
namespace fs = std::filesystem;
namespace {

// Each --tags value is split at its first colon: "env:prod:eu" gives key "env" and value
// "prod:eu". An empty value ("env:") is allowed, an empty key (":x") or a missing colon is a usage
// error, and a repeated key keeps the later value.
Result<std::map<std::string, std::string>> parseTags(const Context& ctx) {
  std::map<std::string, std::string> tags;
  for (const auto& text : ctx.args.values("tags")) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return fail(USAGE, "tags take the form key:value, got \"" + text + "\"");
    tags[text.substr(0, colon)] = text.substr(colon + 1);
  }
  return tags;
}

int create(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"description", "tags", "exclude", "json", "parallel", "compression-level",
                                    "no-progress", "progress"});
      !r)
    return reportError(ctx, r.error());
  // The words are "snapshot create SOURCE", so exactly three are needed.
  if (ctx.args.words.size() != 3) return reportError(ctx, {USAGE, "snapshot create takes exactly one SOURCE folder"});
  auto tags = parseTags(ctx);
  if (!tags) return reportError(ctx, tags.error());
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  // The timer starts before the lock is taken, so the printed duration includes any time spent
  // waiting for another holder.
  auto start = std::chrono::steady_clock::now();

  Storage& storage = *opened->storage;
  // This is the same exclusive lock maintenance takes, so a snapshot and maintenance on one
  // repository never run at once; the lock holds until the function returns.
  auto lock = storage.lockExclusive(
      [&] { printLine(ctx.streams.err, "Waiting for another snapshot of this repository to finish..."); });
  if (!lock) return reportError(ctx, lock.error());
  // Under the lock: drop what a killed writer left half-written and see the
  // blobs other writers stored meanwhile.
  if (auto r = storage.removeLeftovers(); !r) return reportError(ctx, r.error());
  if (auto r = opened->repo->loadIndex(); !r) return reportError(ctx, r.error());

  std::vector<std::string> warnings;
  BackupOptions options;
  options.description = ctx.args.value("description").value_or("");
  options.tags = *tags;
  options.host = currentHost();
  options.userName = currentUser();
  options.workers = workerCount(ctx);
  // The level is clamped to 1–19: "25" becomes 19, and text atoi cannot read gives 0 and so
  // becomes 1.
  if (auto level = ctx.args.value("compression-level")) options.compressionLevel = std::clamp(std::atoi(level->c_str()), 1, 19);
  options.progressOut = progressStream(ctx);
  // For a folder repository, the repository's own path is passed as an exclusion, so a source
  // folder that contains the repository does not back it up into itself.
  if (opened->connection.storageType == "filesystem") options.exclude = {fs::path(opened->connection.path)};
  options.excludeRules = ExcludeRules(ctx.args.values("exclude"));
  options.warnings = &warnings;
  fs::path source = fs::absolute(ctx.args.words[2]).lexically_normal();
  // lexically_normal keeps a trailing separator, and parent_path drops it: "/home/u/docs/" becomes
  // "/home/u/docs". The size check keeps "/" itself unchanged.
  if (source.string().size() > 1 && source.string().back() == '/') source = source.parent_path();
  auto manifest = createSnapshot(*opened->repo, source, options);
  // Damage and warnings are printed before the result is checked, so they appear even when
  // creation failed.
  warnDamaged(ctx, *opened->repo);
  for (const auto& w : warnings) printLine(ctx.streams.err, "WARNING: " + w);
  if (!manifest) return reportError(ctx, manifest.error());
  if (ctx.args.has("json")) {
    printLine(ctx.streams.out, dumpJson(kopiaJson(*manifest)));
  } else {
    printLine(ctx.streams.out, fmt::format("Created snapshot with root {} and ID {} in {:.1f}s", idHex(manifest->root),
                                           manifest->id, secondsSince(start)));
    printLine(ctx.streams.out, fmt::format("Files: {} ({} unchanged), folders: {}, size: {}, new data: {} ({} stored)",
                                           manifest->summary.files, manifest->stats.cachedFiles,
                                           manifest->summary.dirs, formatSize(manifest->summary.size),
                                           formatSize(manifest->stats.newBytes),
                                           formatSize(manifest->stats.storedBytes)));
  }
  return 0;
}

// "list" and "ls" share this. The optional SOURCE is normalized the same way as in create and
// compared exactly with each snapshot's path.
int list(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"json"}); !r) return reportError(ctx, r.error());
  if (ctx.args.words.size() > 3) return reportError(ctx, {USAGE, "snapshot list takes at most one SOURCE"});
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  auto all = opened->repo->listSnapshots();
  if (!all) return reportError(ctx, all.error());
  warnDamaged(ctx, *opened->repo);
  std::optional<std::string> source;
  if (ctx.args.words.size() == 3) source = fs::absolute(ctx.args.words[2]).lexically_normal().string();
  // Drops a trailing "/" so "/data/" matches snapshots recorded as "/data"; "/" alone is kept.
  if (source && source->size() > 1 && source->back() == '/') source->pop_back();
  nlohmann::json records = nlohmann::json::array();
  for (const auto& s : *all) {
    if (source && s.path != *source) continue;
    if (ctx.args.has("json")) {
      records.push_back(kopiaJson(s));
    } else {
      printLine(ctx.streams.out, fmt::format("{} {} {}@{}:{} {} files:{} dirs:{}{}", s.id, s.startTime, s.userName,
                                             s.host, s.path, formatSize(s.summary.size), s.summary.files,
                                             s.summary.dirs, s.description.empty() ? "" : " " + s.description));
    }
  }
  // JSON records are gathered in the loop and printed once; when nothing matches, an empty array
  // is printed.
  if (ctx.args.has("json")) printLine(ctx.streams.out, dumpJson(records));
  return 0;
}

// snapshot verify ID[/PATH]… --target=DIR: does DIR hold the snapshot's
// files as they were backed up (after a restore into it)? The entries are
// where restore puts them: one ID[/PATH] is DIR itself (a folder's entries
// inside it, a file as DIR), several each go inside DIR under their own name.
int verifyTarget(Context& ctx, Opened& opened, const std::string& target) {
  // The target comes from the flag, so the words are "snapshot verify ID…" and at least one ID is
  // needed.
  if (ctx.args.words.size() < 3)
    return reportError(ctx, {USAGE, "snapshot verify --target takes a snapshot ID[/PATH] (or several)"});
  const std::vector<std::string> words(ctx.args.words.begin() + 2, ctx.args.words.end());
  auto sources = selectEntries(*opened.repo, words);
  if (!sources) return reportError(ctx, sources.error());
  std::vector<PlacedEntry> placed;
  for (const auto& s : *sources) {
    // One source is checked at the target itself: a folder with an empty name, so its entries sit
    // directly in DIR; a file under its own name. With several, each is expected at DIR/name.
    if (sources->size() == 1) placed.push_back({s.entry, target, s.entry.type == EntryType::Directory ? "" : s.entry.name});
    else placed.push_back({s.entry, fs::path(target) / s.entry.name, s.entry.name});
  }
  auto check = verifyEntries(*opened.repo, placed, workerCount(ctx), progressStream(ctx));
  if (!check) return reportError(ctx, check.error());
  for (const auto& p : check->problems) printLine(ctx.streams.err, "ERROR: " + p);
  if (ctx.args.has("json")) {
    printLine(ctx.streams.out, dumpJson({{"files", check->files}, {"verified", check->verified},
                                         {"symlinks", check->symlinks}, {"bytes", check->bytes},
                                         {"problems", check->problems}}));
  } else {
    printLine(ctx.streams.out, fmt::format("Verified {} of {} files ({}) and {} symbolic links in {}, {} problem(s).",
                                           check->verified, check->files, formatSize(check->bytes), check->symlinks,
                                           target, check->problems.size()));
  }
  // Any difference fails the command with CORRUPT, after the counts are printed.
  if (!check->problems.empty())
    return reportError(ctx, {CORRUPT, fmt::format("{} item(s) differ from the snapshot", check->problems.size())});
  return 0;
}

// --target switches to checking a restored folder. Otherwise the listed IDs are verified, or every
// snapshot when none is named.
int verify(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"parallel", "no-progress", "progress", "target", "json"}); !r)
    return reportError(ctx, r.error());
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  if (auto target = ctx.args.value("target")) return verifyTarget(ctx, *opened, *target);
  std::vector<SnapshotManifest> chosen;
  if (ctx.args.words.size() > 2) {
    for (std::size_t i = 2; i < ctx.args.words.size(); ++i) {
      // Each word goes through findSnapshot, so unique prefixes and root ids are accepted; the
      // first one that fails stops the command before any verification.
      auto s = findSnapshot(*opened->repo, ctx.args.words[i]);
      if (!s) return reportError(ctx, s.error());
      chosen.push_back(std::move(*s));
    }
  } else {
    auto all = opened->repo->listSnapshots();
    if (!all) return reportError(ctx, all.error());
    chosen = std::move(*all);
  }
  // verifySnapshots returns its report directly, not a Result, so its failures arrive only as
  // entries in report.errors.
  auto report = verifySnapshots(*opened->repo, chosen, workerCount(ctx), progressStream(ctx));
  // Damaged index and manifest files are damage too, whichever snapshots
  // were chosen.
  for (const auto& d : opened->repo->damagedFiles()) report.errors.push_back(d.reason);
  for (const auto& e : report.errors) printLine(ctx.streams.err, "ERROR: " + e);
  printLine(ctx.streams.out, fmt::format("Verified {} blobs ({}) of {} snapshot(s), {} error(s).", report.blobs,
                                         formatSize(report.bytes), chosen.size(), report.errors.size()));
  if (!report.errors.empty())
    return reportError(ctx, {CORRUPT, fmt::format("verify found {} damaged item(s)", report.errors.size())});
  return 0;
}

}  // namespace

// delete and expire both go to forgetCommand, which is given the verb to tell them apart.
int snapshotCommand(Context& ctx) {
  const std::string verb = ctx.args.words.size() > 1 ? ctx.args.words[1] : "";
  if (verb == "create") return create(ctx);
  if (verb == "list" || verb == "ls") return list(ctx);
  if (verb == "restore") return restoreCommand(ctx);
  if (verb == "verify") return verify(ctx);
  if (verb == "delete" || verb == "expire") return forgetCommand(ctx, verb);
  return reportError(ctx, {USAGE, "snapshot commands: create, list, restore, verify, delete, expire"});
}

}  // namespace zelvora::engine::cli
