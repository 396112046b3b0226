#include "engine/ops/name_match.h"

namespace zelvora::engine {
namespace {

// Bytes that do not decode stand for themselves, away from any character.
constexpr char32_t RAW_BYTE = 0x110000;

// One code point from `text` at `i` (advanced); RAW_BYTE + byte when the
// bytes there are not well-formed UTF-8.
char32_t decode(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    i += 1;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  }
  bool ok = length != 0 && i + length <= text.size();
  for (std::size_t k = 1; ok && k < length; ++k) {
    ok = (byte(i + k) & 0xC0) == 0x80;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  // Overlong forms and surrogates are not UTF-8 either.
  static constexpr char32_t MIN_FOR_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ok && (cp < MIN_FOR_LENGTH[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
  if (!ok) {
    i += 1;
    return RAW_BYTE + lead;
  }
  i += length;
  return cp;
}

// The base letter a search compares; 0 for a combining mark (dropped).
char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c < 0x80) return c;
  if (c >= 0x300 && c <= 0x36F) return 0;  // combining marks: "s" + U+0327 is "ş"
  switch (c) {
    case 0x130: case 0x131: case 0xCE: case 0xEE: return 'i';  // İ ı Î î
    case 0xC7: case 0xE7: return 'c';                            // Ç ç
    case 0x11E: case 0x11F: return 'g';                          // Ğ ğ
    case 0xD6: case 0xF6: return 'o';                            // Ö ö
    case 0x15E: case 0x15F: return 's';                          // Ş ş
    case 0xDC: case 0xFC: case 0xDB: case 0xFB: return 'u';      // Ü ü Û û
    case 0xC2: case 0xE2: return 'a';                            // Â â
    default: break;
  }
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // other Latin-1 capitals
  return c;
}

// "*" and "?" against the whole name. On a mismatch the last "*" takes one
// more character and matching resumes after it; with only these two
// wildcards that never misses a match and stays linear in practice.
bool globMatch(const std::u32string& pattern, const std::u32string& name) {
  std::size_t p = 0, n = 0, star = std::u32string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

std::u32string foldName(std::string_view name) {
  std::u32string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    if (char32_t c = fold(decode(name, i)); c != 0) out.push_back(c);
  }
  return out;
}

NamePattern::NamePattern(std::string_view pattern)
    : folded_(foldName(pattern)), wildcard_(pattern.find_first_of("*?") != std::string_view::npos) {}

bool NamePattern::matches(std::string_view name) const {
  const std::u32string folded = foldName(name);
  return wildcard_ ? globMatch(folded_, folded) : folded.find(folded_) != std::u32string::npos;
}

}  // namespace zelvora::engine
