#include "engine/repo/compression.h"

#include <zstd.h>

#include <memory>

namespace zelvora::engine {
namespace {

constexpr std::uint8_t RAW = 0;
constexpr std::uint8_t ZSTD = 1;
constexpr std::size_t PROBE_SIZE = 16 * 1024;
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

Bytes raw(ByteView data) {
  Bytes out;
  out.reserve(data.size() + 1);
  out.push_back(RAW);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// True when a sample from the middle shrinks by at least 5 % at level 1.
bool looksCompressible(ByteView data) {
  if (data.size() < 4 * PROBE_SIZE) return true;
  ByteView sample = data.subspan(data.size() / 2 - PROBE_SIZE / 2, PROBE_SIZE);
  Bytes out(ZSTD_compressBound(PROBE_SIZE));
  std::size_t n = ZSTD_compressCCtx(cctx(), out.data(), out.size(), sample.data(), sample.size(), 1);
  return !ZSTD_isError(n) && n < PROBE_SIZE * 95 / 100;
}

}  // namespace

Bytes encodePayload(ByteView data, bool tryCompress, int level) {
  if (!tryCompress || data.size() < MIN_COMPRESS || !looksCompressible(data)) return raw(data);
  Bytes out(1 + ZSTD_compressBound(data.size()));
  std::size_t n = ZSTD_compressCCtx(cctx(), out.data() + 1, out.size() - 1, data.data(), data.size(), level);
  if (ZSTD_isError(n) || n >= data.size() * 98 / 100) return raw(data);
  out[0] = ZSTD;
  out.resize(1 + n);
  return out;
}

Result<Bytes> decodePayload(ByteView stored, std::size_t expectedSize) {
  if (stored.empty()) return fail(CORRUPT, "empty blob payload");
  ByteView body = stored.subspan(1);
  if (stored[0] == RAW) {
    if (body.size() != expectedSize) return fail(CORRUPT, "blob has a wrong length");
    return Bytes(body.begin(), body.end());
  }
  if (stored[0] != ZSTD) return fail(CORRUPT, "blob has an unknown compression flag");
  Bytes out(expectedSize);
  std::size_t n = ZSTD_decompressDCtx(dctx(), out.data(), out.size(), body.data(), body.size());
  if (ZSTD_isError(n) || n != expectedSize) return fail(CORRUPT, "blob does not decompress to its recorded length");
  return out;
}

}  // namespace zelvora::engine
