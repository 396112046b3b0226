/*
 * Arithmetic checks of TCKN and VKN numbers over exact-length digit strings. readDigits enforces
 * the length and the digits before any sum, and isValidTaxId dispatches on length alone.
 */
#include "records/tax_id.h"

#include <array>

namespace zelvora::records {

namespace {

template <std::size_t N>
bool readDigits(std::string_view text, std::array<int, N>& digits) {
  if (text.size() != N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    digits[i] = c - '0';
  }
  return true;
}

bool allDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Without this an empty string would pass, since the loop finds no bad character.
  return !text.empty();
}

}  // namespace

bool isValidTckn(std::string_view text) {
  std::array<int, 11> d{};
  if (!readDigits(text, d) || d[0] == 0) return false;
  // Worked: for 19090909018, odd is 1 and even is 36, and 7·1 − 36 = −29 gives tenth 1. The ten
  // digits sum to 38, so d[10] must be 8.
  const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
  const int even = d[1] + d[3] + d[5] + d[7];
  // The difference may be negative: take the non-negative remainder.
  const int tenth = ((7 * odd - even) % 10 + 10) % 10;
  if (d[9] != tenth) return false;
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum += d[static_cast<std::size_t>(i)];
  return d[10] == sum % 10;
}

bool isValidVkn(std::string_view text) {
  std::array<int, 10> d{};
  if (!readDigits(text, d)) return false;
  int sum = 0;
  for (int i = 0; i < 9; ++i) {
    const int power = 9 - i;  // 9 for the first digit down to 1
    // Worked: for 1111111114 the first digit gives t = 0 and is skipped. The second gives u =
    // 9·256 % 9 = 0, raised to 9. The nine terms sum to 46, so the check digit is 4.
    const int t = (d[static_cast<std::size_t>(i)] + power) % 10;
    if (t == 0) continue;
    int u = (t * (1 << power)) % 9;
    if (u == 0) u = 9;
    sum += u;
  }
  return d[9] == (10 - sum % 10) % 10;
}

bool isValidTaxId(std::string_view text) {
  if (text.size() == 10) return isValidVkn(text);
  if (text.size() == 11) return isValidTckn(text);
  return false;
}

std::optional<TaxIdKind> detectTaxIdKind(std::string_view text) {
  if (!allDigits(text)) return std::nullopt;
  if (text.size() == 11) return TaxIdKind::Tckn;
  if (text.size() == 10) return TaxIdKind::Vkn;
  return std::nullopt;
}

std::string_view taxIdKindName(TaxIdKind kind) { return kind == TaxIdKind::Tckn ? "tckn" : "vkn"; }

}  // namespace zelvora::records
