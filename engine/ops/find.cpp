/*
 * Walks a tree depth first, testing each name before descending into it, so a matching folder
 * comes before its matching contents. walk returns false to unwind every level once the limit is
 * passed.
 */
#include "engine/ops/find.h"

#include "engine/ops/snapshot_path.h"

namespace zelvora::engine {
namespace {

class Finder {
 public:
  Finder(const Repository& repo, const NamePattern& pattern, std::size_t limit)
      : repo_(repo), pattern_(pattern), limit_(limit) {}

  // False once the limit is passed (the walk stops there).
  Result<bool> walk(const ContentId& folder, const std::string& path) {
    auto tree = repo_.readTree(folder);
    if (!tree) return fail(CORRUPT, "cannot read folder \"" + path + "\": " + tree.error().message);
    for (auto& e : tree->entries) {
      std::string entryPath = childPath(path, e.name);
      if (pattern_.matches(e.name)) {
        // The check runs only on a further match: with limit 2, the third match sets truncated and
        // stops the walk.
        if (limit_ != 0 && result_.matches.size() == limit_) {
          result_.truncated = true;
          return false;
        }
        result_.matches.push_back({entryPath, e});
      }
      if (e.type == EntryType::Directory) {
        auto more = walk(e.subtree, entryPath);
        // Either an error or false from below ends the walk at this level too.
        if (!more || !*more) return more;
      }
    }
    return true;
  }

  FindResult take() { return std::move(result_); }

 private:
  const Repository& repo_;
  const NamePattern& pattern_;
  std::size_t limit_;
  FindResult result_;
};

}  // namespace

Result<FindResult> findEntries(const Repository& repo, const TreeEntry& folder, const std::string& path,
                               const NamePattern& pattern, std::size_t limit) {
  // Only a folder has a subtree to search.
  if (folder.type != EntryType::Directory) return fail(USAGE, "\"" + path + "\" is not a folder to search in");
  Finder finder(repo, pattern, limit);
  if (auto r = finder.walk(folder.subtree, path); !r) return std::unexpected(r.error());
  return finder.take();
}

}  // namespace zelvora::engine
