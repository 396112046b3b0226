// The four scheduler commands the shell offers to the page, as plain
// functions: JSON arguments in, JSON result or a base::Error out.
//
//   scheduler_start          {}                               -> null
//   scheduler_stop           {}                               -> null
//   scheduler_status         {}                               -> {"running","job_count","job_ids"}
//   scheduler_sync_from_api  {"apiBaseUrl","accessToken"}     -> number of jobs given a cron entry
//
// The message of an error is the text the page receives; the code is a
// stable upper-case name of the failure.
//
// Thread safety: any thread, concurrently; each call blocks its thread (the
// sync for up to its 15-second HTTP time-out), so never on the UI thread.
#pragma once

#include "base/error.h"
#include "core/scheduler/scheduler_state.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace zelvora::scheduler {

// A failed command: base::Error (kind Local for bad arguments and state,
// the service's kind for a failed job-list request).
using CommandResult = std::expected<nlohmann::json, base::Error>;

inline constexpr std::string_view COMMAND_START = "scheduler_start";
inline constexpr std::string_view COMMAND_STOP = "scheduler_stop";
inline constexpr std::string_view COMMAND_STATUS = "scheduler_status";
inline constexpr std::string_view COMMAND_SYNC = "scheduler_sync_from_api";

// Time allowed for the whole job-list request.
inline constexpr std::chrono::seconds SYNC_TIMEOUT{15};

CommandResult schedulerStart(SchedulerState& state, const nlohmann::json& args);
CommandResult schedulerStop(SchedulerState& state, const nlohmann::json& args);
CommandResult schedulerStatus(SchedulerState& state, const nlohmann::json& args);
CommandResult schedulerSyncFromApi(SchedulerState& state, const nlohmann::json& args);
// The sync with the token still in its holder (the session's, handed over by
// the shell): the same steps, no plain copy of the token.
CommandResult syncFromApi(SchedulerState& state, std::string baseUrl, base::SecretBytes accessToken);

// The session that fed the scheduler ended (sign-out, another account): the
// scheduler stops and forgets its jobs and its credentials.
void schedulerForget(SchedulerState& state);

// The standard reason phrase of an HTTP status ("Unauthorized"), or "" when
// the code has none.
std::string_view httpReasonPhrase(long status);

}  // namespace zelvora::scheduler
