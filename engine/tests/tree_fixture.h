// Generated source trees for round-trip tests, and a fingerprint of a tree
// (type, mode, mtime, SHA-256 of content or link target per path) to compare
// a restore with its source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace zelvora::engine::testing {

// Writes a deterministic tree under `root`: empty and one-byte files, text
// that compresses, random files spanning several chunks, duplicates, Turkish
// names with spaces, a deep chain of folders, symlinks (one dangling), files
// and folders with unusual modes and set modification times.
void generateTree(const std::filesystem::path& root, std::uint32_t seed);

// Writes `size` pseudo-random bytes.
void writeRandomFile(const std::filesystem::path& path, std::size_t size, std::uint32_t seed);

// Relative path → "f 0644 <mtime ns> <sha256>", "d 0755 <mtime ns>" or
// "l <mtime ns> <target>".
std::map<std::string, std::string> fingerprint(const std::filesystem::path& root);

std::string sha256File(const std::filesystem::path& path);

}  // namespace zelvora::engine::testing
