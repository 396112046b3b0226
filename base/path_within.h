// Whether a path is a folder or lies below it, compared element by element as
// paths, never as text: "/a/bc" is not below "/a/b", and the separator is the
// platform's. Give both in the same form (both canonical, or both normalised);
// nothing here resolves links or "..".
#pragma once

#include <algorithm>
#include <filesystem>

namespace zelvora::base {

inline bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  // "/a/b/" ends in an empty element that "/a/b/c" does not have.
  const auto root = folder.has_filename() ? folder : folder.parent_path();
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace zelvora::base
