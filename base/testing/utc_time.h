// utcTime("2024-06-01T19:00:00Z"), utcTime("2024-06-01T18:59:59.999Z"): a UTC
// instant written as tests write it.
// Throws std::invalid_argument for any other form, which GoogleTest reports
// as a failure of the test that wrote it.
//
// (A plain reader: the date library's stream parser trips GCC 12's
// -Wmaybe-uninitialized at -O2.)
#pragma once

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelvora::base::testing {

inline std::chrono::system_clock::time_point utcTime(std::string_view iso) {
  int y = 0;
  unsigned mo = 0;
  unsigned d = 0;
  int h = 0;
  int mi = 0;
  int s = 0;
  int consumed = 0;
  const std::string text(iso);
  if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) {
    throw std::invalid_argument("not a UTC time YYYY-MM-DDTHH:MM:SS[.fff]Z: " + text);
  }
  // An optional fraction of a second, up to nanoseconds.
  std::chrono::nanoseconds fraction{0};
  std::size_t at = static_cast<std::size_t>(consumed);
  if (at < text.size() && text[at] == '.') {
    long long scale = 1'000'000'000;
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 9) {
      scale /= 10;
      fraction += std::chrono::nanoseconds{(text[at] - '0') * scale};
      ++at;
    }
    if (at == first) throw std::invalid_argument("no digits after the decimal point: " + text);
  }
  if (at + 1 != text.size() || text[at] != 'Z') {
    throw std::invalid_argument("not a UTC time YYYY-MM-DDTHH:MM:SS[.fff]Z: " + text);
  }
  const std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{mo}, std::chrono::day{d}};
  if (!day.ok() || h > 23 || mi > 59 || s > 59) throw std::invalid_argument("no such UTC time: " + text);
  return std::chrono::sys_days{day} + std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s} +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(fraction);
}

}  // namespace zelvora::base::testing
