// Paths inside a snapshot: "ID/Muhasebe 2024/Ocak ayı/yedek.bak" names an
// entry by the snapshot and the names of the folders on the way, the form
// kopia's ls, restore and diff take. resolveEntry() reads only the trees on
// the way from the root to the entry and never follows a symbolic link.
//
// Thread safety: pure functions over a repository that may be read
// concurrently.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/repo/repository.h"

namespace zelvora::engine {

struct SnapshotPath {
  std::string snapshot;            // the id (or prefix) before the first "/"
  std::vector<std::string> names;  // folder names down to the entry; empty for the root
};

// Empty names ("a//b", a trailing "/") are dropped. USAGE for an empty id or
// a "." or ".." name (a snapshot holds no such entries).
Result<SnapshotPath> parseSnapshotPath(std::string_view text);

// "Muhasebe 2024/Ocak ayı" ("" for the root).
std::string joinPath(const std::vector<std::string>& names);
std::string childPath(const std::string& parent, const std::string& name);

// The snapshot's root as a folder entry (name: the last part of the source path).
TreeEntry rootEntry(const SnapshotManifest& snapshot);

// The entry at `names` below the root. PATH_NOT_FOUND names the first part
// that is missing, or that is a file or a link where a folder is needed.
Result<TreeEntry> resolveEntry(const Repository& repo, const SnapshotManifest& snapshot,
                               const std::vector<std::string>& names);

}  // namespace zelvora::engine
