// Reading backup jobs and runs out of the database in the shape the client's
// records declare (`BackupJobSerialized`, `BackupJobRunSerialized`), and the
// job's next planned firing from its cron schedule.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/common/time_text.h"

namespace zelvora::service {

class Connection;
class Statement;

// Column lists for SELECTs whose rows the serialisers below read.
extern const char* const JOB_COLUMNS;
extern const char* const RUN_COLUMNS;

nlohmann::json jobJson(const Statement& row, TimePoint now);
nlohmann::json runJson(const Statement& row);

// The job of this account, or none.
std::optional<nlohmann::json> findJob(const Connection& conn, const std::string& accountId, const std::string& jobId,
                                      TimePoint now);

// Next firing of a schedule record ({cron, timezone}) after `now` as ISO text;
// none when the schedule has no valid cron or zone or never fires.
std::optional<std::string> nextRunAt(const nlohmann::json& schedule, TimePoint now);

}  // namespace zelvora::service
