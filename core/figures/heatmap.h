// The job detail's one-year activity grid (`buildHeatmap`): 365 cells, one
// per UTC date, today last, each with its level, count and tooltip, and the
// counts under the grid.
//
// Days: the cells are the UTC dates of `now` and of the same local time of
// day on each of the 364 preceding local days in `zone`; a run belongs to
// the UTC date of its started_at (its first ten characters), so a run at
// 23:30 UTC stays on that UTC date wherever the office is.
//
// Levels: a date with a failed run is "fail" (count = failed runs); else with
// a warning "warn" (count = warnings); else with successes "1".."4" (4 for 4
// or more); else "0". Cancelled, queued and running runs do not count.
//
// Thread safety: pure function; call from any thread.
#pragma once

#include <chrono>

#include <nlohmann/json.hpp>

namespace date {
class time_zone;
}

namespace zelvora::figures {

inline constexpr int HEATMAP_DAYS = 365;

// {cells: [{date, level, count, tooltip}] (365, oldest first),
//  successDays, warnDays, failDays}. `runs` is an array of run records.
nlohmann::json buildHeatmap(const nlohmann::json& runs, std::chrono::system_clock::time_point now,
                            const date::time_zone& zone);

}  // namespace zelvora::figures
