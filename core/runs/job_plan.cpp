#include "core/runs/job_plan.h"

namespace zelvora::runs {
namespace {

using nlohmann::json;

std::string text(const json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> count(const json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::vector<std::string> strings(const json& object, const char* name) {
  std::vector<std::string> out;
  if (!object.is_object()) return out;
  const auto it = object.find(name);
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

// A limit in Mbps; what is not a positive number is no limit.
double mbps(const json& bandwidth, const char* name) {
  if (!bandwidth.is_object()) return 0;
  const auto it = bandwidth.find(name);
  if (it == bandwidth.end() || !it->is_number()) return 0;
  const double value = it->get<double>();
  return value > 0 ? value : 0;
}

// "HH:MM" as minutes after midnight.
std::optional<int> minuteOfDay(const std::string& text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (const std::size_t i : {0U, 1U, 3U, 4U}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

std::optional<BackupWindow> window(const json& schedule) {
  if (!schedule.is_object() || !schedule.contains("window")) return std::nullopt;
  const json& w = schedule["window"];
  const auto from = minuteOfDay(text(w, "from"));
  const auto to = minuteOfDay(text(w, "to"));
  if (!from || !to) return std::nullopt;
  return BackupWindow{*from, *to};
}

}  // namespace

std::expected<JobPlan, std::string> parseJobPlan(const json& record) {
  const json& job = record.is_object() && record.contains("data") && record["data"].is_object() ? record["data"] : record;
  JobPlan plan;
  plan.id = text(job, "id");
  if (plan.id.empty()) return std::unexpected(std::string("the job record has no id"));
  plan.name = text(job, "name");
  plan.type = text(job, "type");
  if (const auto sources = job.find("sources"); sources != job.end() && sources->is_array()) {
    for (const auto& source : *sources) plan.sources.push_back({text(source, "kind"), text(source, "path")});
  }
  plan.excludePatterns = strings(job, "exclude_patterns");
  plan.tags = strings(job, "tags");
  const json retention = job.contains("retention") ? job["retention"] : json();
  plan.retention = {count(retention, "keepLatest"),  count(retention, "keepHourly"),
                    count(retention, "keepDaily"),   count(retention, "keepWeekly"),
                    count(retention, "keepMonthly"), count(retention, "keepAnnual")};
  const json bandwidth = job.contains("bandwidth") ? job["bandwidth"] : json();
  plan.bandwidth = {mbps(bandwidth, "officeMbps"), mbps(bandwidth, "afterHoursMbps")};
  const json schedule = job.contains("schedule") ? job["schedule"] : json();
  plan.timezone = text(schedule, "timezone");
  plan.window = window(schedule);
  if (job.contains("metadata") && job["metadata"].is_object()) plan.metadata = job["metadata"];
  return plan;
}

std::map<std::string, std::string> snapshotTags(const JobPlan& job) {
  std::map<std::string, std::string> tags;
  for (const auto& tag : job.tags) {
    const auto colon = tag.find(':');
    if (colon == 0) continue;
    if (colon == std::string::npos) {
      tags[tag] = "true";
    } else {
      tags[tag.substr(0, colon)] = tag.substr(colon + 1);
    }
  }
  tags[TAG_JOB_ID] = job.id;
  return tags;
}

}  // namespace zelvora::runs
