// Query strings and path segments for the service's URLs.
//
// QueryString collects name/value pairs in the order they are added, skips
// absent values, and writes them as an application/x-www-form-urlencoded
// query ("?a=1&b=x+y"), or nothing at all when no pair remains.
// encodePathSegment makes an identifier safe to splice into a path.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvora::api {

class QueryString {
 public:
  QueryString& add(std::string_view name, const std::optional<std::string>& value);
  QueryString& add(std::string_view name, std::optional<std::int64_t> value);
  QueryString& add(std::string_view name, std::optional<bool> value);
  // Written as ISO 8601 in UTC with milliseconds: "2026-03-01T09:30:00.000Z".
  QueryString& add(std::string_view name, std::optional<std::chrono::system_clock::time_point> value);

  // "" when empty, else "?" followed by the encoded pairs joined with "&".
  [[nodiscard]] std::string toString() const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// application/x-www-form-urlencoded: letters, digits and *-._ stay, a space
// becomes "+", every other byte is %XX.
std::string formEncode(std::string_view text);

// One path segment: letters, digits and -_.!~*'() stay, every other byte is
// %XX (so "/", "?" and "#" cannot change the path); a segment made only of
// dots is encoded too, so it cannot climb out of its resource.
std::string encodePathSegment(std::string_view text);

// ISO 8601 in UTC with milliseconds and "Z".
std::string isoUtc(std::chrono::system_clock::time_point time);

}  // namespace zelvora::api
