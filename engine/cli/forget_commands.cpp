// snapshot delete | snapshot expire | policy set | policy show: forgetting
// snapshots, by id or by a retention policy. Forgetting removes manifests
// only; `maintenance run` reclaims the space afterwards.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <tuple>

#include "engine/cli/command_line.h"
#include "engine/repo/retention.h"

namespace zelvora::engine::cli {
namespace fs = std::filesystem;
namespace {

// Makes a source comparable with stored snapshot paths: relative text is resolved against the
// current folder, dot segments go and a trailing slash is dropped except for the root, so
// "/data/x/" and "/data/./x" both become "/data/x".
std::string sourcePath(const std::string& text) {
  std::string path = fs::absolute(text).lexically_normal().string();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// For host "pc", user "ann" and path "/data" the key is "pc|ann|/data"; policyTarget builds it
// from this machine's host and user, policyFor from a snapshot's own.
std::string policyKey(const std::string& host, const std::string& user, const std::string& path) {
  return host + "|" + user + "|" + path;
}

// "deleted" is false in a dry run and for kept snapshots; "keepReasons" is empty for snapshots
// deleted by id.
nlohmann::json forgetRecord(const SnapshotManifest& s, bool deleted, const std::vector<std::string>& keep) {
  return {{"id", s.id},
          {"source", {{"host", s.host}, {"userName", s.userName}, {"path", s.path}}},
          {"startTime", s.startTime},
          {"description", s.description},
          {"deleted", deleted},
          {"keepReasons", keep}};
}

void printForget(const Context& ctx, const SnapshotManifest& s, bool dryRun) {
  printLine(ctx.streams.out, fmt::format("{} snapshot {} {} {}@{}:{}", dryRun ? "Would delete" : "Deleted", s.id,
                                         s.startTime, s.userName, s.host, s.path));
}

// The policy stored under the first of `keys` that has one; none stored
// keeps everything.
Result<RetentionPolicy> storedPolicy(const Repository& repo, std::initializer_list<std::string> keys) {
  for (const std::string& key : keys) {
    auto stored = repo.readPolicy(key);
    // A read error stops the search at once instead of falling through to the next key.
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return retentionFromJson(**stored);
  }
  return RetentionPolicy{};
}

// The policy in force for a source: its own, else the global one.
Result<RetentionPolicy> policyFor(const Repository& repo, const SnapshotManifest& s) {
  return storedPolicy(repo, {policyKey(s.host, s.userName, s.path), "global"});
}

int deleteSnapshots(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"json", "dry-run", "delete"}); !r) return reportError(ctx, r.error());
  if (ctx.args.words.size() < 3) return reportError(ctx, {USAGE, "snapshot delete takes one or more snapshot IDs"});
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  auto all = opened->repo->listSnapshots();
  if (!all) return reportError(ctx, all.error());
  // Every id is resolved before anything is deleted: one unknown id deletes
  // nothing.
  std::vector<SnapshotManifest> chosen;
  // Words 0 and 1 are the group and the verb, so ids start at index 2.
  for (std::size_t i = 2; i < ctx.args.words.size(); ++i) {
    const std::string& wanted = ctx.args.words[i];
    std::vector<const SnapshotManifest*> matches;
    for (const auto& s : *all) {
      // An id matches exactly or, when at least 6 characters long, as a prefix; a shorter text
      // must be a full id.
      if (s.id == wanted || (wanted.size() >= 6 && s.id.starts_with(wanted))) matches.push_back(&s);
    }
    if (matches.empty()) return reportError(ctx, {NOT_FOUND, "snapshot \"" + wanted + "\" not found; nothing was deleted"});
    if (matches.size() > 1)
      return reportError(ctx, {USAGE, "snapshot id \"" + wanted + "\" is ambiguous; nothing was deleted"});
    chosen.push_back(*matches.front());
  }
  const bool dryRun = ctx.args.has("dry-run");
  nlohmann::json records = nlohmann::json::array();
  for (const auto& s : chosen) {
    if (!dryRun) {
      // A NOT_FOUND from deleteSnapshot is passed over and the snapshot still gets its record; any
      // other error stops the run, leaving earlier deletions done and printing no JSON records.
      if (auto r = opened->repo->deleteSnapshot(s.id); !r && r.error().code != NOT_FOUND) return reportError(ctx, r.error());
    }
    records.push_back(forgetRecord(s, !dryRun, {}));
    if (!ctx.args.has("json")) printForget(ctx, s, dryRun);
  }
  if (ctx.args.has("json")) printLine(ctx.streams.out, dumpJson(records));
  return 0;
}

