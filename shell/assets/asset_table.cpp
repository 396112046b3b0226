/*
 * Serves the embedded page from generated tables. Entries, sorted by path, point into a table of
 * Brotli-compressed blobs. findAsset binary-searches an exact path and attaches a content type
 * chosen by extension. assetBytes inflates the entry's blob into a buffer of its recorded size.
 * The tables are only read here.
 */
#include "shell/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace zelvora::shell {

// Defined by the generated table (sorted by path).
namespace generated {
extern const AssetBlob BLOBS[];
extern const std::size_t BLOB_COUNT;
extern const AssetEntry ENTRIES[];
extern const std::size_t ENTRY_COUNT;
}  // namespace generated

std::span<const AssetEntry> assetEntries() { return {generated::ENTRIES, generated::ENTRY_COUNT}; }
std::size_t assetBlobCount() { return generated::BLOB_COUNT; }

std::string_view contentTypeFor(std::string_view path) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type TYPES[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // Matching is by suffix, so "/assets/index.js.map" gets application/json. Any extension not
  // listed falls through to octet-stream.
  for (const auto& t : TYPES) {
    if (path.ends_with(t.ext)) return t.type;
  }
  return "application/octet-stream";
}

std::optional<Asset> findAsset(std::string_view path) {
  // Empty and "/" both mean the start page. Any other path must match an entry exactly, leading
  // slash included.
  if (path.empty() || path == "/") path = "/index.html";
  const auto entries = assetEntries();
  // lower_bound only works if ENTRIES is sorted in the same byte order as this comparison. The
  // equality check below then rejects the nearest larger path.
  const auto it = std::lower_bound(entries.begin(), entries.end(), path,
                                   [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries.end() || it->path != path) return std::nullopt;
  return Asset{it->path, contentTypeFor(path), &generated::BLOBS[it->blob]};
}

std::optional<std::string> assetBytes(const Asset& asset) {
  // The buffer is sized to the recorded decompressed size. Brotli writes at most that many bytes
  // and sets size to the count written, so a stream that fails or comes out short is rejected
  // below.
  std::string out(asset.blob->size, '\0');
  std::size_t size = out.size();
  const auto rc = BrotliDecoderDecompress(asset.blob->compressedSize, asset.blob->data, &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != asset.blob->size) return std::nullopt;
  return out;
}

}  // namespace zelvora::shell
