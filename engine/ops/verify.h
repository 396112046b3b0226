// verifySnapshots: reads back every blob the given snapshots use (trees and
// file data), decrypts it and checks it against its keyed id, on `workers`
// threads. Each failure becomes one line naming the pack file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/repo/repository.h"

namespace zelvora::engine {

struct VerifyReport {
  std::uint64_t blobs = 0;
  std::uint64_t bytes = 0;
  std::vector<std::string> errors;
};

VerifyReport verifySnapshots(const Repository& repo, const std::vector<SnapshotManifest>& snapshots,
                             unsigned workers, std::FILE* progressOut);

}  // namespace zelvora::engine
