/*
 * Resolves snapshot references typed on the command line to manifests and tree entries.
 * findSnapshot first tries the text as a full id, then scans every manifest for an exact id, a
 * root id or an id prefix of at least six characters. selectEntry splits "ID[/PATH]", finds the
 * snapshot and walks to the entry. selectEntries resolves each word in turn and, when there are
 * several, enforces one snapshot, no root and distinct names, failing at the first word that
 * breaks a rule.
 */
#include "engine/cli/snapshot_select.h"

#include <set>

#include "engine/ops/snapshot_path.h"

namespace zelvora::engine::cli {

Result<SnapshotManifest> findSnapshot(const Repository& repo, const std::string& wanted) {
  // A full id is read directly, without opening every manifest.
  auto direct = repo.readSnapshot(wanted);
  if (!direct) return std::unexpected(direct.error());
  // readSnapshot yields an error, a manifest or nothing; only "nothing" falls through to the full
  // scan.
  if (*direct) return std::move(**direct);
  auto all = repo.listSnapshots();
  if (!all) return std::unexpected(all.error());
  std::vector<const SnapshotManifest*> matches;
  for (const auto& s : *all) {
    // An exact id or root id returns at once, even if earlier manifests already matched as
    // prefixes.
    if (s.id == wanted || idHex(s.root) == wanted) return s;
    // Texts shorter than six characters never match as prefixes: "a1b2c" matches only an exact id
    // or root id.
    if (wanted.size() >= 6 && s.id.starts_with(wanted)) matches.push_back(&s);
  }
  if (matches.size() == 1) return *matches.front();
  if (matches.size() > 1) return fail(USAGE, "snapshot id \"" + wanted + "\" is ambiguous");
  return fail(NOT_FOUND, "snapshot \"" + wanted + "\" not found");
}

Result<SelectedEntry> selectEntry(const Repository& repo, const std::string& text) {
  auto parsed = parseSnapshotPath(text);
  if (!parsed) return std::unexpected(parsed.error());
  auto snapshot = findSnapshot(repo, parsed->snapshot);
  if (!snapshot) return std::unexpected(snapshot.error());
  auto entry = resolveEntry(repo, *snapshot, parsed->names);
  if (!entry) return std::unexpected(entry.error());
  return SelectedEntry{std::move(*snapshot), joinPath(parsed->names), std::move(*entry)};
}

Result<std::vector<SelectedEntry>> selectEntries(const Repository& repo, const std::vector<std::string>& words) {
  std::vector<SelectedEntry> sources;
  std::set<std::string> names;
  for (const auto& text : words) {
    auto selected = selectEntry(repo, text);
    if (!selected) return std::unexpected(selected.error());
    if (words.size() > 1) {
      if (selected->path.empty())
        return fail(USAGE, "a whole snapshot stands on its own: give it as the only ID");
      if (!sources.empty() && selected->snapshot.id != sources.front().snapshot.id)
        return fail(USAGE, "entries taken together must come from one snapshot");
      // Names must differ because the entries go side by side into one folder: "a/x" and "b/x" are
      // both named "x" and are refused.
      if (!names.insert(selected->entry.name).second)
        return fail(USAGE, "two of the entries are named \"" + selected->entry.name +
                               "\"; restore them into different folders");
    }
    sources.push_back(std::move(*selected));
  }
  return sources;
}

}  // namespace zelvora::engine::cli
