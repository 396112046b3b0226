// One page of an S3 ListObjectsV2 answer, read from its XML: the objects
// (key and size), the common prefixes (subfolders, when the request grouped
// at a delimiter), and where the next page starts. The text comes from the
// storage provider, so nothing in it is trusted: a missing or unreadable
// size reads as 0, and the keys are checked by the caller (S3Storage admits
// only keys below what it asked for that are safe names, object_name.h).
//
// Thread safety: pure function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora::engine {

struct S3ListPage {
  struct Object {
    std::string key;
    std::uint64_t size = 0;
  };
  std::vector<Object> objects;
  std::vector<std::string> prefixes;
  bool truncated = false;
  std::string continuationToken;  // when truncated
};

S3ListPage parseListPage(std::string_view xml);

}  // namespace zelvora::engine
