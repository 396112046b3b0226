#include "engine/ops/maintenance.h"

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/common/fault.h"
#include "engine/repo/blob_writer.h"

namespace zelvora::engine {
namespace {

using IdSet = std::unordered_set<ContentId, ContentIdHash>;

class Maintenance {
 public:
  Maintenance(Repository& repo, const MaintenanceOptions& options)
      : repo_(repo), storage_(repo.storage()), options_(options), cutoff_(options.nowNs - options.graceNs) {}

  Result<MaintenanceReport> run() {
    auto removed = storage_.removeLeftovers(cutoff_);
    if (!removed) return std::unexpected(removed.error());
    report_.temporariesRemoved = *removed;

    if (auto r = loadState(); !r) return std::unexpected(r.error());
    if (auto r = sweep(); !r) return std::unexpected(r.error());
    if (auto r = loadState(); !r) return std::unexpected(r.error());
    if (auto r = mark(); !r) return std::unexpected(r.error());
    if (options_.graceNs <= 0) {
      // No grace period: the packs just marked go in this same run.
      if (auto r = loadState(); !r) return std::unexpected(r.error());
      if (auto r = sweep(); !r) return std::unexpected(r.error());
    }
    // Leaves the repository's view current, and counts what now waits.
    if (auto r = repo_.loadIndex(); !r) return std::unexpected(r.error());
    for (const auto& m : repo_.marks())
      if (m.markedAtNs > cutoff_) report_.packsPending += m.packs.size();
    return report_;
  }

 private:
  // Index, marks, manifests and the set of blobs they reach, read afresh.
  Result<void> loadState() {
    if (auto r = repo_.loadIndex(); !r) return r;
    auto snapshots = repo_.listSnapshots();
    if (!snapshots) return std::unexpected(snapshots.error());
    std::string damaged;
    for (const auto& d : repo_.damagedFiles()) {
      if (d.name.starts_with(std::string(MARKS_FOLDER) + "/")) continue;  // a lost mark only delays
      damaged += (damaged.empty() ? "" : ", ") + d.path;
    }
    if (!damaged.empty())
      return fail(CORRUPT, "maintenance deletes nothing while repository files are damaged (" + damaged +
                               "); run snapshot verify, and delete or restore those files first");
    report_.snapshots = snapshots->size();
    reachable_.clear();
    IdSet trees;
    for (const auto& s : *snapshots) {
      if (auto r = walk(s.root, trees); !r) return r;
    }
    report_.liveBlobs = reachable_.size();

    // Every entry of every index file: a pack stays described, duplicates
    // included, until it is deleted.
    entries_.clear();
    packsInIndex_.clear();
    for (const auto& name : repo_.indexFiles()) {
      auto entries = repo_.readIndexFile(name);
      if (!entries) return std::unexpected(entries.error());
      for (auto& e : *entries) {
        packsInIndex_.insert(e.location.pack);
        entries_.push_back(std::move(e));
      }
    }
    return {};
  }

  Result<void> walk(const ContentId& treeId, IdSet& trees) {
    if (!trees.insert(treeId).second) return {};
    reachable_.insert(treeId);
    auto tree = repo_.readTree(treeId);
    // A tree that cannot be read hides what it refers to: delete nothing.
    if (!tree) return fail(tree.error().code, "maintenance deletes nothing: " + tree.error().message);
    for (const auto& e : tree->entries) {
      if (e.type == EntryType::Directory) {
        if (auto r = walk(e.subtree, trees); !r) return r;
      } else if (e.type == EntryType::File) {
        reachable_.insert(e.content.begin(), e.content.end());
      }
    }
    return {};
  }

  // Packs that serve a reachable blob: its place in the index, which is
  // outside marked packs whenever a copy there exists.
  [[nodiscard]] std::unordered_set<std::string> servingPacks() const {
    std::unordered_set<std::string> packs;
    for (const auto& id : reachable_) {
      if (auto where = repo_.index().find(id)) packs.insert(where->pack);
    }
    return packs;
  }

  Result<std::map<std::string, std::uint64_t>> packFiles() {
    std::map<std::string, std::uint64_t> files;
    auto folders = storage_.list("packs");
    if (!folders) return std::unexpected(folders.error());
    for (const auto& folder : *folders) {
      auto names = storage_.list(folder);
      if (!names) return std::unexpected(names.error());
      for (const auto& name : *names) {
        auto size = storage_.size(name);
        if (size) files[name] = *size;
      }
    }
    return files;
  }

