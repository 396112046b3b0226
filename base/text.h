// Small text helpers shared by the parts that read other programs' output.
//
// Thread safety: pure functions.
#pragma once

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
