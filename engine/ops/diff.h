// diffEntries: what changed between two versions of a folder (two snapshots
// of one source, or a folder in each). Folders whose tree ids are equal are
// equal and are not read, so comparing two nearly equal snapshots reads only
// the trees on the way to what changed.
//
// A file is changed when its content differs (its chunk ids), a link when
// its target differs; a new time or mode alone is not a change. An entry
// whose type changed is removed and added. An added or removed folder is
// listed together with everything below it.
//
// Thread safety: reads the repository only; may run beside other readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/repo/repository.h"

namespace zelvora::engine {

enum class Change { Added, Removed, Changed };

struct DiffItem {
  Change change = Change::Changed;
  std::string path;  // below the compared folders ("Ocak/fatura.pdf")
  TreeEntry before;  // removed and changed
  TreeEntry after;   // added and changed
};

struct DiffResult {
  std::vector<DiffItem> items;  // depth first, names bytewise
  std::uint64_t treesRead = 0;
};

// CORRUPT when a tree that had to be read cannot be.
Result<DiffResult> diffEntries(const Repository& repo, const TreeEntry& from, const TreeEntry& to);

}  // namespace zelvora::engine
