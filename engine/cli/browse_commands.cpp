// ls | find | diff: looking into snapshots without restoring them. Each
// reads only the trees it needs; none takes a lock or writes anything.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ctime>

#include "engine/cli/command_line.h"
#include "engine/cli/entry_json.h"
#include "engine/cli/snapshot_select.h"
#include "engine/ops/diff.h"
#include "engine/ops/find.h"
#include "engine/ops/snapshot_path.h"

namespace zelvora::engine::cli {
namespace {

// find shows at most 1000 matches unless --limit says otherwise; MAX_COUNT bounds both --offset
// and --limit.
constexpr std::uint64_t DEFAULT_FIND_LIMIT = 1000;
constexpr std::uint64_t MAX_COUNT = 100'000'000;

// "drwxr-x---" as ls -l shows it.
std::string modeString(const TreeEntry& e) {
  std::string out = e.type == EntryType::Directory ? "d" : e.type == EntryType::Symlink ? "l" : "-";
  // Shifts 6, 3 and 0 select the owner, group and other bits: mode 0750 gives "rwxr-x---".
  for (int shift = 6; shift >= 0; shift -= 3) {
    out += (e.mode >> shift & 4) != 0 ? 'r' : '-';
    out += (e.mode >> shift & 2) != 0 ? 'w' : '-';
    out += (e.mode >> shift & 1) != 0 ? 'x' : '-';
  }
  return out;
}

std::string utcText(std::int64_t ns) {
  // Whole seconds only: integer division drops the nanoseconds and truncates toward zero for times
  // before the epoch.
  std::time_t t = static_cast<std::time_t>(ns / 1'000'000'000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// One line per entry: mode, size, time, path ("/" after a folder, "-> target" after a link).
std::string entryLine(const std::string& path, const TreeEntry& e) {
  std::string name = path;
  if (e.type == EntryType::Directory) name += "/";
  if (e.type == EntryType::Symlink) name += " -> " + e.target;
  // The size is right-aligned in 14 columns so that the times and paths line up.
  return fmt::format("{} {:>14} {} {}", modeString(e), e.size, utcText(e.mtimeNs), name);
}

// Opens the repository and resolves "ID[/PATH]".
Result<SelectedEntry> openAndSelect(const Context& ctx, const std::string& text, Opened& opened) {
  // `opened` is filled for the caller, which keeps the repository open to read trees after the
  // selection.
  auto o = openConnected(ctx);
  if (!o) return std::unexpected(o.error());
  opened = std::move(*o);
  return selectEntry(*opened.repo, text);
}

}  // namespace

int lsCommand(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"json", "offset", "limit"}); !r) return reportError(ctx, r.error());
  if (ctx.args.words.size() != 2) return reportError(ctx, {USAGE, "ls takes one snapshot ID[/PATH]"});
  auto offset = countFlag(ctx.args, "offset", 0, MAX_COUNT);
  if (!offset) return reportError(ctx, offset.error());
  // A limit of 0, the default, means no limit; see `last` below.
  auto limit = countFlag(ctx.args, "limit", 0, MAX_COUNT);
  if (!limit) return reportError(ctx, limit.error());
  Opened opened;
  auto selected = openAndSelect(ctx, ctx.args.words[1], opened);
  if (!selected) return reportError(ctx, selected.error());

  // A folder lists its entries; a file or link lists itself.
  std::vector<TreeEntry> entries;
  if (selected->entry.type == EntryType::Directory) {
    auto tree = opened.repo->readTree(selected->entry.subtree);
    if (!tree) return reportError(ctx, tree.error());
    entries = std::move(tree->entries);
  } else {
    entries.push_back(selected->entry);
  }
  const std::size_t total = entries.size();
  // Both ends are clamped: offset 20 with limit 10 over 25 entries lists entries 20 to 24, an
  // offset past the end lists nothing, and limit 0 lists from the offset to the end.
  const std::size_t first = std::min<std::size_t>(*offset, total);
  const std::size_t last = *limit == 0 ? total : std::min<std::size_t>(total, first + *limit);
  const bool isFolder = selected->entry.type == EntryType::Directory;
  // In a folder each entry's path is a child of the selected path; a selected file or link reports
  // the selected path itself.
  auto pathOf = [&](const TreeEntry& e) { return isFolder ? childPath(selected->path, e.name) : selected->path; };

  if (!ctx.args.has("json")) {
    for (std::size_t i = first; i < last; ++i) printLine(ctx.streams.out, entryLine(entries[i].name, entries[i]));
    return 0;
  }
  nlohmann::json listed = nlohmann::json::array();
  for (std::size_t i = first; i < last; ++i) listed.push_back(entryJson(pathOf(entries[i]), entries[i]));
  // `total` counts the entries before paging, so a client can compare it with offset plus the
  // number listed to know whether more pages follow.
  printLine(ctx.streams.out, dumpJson({
                                 {"snapshot", selected->snapshot.id},
                                 {"path", selected->path},
                                 {"type", entryTypeName(selected->entry.type)},
                                 {"total", total},
                                 {"offset", first},
                                 {"entries", listed},
                             }));
  return 0;
}

