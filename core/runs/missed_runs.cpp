#include "core/runs/missed_runs.h"

#include <date/date.h>

#include <sstream>
#include <string>

namespace zelvora::runs {

std::optional<std::chrono::system_clock::time_point> parseServiceTime(std::string_view text) {
  if (text.empty() || text.back() != 'Z') return std::nullopt;
  std::istringstream in{std::string(text)};
  date::sys_time<std::chrono::milliseconds> point;
  in >> date::parse("%FT%TZ", point);
  if (in.fail()) return std::nullopt;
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
