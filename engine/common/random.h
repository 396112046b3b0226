// Random bytes from the operating system's generator (libsodium). Safe from
// any thread.
#pragma once

#include <cstddef>
#include <string>

#include "engine/common/bytes.h"

namespace zelvora::engine {

Bytes randomBytes(std::size_t n);
void fillRandom(std::span<std::uint8_t> out);
// n random bytes as 2n hex digits (file names, snapshot ids).
std::string randomHex(std::size_t n);

}  // namespace zelvora::engine
