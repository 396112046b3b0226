// findEntries: walks a snapshot's folder depth first, in the trees' order
// (names bytewise), and collects the entries whose names match a pattern.
// Only tree blobs are read, each once per place it appears; the walk stops
// as soon as it knows whether more matches than `limit` exist.
//
// Thread safety: reads the repository only; may run beside other readers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/ops/name_match.h"
#include "engine/repo/repository.h"

namespace zelvora::engine {

// An entry with its path below the snapshot's root ("Muhasebe 2024/fatura.pdf").
struct PathEntry {
  std::string path;
  TreeEntry entry;
};

struct FindResult {
  std::vector<PathEntry> matches;
  bool truncated = false;  // more entries matched than the limit let through
};

// `folder` is the entry searched below, `path` its own path. `limit` 0
// means no limit. CORRUPT when a tree on the way cannot be read.
Result<FindResult> findEntries(const Repository& repo, const TreeEntry& folder, const std::string& path,
                               const NamePattern& pattern, std::size_t limit);

}  // namespace zelvora::engine
