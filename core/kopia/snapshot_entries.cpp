/*
 * Checks paths inside a snapshot and turns a snapshot id, optional paths and a target folder into
 * the engine's source words and target. isSnapshotPath validates each path, and entryName gives
 * the last name, used to detect collisions and to name a single entry's target.
 */
#include "core/kopia/snapshot_entries.h"

#include <filesystem>
#include <set>

namespace zelvora::kopia {

// Walks the names between slashes. "/a", "a/", "a//b" and "a/../b" each fail on an empty, "." or
// ".." name.
bool isSnapshotPath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view name = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string_view entryName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::expected<EntryArguments, EntryFault> entryArguments(const std::string& snapshotId,
                                                          const std::vector<std::string>& paths,
                                                          const std::string& folder) {
  if (snapshotId.empty() || folder.empty()) return std::unexpected(EntryFault{false, "snapshot id and folder are required"});
  // Bare arguments after the verb: one starting with "-" would read as an option.
  if (snapshotId.front() == '-' || folder.front() == '-') return std::unexpected(EntryFault{false, "an argument may not start with '-'"});
  if (snapshotId.find('/') != std::string::npos) return std::unexpected(EntryFault{false, "a snapshot id holds no '/'"});
  EntryArguments out;
  if (paths.empty()) {
    out.sources.push_back(snapshotId);
    out.target = folder;
    return out;
  }
  // The views point into `paths`, which outlives the set. "x/f" and "y/f" both end in "f" and give
  // a sameName fault.
  std::set<std::string_view> names;
  for (const auto& path : paths) {
    if (!isSnapshotPath(path)) return std::unexpected(EntryFault{false, "not a path inside a snapshot: \"" + path + "\""});
    if (!names.insert(entryName(path)).second) {
      return std::unexpected(EntryFault{true, "two entries are named \"" + std::string(entryName(path)) + "\""});
    }
    out.sources.push_back(snapshotId + "/" + path);
  }
  // One path "a/b.txt" into "/out" targets "/out/b.txt"; several paths all go into "/out" itself.
  out.target = paths.size() == 1 ? (std::filesystem::path(folder) / entryName(paths.front())).string() : folder;
  return out;
}

}  // namespace zelvora::kopia
