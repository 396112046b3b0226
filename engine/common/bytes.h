// Byte buffers, hex text and the little-endian integer codec used by the
// engine's binary records. Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora::engine {

// Leaves new elements uninitialised: buffers are always filled right after
// they are sized (a read, a decryption), and zeroing gigabytes first costs.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using Bytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;
using ByteView = std::span<const std::uint8_t>;

// A copy made with memcpy: building a Bytes from a range goes through the
// allocator's construct() byte by byte, ten times slower on chunk-sized data.
Bytes copyBytes(ByteView bytes);

inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string toHex(ByteView bytes);
std::optional<Bytes> fromHex(std::string_view hex);

// Appends integers little-endian; Reader consumes them and reports overruns.
void putU8(Bytes& out, std::uint8_t v);
void putU16(Bytes& out, std::uint16_t v);
void putU32(Bytes& out, std::uint32_t v);
void putU64(Bytes& out, std::uint64_t v);
void putBytes(Bytes& out, ByteView bytes);

class Reader {
 public:
  explicit Reader(ByteView data) : data_(data) {}
  bool u8(std::uint8_t& v);
  bool u16(std::uint16_t& v);
  bool u32(std::uint32_t& v);
  bool u64(std::uint64_t& v);
  bool bytes(std::size_t n, ByteView& out);
  [[nodiscard]] bool atEnd() const { return pos_ == data_.size(); }

 private:
  ByteView data_;
  std::size_t pos_ = 0;
};

}  // namespace zelvora::engine
