// restoreSnapshot: writes a snapshot back into a folder.
//
// Every blob is decrypted and checked against its keyed id before a byte of it
// is written. Each file is written under a temporary name beside its place
// (".zr-<random>"), by `workers` threads chunk by chunk, and renamed over the
// target only when all of its chunks checked out, so an existing file is
// either kept or replaced whole, never left with wrong bytes. Modes and
// modification times of files, folders and symlinks are restored; folders get
// theirs last, deepest first. A file that fails is reported and skipped; the
// rest is still restored, and the call then fails with RESTORE_ERROR.
//
// Thread safety: the repository may be used by other readers meanwhile.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/repo/repository.h"

namespace zelvora::engine {

struct RestoreOptions {
  unsigned workers = 2;
  std::FILE* progressOut = nullptr;
  std::string tempTag;  // temporaries are ".zr-<tag>-<random>" (see restore_journal.h)
};

struct RestoreSummary {
  std::uint64_t files = 0;
  std::uint64_t dirs = 0;
  std::uint64_t symlinks = 0;
  std::uint64_t bytes = 0;
  std::vector<std::string> errors;  // one line per failed item
};

// The summary is returned even when items failed (errors non-empty); an
// error result means nothing could be started (target not creatable,
// snapshot tree unreadable).
Result<RestoreSummary> restoreSnapshot(const Repository& repo, const SnapshotManifest& snapshot,
                                       const std::filesystem::path& target, const RestoreOptions& options);

}  // namespace zelvora::engine
