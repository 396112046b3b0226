// The order a person expects file names in, in Turkish: letters before their
// marked forms as the alphabet has them (c < ç < d, g < ğ < h, ı < i,
// o < ö < p, s < ş < t, u < ü < v), case ignored (I is the capital of ı, İ of
// i), and numbers inside names by value ("Ocak 2" before "Ocak 10").
//
// Thread safety: pure functions and plain values.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvora::browse {

// A name prepared for comparing: one weight per letter or mark, and each run
// of digits as one number.
class NameKey {
 public:
  explicit NameKey(std::string_view name);
  // < 0, 0 or > 0. Names equal in this order (case only) compare by bytes
  // afterwards, in compareNames, so no two names are ever equal.
  [[nodiscard]] int compare(const NameKey& other) const;

 private:
  // A letter weight, or a number: numbers are stored as NUMBER_MARK, then the
  // count of significant digits, then the digits' weights.
  std::vector<std::uint32_t> weights_;
};

// The order of two names: NameKey's, then bytes.
int compareNames(std::string_view a, std::string_view b);

}  // namespace zelvora::browse
