// The page, embedded in the program: every file of the built page keyed by its
// root-relative path ("/index.html", "/assets/index-….js"), stored
// Brotli-compressed; files with identical content share one stored blob. The
// table is generated at build time by zelvora-asset-pack.
//
// Thread safety: the table is immutable; every function may be called from
// any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelvora::shell {

struct AssetBlob {
  const unsigned char* data;
  std::size_t compressedSize;
  std::size_t size;  // decompressed
};

struct AssetEntry {
  const char* path;  // "/index.html"
  std::size_t blob;  // index into the blob table
};

struct Asset {
  std::string_view path;
  std::string_view contentType;
  const AssetBlob* blob;
};

// Looks a request path up ("/" means "/index.html"); the query and fragment
// must already be removed.
std::optional<Asset> findAsset(std::string_view path);

// The decompressed bytes. Gives nullopt only if the stored blob is corrupt.
std::optional<std::string> assetBytes(const Asset& asset);

// "text/html; charset=utf-8", "text/javascript; charset=utf-8", ... by extension.
std::string_view contentTypeFor(std::string_view path);

std::span<const AssetEntry> assetEntries();
std::size_t assetBlobCount();

}  // namespace zelvora::shell
