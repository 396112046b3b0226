// The dashboard's figures: everything the home view shows, computed from the
// account's first 100 jobs and its latest 200 runs (the records of
// records/backup_jobs.h, in the service's order) at one moment "now".
//
// Days: a run belongs to the UTC date of its started_at (its first ten
// characters). The trend's thirty days and the grid's seven are the UTC dates
// of `now` and of the same local time of day on the preceding local days in
// `zone`; the greeting and the tax-return cards' month follow the local clock.
//
// The texts are the view's own fixed Turkish ones (shown in both languages);
// dates stay ISO 8601 texts where the page shows a clock time in the window's
// language. A list that could not be read is passed as an empty one: every
// panel then shows its empty text.
//
// Thread safety: pure functions; call from any thread.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

namespace date {
class time_zone;
}

namespace zelvora::figures {

// How many of each list the dashboard reads.
inline constexpr int DASHBOARD_JOBS = 100;
inline constexpr int DASHBOARD_RUNS = 200;

// The drawing area of the 30-day chart, in its own units.
inline constexpr double TREND_WIDTH = 600;
inline constexpr double TREND_HEIGHT = 180;
inline constexpr double TREND_LEFT = 40;
inline constexpr double TREND_RIGHT_MARGIN = 10;
inline constexpr double TREND_BASELINE = 160;
inline constexpr double TREND_TOP = 20;
inline constexpr int TREND_DAYS = 30;

// What the figures are computed from. A figure that comes from elsewhere
// joins here as a member of its own, with its own member in the result.
struct DashboardInputs {
  nlohmann::json jobs = nlohmann::json::array();  // job records
  nlohmann::json runs = nlohmann::json::array();  // run records, service order
  nlohmann::json user = nullptr;                  // the signed-in user's record, or null
  std::chrono::system_clock::time_point now{};
  const date::time_zone* zone = nullptr;  // null: UTC
  // The offsite copy's status (offsite_figure.h's input), or null.
  nlohmann::json offsite = nullptr;
};

// A moment relative to now, in whole minutes rounded half up: "geçti" below
// 0, then "n dk sonra", "n saat sonra", "n gün sonra".
std::string relativeTime(std::chrono::system_clock::time_point at, std::chrono::system_clock::time_point now);

// {header {greeting, title, line}, welcome (no jobs: the first-use hint),
//  alarm {count, line, items} | null,
//  kpis {active, success7d {value, percent|null}, nextRun {value, hint|null}, totalSize},
//  trend {caption, buckets [{day, count, meanSeconds, tooltip}], chart {width,
//         height, left, baseline, top, slot, countScale, durationScale,
//         bars [{x, y, width, height, tooltip}], line [{x, y}]}, legend},
//  upcoming {rows [{id, name, badge, size, at}], empty},
//  grid {title, subtitle, days, rows [{id, name, cells [{day, level, tooltip}]}],
//        legend {success, warning, failed}, empty},
//  storage {title, total, segments [{type, share, width, label|null, colour,
//           tooltip}], list [{type, label, size, colour}], empty},
//  activity {items [{id, at, tone, name, detail}], empty},
//  tax {title, caption, cards [{label, date, state, hint}]},
//  offsite (offsite_figure.h) | null,
//  drill (drill_figure.h's latestDrill over the jobs) | null}.
nlohmann::json dashboardFigures(const DashboardInputs& inputs);

// The storage bar's colour of a job type (hex); other types neutral 400.
std::string storageColour(std::string_view type);

}  // namespace zelvora::figures
