// runMaintenance: reclaims the space of data no snapshot uses any more.
//
// Deletion is two-phase. A run finds packs whose blobs no snapshot refers to
// (and, with `full`, moves the live blobs out of packs that are mostly
// garbage) and records them in a mark file; from then on backups treat their
// blobs as absent and store them anew. A later run, once the mark is older
// than the grace period, checks again against every manifest then on disk,
// keeps any pack a newer snapshot came to need, writes one merged index
// without the rest, removes the old index files and then the packs. Packs no
// index names and writers' temporaries are removed once they are older than
// the grace period. With a grace period of zero both phases run at once.
//
// Every step leaves a repository in which every snapshot restores: a killed
// run leaves at most unused packs, duplicate index entries or a stale mark,
// and the next run finishes the work. Damaged index or manifest files stop
// it before anything is deleted (what they name cannot be known).
//
// The caller holds the writer's lock for the whole run, so no backup is
// between writing its packs and its manifest meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/repo/repository.h"

namespace zelvora::engine {

inline constexpr std::int64_t DEFAULT_GRACE_NS = 24ll * 3600 * 1'000'000'000;

struct MaintenanceOptions {
  bool full = false;           // also rewrite packs that are mostly garbage
  std::int64_t graceNs = DEFAULT_GRACE_NS;
  std::int64_t nowNs = 0;      // the run's clock
  double rewriteBelow = 0.5;   // full: rewrite packs whose live share is below this
};

struct MaintenanceReport {
  std::uint64_t snapshots = 0;
  std::uint64_t liveBlobs = 0;
  std::uint64_t packsMarked = 0;     // newly marked this run
  std::uint64_t packsRewritten = 0;  // live blobs moved out, pack marked
  std::uint64_t blobsMoved = 0;
  std::uint64_t packsDeleted = 0;
  std::uint64_t packsKept = 0;       // marked, but needed again by a newer snapshot
  std::uint64_t bytesDeleted = 0;
  std::uint64_t packsPending = 0;    // marked, waiting for the grace period
  std::uint64_t indexFilesMerged = 0;
  std::uint64_t temporariesRemoved = 0;
};

Result<MaintenanceReport> runMaintenance(Repository& repo, const MaintenanceOptions& options);

}  // namespace zelvora::engine
