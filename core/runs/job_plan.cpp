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

bool limited(const json& bandwidth, const char* name) {
  if (!bandwidth.is_object()) return false;
  const auto it = bandwidth.find(name);
  return it != bandwidth.end() && it->is_number() && it->get<double>() > 0;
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
  plan.hasBandwidthLimit = limited(bandwidth, "officeMbps") || limited(bandwidth, "afterHoursMbps");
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
