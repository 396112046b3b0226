// Folders as tests compare them, and data that does not compress.
//
// folderContents(root): every file below `root` by relative path with its
// bytes, and every symbolic link as "-> <target>", so a restore can be
// compared with its source byte for byte.
// writeNoise(path, size, seed): `size` bytes of xorshift noise; the same seed
// gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/testing/read_file.h"

namespace zelvora::base::testing {

inline std::map<std::string, std::string> folderContents(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) out[rel] = readFile(it->path());
  }
  return out;
}

inline void writeNoise(const std::filesystem::path& path, std::size_t size, std::uint32_t seed = 0) {
  std::string data(size, '\0');
  std::uint32_t x = seed * 2654435761U + 88172645U;
  for (auto& c : data) {
    x ^= x << 13U;
    x ^= x >> 17U;
    x ^= x << 5U;
    c = static_cast<char>(x & 0xFFU);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

}  // namespace zelvora::base::testing
