#include "service/common/time_text.h"

#include <date/date.h>

#include <sstream>

namespace zelvora::service {

std::string isoTime(TimePoint t) {
  return date::format("%FT%TZ", std::chrono::floor<std::chrono::milliseconds>(t));
}

std::optional<TimePoint> parseIsoTime(std::string_view text) {
  if (text.size() < 20 || text.size() > 40) return std::nullopt;
  for (const char* format : {"%FT%T%Ez", "%FT%TZ"}) {
    std::istringstream in{std::string(text)};
    date::sys_time<std::chrono::milliseconds> parsed;
    in >> date::parse(format, parsed);
    if (!in.fail() && in.peek() == std::char_traits<char>::eof()) return TimePoint(parsed);
  }
  return std::nullopt;
}

}  // namespace zelvora::service
