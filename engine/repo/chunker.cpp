#include "engine/repo/chunker.h"

#include <algorithm>
#include <cstring>

#include "engine/crypto/keyed_hash.h"

namespace zelvora::engine {
namespace {

// Mask of `bits` one bits at the top of the word: the top bits of the gear
// hash depend on the last 64 input bytes, the low bits only on the last few.
std::uint64_t topMask(std::size_t bits) { return bits == 0 ? 0 : ~std::uint64_t{0} << (64 - bits); }

}  // namespace

GearTable gearTableFor(const base::SecretBytes& chunkerKey) {
  KeyedHash hash(chunkerKey);
  GearTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::uint8_t input[2] = {'g', static_cast<std::uint8_t>(i)};
    ContentId out = hash.compute(ByteView(input, 2));
    std::memcpy(&table[i], out.data(), sizeof(std::uint64_t));
  }
  return table;
}

Chunker::Chunker(const GearTable& gear, ChunkerParams params)
    : gear_(gear),
      params_(params),
      strictMask_(topMask(params.averageBits + 2)),
      looseMask_(topMask(params.averageBits - 2)) {}

std::size_t Chunker::nextCut(ByteView data) const {
  std::size_t n = data.size();
  if (n <= params_.minSize) return n;
  std::size_t average = std::size_t{1} << params_.averageBits;
  std::size_t normal = std::min(n, average);
  std::size_t limit = std::min(n, params_.maxSize);
  const std::uint8_t* p = data.data();
  std::uint64_t h = 0;
  std::size_t i = params_.minSize;
  for (; i < normal; ++i) {
    h = (h << 1) + gear_[p[i]];
    if ((h & strictMask_) == 0) return i + 1;
  }
  for (; i < limit; ++i) {
    h = (h << 1) + gear_[p[i]];
    if ((h & looseMask_) == 0) return i + 1;
  }
  return limit;
}

}  // namespace zelvora::engine
