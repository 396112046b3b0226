// The stored form of a blob's plaintext: one flag byte (RAW or ZSTD)
// followed by the payload. Compression is tried only where it helps: a
// quick probe on samples spread over the blob skips data that does not shrink (media, archives,
// already compressed files), and a result that saves under 2 % is dropped.
//
// Thread safety: both functions may run on several threads (each thread keeps
// its own zstd contexts).
#pragma once

#include <optional>

#include "engine/common/bytes.h"
#include "engine/common/error.h"

namespace zelvora::engine {

// Level 2: within about 1 % of level 3's size on office data (text, CSV,
// database dumps) for about a sixth less of the backup's CPU time.
inline constexpr int DEFAULT_ZSTD_LEVEL = 2;
inline constexpr std::uint8_t PAYLOAD_RAW = 0;
inline constexpr std::uint8_t PAYLOAD_ZSTD = 1;

// The zstd frame of `data` when compressing pays, else nothing (store raw).
std::optional<Bytes> compressIfWorthIt(ByteView data, int level = DEFAULT_ZSTD_LEVEL);
// The same into `out` (true: `out` holds the frame), so a worker can reuse
// one buffer for every blob.
bool compressIfWorthIt(ByteView data, int level, Bytes& out);

// The plaintext from a flag and payload. Fails with CORRUPT when the flag is
// unknown, zstd refuses the payload or the result is not `expectedSize` long.
Result<Bytes> decodePayload(std::uint8_t flag, Bytes payload, std::size_t expectedSize);

}  // namespace zelvora::engine
