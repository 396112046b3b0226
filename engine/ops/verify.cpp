#include "engine/ops/verify.h"

#include <atomic>
#include <mutex>
#include <set>
#include <unordered_set>

#include "engine/ops/parallel.h"
#include "engine/ops/progress.h"

namespace zelvora::engine {
namespace {

class Verify {
 public:
  Verify(const Repository& repo, std::FILE* out) : repo_(repo), progress_(out) {}

  VerifyReport run(const std::vector<SnapshotManifest>& snapshots, unsigned workers) {
    for (const auto& s : snapshots) walkTree(s.root, s.path);
    for (const auto& id : data_) {
      if (auto where = repo_.index().find(id)) total_ += where->rawLength;
    }
    ids_.assign(data_.begin(), data_.end());
    progress_.setTotal(total_);
    progress_.start();
    runParallel(std::max(1u, workers), [this] {
      for (;;) {
        std::size_t next = next_++;
        if (next >= ids_.size()) return;
        auto data = repo_.readBlob(ids_[next]);
        if (!data) {
          error(data.error().message);
          continue;
        }
        progress_.add(data->size());
      }
    });
    progress_.finish();
    report_.blobs = trees_.size() + ids_.size();
    report_.bytes = progress_.done();
    report_.errors.assign(errors_.begin(), errors_.end());
    return report_;
  }

 private:
  void error(const std::string& text) {
    std::lock_guard guard(mutex_);
    errors_.insert(text);
  }

  void walkTree(const ContentId& id, const std::string& path) {
    if (!trees_.insert(id).second) return;
    auto tree = repo_.readTree(id);
    if (!tree) return error(path + ": " + tree.error().message);
    for (const auto& e : tree->entries) {
      if (e.type == EntryType::Directory) walkTree(e.subtree, path + "/" + e.name);
      if (e.type == EntryType::File) data_.insert(e.content.begin(), e.content.end());
    }
  }

  const Repository& repo_;
  Progress progress_;
  std::unordered_set<ContentId, ContentIdHash> trees_;
  std::unordered_set<ContentId, ContentIdHash> data_;
  std::vector<ContentId> ids_;
  std::atomic<std::size_t> next_{0};
  std::uint64_t total_ = 0;
  std::mutex mutex_;
  std::set<std::string> errors_;
  VerifyReport report_;
};

}  // namespace

VerifyReport verifySnapshots(const Repository& repo, const std::vector<SnapshotManifest>& snapshots,
                             unsigned workers, std::FILE* progressOut) {
  Verify verify(repo, progressOut);
  return verify.run(snapshots, workers);
}

}  // namespace zelvora::engine
