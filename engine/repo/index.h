// Index: where every blob lives (pack file, offset, stored length, plain
// length, type). Index files are written after the packs they describe, so
// an index never names a pack that is not fully on disk; packs that no index
// names (left by a killed writer) are simply unused.
//
// Packs that maintenance marked for deletion (see docs/engine-format.md)
// still serve reads, but their blobs count as absent to writers: a backup
// stores such a blob anew instead of referring to a pack that may go.
//
// Thread safety: all methods of Index may be called concurrently.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/common/content_id.h"
#include "engine/common/error.h"

namespace zelvora::engine {

enum class BlobType : std::uint8_t { Data = 'D', Tree = 'T' };

struct BlobLocation {
  std::string pack;            // storage name of the pack
  std::uint64_t offset = 0;    // of the sealed blob in the pack
  std::uint32_t length = 0;    // sealed length
  std::uint32_t rawLength = 0;  // plaintext length
  BlobType type = BlobType::Data;
};

struct IndexEntry {
  ContentId id;
  BlobLocation location;
};

class Index {
 public:
  [[nodiscard]] std::optional<BlobLocation> find(const ContentId& id) const;
  // True when the blob is indexed in a pack that is not marked for deletion.
  [[nodiscard]] bool contains(const ContentId& id) const;
  // Reserves `id` for this writer: false when it is indexed or already being
  // written, so each distinct blob is stored once even across threads.
  bool claim(const ContentId& id);
  // A blob already indexed keeps its place unless that place is in a marked
  // pack and the new one is not.
  void add(const IndexEntry& entry);
  // Call before the entries are added.
  void markPacks(const std::unordered_set<std::string>& packs);
  [[nodiscard]] bool isMarked(const std::string& pack) const;
  // Every indexed blob at its current place.
  [[nodiscard]] std::vector<IndexEntry> entries() const;
  [[nodiscard]] std::size_t size() const;
  void clear();

 private:
  struct Slot {
    std::uint32_t pack;
    std::uint64_t offset;
    std::uint32_t length;
    std::uint32_t rawLength;
    BlobType type;
  };
  mutable std::mutex mutex_;
  std::vector<std::string> packs_;
  std::unordered_map<std::string, std::uint32_t> packNumbers_;
  std::unordered_map<ContentId, Slot, ContentIdHash> slots_;
  std::unordered_set<ContentId, ContentIdHash> claimed_;
  std::unordered_set<std::string> marked_;
  std::vector<bool> packMarked_;  // by pack number
};

// Plain (unsealed) form of an index file; decodeIndex fails with CORRUPT.
Bytes encodeIndex(const std::vector<IndexEntry>& entries);
Result<std::vector<IndexEntry>> decodeIndex(ByteView data);

}  // namespace zelvora::engine
