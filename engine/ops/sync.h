// Copying a repository to a second home (another back end: an S3 bucket, a
// folder on another disk), and checking that the copy is complete.
//
// The copy follows the repository's own order of writes, so that a sync
// stopped at any point leaves a target on which every snapshot it lists
// restores: the format record (only when the target has none), then packs,
// index files, deletion marks, policies, and the snapshot manifests last.
// An object the target already has with the same size is skipped (pack,
// index and manifest names are random or content ids, never reused for other
// content); policies change in place and are compared by content.
//
// The caller holds the source's writers' lock, so no backup or maintenance
// changes the source meanwhile.
//
// Thread safety: one sync per target at a time; the functions use
// `parallel` threads inside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/send_rate.h"
#include "engine/ops/progress.h"
#include "engine/storage/storage.h"

namespace zelvora::engine {

struct SyncOptions {
  unsigned parallel = 4;     // objects copied at once
  bool deleteExtra = false;  // afterwards, remove what the source no longer has
  Progress* progress = nullptr;
  // For a target that does not pace its own uploads (a folder, perhaps on a
  // network share): each object takes its bytes here before it is written.
  // An S3 target paces inside its requests instead (S3Tuning::sendRate).
  SendRate* sendRate = nullptr;
};

struct SyncResult {
  std::uint64_t objectsCopied = 0, bytesCopied = 0;
  std::uint64_t objectsSkipped = 0, bytesSkipped = 0;
  std::uint64_t objectsDeleted = 0, bytesDeleted = 0;
};

// REPO_EXISTS when the target holds another repository, USAGE when it holds
// other objects but no repository, FOREIGN_OBJECT (before anything is
// written) when either side lists a name that is not one of the repository's
// own (object_names.h); the back ends' errors as they come (the
// first failed object stops the copy; what was copied stays, the next sync
// goes on from there).
Result<SyncResult> syncRepository(Storage& source, Storage& target, const SyncOptions& options);

struct TargetCheck {
  std::uint64_t snapshots = 0;       // manifests of the source
  std::uint64_t objectsChecked = 0;  // format record, packs, index files, manifests
  std::vector<std::string> missing;    // absent on the target
  std::vector<std::string> different;  // present with another size (the format record: other bytes)
  [[nodiscard]] bool complete() const { return missing.empty() && different.empty(); }
};

// Whether the target holds everything the source's snapshots need to be
// listed and restored: the same format record, and every pack, index file
// and manifest of the source with the source's size. Reads only listings
// and the format record; changes nothing.
Result<TargetCheck> checkTarget(Storage& source, Storage& target);

}  // namespace zelvora::engine
