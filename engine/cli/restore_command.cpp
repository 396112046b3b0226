// snapshot restore SOURCE… TARGET: the whole snapshot, a folder, a file or a
// link of it, or several entries of one snapshot into a folder.
//
//   restore ID[/PATH] TARGET        kopia's form: TARGET is where the entry
//                                   itself goes (a folder's contents go into
//                                   TARGET; a file or link is written as TARGET)
//   restore ID/A ID/B … FOLDER      each entry goes into FOLDER under its own name
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cli/command_line.h"
#include "engine/cli/snapshot_select.h"
#include "engine/ops/progress.h"
#include "engine/ops/restore.h"
#include "engine/ops/restore_journal.h"

namespace zelvora::engine::cli {
namespace fs = std::filesystem;
namespace {

fs::path absoluteTarget(const std::string& text) {
  std::string path = fs::absolute(text).lexically_normal().string();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Where the restore's temporaries can be, for maintenance to clear should it
// be killed: each is written in the folder of the file it becomes.
std::vector<JournalFolder> journalFolders(const std::vector<SelectedEntry>& sources, const fs::path& target,
                                          OnConflict choice) {
  if (sources.size() > 1) return {{target, true}};
  // One entry becomes `target` itself: a file or link beside its siblings,
  // a folder with everything below; kept beside something else, a folder
  // takes a new name next to it.
  const bool folder = sources.front().entry.type == EntryType::Directory;
  std::error_code ec;
  const auto status = fs::symlink_status(target, ec);
  if (folder && choice == OnConflict::Rename && fs::exists(status) && !fs::is_directory(status))
    return {{target.parent_path(), true}};
  std::vector<JournalFolder> folders = {{target.parent_path(), false}};
  if (folder) folders.push_back({target, true});
  return folders;
}

nlohmann::json summaryJson(const RestoreSummary& s) {
  nlohmann::json renamed = nlohmann::json::array();
  for (const auto& r : s.renamed) renamed.push_back({{"path", r.path}, {"restoredAs", r.restoredAs}});
  nlohmann::json errors = nlohmann::json::array();
  for (const auto& e : s.errors) errors.push_back({{"path", e.path}, {"code", e.code}, {"message", e.message}});
  return {
      {"files", s.files},         {"dirs", s.dirs},
      {"symlinks", s.symlinks},   {"bytes", s.bytes},
      {"verified", s.verified},   {"unchanged", s.unchanged},
      {"overwritten", s.overwritten}, {"renamed", renamed},
      {"skipped", s.skipped},     {"errors", errors},
  };
}

void printSummaryText(const Context& ctx, const RestoreSummary& s, double seconds) {
  printLine(ctx.streams.out, fmt::format("Restored {} files, {} directories and {} symbolic links ({}) in {:.1f}s.",
                                         s.files, s.dirs, s.symlinks, formatSize(s.bytes), seconds));
  printLine(ctx.streams.out,
            fmt::format("Verified {} files against the snapshot; {} already in place, {} overwritten, {} restored "
                        "under a new name, {} skipped.",
                        s.verified, s.unchanged, s.overwritten.size(), s.renamed.size(), s.skipped.size()));
  // Overwriting is the default and may touch every file; where an entry went
  // instead of its own place is what a reader needs to find.
  for (const auto& r : s.renamed) printLine(ctx.streams.out, "Restored " + r.path + " as " + r.restoredAs);
  for (const auto& path : s.skipped) printLine(ctx.streams.out, "Skipped " + path + " (something else is there)");
}

}  // namespace

int restoreCommand(Context& ctx) {
  if (auto r = allowOnly(ctx.args, {"parallel", "no-progress", "progress", "on-conflict", "json"}); !r)
    return reportError(ctx, r.error());
  if (ctx.args.words.size() < 4)
    return reportError(ctx, {USAGE, "snapshot restore takes a snapshot ID[/PATH] (or several) and a TARGET"});
  const std::string choiceText = ctx.args.value("on-conflict").value_or("overwrite");
  auto choice = parseOnConflict(choiceText);
  if (!choice) return reportError(ctx, {USAGE, "--on-conflict takes overwrite (the default), rename or skip"});
  auto opened = openConnected(ctx);
  if (!opened) return reportError(ctx, opened.error());
  const std::vector<std::string> words(ctx.args.words.begin() + 2, ctx.args.words.end() - 1);
  auto sources = selectEntries(*opened->repo, words);
  if (!sources) return reportError(ctx, sources.error());
  const auto start = std::chrono::steady_clock::now();
  const fs::path target = absoluteTarget(ctx.args.words.back());
  std::vector<RestoreItem> items;
  for (const auto& s : *sources)
    items.push_back({s.entry, sources->size() == 1 ? target : target / s.entry.name});

  // Noted beside the connection file while it runs, so that maintenance can
  // clear this restore's temporaries should it be killed.
  auto journal = RestoreJournal::begin(ctx.configFile, journalFolders(*sources, target, *choice));
  if (!journal) return reportError(ctx, journal.error());
  RestoreOptions options{workerCount(ctx), progressStream(ctx), journal->tag(), *choice};
  auto summary = restoreEntries(*opened->repo, items, options);
  if (!summary) return reportError(ctx, summary.error());
  warnDamaged(ctx, *opened->repo);
  for (const auto& e : summary->errors) printLine(ctx.streams.err, "ERROR: " + e.message);
  const double seconds = secondsSince(start);
  if (ctx.args.has("json")) {
    nlohmann::json j = summaryJson(*summary);
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& s : *sources) paths.push_back(s.path);
    j["snapshot"] = sources->front().snapshot.id;
    j["sources"] = paths;
    j["target"] = target.string();
    j["onConflict"] = onConflictName(*choice);
    j["seconds"] = seconds;
    printLine(ctx.streams.out, dumpJson(j));
  } else {
    printSummaryText(ctx, *summary, seconds);
  }
  if (!summary->errors.empty())
    return reportError(ctx, {RESTORE_ERROR, fmt::format("restore incomplete: {} item(s) could not be restored",
                                                        summary->errors.size())});
  return 0;
}

}  // namespace zelvora::engine::cli