  // Phase two: deletes what was marked before the grace period, and packs
  // no index names that are older than it.
  Result<void> sweep() {
    auto files = packFiles();
    if (!files) return std::unexpected(files.error());
    std::vector<const MarkFile*> due;
    std::set<std::string> doomed;
    const auto serving = servingPacks();
    for (const auto& m : repo_.marks()) {
      if (m.markedAtNs > cutoff_) continue;
      due.push_back(&m);
      for (const auto& pack : m.packs) {
        if (!files->contains(pack)) continue;  // deleted by an earlier, interrupted run
        if (serving.contains(pack)) {
          report_.packsKept += 1;  // a snapshot made after the mark needs it
          continue;
        }
        doomed.insert(pack);
      }
    }
    for (const auto& [pack, size] : *files) {
      if (packsInIndex_.contains(pack)) continue;
      auto modified = storage_.modifiedNs(pack);
      if (modified && *modified <= cutoff_) doomed.insert(pack);
    }
    if (doomed.empty() && due.empty()) return {};

    // 1. One merged index without the doomed packs, 2. the old index files
    // go, 3. the packs go, 4. the marks go. Killed anywhere, the repository
    // holds every live blob and at worst unused packs or stale marks.
    std::vector<IndexEntry> keep;
    std::set<std::pair<ContentId, std::string>> seen;
    for (const auto& e : entries_) {
      if (doomed.contains(e.location.pack)) continue;
      if (seen.insert({e.id, e.location.pack}).second) keep.push_back(e);
    }
    const std::vector<std::string> oldIndex = repo_.indexFiles();
    if (!doomed.empty() || oldIndex.size() > 1) {
      if (auto r = repo_.writeIndexFile(keep); !r) return r;
      faultPoint("maintenance-after-index");
      for (const auto& name : oldIndex) {
        if (auto r = storage_.remove(name); !r && r.error().code != NOT_FOUND) return r;
        report_.indexFilesMerged += 1;
      }
      faultPoint("maintenance-after-old-index");
    }
    for (const auto& pack : doomed) {
      if (auto r = storage_.remove(pack); !r && r.error().code != NOT_FOUND) return r;
      report_.packsDeleted += 1;
      report_.bytesDeleted += files->at(pack);
      faultPoint("maintenance-mid-delete");
    }
    for (const MarkFile* m : due) {
      if (auto r = storage_.remove(m->name); !r && r.error().code != NOT_FOUND) return r;
    }
    // Marks nobody can read carry nothing to act on.
    for (const auto& d : repo_.damagedFiles())
      if (d.name.starts_with(std::string(MARKS_FOLDER) + "/")) (void)storage_.remove(d.name);
    return {};
  }

  // Phase one: marks packs without live blobs; with `full`, first moves the
  // live blobs out of packs that are mostly garbage.
  Result<void> mark() {
    auto files = packFiles();
    if (!files) return std::unexpected(files.error());
    std::unordered_map<std::string, std::uint64_t> live;
    std::unordered_map<std::string, std::vector<IndexEntry>> liveEntries;
    for (const auto& e : entries_) {
      if (!reachable_.contains(e.id)) continue;
      auto where = repo_.index().find(e.id);
      if (!where || where->pack != e.location.pack || where->offset != e.location.offset) continue;
      live[e.location.pack] += e.location.length;
      liveEntries[e.location.pack].push_back(e);
    }
    std::vector<std::string> unused;
    std::vector<std::string> rewrite;
    for (const auto& pack : packsInIndex_) {
      if (!files->contains(pack) || repo_.index().isMarked(pack)) continue;
      std::uint64_t used = live.contains(pack) ? live[pack] : 0;
      if (used == 0) {
        unused.push_back(pack);
      } else if (options_.full && static_cast<double>(used) < options_.rewriteBelow * static_cast<double>(files->at(pack))) {
        rewrite.push_back(pack);
      }
    }
    if (!rewrite.empty()) {
      BlobWriter writer(repo_);
      for (const auto& pack : rewrite) {
        for (const auto& e : liveEntries[pack]) {
          // Checked before it is copied, so damage is not carried along.
          if (auto plain = repo_.readBlob(e.id); !plain) return std::unexpected(plain.error());
          auto sealed = storage_.getRange(pack, e.location.offset, e.location.length);
          if (!sealed) return std::unexpected(sealed.error());
          if (auto r = writer.storeSealed(e.id, e.location.type, *sealed, e.location.rawLength); !r) return r;
          report_.blobsMoved += 1;
        }
      }
      faultPoint("maintenance-after-copy");
      if (auto r = writer.finish(); !r) return r;
      report_.packsRewritten = rewrite.size();
    }
    std::vector<std::string> marked = unused;
    marked.insert(marked.end(), rewrite.begin(), rewrite.end());
    if (marked.empty()) return {};
    if (auto r = repo_.writeMark(marked, options_.nowNs); !r) return r;
    faultPoint("maintenance-after-mark");
    report_.packsMarked = unused.size();
    return {};
  }

  Repository& repo_;
  Storage& storage_;
  const MaintenanceOptions& options_;
  std::int64_t cutoff_;
  MaintenanceReport report_;
  IdSet reachable_;
  std::vector<IndexEntry> entries_;
  std::unordered_set<std::string> packsInIndex_;
};

}  // namespace

Result<MaintenanceReport> runMaintenance(Repository& repo, const MaintenanceOptions& options) {
  Maintenance maintenance(repo, options);
  return maintenance.run();
}

}  // namespace zelvora::engine
