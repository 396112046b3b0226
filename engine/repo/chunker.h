// Content-defined chunking (FastCDC with normalised chunk sizes). A cut is
// placed where a rolling gear hash of the last 64 bytes hits a mask, so an
// insertion early in a file moves only the chunks around it and later chunks
// still deduplicate. The gear table is derived from the repository's chunker
// key: chunk boundaries, and so chunk sizes, reveal nothing to an observer
// without the key.
//
// Thread safety: a Chunker is immutable; nextCut() may run on several threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/secret_bytes.h"
#include "engine/common/bytes.h"

namespace zelvora::engine {

struct ChunkerParams {
  std::size_t minSize = 256 * 1024;      // no cut before this many bytes
  std::size_t averageBits = 20;          // aims at 1 MiB chunks
  std::size_t maxSize = 4 * 1024 * 1024;  // forced cut
};

using GearTable = std::array<std::uint64_t, 256>;

GearTable gearTableFor(const base::SecretBytes& chunkerKey);

class Chunker {
 public:
  Chunker(const GearTable& gear, ChunkerParams params = {});

  // Length of the chunk that starts at data[0]. `data` must hold at least
  // maxSize() bytes unless it is the rest of the file.
  [[nodiscard]] std::size_t nextCut(ByteView data) const;
  [[nodiscard]] std::size_t maxSize() const { return params_.maxSize; }
  [[nodiscard]] std::size_t minSize() const { return params_.minSize; }

 private:
  GearTable gear_;
  ChunkerParams params_;
  std::uint64_t strictMask_;
  std::uint64_t looseMask_;
};

}  // namespace zelvora::engine
