/*
 * Builds record identifiers from a 128-bit value. Its first 48 bits are the millisecond time in
 * big-endian order and the other 80 come from libsodium randomness. The value is written after the
 * prefix and "_" as 26 Crockford base32 characters, most significant first.
 */
#include "service/common/ids.h"

#include <array>
#include <cstdint>

#include "service/common/codec.h"

namespace zelvora::service {

std::string newId(std::string_view prefix, TimePoint now) {
  static constexpr std::string_view CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Times before the epoch clamp to 0, and the mask keeps the low 48 bits, so the stamp always
  // fits the 6 bytes written below.
  const auto stamp = static_cast<std::uint64_t>(ms < 0 ? 0 : ms) & ((std::uint64_t{1} << 48) - 1);
  const std::string random = randomBytes(10);

  std::array<std::uint8_t, 16> bits{};
  for (int i = 0; i < 6; ++i) bits[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stamp >> (40 - 8 * i));
  for (std::size_t i = 0; i < 10; ++i) bits[6 + i] = static_cast<std::uint8_t>(random[i]);

  std::string out(prefix);
  out.push_back('_');
  // 26 groups of 5 bits over 130 bits: two zero bits, then the 128.
  for (int group = 0; group < 26; ++group) {
    unsigned value = 0;
    for (int pos = 5 * group; pos < 5 * group + 5; ++pos) {
      // Positions 0 and 1 fall on the two zero bits before the 128, so the first character carries
      // only 3 bits and is always between '0' and '7'.
      const int bit = pos - 2;
      value <<= 1;
      if (bit >= 0) value |= (bits[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1U;
    }
    out.push_back(CROCKFORD[value]);
  }
  return out;
}

}  // namespace zelvora::service
