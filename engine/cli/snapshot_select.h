// Snapshots and entries named on the command line: "ID" (a snapshot id, a
// unique prefix of at least 6 characters, or a root id) optionally followed
// by "/PATH" inside the snapshot, as kopia's ls, restore and diff take them.
//
// Called from the command's thread.
#pragma once

#include <string>
#include <vector>

#include "engine/repo/repository.h"

namespace zelvora::engine::cli {

// NOT_FOUND when no snapshot matches, USAGE when a prefix is ambiguous.
Result<SnapshotManifest> findSnapshot(const Repository& repo, const std::string& wanted);

struct SelectedEntry {
  SnapshotManifest snapshot;
  std::string path;  // below the root ("Muhasebe 2024/Ocak ayı"), "" for the root
  TreeEntry entry;
};

// "ID[/PATH]": the snapshot, then only the trees on the way are read.
// PATH_NOT_FOUND when the path is not in the snapshot.
Result<SelectedEntry> selectEntry(const Repository& repo, const std::string& text);

// Several "ID[/PATH]" as restore and verify take them, each resolved before
// anything is done: several must be parts (not the root) of one snapshot
// with different names (they go side by side into one folder). USAGE
// otherwise; the errors of selectEntry.
Result<std::vector<SelectedEntry>> selectEntries(const Repository& repo, const std::vector<std::string>& words);

}  // namespace zelvora::engine::cli
