// Where a restored entry goes when its place in the target is taken by
// something else: the conflict choice of a restore, the name a kept-both
// copy gets, and a rename that never replaces what appeared meanwhile.
//
// Thread safety: pure functions and single system calls; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvora::engine {

enum class OnConflict {
  Overwrite,  // the restored copy replaces what is there (the default, as kopia's restore does)
  Rename,     // keep both: the restored copy takes a new name
  Skip,       // what is there stays; the entry is not restored
};

std::optional<OnConflict> parseOnConflict(std::string_view text);  // "overwrite" | "rename" | "skip"
const char* onConflictName(OnConflict choice);

// The n-th name (n ≥ 1) for a restored copy kept beside an entry of the same
// name: "rapor.pdf" → "rapor (geri yüklendi).pdf", then
// "rapor (geri yüklendi 2).pdf", …; a folder or a name without an extension
// ("Ocak", ".bashrc") gets the words at its end. The result stays within
// 255 bytes, cutting the stem at a character boundary.
std::string keptBothName(const std::string& name, int n, bool isFolder);

// rename() that fails with EEXIST instead of replacing an existing entry,
// atomically where the file system supports it (link and unlink elsewhere).
// Returns 0 or an errno value.
int renameNoReplace(const std::string& from, const std::string& to);

}  // namespace zelvora::engine
