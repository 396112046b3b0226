// Missed firings: whether a job's schedule fired, in its time zone, between
// its last run (or, for a job that never ran, its creation) and now: a firing
// the program missed because it was not running or the vault was locked.
// Only the fact and the first such firing matter: however many were missed,
// the job's missedPolicy asks for at most one catch-up.
//
// Thread safety: pure functions.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "base/cron.h"
#include "core/scheduler/job_records.h"

namespace zelvora::runs {

// An ISO 8601 UTC time as the service writes it ("2026-01-05T22:00:00.123Z"
// or without fractions); none for anything else.
std::optional<std::chrono::system_clock::time_point> parseServiceTime(std::string_view text);

// The first firing of `job`'s schedule after its last run (or creation) and
// not after `now`; none when nothing was missed or the job's times cannot
// tell.
std::optional<std::chrono::sys_seconds> firstMissedFiring(const scheduler::ApiBackupJob& job,
                                                          std::chrono::system_clock::time_point now);

}  // namespace zelvora::runs
