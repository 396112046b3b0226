#include "engine/repo/compression.h"

#include <zstd.h>

#include <cstring>
#include <memory>

namespace zelvora::engine {
namespace {

constexpr std::size_t PROBE_PIECES = 8;
constexpr std::size_t PROBE_PIECE = 4 * 1024;
constexpr std::size_t PROBE_SIZE = PROBE_PIECES * PROBE_PIECE;
constexpr std::size_t MIN_COMPRESS = 64;

struct CctxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DctxFree {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

ZSTD_CCtx* cctx() {
  thread_local std::unique_ptr<ZSTD_CCtx, CctxFree> ctx(ZSTD_createCCtx());
  return ctx.get();
}
ZSTD_DCtx* dctx() {
  thread_local std::unique_ptr<ZSTD_DCtx, DctxFree> ctx(ZSTD_createDCtx());
  return ctx.get();
}

// True when samples spread over the whole blob shrink by at least 5 % at
// level 1 together. One sample from the middle misjudged blobs that mix
// incompressible and compressible stretches (a database dump's pages): spread
// samples see both, in the proportion the blob holds them.
bool looksCompressible(ByteView data) {
  if (data.size() < 4 * PROBE_SIZE) return true;
  Bytes sample(PROBE_SIZE);
  const std::size_t stride = (data.size() - PROBE_PIECE) / (PROBE_PIECES - 1);
  for (std::size_t i = 0; i < PROBE_PIECES; ++i)
    std::memcpy(sample.data() + i * PROBE_PIECE, data.data() + i * stride, PROBE_PIECE);
  thread_local Bytes out(ZSTD_compressBound(PROBE_SIZE));
  std::size_t n = ZSTD_compressCCtx(cctx(), out.data(), out.size(), sample.data(), sample.size(), 1);
  return !ZSTD_isError(n) && n < PROBE_SIZE * 95 / 100;
}

}  // namespace

bool compressIfWorthIt(ByteView data, int level, Bytes& out) {
  if (data.size() < MIN_COMPRESS || !looksCompressible(data)) return false;
  out.resize(ZSTD_compressBound(data.size()));
  std::size_t n = ZSTD_compressCCtx(cctx(), out.data(), out.size(), data.data(), data.size(), level);
  if (ZSTD_isError(n) || n >= data.size() * 98 / 100) return false;
  out.resize(n);
  return true;
}

std::optional<Bytes> compressIfWorthIt(ByteView data, int level) {
  Bytes out;
  if (!compressIfWorthIt(data, level, out)) return std::nullopt;
  return out;
}

Result<Bytes> decodePayload(std::uint8_t flag, Bytes payload, std::size_t expectedSize) {
  if (flag == PAYLOAD_RAW) {
    if (payload.size() != expectedSize) return fail(CORRUPT, "blob has a wrong length");
    return payload;
  }
  if (flag != PAYLOAD_ZSTD) return fail(CORRUPT, "blob has an unknown compression flag");
  Bytes out(expectedSize);
  std::size_t n = ZSTD_decompressDCtx(dctx(), out.data(), out.size(), payload.data(), payload.size());
  if (ZSTD_isError(n) || n != expectedSize) return fail(CORRUPT, "blob does not decompress to its recorded length");
  return out;
}

}  // namespace zelvora::engine
