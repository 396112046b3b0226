/*
 * Builds the job detail's yearly activity grid. Runs are first tallied per UTC date, keyed by the
 * first ten characters of started_at. Then HEATMAP_DAYS days are walked back from now in the
 * office's zone, each mapped to a UTC date whose tally sets the cell's level, count and tooltip
 * and feeds the day totals under the grid.
 */
#include "core/figures/heatmap.h"

#include <fmt/format.h>
#include <map>
#include <string>

#include <date/date.h>
#include <date/tz.h>

namespace zelvora::figures {

using nlohmann::json;

namespace {

struct DayCounts {
  int success = 0;
  int warning = 0;
  int failed = 0;
};

// The UTC calendar date as YYYY-MM-DD, the same shape as the first ten characters of started_at,
// so it works as the key into byDate.
std::string utcDate(std::chrono::system_clock::time_point at) {
  const date::year_month_day ymd{std::chrono::floor<date::days>(at)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

}  // namespace

json buildHeatmap(const json& runs, std::chrono::system_clock::time_point now, const date::time_zone& zone) {
  std::map<std::string, DayCounts, std::less<>> byDate;
  if (runs.is_array()) {
    for (const auto& run : runs) {
      if (!run.is_object()) continue;
      const auto started = run.find("started_at");
      const auto status = run.find("status");
      if (started == run.end() || !started->is_string() || status == run.end() || !status->is_string()) continue;
      const auto& text = started->get_ref<const std::string&>();
      // A text under ten characters cannot hold a date and is skipped; a run with any other status
      // still creates its date's entry, with zero counts.
      if (text.size() < 10) continue;
      auto& counts = byDate[text.substr(0, 10)];
      const auto& s = status->get_ref<const std::string&>();
      if (s == "success") ++counts.success;
      else if (s == "warning") ++counts.warning;
      else if (s == "failed") ++counts.failed;
    }
  }

  const auto localNow = zone.to_local(now);
  json cells = json::array();
  int successDays = 0, warnDays = 0, failDays = 0;
  for (int back = HEATMAP_DAYS - 1; back >= 0; --back) {
    // The same local time of day, `back` local days ago; a time that the
    // clock skipped or repeated resolves to its earliest instant.
    const auto local = localNow - date::days(back);
    // Today takes now itself instead of a round trip through local time.
    const auto instant = back == 0 ? now : zone.to_sys(local, date::choose::earliest);
    const auto day = utcDate(instant);
    const auto found = byDate.find(day);
    const DayCounts counts = found == byDate.end() ? DayCounts{} : found->second;
    std::string level;
    int count = 0;
    std::string_view label;
    // A failure outranks warnings and warnings outrank successes; successes cap the level at 4, so
    // 6 successes give level "4" with count 6.
    if (counts.failed > 0) {
      level = "fail", count = counts.failed, label = "hata", ++failDays;
    } else if (counts.warning > 0) {
      level = "warn", count = counts.warning, label = "uyarı", ++warnDays;
    } else if (counts.success > 0) {
      level = std::to_string(counts.success >= 4 ? 4 : counts.success), count = counts.success, label = "başarılı";
      ++successDays;
    } else {
      level = "0", label = "kayıt yok";
    }
    cells.push_back({{"date", day},
                     {"level", level},
                     {"count", count},
                     {"tooltip", fmt::format("{} — {} yedek ({})", day, count, label)}});
  }
  return {{"cells", std::move(cells)}, {"successDays", successDays}, {"warnDays", warnDays}, {"failDays", failDays}};
}

}  // namespace zelvora::figures
