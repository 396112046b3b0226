#include "core/browse/name_order.h"

#include <algorithm>

namespace zelvora::browse {
namespace {

// Below every letter weight: a number sorts before letters, as in a file manager.
constexpr std::uint32_t NUMBER_MARK = 1;

// Decodes one UTF-8 code point at `at`, advancing it; an invalid byte is
// taken as itself (names from other systems may not be UTF-8).
std::uint32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto first = static_cast<unsigned char>(text[at]);
  const std::size_t extra = first >= 0xF0 && first < 0xF8   ? 3
                            : first >= 0xE0 && first < 0xF0 ? 2
                            : first >= 0xC2 && first < 0xE0 ? 1
                                                            : 0;
  if (extra == 0 || at + extra >= text.size()) {
    ++at;
    return first;
  }
  std::uint32_t cp = first & (0x3FU >> extra);
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0U) != 0x80U) {
      ++at;
      return first;
    }
    cp = (cp << 6U) | (next & 0x3FU);
  }
  at += extra + 1;
  return cp;
}

// The weight of one code point: lower case in Turkish, each letter of the
// Turkish alphabet in its place (a marked letter right after its base).
std::uint32_t weightOf(std::uint32_t cp) {
  // Capitals in Turkish: I → ı, İ → i; others to lower case.
  if (cp == 'I') cp = 0x131;
  else if (cp == 0x130) cp = 'i';
  else if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
  else if (cp == 0xC7) cp = 0xE7;    // Ç
  else if (cp == 0x11E) cp = 0x11F;  // Ğ
  else if (cp == 0xD6) cp = 0xF6;    // Ö
  else if (cp == 0x15E) cp = 0x15F;  // Ş
  else if (cp == 0xDC) cp = 0xFC;    // Ü
  switch (cp) {
    case 0xE7: return 'c' * 4 + 2;   // ç
    case 0x11F: return 'g' * 4 + 2;  // ğ
    case 0x131: return 'i' * 4 - 2;  // ı, before i
    case 0xF6: return 'o' * 4 + 2;   // ö
    case 0x15F: return 's' * 4 + 2;  // ş
    case 0xFC: return 'u' * 4 + 2;   // ü
    default: break;
  }
  if (cp < 0x80) return cp * 4;
  return 0x80 * 4 + cp;  // other letters and signs after ASCII, by code point
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

NameKey::NameKey(std::string_view name) {
  weights_.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    if (isDigit(name[at])) {
      std::size_t end = at;
      while (end < name.size() && isDigit(name[end])) ++end;
      std::size_t first = at;
      while (first + 1 < end && name[first] == '0') ++first;  // "007" is 7
      weights_.push_back(NUMBER_MARK);
      weights_.push_back(static_cast<std::uint32_t>(end - first));
      for (std::size_t i = first; i < end; ++i) weights_.push_back(static_cast<std::uint32_t>(name[i]) * 4);
      at = end;
      continue;
    }
    weights_.push_back(weightOf(nextCodePoint(name, at)));
  }
}

int NameKey::compare(const NameKey& other) const {
  const auto order = std::lexicographical_compare_three_way(weights_.begin(), weights_.end(), other.weights_.begin(),
                                                            other.weights_.end());
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int compareNames(std::string_view a, std::string_view b) {
  if (const int order = NameKey(a).compare(NameKey(b)); order != 0) return order;
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace zelvora::browse
