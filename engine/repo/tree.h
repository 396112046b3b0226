// Tree: one directory of a snapshot, stored as a blob of type Tree. Entries
// are sorted by name; a directory entry names its own tree blob, a file its
// data blobs in order, a symlink its target. The size, mtime, ctime and inode
// of a file let the next backup reuse its blobs without reading it.
//
// Names come back from the repository validated (no "/", not "." or "..", not
// empty), so a restore never writes outside its target folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/content_id.h"
#include "engine/common/error.h"

namespace zelvora::engine {

enum class EntryType : std::uint8_t { File = 'f', Directory = 'd', Symlink = 'l' };

struct TreeEntry {
  std::string name;
  EntryType type = EntryType::File;
  std::uint32_t mode = 0;  // permission bits (07777)
  std::int64_t mtimeNs = 0;
  std::uint64_t size = 0;  // file length; for a directory the total below it
  std::uint64_t inode = 0;
  std::int64_t ctimeNs = 0;
  std::vector<ContentId> content;  // files
  ContentId subtree{};             // directories
  std::string target;              // symlinks
};

struct Tree {
  std::vector<TreeEntry> entries;
};

Bytes encodeTree(const Tree& tree);
Result<Tree> decodeTree(ByteView data);
bool isSafeName(std::string_view name);

}  // namespace zelvora::engine
