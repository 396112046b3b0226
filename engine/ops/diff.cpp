/*
 * Compares two entries in step, reading a pair of trees only when their ids differ. Items are
 * appended to result_ in walk order, and take() moves them out once the walk has finished.
 */
#include "engine/ops/diff.h"

#include "engine/ops/snapshot_path.h"

namespace zelvora::engine {
namespace {

class Diff {
 public:
  explicit Diff(const Repository& repo) : repo_(repo) {}

  Result<void> entries(const TreeEntry& a, const TreeEntry& b, const std::string& path) {
    // The removal is listed before the addition, each with everything below it.
    if (a.type != b.type) {
      if (auto r = every(Change::Removed, a, path); !r) return r;
      return every(Change::Added, b, path);
    }
    switch (a.type) {
      case EntryType::Directory:
        return a.subtree == b.subtree ? Result<void>{} : folders(a.subtree, b.subtree, path);
      case EntryType::File:
        if (a.content != b.content) result_.items.push_back({Change::Changed, path, a, b});
        return {};
      case EntryType::Symlink:
        if (a.target != b.target) result_.items.push_back({Change::Changed, path, a, b});
        return {};
    }
    return {};
  }

  DiffResult take() { return std::move(result_); }

 private:
  Result<Tree> read(const ContentId& id, const std::string& path) {
    // Counts every read attempt, including ones that fail.
    result_.treesRead += 1;
    auto tree = repo_.readTree(id);
    if (!tree) return fail(CORRUPT, "cannot read folder \"" + path + "\": " + tree.error().message);
    return tree;
  }

  // Both trees in step, by name (they are sorted bytewise).
  Result<void> folders(const ContentId& a, const ContentId& b, const std::string& path) {
    auto left = read(a, path);
    if (!left) return std::unexpected(left.error());
    auto right = read(b, path);
    if (!right) return std::unexpected(right.error());
    // A merge of two name-sorted lists: left [a, c] and right [b, c] give a removed, b added, and
    // c compared.
    auto l = left->entries.begin(), r = right->entries.begin();
    while (l != left->entries.end() || r != right->entries.end()) {
      Result<void> done;
      if (r == right->entries.end() || (l != left->entries.end() && l->name < r->name)) {
        done = every(Change::Removed, *l, childPath(path, l->name));
        ++l;
      } else if (l == left->entries.end() || r->name < l->name) {
        done = every(Change::Added, *r, childPath(path, r->name));
        ++r;
      } else {
        done = entries(*l, *r, childPath(path, l->name));
        ++l;
        ++r;
      }
      if (!done) return done;
    }
    return {};
  }

  // An entry that is only on one side, and everything below it.
  Result<void> every(Change change, const TreeEntry& e, const std::string& path) {
    // Only the side the entry exists on is filled. A folder's own item comes before its children's
    // items, depth first.
    DiffItem item{change, path, {}, {}};
    (change == Change::Added ? item.after : item.before) = e;
    result_.items.push_back(std::move(item));
    if (e.type != EntryType::Directory) return {};
    auto tree = read(e.subtree, path);
    if (!tree) return std::unexpected(tree.error());
    for (const auto& child : tree->entries) {
      if (auto r = every(change, child, childPath(path, child.name)); !r) return r;
    }
    return {};
  }

  const Repository& repo_;
  DiffResult result_;
};

}  // namespace

Result<DiffResult> diffEntries(const Repository& repo, const TreeEntry& from, const TreeEntry& to) {
  Diff diff(repo);
  // The starting path is empty, so item paths are relative to the compared entries.
  if (auto r = diff.entries(from, to, ""); !r) return std::unexpected(r.error());
  return diff.take();
}

}  // namespace zelvora::engine
