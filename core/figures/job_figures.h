// The figures of the jobs list and the job detail, computed from the records
// the service returned (job records and run records of records/backup_jobs.h)
// into what the page draws. Dates stay ISO 8601 texts: the page shows them in
// the window's language and zone; every other figure is finished here.
//
// Thread safety: pure functions; call from any thread.
#pragma once

#include <chrono>

#include <nlohmann/json.hpp>

namespace date {
class time_zone;
}

namespace zelvora::figures {

// How many runs the detail's history shows before "show all".
inline constexpr int HISTORY_ENTRIES = 20;

// One row of the jobs list: {id, name, sourceCount (null when the sources are
// not a list), type, typeLabel, typeBadge {icon, tone}, schedule, lastRunAt,
// lastRunStatus (a run badge or null), status (a job badge), size}.
nlohmann::json jobRow(const nlohmann::json& job);

// The list's four summary cards over the rows shown:
// {active, success {text, percent|null}, nextRun {at, jobName}|null, totalSize}.
nlohmann::json jobsSummary(const nlohmann::json& jobs);

// One entry of the run history: {id, startedAt, duration|null, status (a run
// badge), uploaded|null, errorCode|null, errorMessage|null, triggeredBy}.
nlohmann::json runEntry(const nlohmann::json& run);

// The detail's figures over `runs` (the newest page the view fetched):
// {totalRuns, successRate {text, successes, total}|null, avgDuration,
//  totalSize}. The success rate counts the runs started within the 30 × 24
// hours before `now`.
nlohmann::json detailFigures(const nlohmann::json& job, const nlohmann::json& runs,
                             std::chrono::system_clock::time_point now);

// The whole detail: {job {id, name, type, typeLabel, typeBadge, status,
// paused, sourceCount, schedule, tags}, figures, heatmap (over `yearRuns`),
// history {entries (at most 20), rest (the other fetched runs,
// for "show all"), shown, fetched, total, more}, notice
// (declaration season: local day 1..25 in `zone`), settings {type, schedule,
// retentionLatest|null, tags, nextRunAt, lastRunAt}, storage {snapshots,
// totalSize, fillPercent}, drill (drill_figure.h's jobDrill) | null}.
// `runs` is the newest page of runs ({data, total} or null when it could not
// be read); `yearRuns` the runs of the last year for the grid.
nlohmann::json jobDetail(const nlohmann::json& job, const nlohmann::json& runs, const nlohmann::json& yearRuns,
                         std::chrono::system_clock::time_point now, const date::time_zone& zone);

// Whether the declaration-season notice shows: the local day of the month in
// `zone` is 1 to 25.
bool declarationSeason(std::chrono::system_clock::time_point now, const date::time_zone& zone);

}  // namespace zelvora::figures