int findCommand(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"json", "limit"}); !r) return reportError(ctx, r.error());
  // An empty pattern is refused before the repository is opened.
  if (ctx.args.words.size() != 3 || ctx.args.words[2].empty())
    return reportError(ctx, {USAGE, "find takes a snapshot ID[/PATH] and a name PATTERN"});
  auto limit = countFlag(ctx.args, "limit", DEFAULT_FIND_LIMIT, MAX_COUNT);
  if (!limit) return reportError(ctx, limit.error());
  Opened opened;
  auto selected = openAndSelect(ctx, ctx.args.words[1], opened);
  if (!selected) return reportError(ctx, selected.error());
  const NamePattern pattern(ctx.args.words[2]);
  // Unlike ls, find hands its limit to findEntries, which reports through `truncated` that more
  // entries matched.
  auto found = findEntries(*opened.repo, selected->entry, selected->path, pattern, *limit);
  if (!found) return reportError(ctx, found.error());

  if (!ctx.args.has("json")) {
    for (const auto& m : found->matches) printLine(ctx.streams.out, entryLine(m.path, m.entry));
    if (found->truncated)
      printLine(ctx.streams.err, fmt::format("More than {} entries match; showing the first {}.", *limit, *limit));
    return 0;
  }
  nlohmann::json matches = nlohmann::json::array();
  for (const auto& m : found->matches) matches.push_back(entryJson(m.path, m.entry));
  printLine(ctx.streams.out, dumpJson({
                                 {"snapshot", selected->snapshot.id},
                                 {"path", selected->path},
                                 {"pattern", ctx.args.words[2]},
                                 {"limit", *limit},
                                 {"matches", matches},
                                 {"truncated", found->truncated},
                             }));
  return 0;
}

int diffCommand(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"json"}); !r) return reportError(ctx, r.error());
  if (ctx.args.words.size() != 3) return reportError(ctx, {USAGE, "diff takes two snapshots: ID1[/PATH] ID2[/PATH]"});
  Opened opened;
  // Both selections use the one repository opened for the first; the second is resolved without
  // opening it again.
  auto from = openAndSelect(ctx, ctx.args.words[1], opened);
  if (!from) return reportError(ctx, from.error());
  auto to = selectEntry(*opened.repo, ctx.args.words[2]);
  if (!to) return reportError(ctx, to.error());
  auto diff = diffEntries(*opened.repo, from->entry, to->entry);
  if (!diff) return reportError(ctx, diff.error());

  static constexpr const char* CHANGE_NAMES[] = {"added", "removed", "changed"};
  std::uint64_t counts[3] = {}, bytes[3] = {};
  nlohmann::json changes = nlohmann::json::array();
  for (const auto& item : diff->items) {
    // The Change value indexes CHANGE_NAMES, counts and bytes together, so all three must keep the
    // same order: added, removed, changed.
    const auto kind = static_cast<std::size_t>(item.change);
    // A removed entry is described by its old form; added and changed entries by their new one.
    const TreeEntry& now = item.change == Change::Removed ? item.before : item.after;
    // A folder's size already counts the files listed below it.
    if (now.type != EntryType::Directory) {
      counts[kind] += 1;
      // A changed file adds its new size, not the difference: 100 → 150 bytes adds 150 to
      // changedBytes.
      bytes[kind] += now.size;
    }
    // Text output prints each change as it comes and has no summary; JSON gathers everything into
    // one object printed at the end.
    if (!ctx.args.has("json")) {
      std::string line = fmt::format("{} {} {}", CHANGE_NAMES[kind], entryTypeName(now.type), item.path);
      line += item.change == Change::Changed ? fmt::format(" ({} -> {} bytes)", item.before.size, item.after.size)
                                             : fmt::format(" ({} bytes)", now.size);
      printLine(ctx.streams.out, line);
      continue;
    }
    nlohmann::json j = entryJson(item.path, now);
    j["change"] = CHANGE_NAMES[kind];
    if (item.change == Change::Changed) {
      j["previousSize"] = item.before.size;
      j["previousMtime"] = rfc3339(item.before.mtimeNs);
      if (item.before.type == EntryType::Symlink) j["previousTarget"] = item.before.target;
    }
    changes.push_back(std::move(j));
  }
  // The text form has already been printed line by line, so only JSON still needs its final
  // object.
  if (!ctx.args.has("json")) return 0;
  printLine(ctx.streams.out,
            dumpJson({
                {"from", {{"snapshot", from->snapshot.id}, {"path", from->path}}},
                {"to", {{"snapshot", to->snapshot.id}, {"path", to->path}}},
                {"changes", changes},
                {"summary",
                 {{"added", counts[0]}, {"removed", counts[1]}, {"changed", counts[2]}, {"addedBytes", bytes[0]},
                  {"removedBytes", bytes[1]}, {"changedBytes", bytes[2]}}},
                {"treesRead", diff->treesRead},
            }));
  return 0;
}

}  // namespace zelvora::engine::cli
