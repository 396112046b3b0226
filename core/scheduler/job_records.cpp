/*
 * Turns the JSON body of the job list into ApiBackupJobsResponse using nlohmann::json. The
 * top-level fields and each job's id, name, type, status, enabled and schedule members are checked
 * strictly, and the first bad one ends the parse with a message naming it. The schedule contents,
 * missed policy and timestamps are read leniently, falling back to defaults or empty strings. Job
 * messages carry the job's position as a prefix, as in data[3].
 */
#include "core/scheduler/job_records.h"

#include <nlohmann/json.hpp>

namespace zelvora::scheduler {
namespace {

using nlohmann::json;

// Gives the string, or an error naming the place and member, e.g. "data[0]: invalid type for `id`:
// expected a string, got number" when id holds 1.
std::expected<std::string, std::string> requireString(const json& object, const char* member,
                                                      const std::string& where) {
  const auto it = object.find(member);
  if (it == object.end()) return std::unexpected(where + ": missing field `" + member + "`");
  if (!it->is_string()) {
    return std::unexpected(where + ": invalid type for `" + member + "`: expected a string, got " +
                           it->type_name());
  }
  return it->get<std::string>();
}

// A string member, or "" when it is absent or not a string.
std::string optionalString(const json& object, const char* member) {
  const auto it = object.find(member);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The policy is read from inside the schedule value; a non-object schedule, an absent member, or
// any value other than wait_next or notify gives run_on_startup.
std::string readMissedPolicy(const json& schedule) {
  if (!schedule.is_object()) return std::string(MISSED_RUN_ON_STARTUP);
  const auto policy = optionalString(schedule, "missedPolicy");
  return policy == MISSED_WAIT_NEXT || policy == MISSED_NOTIFY ? policy : std::string(MISSED_RUN_ON_STARTUP);
}

}  // namespace

// An object needs cron and timezone both as strings, with extra members ignored; an array needs
// exactly two strings, cron first. Any other value, null included, gives DEFAULT_CRON in
// DEFAULT_TIMEZONE.
ScheduleConfig readScheduleConfig(const json& value) {
  if (value.is_object()) {
    const auto cron = value.find("cron");
    const auto zone = value.find("timezone");
    if (cron != value.end() && zone != value.end() && cron->is_string() && zone->is_string()) {
      return {cron->get<std::string>(), zone->get<std::string>()};
    }
  } else if (value.is_array() && value.size() == 2 && value[0].is_string() &&
             value[1].is_string()) {
    return {value[0].get<std::string>(), value[1].get<std::string>()};
  }
  return {std::string(DEFAULT_CRON), std::string(DEFAULT_TIMEZONE)};
}

std::expected<ApiBackupJobsResponse, std::string> parseBackupJobsResponse(std::string_view body) {
  json document;
  try {
    // Malformed or empty input throws from the parser, and its message becomes the error.
    document = json::parse(body);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!document.is_object()) {
    return std::unexpected(std::string("invalid type: expected an object, got ") +
                           document.type_name());
  }
  const auto data = document.find("data");
  if (data == document.end()) return std::unexpected(std::string("missing field `data`"));
  if (!data->is_array()) {
    return std::unexpected(std::string("invalid type for `data`: expected an array, got ") +
                           data->type_name());
  }
  const auto total = document.find("total");
  if (total == document.end()) return std::unexpected(std::string("missing field `total`"));
  // Accepts an unsigned or non-negative integer; -1 or a fractional value such as 2.5 is rejected.
  if (!total->is_number_unsigned() && !(total->is_number_integer() && total->get<long long>() >= 0)) {
    return std::unexpected(std::string("invalid type for `total`: expected an unsigned integer"));
  }

  ApiBackupJobsResponse response;
  response.total = total->get<std::uint64_t>();
  response.data.reserve(data->size());
  for (std::size_t i = 0; i < data->size(); ++i) {
    const auto& item = (*data)[i];
    const std::string where = "data[" + std::to_string(i) + "]";
    if (!item.is_object()) return std::unexpected(where + ": expected an object");
    ApiBackupJob job;
    // Members are checked in the order id, name, type, status, enabled, schedule, so the error
    // names the first failing one; the job is filled only after all checks pass.
    auto id = requireString(item, "id", where);
    if (!id) return std::unexpected(id.error());
    auto name = requireString(item, "name", where);
    if (!name) return std::unexpected(name.error());
    auto type = requireString(item, "type", where);
    if (!type) return std::unexpected(type.error());
    auto status = requireString(item, "status", where);
    if (!status) return std::unexpected(status.error());
    const auto enabled = item.find("enabled");
    if (enabled == item.end()) return std::unexpected(where + ": missing field `enabled`");
    if (!enabled->is_boolean()) {
      return std::unexpected(where + ": invalid type for `enabled`: expected a boolean, got " +
                             enabled->type_name());
    }
    // "schedule" is required but may hold any value, null included.
    const auto schedule = item.find("schedule");
    if (schedule == item.end()) return std::unexpected(where + ": missing field `schedule`");

    job.id = std::move(*id);
    job.name = std::move(*name);
    job.type = std::move(*type);
    job.status = std::move(*status);
    job.enabled = enabled->get<bool>();
    // The schedule and the missed policy both come from the same schedule value, which may be null
    // or any other shape.
    job.schedule = readScheduleConfig(*schedule);
    job.missedPolicy = readMissedPolicy(*schedule);
    job.lastRunAt = optionalString(item, "last_run_at");
    job.createdAt = optionalString(item, "created_at");
    response.data.push_back(std::move(job));
  }
  return response;
}

}  // namespace zelvora::scheduler
