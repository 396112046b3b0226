// ContentId: the 32-byte keyed id of a blob (HMAC-SHA256 of its plaintext
// under the repository's id key). Equal content in one repository gets the
// same id, which is what deduplicates; without the key an id says nothing
// about the content.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "engine/common/bytes.h"

namespace zelvora::engine {

using ContentId = std::array<std::uint8_t, 32>;

struct ContentIdHash {
  std::size_t operator()(const ContentId& id) const noexcept {
    std::size_t h;
    std::memcpy(&h, id.data(), sizeof h);  // already uniformly distributed
    return h;
  }
};

inline std::string idHex(const ContentId& id) { return toHex(id); }

inline std::optional<ContentId> idFromHex(std::string_view hex) {
  auto bytes = fromHex(hex);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  ContentId id;
  std::memcpy(id.data(), bytes->data(), 32);
  return id;
}

}  // namespace zelvora::engine
