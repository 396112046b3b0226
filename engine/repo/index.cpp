#include "engine/repo/index.h"

#include <algorithm>
#include <map>

namespace zelvora::engine {
namespace {
constexpr std::uint32_t INDEX_MAGIC = 0x31584449;  // "IDX1"
}

std::optional<BlobLocation> Index::find(const ContentId& id) const {
  std::lock_guard guard(mutex_);
  auto it = slots_.find(id);
  if (it == slots_.end()) return std::nullopt;
  const Slot& s = it->second;
  return BlobLocation{packs_[s.pack], s.offset, s.length, s.rawLength, s.type};
}

bool Index::contains(const ContentId& id) const {
  std::lock_guard guard(mutex_);
  auto it = slots_.find(id);
  return it != slots_.end() && !packMarked_[it->second.pack];
}

bool Index::claim(const ContentId& id) {
  std::lock_guard guard(mutex_);
  if (auto it = slots_.find(id); it != slots_.end() && !packMarked_[it->second.pack]) return false;
  return claimed_.insert(id).second;
}

void Index::add(const IndexEntry& entry) {
  std::lock_guard guard(mutex_);
  auto [it, inserted] = packNumbers_.try_emplace(entry.location.pack, static_cast<std::uint32_t>(packs_.size()));
  if (inserted) {
    packs_.push_back(entry.location.pack);
    packMarked_.push_back(marked_.contains(entry.location.pack));
  }
  const BlobLocation& l = entry.location;
  Slot slot{it->second, l.offset, l.length, l.rawLength, l.type};
  auto [at, added] = slots_.try_emplace(entry.id, slot);
  if (!added && packMarked_[at->second.pack] && !packMarked_[slot.pack]) at->second = slot;
  claimed_.erase(entry.id);
}

void Index::markPacks(const std::unordered_set<std::string>& packs) {
  std::lock_guard guard(mutex_);
  marked_.insert(packs.begin(), packs.end());
  for (std::size_t i = 0; i < packs_.size(); ++i) packMarked_[i] = marked_.contains(packs_[i]);
}

bool Index::isMarked(const std::string& pack) const {
  std::lock_guard guard(mutex_);
  return marked_.contains(pack);
}

std::vector<IndexEntry> Index::entries() const {
  std::lock_guard guard(mutex_);
  std::vector<IndexEntry> out;
  out.reserve(slots_.size());
  for (const auto& [id, s] : slots_) out.push_back({id, {packs_[s.pack], s.offset, s.length, s.rawLength, s.type}});
  return out;
}

void Index::clear() {
  std::lock_guard guard(mutex_);
  packs_.clear();
  packNumbers_.clear();
  slots_.clear();
  claimed_.clear();
  marked_.clear();
  packMarked_.clear();
}

std::size_t Index::size() const {
  std::lock_guard guard(mutex_);
  return slots_.size();
}

Bytes encodeIndex(const std::vector<IndexEntry>& entries) {
  std::map<std::string, std::vector<const IndexEntry*>> byPack;
  for (const auto& e : entries) byPack[e.location.pack].push_back(&e);
  Bytes out;
  putU32(out, INDEX_MAGIC);
  putU32(out, static_cast<std::uint32_t>(byPack.size()));
  for (const auto& [pack, list] : byPack) {
    putU16(out, static_cast<std::uint16_t>(pack.size()));
    putBytes(out, asBytes(pack));
    putU32(out, static_cast<std::uint32_t>(list.size()));
    for (const IndexEntry* e : list) {
      putBytes(out, e->id);
      putU8(out, static_cast<std::uint8_t>(e->location.type));
      putU64(out, e->location.offset);
      putU32(out, e->location.length);
      putU32(out, e->location.rawLength);
    }
  }
  return out;
}

Result<std::vector<IndexEntry>> decodeIndex(ByteView data) {
  Reader r(data);
  std::uint32_t magic = 0, packCount = 0;
  if (!r.u32(magic) || magic != INDEX_MAGIC || !r.u32(packCount)) return fail(CORRUPT, "index has a bad header");
  std::vector<IndexEntry> entries;
  for (std::uint32_t p = 0; p < packCount; ++p) {
    std::uint16_t nameLength = 0;
    ByteView name;
    std::uint32_t count = 0;
    if (!r.u16(nameLength) || !r.bytes(nameLength, name) || !r.u32(count)) return fail(CORRUPT, "index is cut short");
    std::string pack(name.begin(), name.end());
    if (!pack.starts_with("packs/") || pack.find("..") != std::string::npos)
      return fail(CORRUPT, "index names a pack outside the packs folder");
    for (std::uint32_t i = 0; i < count; ++i) {
      IndexEntry e;
      ByteView id;
      std::uint8_t type = 0;
      if (!r.bytes(32, id) || !r.u8(type) || !r.u64(e.location.offset) || !r.u32(e.location.length) ||
          !r.u32(e.location.rawLength))
        return fail(CORRUPT, "index is cut short");
      if (type != 'D' && type != 'T') return fail(CORRUPT, "index has an unknown blob type");
      std::copy(id.begin(), id.end(), e.id.begin());
      e.location.type = static_cast<BlobType>(type);
      e.location.pack = pack;
      entries.push_back(std::move(e));
    }
  }
  if (!r.atEnd()) return fail(CORRUPT, "index has trailing bytes");
  return entries;
}

}  // namespace zelvora::engine