int expire(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"json", "dry-run", "delete", "all"}); !r) return reportError(ctx, r.error());
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  auto all = opened->repo->listSnapshots();
  if (!all) return reportError(ctx, all.error());
  warnDamaged(ctx, *opened->repo);
  std::set<std::string> sources;
  // With no SOURCE the set stays empty and every source is expired; a named source matches
  // snapshots by path only, whatever their host or user.
  for (std::size_t i = 2; i < ctx.args.words.size(); ++i) sources.insert(sourcePath(ctx.args.words[i]));

  // Keyed by host, user and path, so each source gets its own retention run, visited in sorted key
  // order.
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<SnapshotManifest>> groups;
  for (const auto& s : *all) {
    if (sources.empty() || sources.contains(s.path)) groups[{s.host, s.userName, s.path}].push_back(s);
  }
  const bool dryRun = ctx.args.has("dry-run");
  nlohmann::json records = nlohmann::json::array();
  for (const auto& [source, snapshots] : groups) {
    // Every snapshot in a group shares host, user and path, so the first one selects the policy
    // for the whole group.
    auto policy = policyFor(*opened->repo, snapshots.front());
    if (!policy) return reportError(ctx, policy.error());
    // reasons is index-aligned with snapshots; an empty list means no rule keeps that snapshot.
    auto reasons = applyRetention(snapshots, *policy);
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
      bool expires = reasons[i].empty();
      if (expires && !dryRun) {
        if (auto r = opened->repo->deleteSnapshot(snapshots[i].id); !r && r.error().code != NOT_FOUND)
          return reportError(ctx, r.error());
      }
      // Under --json every snapshot of the chosen sources gets a record, kept ones with their
      // reasons; the text output names only those that expire.
      records.push_back(forgetRecord(snapshots[i], expires && !dryRun, reasons[i]));
      if (expires && !ctx.args.has("json")) printForget(ctx, snapshots[i], dryRun);
    }
  }
  if (ctx.args.has("json")) printLine(ctx.streams.out, dumpJson(records));
  return 0;
}

Result<std::string> policyTarget(const Context& ctx) {
  if (ctx.args.has("global")) {
    if (ctx.args.words.size() > 2) return fail(USAGE, "name either --global or one SOURCE folder");
    return std::string("global");
  }
  if (ctx.args.words.size() != 3) return fail(USAGE, "name the SOURCE folder the policy is for, or --global");
  // The key uses this machine's host and user, so the policy covers snapshots of that folder made
  // here.
  return policyKey(currentHost(), currentUser(), sourcePath(ctx.args.words[2]));
}

int policySet(Context& ctx) {
  static const std::pair<const char*, int RetentionPolicy::*> FIELDS[] = {
      {"keep-latest", &RetentionPolicy::keepLatest},   {"keep-hourly", &RetentionPolicy::keepHourly},
      {"keep-daily", &RetentionPolicy::keepDaily},     {"keep-weekly", &RetentionPolicy::keepWeekly},
      {"keep-monthly", &RetentionPolicy::keepMonthly}, {"keep-annual", &RetentionPolicy::keepAnnual},
  };
  if (auto r = allowOnly(ctx.args, {"global", "keep-latest", "keep-hourly", "keep-daily", "keep-weekly",
                                    "keep-monthly", "keep-annual", "json"});
      !r)
    return reportError(ctx, r.error());
  auto key = policyTarget(ctx);
  if (!key) return reportError(ctx, key.error());
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  // Only the exact key is read, without the global fallback, so a new per-source policy starts
  // from the default counts, not the global ones.
  auto stored = storedPolicy(*opened->repo, {*key});
  if (!stored) return reportError(ctx, stored.error());
  RetentionPolicy policy = *stored;
  // Only the counts named change; the others keep their value.
  for (const auto& [flag, field] : FIELDS) {
    if (!ctx.args.has(flag)) continue;
    // Each count must lie in 0 to 100000; a bad value stops before anything is written.
    auto n = countFlag(ctx.args, flag, 0, 100000);
    if (!n) return reportError(ctx, n.error());
    policy.*field = static_cast<int>(*n);
  }
  // The policy is written even when no count flag was given, storing the current or default counts
  // under the key.
  if (auto r = opened->repo->writePolicy(*key, retentionJson(policy)); !r) return reportError(ctx, r.error());
  if (ctx.args.has("json")) {
    printLine(ctx.streams.out, dumpJson(retentionJson(policy)));
  } else {
    printLine(ctx.streams.out, "Set the retention policy for " + (*key == "global" ? std::string("all sources") : *key) + ".");
  }
  return 0;
}

int policyShow(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"global", "json"}); !r) return reportError(ctx, r.error());
  auto key = policyTarget(ctx);
  if (!key) return reportError(ctx, key.error());
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  // Unlike policy set, this falls back to the global policy, so it shows the policy expire would
  // apply to the source.
  auto stored = storedPolicy(*opened->repo, {*key, "global"});
  if (!stored) return reportError(ctx, stored.error());
  const RetentionPolicy& policy = *stored;
  if (ctx.args.has("json")) {
    printLine(ctx.streams.out, dumpJson(retentionJson(policy)));
    return 0;
  }
  printLine(ctx.streams.out, fmt::format("Retention: latest {}, hourly {}, daily {}, weekly {}, monthly {}, annual {}{}",
                                         policy.keepLatest, policy.keepHourly, policy.keepDaily, policy.keepWeekly,
                                         policy.keepMonthly, policy.keepAnnual,
                                         policy.keepsEverything() ? " (keeps every snapshot)" : ""));
  return 0;
}

}  // namespace

int forgetCommand(Context& ctx, const std::string& verb) {
  if (verb == "delete") return deleteSnapshots(ctx);
  // Any verb other than "delete" runs expire.
  return expire(ctx);
}

int policyCommand(Context& ctx) {
  const std::string verb = ctx.args.words.size() > 1 ? ctx.args.words[1] : "";
  if (verb == "set") return policySet(ctx);
  if (verb == "show" || verb == "get") return policyShow(ctx);
  return reportError(ctx, {USAGE, "policy commands: set, show"});
}

}  // namespace zelvora::engine::cli
