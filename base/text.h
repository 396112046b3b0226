// Small text helpers shared by the parts that read other programs' output.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelvora::base {

inline constexpr std::string_view WHITESPACE = " \t\r\n\f\v";

// `s` without leading and trailing ASCII white space.
constexpr std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(WHITESPACE);
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = s.find_last_not_of(WHITESPACE);
  return s.substr(first, last - first + 1);
}

}  // namespace zelvora::base

namespace zelvora::base {

// The first `count` characters (Unicode code points) of UTF-8 `text`: a cut
// by characters, never inside one, so Turkish letters stay whole.
constexpr std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U) continue;  // inside a character
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

// How many characters (Unicode code points) UTF-8 `text` holds.
constexpr std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0U) == 0x80U ? 0 : 1;
  return count;
}

}  // namespace zelvora::base
