// createSnapshot: backs a folder up into an opened repository.
//
// Pipeline: the walk (calling thread) stats the tree and takes unchanged
// files from the previous snapshot of the same folder (same size, mtime,
// ctime and inode: the file-metadata cache). Then `workers` threads share
// the rest: a worker takes the next file, reads and chunks it; chunks of a
// large file go to a queue that the other workers drain (hash, compress,
// seal, pack), and when the queue is full the reader works it down itself.
// Trees are stored bottom-up after the last chunk, then the index, then the
// manifest. The caller must hold the writer's lock and reload the index
// first.
//
// Thread safety: one call per repository at a time.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/ops/exclude_rules.h"
#include "engine/repo/compression.h"
#include "engine/repo/repository.h"

namespace zelvora::engine {

struct BackupOptions {
  std::string description;
  std::map<std::string, std::string> tags;
  std::string host;
  std::string userName;
  unsigned workers = 2;
  int compressionLevel = DEFAULT_ZSTD_LEVEL;
  std::FILE* progressOut = nullptr;             // null: no progress line
  std::vector<std::filesystem::path> exclude;  // folders skipped (the repository itself)
  ExcludeRules excludeRules;                   // the job's patterns, matched below the source
  std::vector<std::string>* warnings = nullptr;  // skipped entries, one line each
};

// SOURCE_ERROR when the source is missing or a file cannot be read; nothing
// is recorded as a snapshot then.
Result<SnapshotManifest> createSnapshot(Repository& repo, const std::filesystem::path& source,
                                        const BackupOptions& options);

}  // namespace zelvora::engine
