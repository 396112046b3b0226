// The stored form of a blob's plaintext: one flag byte (0 raw, 1 zstd)
// followed by the payload. Compression is tried only where it helps: a
// quick probe on a sample skips data that does not shrink (media, archives,
// already compressed files), and a result that saves under 2 % is dropped.
//
// Thread safety: both functions may run on several threads (each thread keeps
// its own zstd contexts).
#pragma once

#include "engine/common/bytes.h"
#include "engine/common/error.h"

namespace zelvora::engine {

inline constexpr int DEFAULT_ZSTD_LEVEL = 3;

Bytes encodePayload(ByteView data, bool tryCompress, int level = DEFAULT_ZSTD_LEVEL);
// Fails with CORRUPT when the flag is unknown, zstd refuses the payload or
// the result is not `expectedSize` bytes long.
Result<Bytes> decodePayload(ByteView stored, std::size_t expectedSize);

}  // namespace zelvora::engine
