/*
 * Turns a job plan and an instant into the limit for the offsite copy: isOfficeHours finds the
 * minute of the local day in the job's zone (or the default zone, or UTC when neither is found)
 * and tests it against the window or the working week, sendLimitAt picks the matching figure, caps
 * it and converts it to bytes a second, and sendLimitLine words the result for the run log.
 */
#include "core/runs/send_limit.h"

#include <date/tz.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/cron.h"
#include "core/scheduler/job_records.h"

namespace zelvora::runs {
namespace {

// Minutes after local midnight, 540 and 1080; 18:00 itself is after hours.
constexpr int OFFICE_OPENS = 9 * 60;
constexpr int OFFICE_CLOSES = 18 * 60;
// 50000 Mbps is cut to 10000, which is 1 250 000 000 bytes a second.
constexpr double MAX_MBPS = 10000;  // the record's upper bound

// Start included, end excluded; for 18:00–06:00, minute 1080 and minute 359 are inside, minute 360
// is not.
bool inWindow(const BackupWindow& window, int minute) {
  if (window.fromMinute <= window.toMinute) return minute >= window.fromMinute && minute < window.toMinute;
  return minute >= window.fromMinute || minute < window.toMinute;  // past midnight
}

// "2,5" the way the office reads a figure.
std::string figure(double mbps) {
  char text[32];
  // "%.3f" then trimmed: 2.5 gives "2.500", then "2.5", then "2,5"; 40 gives "40.000", then "40".
  std::snprintf(text, sizeof text, "%.3f", mbps);
  std::string out(text);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

}  // namespace

bool isOfficeHours(const JobPlan& job, std::chrono::system_clock::time_point at) {
  const auto* zone = base::findZone(job.timezone);
  // With neither zone found, the UTC time itself is used.
  if (zone == nullptr) zone = base::findZone(scheduler::DEFAULT_TIMEZONE);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
  const auto local = zone != nullptr ? zone->to_local(seconds).time_since_epoch()
                                     : seconds.time_since_epoch();
  const auto day = std::chrono::floor<std::chrono::days>(local);
  // A value from 0 to 1439.
  const int minute = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(local - day).count());
  // A window from a time to the same time is no window at all.
  if (job.window && job.window->fromMinute != job.window->toMinute) return !inWindow(*job.window, minute);
  // The weekday of the local day, not the UTC one.
  const std::chrono::weekday weekday{std::chrono::sys_days{day}};
  const bool workday = weekday != std::chrono::Saturday && weekday != std::chrono::Sunday;
  return workday && minute >= OFFICE_OPENS && minute < OFFICE_CLOSES;
}

SendLimit sendLimitAt(const JobPlan& job, std::chrono::system_clock::time_point at) {
  SendLimit limit;
  limit.officeHours = isOfficeHours(job, at);
  limit.mbps = std::min(limit.officeHours ? job.bandwidth.officeMbps : job.bandwidth.afterHoursMbps, MAX_MBPS);
  // Only a positive figure gives a byte rate; otherwise bytesPerSecond stays 0, meaning no limit.
  if (limit.mbps > 0) {
    // 1 Mbps is 125 000 bytes a second; 2.5 gives 312 500, and a result that rounds to 0 is raised
    // to 1.
    limit.bytesPerSecond = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(limit.mbps * 125000)));
  }
  return limit;
}

std::string sendLimitLine(const SendLimit& limit) {
  const std::string when = limit.officeHours ? "mesai saati" : "mesai dışı";
  // The choice of sentence follows bytesPerSecond, not mbps.
  if (limit.bytesPerSecond == 0) return "Uzak kopya (ayarlıysa): " + when + ", hız sınırı yok.";
  return "Uzak kopya (ayarlıysa): " + when + ", en fazla " + figure(limit.mbps) + " Mbps (" +
         std::to_string(limit.bytesPerSecond) + " bayt/sn).";
}

}  // namespace zelvora::runs
