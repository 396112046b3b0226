/*
 * Converts between TimePoint and the service's ISO 8601 texts: it formats UTC with millisecond
 * precision and parses client forms through records::parseIsoDateTime.
 */
#include "service/common/time_text.h"

#include <date/date.h>

#include "records/date_time.h"

namespace zelvora::service {

std::string isoTime(TimePoint t) {
  // Flooring to milliseconds makes %T print exactly three fractional digits, which keeps every
  // text the same width.
  return date::format("%FT%TZ", std::chrono::floor<std::chrono::milliseconds>(t));
}

std::optional<TimePoint> parseIsoTime(std::string_view text) {
  if (text.size() < 20 || text.size() > 40) return std::nullopt;
  // Seconds and a zone are required here: "…T10:00:00Z" or "…T10:00:00+03:00".
  if (text[16] != ':') return std::nullopt;
  const bool utc = text.back() == 'Z';
  const bool offset = text.size() >= 25 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-') &&
                      text[text.size() - 3] == ':';
  if (!utc && !offset) return std::nullopt;
  const auto parsed = records::parseIsoDateTime(text, false);
  if (!parsed || !parsed->hasTime) return std::nullopt;
  using namespace std::chrono;
  const year_month_day day{year{parsed->year}, month{parsed->month}, std::chrono::day{parsed->day}};
  // The offset is subtracted to reach UTC: "10:00:00+03:00" has offsetMinutes 180 and becomes
  // 07:00:00Z.
  return TimePoint(sys_days{day} + hours{parsed->hour} + minutes{parsed->minute} + seconds{parsed->second} +
                   milliseconds{parsed->millisecond} - minutes{parsed->offsetMinutes});
}

}  // namespace zelvora::service
