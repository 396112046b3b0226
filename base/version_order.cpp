#include "base/version_order.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace zelvora::base {
namespace {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string_view> pre;
};

bool allDigits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifierChars(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<unsigned long long> number(std::string_view s) {
  if (!allDigits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  unsigned long long n = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return n;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s = s.substr(at + 1);
  }
}

std::optional<Version> parse(std::string_view text) {
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (!identifierChars(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  Version v;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = split(text.substr(dash + 1), '.');
    for (auto id : v.pre) {
      if (!identifierChars(id) || (allDigits(id) && !number(id))) return std::nullopt;
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int sign(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

int comparePre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // A release (no identifiers) is newer than any of its pre-releases.
  if (a.empty() || b.empty()) return sign(b.size(), a.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const auto na = number(a[i]), nb = number(b[i]);
    int c = 0;
    if (na && nb) c = sign(*na, *nb);
    else if (na) c = -1;
    else if (nb) c = 1;
    else c = sign(a[i], b[i]);
    if (c != 0) return c;
  }
  return sign(a.size(), b.size());
}

}  // namespace

bool isVersion(std::string_view text) { return parse(text).has_value(); }

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  const auto va = parse(a), vb = parse(b);
  if (!va || !vb) return std::nullopt;
  if (int c = sign(va->major, vb->major)) return c;
  if (int c = sign(va->minor, vb->minor)) return c;
  if (int c = sign(va->patch, vb->patch)) return c;
  return comparePre(va->pre, vb->pre);
}

}  // namespace zelvora::base
