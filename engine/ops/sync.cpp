#include "engine/ops/sync.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "engine/common/fault.h"
#include "engine/ops/parallel.h"
#include "engine/repo/object_names.h"
#include "engine/repo/repository.h"
#include "engine/storage/object_name.h"

namespace zelvora::engine {
namespace {

// The repository's folders in the order a writer fills them; manifests,
// which make snapshots visible, come last.
constexpr const char* WRITE_ORDER[] = {"packs", "index", MARKS_FOLDER, POLICIES_FOLDER, "snapshots"};
// What a restore needs, checked by checkTarget().
constexpr const char* NEEDED[] = {"packs", "index", "snapshots"};

using Listing = std::map<std::string, std::uint64_t>;

// What `folder` holds. A name the repository never gives an object (from a
// damaged or hostile storage: "packs/../../x", "packs/ab/notes.txt") stops the
// sync before anything is written, rather than become a file name.
Result<Listing> listing(Storage& storage, const std::string& folder) {
  auto objects = storage.listObjects(folder);
  if (!objects) return std::unexpected(objects.error());
  Listing out;
  for (auto& o : *objects) {
    if (!isRepositoryObject(o.name) || !o.name.starts_with(folder + "/")) {
      return fail(FOREIGN_OBJECT, storage.describe("") + " holds \"" + printableName(o.name) +
                                      "\", which is not an object of this repository; nothing was copied");
    }
    out.emplace(std::move(o.name), o.size);
  }
  return out;
}

// The target is empty, or holds this very repository.
Result<bool> targetHasFormat(Storage& target, const Bytes& format) {
  auto existing = target.exists(FORMAT_FILE);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) {
    auto theirs = target.get(FORMAT_FILE);
    if (!theirs) return std::unexpected(theirs.error());
    if (*theirs != format)
      return fail(REPO_EXISTS, target.describe("") +
                                   " holds a different repository; choose an empty bucket, prefix or folder");
    return true;
  }
  auto empty = target.isEmpty();
  if (!empty) return std::unexpected(empty.error());
  if (!*empty)
    return fail(USAGE, target.describe("") +
                           " holds other objects but no repository; choose an empty bucket, prefix or folder");
  return false;
}

// Copies `names` with `parallel` threads; stops at the first failure.
Result<void> copyAll(Storage& source, Storage& target, const std::vector<std::pair<std::string, std::uint64_t>>& names,
                     const SyncOptions& options, SyncResult& result) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::optional<EngineError> failure;
  std::atomic<bool> stop{false};
  const unsigned workers = std::max(1u, std::min<unsigned>(options.parallel, static_cast<unsigned>(names.size())));
  runParallel(workers, [&] {
    for (;;) {
      if (stop) return;
      std::size_t i = next++;
      if (i >= names.size()) return;
      const auto& [name, size] = names[i];
      auto data = source.get(name);
      if (data && options.sendRate != nullptr) options.sendRate->take(data->size());
      Result<void> put = data ? target.put(name, *data) : Result<void>(std::unexpected(data.error()));
      if (!put) {
        std::lock_guard lock(mutex);
        if (!failure) failure = put.error();
        stop = true;
        return;
      }
      {
        std::lock_guard lock(mutex);
        result.objectsCopied += 1;
        result.bytesCopied += data->size();
      }
      if (options.progress != nullptr) {
        options.progress->add(size);
        options.progress->fileDone(name);
      }
      faultPoint("sync-after-object");
    }
  });
  if (failure) return std::unexpected(*failure);
  return {};
}

}  // namespace

Result<SyncResult> syncRepository(Storage& source, Storage& target, const SyncOptions& options) {
  SyncResult result;
  auto format = source.get(FORMAT_FILE);
  if (!format) return std::unexpected(format.error());
  auto hasFormat = targetHasFormat(target, *format);
  if (!hasFormat) return std::unexpected(hasFormat.error());

  // What each folder needs, decided before anything is copied, so the
  // progress line knows the total.
  struct Phase {
    std::vector<std::pair<std::string, std::uint64_t>> copy;
    Listing extra;  // on the target only
  };
  std::vector<Phase> phases;
  std::uint64_t totalBytes = 0, totalObjects = 0;
  for (const char* folder : WRITE_ORDER) {
    auto ours = listing(source, folder);
    if (!ours) return std::unexpected(ours.error());
    auto theirs = listing(target, folder);
    if (!theirs) return std::unexpected(theirs.error());
    Phase phase;
    const bool changesInPlace = std::string_view(folder) == POLICIES_FOLDER;
    for (const auto& [name, size] : *ours) {
      auto it = theirs->find(name);
      bool same = it != theirs->end() && it->second == size;
      if (same && changesInPlace) {
        auto a = source.get(name);
        auto b = target.get(name);
        same = a && b && *a == *b;
      }
      if (same) {
        result.objectsSkipped += 1;
        result.bytesSkipped += size;
      } else {
        phase.copy.emplace_back(name, size);
        totalBytes += size;
        totalObjects += 1;
      }
      if (it != theirs->end()) theirs->erase(it);
    }
    phase.extra = std::move(*theirs);
    phases.push_back(std::move(phase));
  }
  if (options.progress != nullptr) {
    options.progress->setTotal(totalBytes + (*hasFormat ? 0 : format->size()));
    options.progress->setFileTotal(totalObjects + (*hasFormat ? 0 : 1));
    options.progress->start();
  }
  if (!*hasFormat) {
    if (auto r = target.put(FORMAT_FILE, *format); !r) return std::unexpected(r.error());
    result.objectsCopied += 1;
    result.bytesCopied += format->size();
    if (options.progress != nullptr) {
      options.progress->add(format->size());
      options.progress->fileDone(FORMAT_FILE);
    }
  }
  for (const auto& phase : phases) {
    if (auto r = copyAll(source, target, phase.copy, options, result); !r) {
      if (options.progress != nullptr) options.progress->finish();
      return std::unexpected(r.error());
    }
  }
  if (options.progress != nullptr) options.progress->finish();

  if (options.deleteExtra) {
    // Manifests first, packs last: a snapshot never outlives what it needs.
    for (auto phase = phases.rbegin(); phase != phases.rend(); ++phase) {
      for (const auto& [name, size] : phase->extra) {
        if (auto r = target.remove(name); !r && r.error().code != NOT_FOUND) return std::unexpected(r.error());
        result.objectsDeleted += 1;
        result.bytesDeleted += size;
      }
    }
  }
  return result;
}

Result<TargetCheck> checkTarget(Storage& source, Storage& target) {
  TargetCheck check;
  auto format = source.get(FORMAT_FILE);
  if (!format) return std::unexpected(format.error());
  check.objectsChecked += 1;
  auto theirFormat = target.get(FORMAT_FILE);
  if (!theirFormat) {
    if (theirFormat.error().code != NOT_FOUND) return std::unexpected(theirFormat.error());
    check.missing.emplace_back(FORMAT_FILE);
  } else if (*theirFormat != *format) {
    check.different.emplace_back(FORMAT_FILE);
  }
  for (const char* folder : NEEDED) {
    auto ours = listing(source, folder);
    if (!ours) return std::unexpected(ours.error());
    auto theirs = listing(target, folder);
    if (!theirs) return std::unexpected(theirs.error());
    if (std::string_view(folder) == "snapshots") check.snapshots = ours->size();
    for (const auto& [name, size] : *ours) {
      check.objectsChecked += 1;
      auto it = theirs->find(name);
      if (it == theirs->end()) check.missing.push_back(name);
      else if (it->second != size) check.different.push_back(name);
    }
  }
  return check;
}

}  // namespace zelvora::engine
