// verifyFolder: checks that a folder holds a snapshot's files as they were
// backed up, for example after a restore. Each file is read from disk, cut
// with the repository's chunker and its chunks' keyed ids compared with the
// ids the snapshot records; a link's target is compared with the recorded one.
// Entries of the folder that the snapshot does not hold are not looked at.
// Nothing of the repository's data is read beyond the snapshot's trees.
//
// Thread safety: reads the repository only; files are checked on `workers`
// threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/repo/repository.h"

namespace zelvora::engine {

struct FolderCheck {
  std::uint64_t files = 0;     // files of the snapshot
  std::uint64_t verified = 0;  // of them, equal on disk
  std::uint64_t symlinks = 0;  // links of the snapshot, each checked too
  std::uint64_t bytes = 0;     // bytes read from disk
  std::vector<std::string> problems;  // "<path>: <what differs>", paths below the folder, sorted
};

// CORRUPT when a tree of the snapshot cannot be read.
Result<FolderCheck> verifyFolder(const Repository& repo, const SnapshotManifest& snapshot,
                                 const std::filesystem::path& folder, unsigned workers, std::FILE* progressOut);

// An entry of a snapshot and where it should be on disk: a folder's entries
// inside `place`, a file or a link as `place` itself (as restore writes them).
struct PlacedEntry {
  TreeEntry entry;
  std::filesystem::path place;
  std::string shown;  // how problems name `place` ("" for a folder checked as the root of the report)
};

// Checks several entries, for example the parts of a snapshot restored on
// their own. Problems name paths as `shown`/relative path below it.
Result<FolderCheck> verifyEntries(const Repository& repo, const std::vector<PlacedEntry>& entries, unsigned workers,
                                  std::FILE* progressOut);

}  // namespace zelvora::engine
