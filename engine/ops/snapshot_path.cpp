#include "engine/ops/snapshot_path.h"

#include <algorithm>

namespace zelvora::engine {

Result<SnapshotPath> parseSnapshotPath(std::string_view text) {
  SnapshotPath out;
  const auto slash = text.find('/');
  out.snapshot = std::string(text.substr(0, slash));
  if (out.snapshot.empty()) return fail(USAGE, "name a snapshot as ID or ID/PATH, got \"" + std::string(text) + "\"");
  if (slash == std::string_view::npos) return out;
  std::string_view rest = text.substr(slash + 1);
  while (!rest.empty()) {
    const auto end = rest.find('/');
    std::string_view name = rest.substr(0, end);
    if (name == "." || name == "..")
      return fail(USAGE, "paths inside a snapshot cannot use \".\" or \"..\": \"" + std::string(text) + "\"");
    if (!name.empty()) out.names.emplace_back(name);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

std::string joinPath(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out = childPath(out, name);
  return out;
}

std::string childPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

TreeEntry rootEntry(const SnapshotManifest& snapshot) {
  TreeEntry root;
  const auto slash = snapshot.path.find_last_of('/');
  root.name = slash == std::string::npos ? snapshot.path : snapshot.path.substr(slash + 1);
  root.type = EntryType::Directory;
  root.mode = snapshot.rootMode;
  root.mtimeNs = snapshot.rootMtimeNs;
  root.size = snapshot.summary.size;
  root.subtree = snapshot.root;
  return root;
}

Result<TreeEntry> resolveEntry(const Repository& repo, const SnapshotManifest& snapshot,
                               const std::vector<std::string>& names) {
  TreeEntry entry = rootEntry(snapshot);
  std::string walked;
  for (const auto& name : names) {
    if (entry.type != EntryType::Directory)
      return fail(PATH_NOT_FOUND, "\"" + walked + "\" in snapshot " + snapshot.id + " is " +
                                      (entry.type == EntryType::Symlink ? "a symbolic link" : "a file") +
                                      ", not a folder");
    auto tree = repo.readTree(entry.subtree);
    if (!tree) return std::unexpected(tree.error());
    // Trees are sorted by name, bytewise.
    auto it = std::lower_bound(tree->entries.begin(), tree->entries.end(), name,
                               [](const TreeEntry& e, const std::string& n) { return e.name < n; });
    walked = childPath(walked, name);
    if (it == tree->entries.end() || it->name != name)
      return fail(PATH_NOT_FOUND, "\"" + walked + "\" does not exist in snapshot " + snapshot.id);
    entry = std::move(*it);
  }
  return entry;
}

}  // namespace zelvora::engine
