#include "core/runs/missed_runs.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace zelvora::runs {

std::optional<std::chrono::system_clock::time_point> parseServiceTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction]Z, read by hand (the date library's parser
  // trips GCC's -O2 uninitialised-use check).
  const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
    if (at + digits > text.size()) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + digits, value);
    if (ec != std::errc() || end != text.data() + at + digits) return std::nullopt;
    return value;
  };
  if (text.size() < 20 || text.back() != 'Z' || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2),
             sec = number(17, 2);
  if (!y || !mo || !d || !h || !mi || !sec || *h > 23 || *mi > 59 || *sec > 59) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*mo)},
                                        std::chrono::day{static_cast<unsigned>(*d)}};
  if (!day.ok()) return std::nullopt;
  std::chrono::nanoseconds fraction{0};
  std::size_t at = 19;
  if (text[at] == '.') {
    ++at;
    std::int64_t scale = 100'000'000;
    const std::size_t first = at;
    while (at < text.size() - 1 && text[at] >= '0' && text[at] <= '9') {
      fraction += std::chrono::nanoseconds{(text[at] - '0') * scale};
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  if (at != text.size() - 1) return std::nullopt;
  const auto point = std::chrono::sys_days{day} + std::chrono::hours{*h} + std::chrono::minutes{*mi} +
                     std::chrono::seconds{*sec} + fraction;
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(point);
}

std::optional<std::chrono::sys_seconds> firstMissedFiring(const scheduler::ApiBackupJob& job,
                                                          std::chrono::system_clock::time_point now) {
  auto since = parseServiceTime(job.lastRunAt);
  if (!since) since = parseServiceTime(job.createdAt);
  if (!since || *since >= now) return std::nullopt;
  const auto schedule = base::CronSchedule::parse(job.schedule.cron);
  if (!schedule) return std::nullopt;
  const auto* zone = base::findZone(job.schedule.timezone);
  if (zone == nullptr) zone = base::findZone(scheduler::DEFAULT_TIMEZONE);
  const auto next = zone != nullptr ? schedule->nextAfter(*since, *zone) : schedule->nextAfterUtc(*since);
  if (!next || *next > now) return std::nullopt;
  return next;
}

}  // namespace zelvora::runs
