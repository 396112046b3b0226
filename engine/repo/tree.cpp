#include "engine/repo/tree.h"

#include <algorithm>

namespace zelvora::engine {
namespace {
constexpr std::uint32_t TREE_MAGIC = 0x31455254;  // "TRE1"
}

bool isSafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Bytes encodeTree(const Tree& tree) {
  Bytes out;
  putU32(out, TREE_MAGIC);
  putU32(out, static_cast<std::uint32_t>(tree.entries.size()));
  for (const TreeEntry& e : tree.entries) {
    putU16(out, static_cast<std::uint16_t>(e.name.size()));
    putBytes(out, asBytes(e.name));
    putU8(out, static_cast<std::uint8_t>(e.type));
    putU32(out, e.mode);
    putU64(out, static_cast<std::uint64_t>(e.mtimeNs));
    putU64(out, e.size);
    putU64(out, e.inode);
    putU64(out, static_cast<std::uint64_t>(e.ctimeNs));
    switch (e.type) {
      case EntryType::File:
        putU32(out, static_cast<std::uint32_t>(e.content.size()));
        for (const auto& id : e.content) putBytes(out, id);
        break;
      case EntryType::Directory:
        putBytes(out, e.subtree);
        break;
      case EntryType::Symlink:
        putU32(out, static_cast<std::uint32_t>(e.target.size()));
        putBytes(out, asBytes(e.target));
        break;
    }
  }
  return out;
}

Result<Tree> decodeTree(ByteView data) {
  Reader r(data);
  std::uint32_t magic = 0, count = 0;
  if (!r.u32(magic) || magic != TREE_MAGIC || !r.u32(count)) return fail(CORRUPT, "tree has a bad header");
  Tree tree;
  auto cut = [] { return fail(CORRUPT, "tree is cut short"); };
  for (std::uint32_t i = 0; i < count; ++i) {
    TreeEntry e;
    std::uint16_t nameLength = 0;
    ByteView name;
    std::uint8_t type = 0;
    std::uint64_t mtime = 0, ctime = 0;
    if (!r.u16(nameLength) || !r.bytes(nameLength, name) || !r.u8(type) || !r.u32(e.mode) || !r.u64(mtime) ||
        !r.u64(e.size) || !r.u64(e.inode) || !r.u64(ctime))
      return cut();
    e.name.assign(name.begin(), name.end());
    if (!isSafeName(e.name)) return fail(CORRUPT, "tree holds an unsafe name");
    e.mtimeNs = static_cast<std::int64_t>(mtime);
    e.ctimeNs = static_cast<std::int64_t>(ctime);
    e.type = static_cast<EntryType>(type);
    if (e.type == EntryType::File) {
      std::uint32_t chunks = 0;
      if (!r.u32(chunks)) return cut();
      e.content.resize(chunks);
      for (auto& id : e.content) {
        ByteView raw;
        if (!r.bytes(32, raw)) return cut();
        std::copy(raw.begin(), raw.end(), id.begin());
      }
    } else if (e.type == EntryType::Directory) {
      ByteView raw;
      if (!r.bytes(32, raw)) return cut();
      std::copy(raw.begin(), raw.end(), e.subtree.begin());
    } else if (e.type == EntryType::Symlink) {
      std::uint32_t length = 0;
      ByteView raw;
      if (!r.u32(length) || !r.bytes(length, raw)) return cut();
      e.target.assign(raw.begin(), raw.end());
    } else {
      return fail(CORRUPT, "tree has an unknown entry type");
    }
    tree.entries.push_back(std::move(e));
  }
  if (!r.atEnd()) return fail(CORRUPT, "tree has trailing bytes");
  return tree;
}

}  // namespace zelvora::engine
