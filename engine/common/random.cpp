#include "engine/common/random.h"

#include <sodium.h>

#include "base/secret_bytes.h"

namespace zelvora::engine {

void fillRandom(std::span<std::uint8_t> out) {
  base::ensureSodium();
  randombytes_buf(out.data(), out.size());
}

Bytes randomBytes(std::size_t n) {
  Bytes out(n);
  fillRandom(out);
  return out;
}

std::string randomHex(std::size_t n) { return toHex(randomBytes(n)); }

}  // namespace zelvora::engine
