// The last restore drill of a job as the views show it, read from the job's
// metadata ("restoreDrill", written after a drill by the run executor:
// {at, snapshot, checked, verified, passed, failures [{path, code}]}).
//
//   jobDrill     the job's own last drill, for its detail: {at, checked,
//                verified, passed, failures (at most DRILL_FAILURES_SHOWN),
//                failureCount} or null when the job has none or the record
//                cannot be read.
//   latestDrill  the dashboard's: the newest last drill that failed, else the
//                newest drill of all the jobs, with the job it belongs to:
//                {jobId, jobName, at, checked, verified, passed, tone
//                ("ok" | "warn")} or null. A failed drill outranks a newer
//                good one of another job, so it stays on the dashboard until
//                that job's next drill passes.
//
// `at` is UTC ISO 8601 with milliseconds; the page says how long ago. A drill
// passed only when the record says so and every checked file was verified.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

namespace zelvora::figures {

inline constexpr std::size_t DRILL_FAILURES_SHOWN = 5;

nlohmann::json jobDrill(const nlohmann::json& job);
nlohmann::json latestDrill(const nlohmann::json& jobs);

}  // namespace zelvora::figures
