// The few job fields the core reads from the service's job list, and how they
// are read: ApiBackupJobsResponse -> ApiBackupJob -> ScheduleConfig.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora::scheduler {

inline constexpr std::string_view DEFAULT_CRON = "0 0 22 * * *";
inline constexpr std::string_view DEFAULT_TIMEZONE = "Europe/Istanbul";
// The job list asks for at most this many jobs, and no more are considered.
inline constexpr std::size_t MAX_SCHEDULED_JOBS = 200;

struct ScheduleConfig {
  std::string cron;
  std::string timezone;
  bool operator==(const ScheduleConfig&) const = default;
};

// What to do with a firing missed while the program was not running (or the
// vault was locked): one catch-up run, nothing, or a notification.
inline constexpr std::string_view MISSED_RUN_ON_STARTUP = "run_on_startup";
inline constexpr std::string_view MISSED_WAIT_NEXT = "wait_next";
inline constexpr std::string_view MISSED_NOTIFY = "notify";

struct ApiBackupJob {
  std::string id;
  std::string name;
  std::string type;
  std::string status;
  bool enabled = false;
  ScheduleConfig schedule;  // the default schedule when the job's is unreadable
  // Read leniently (a missing or odd value gives the default / empty): what
  // the catch-up at start needs.
  std::string missedPolicy = std::string(MISSED_RUN_ON_STARTUP);
  std::string lastRunAt;  // ISO 8601, empty when the job never ran
  std::string createdAt;  // ISO 8601, empty when not given

  // Scheduled only when enabled and not a draft.
  [[nodiscard]] bool eligible() const { return enabled && status != "draft"; }
};

struct ApiBackupJobsResponse {
  std::vector<ApiBackupJob> data;
  std::uint64_t total = 0;
};

// {"cron","timezone"} or ["cron","timezone"]; anything else (null, a missing
// or non-string member, another shape) gives the default schedule.
ScheduleConfig readScheduleConfig(const nlohmann::json& value);

// Parses the body of GET /v1/backup-jobs. Error: the parser's message naming
// the malformed member (one malformed job fails the whole list).
std::expected<ApiBackupJobsResponse, std::string> parseBackupJobsResponse(std::string_view body);

}  // namespace zelvora::scheduler
